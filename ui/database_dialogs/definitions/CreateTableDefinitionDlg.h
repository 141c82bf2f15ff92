#pragma once
// Asks where a new table definition comes from: a file, the clipboard (in a chosen
// format), an empty definition filled in by hand, or a generated test definition. The
// caller builds the definition from the answer. GUI thread only.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CreateTableDefinitionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CreateTableDefinitionDlg(QWidget* parent = nullptr);

    // Read after Accepted; exactly one of the four sources is chosen.
    bool GetFromFile() const;
    bool GetFromClipboard() const;
    bool GetFromScratch() const;
    bool GetTestDefinition() const;
    // The FileTypeCode of the current format entry, whichever source is chosen.
    int GetClipboardFormat() const;

public Q_SLOTS:
    void on_radioButton_CreateFromClipboard_toggled(bool checked);
    void on_pushButton_PeekClipboard_clicked();

private:
    QRadioButton* fromFile = nullptr;
    QRadioButton* fromClipboard = nullptr;
    QRadioButton* fromScratch = nullptr;
    QRadioButton* testDefinition = nullptr;
    QLabel* formatLabel = nullptr;
    QComboBox* formatBox = nullptr;
    QPushButton* peekButton = nullptr;
};
