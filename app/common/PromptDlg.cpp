/*
 * Lays out the prompt form and puts the test of the typed text into done(), which accept() and
 * reject() both reach. OK therefore goes through the derived class's Check, while Cancel closes
 * without it. A refusal is shown in a box over the dialog.
 */
#include "app/common/PromptDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/MessageBox.h"

PromptDlg::PromptDlg(const QString& title, const QString& prompt, const QString& initialText,
                     QWidget* parent)
    : QDialog(parent) {
    resize(352, 77);
    setWindowTitle(title);

    label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("label_prompt"));
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit_value"));
    if (!initialText.isEmpty()) lineEdit->setText(initialText);
    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in the line edit presses the default button, so it is checked just like a click on OK.
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(lineEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (parent) move(parent->mapToGlobal(QPoint(0, 0)));
}

void PromptDlg::done(int result) {
    if (result == QDialog::Accepted) {
        const Refusal refusal = Check(lineEdit->text());
        // The title alone decides: a refusal with a text but an empty title passes.
        if (!refusal.title.isEmpty()) {
            Ui::ShowMessageBox(this, refusal.title, refusal.text, QMessageBox::Information);
            // Leaving before QDialog::done keeps the dialog open with the typed text still in it.
            return;
        }
    }
    QDialog::done(result);
}
