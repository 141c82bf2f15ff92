#pragma once
// Shows a long text read-only: integrity reports, file and clipboard previews, cells,
// property texts. Finds and colours the occurrences of a search text and steps through
// them, can show a JSON text indented, and carries a "Fix Errors" check box for the caller.
// The text is always shown as plain text and the dialog keeps its own copy of it.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextBrowser;
class Value;

class BigTextDlg : public QDialog {
    Q_OBJECT
public:
    // The check boxes are enabled only as the flags say; both start unchecked.
    BigTextDlg(const QString& title, const QString& text, bool enablePrettyJson = false,
               bool enableFixErrors = false, QWidget* parent = nullptr);
    // Both check boxes disabled; each value's text, in order, coloured by one highlight pass
    // of its own (a value with an empty text takes no colour).
    BigTextDlg(const QString& title, const QString& text, const std::vector<Value*>& values,
               QWidget* parent = nullptr);

    // The "Fix Errors" check box; the caller reads it after Accepted.
    bool GetFixErrors() const;

    QTextBrowser* TextBrowser() const { return browser; }
    uint32_t HitCount() const { return hitCount; }
    uint32_t CurrentHit() const { return currentHit; }

public Q_SLOTS:
    void on_findButton_clicked();
    void on_nextButton_clicked();
    void on_prevButton_clicked();
    void OnPrettyJsonStateChanged(int state);

private:
    void BuildForm();
    // Colours up to limit occurrences (case-insensitive) in the next colour of the cycle and
    // adds them to the hit count. An empty text does nothing.
    void HighlightPass(const QString& search, uint32_t limit);
    // Selects the k-th occurrence of the search text (1-based); fewer hits or 0 leave the
    // selection.
    void GoToHit(uint32_t k);
    void ClearSelection();
    void ShowCounter();

    QString text;
    int highlightColor = 7;  // a Qt::GlobalColor, cycling from red (7) to dark yellow (18)
    uint32_t hitCount = 0;
    uint32_t currentHit = 0;

    QTextBrowser* browser = nullptr;
    QLineEdit* search = nullptr;
    QLabel* counter = nullptr;
    QCheckBox* prettyJson = nullptr;
    QCheckBox* fixErrors = nullptr;
};
