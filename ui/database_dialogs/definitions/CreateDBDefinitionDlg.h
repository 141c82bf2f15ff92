#pragma once
// Names a table definition built from CSV data (a file, the clipboard, or none yet) and
// asks whether the first CSV line is a template rather than a header, and the CSV
// delimiter. Refuses an empty name. The caller builds the definition. GUI thread only.

#include <QDialog>
#include <QPoint>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CreateDBDefinitionDlg : public QDialog {
    Q_OBJECT
public:
    // source: a file path, "CLIPBOARD" (exactly; any other spelling is a path) or empty;
    // name: the initial definition name (may be empty); position: the dialog's top-left
    // corner on the screen.
    CreateDBDefinitionDlg(const QString& source, const QString& name, const QPoint& position,
                          QWidget* parent = nullptr);

    void done(int result) override;

    // Read after Accepted.
    QString GetName() const;
    QString GetDelimiter() const;  // as typed: may be empty or longer than one character
    bool GetUseFirstLineAsTemplate() const;

public Q_SLOTS:
    void on_pushButton_peek_clicked();

private:
    QString source;
    bool fromClipboard = false;
    QLineEdit* nameEdit = nullptr;
    QCheckBox* templateBox = nullptr;
    QLineEdit* delimiterEdit = nullptr;
    QPushButton* peekButton = nullptr;
};
