/*
 * Asks for a log name and refuses to close on OK while the field is empty. Nothing is closed or
 * started here: the caller reads LogName() after acceptance and acts on it.
 */
#include "app/menu_dialogs/NewLogInstanceDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"

NewLogInstanceDlg::NewLogInstanceDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewLogInstanceDlg"));
    setWindowTitle(QStringLiteral("NewLogInstanceDlg"));
    resize(317, 147);
    auto* top = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("This lets you close down the current log instance, "
                                            "and start a new instance of the logs."),
                             this);
    intro->setWordWrap(true);
    top->addWidget(intro);
    top->addStretch();
    auto* group = new QGroupBox(QStringLiteral("Name of new Log:"), this);
    auto* groupLayout = new QHBoxLayout(group);
    logName = new QLineEdit(group);
    logName->setObjectName(QStringLiteral("lineEdit_NewLogName"));
    groupLayout->addWidget(logName);
    top->addWidget(group);
    top->addLayout(MakeOkCancelRow(this, false));
}

QString NewLogInstanceDlg::LogName() const { return logName->text(); }

void NewLogInstanceDlg::done(int result) {
    // Only acceptance is checked, so Cancel works with an empty field. The text is not trimmed, so
    // a single space counts as a name.
    if (result == QDialog::Accepted && logName->text().isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Log Name field is empty"),
                           QStringLiteral("Please enter a log name."), QMessageBox::Critical,
                           QMessageBox::Ok);
        // Puts the cursor back in the field once the message is closed. The return skips
        // QDialog::done(), so exec() goes on running and the user can try again.
        logName->setFocus();
        return;
    }
    QDialog::done(result);
}
