#pragma once
// The form that GetNumberDlg and GetStringDlg share: one prompt, one line edit, OK and
// Cancel. OK goes through Check(), so a derived dialog stays open on bad input.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class PromptDlg : public QDialog {
    Q_OBJECT
public:
    QLineEdit* LineEdit() const { return lineEdit; }

    // Closes the dialog; Accepted only once Check() finds nothing wrong.
    void done(int result) override;

protected:
    // The title and the prompt are always set (an empty title stays empty); the line edit
    // gets initialText only when it is not empty. A parent places the dialog over itself.
    PromptDlg(const QString& title, const QString& prompt, const QString& initialText,
              QWidget* parent);

    struct Refusal {
        QString title;  // empty: the text passes
        QString text;
    };
    // What is wrong with the typed text, if anything.
    virtual Refusal Check(const QString& text) const = 0;

    QLabel* label = nullptr;

private:
    QLineEdit* lineEdit = nullptr;
};
