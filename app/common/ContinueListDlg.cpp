/*
 * Builds a modal question around a list of texts: the list on top, the question and two buttons in
 * one row below. The answer travels only through the dialog's result code, as OK and Cancel are
 * wired straight to accept and reject.
 */
#include "app/common/ContinueListDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ContinueListDlg::ContinueListDlg(const QString& title, const QStringList& items,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ContinueListDlg"));
    resize(345, 494);
    setWindowTitle(title);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("listWidget_items"));
    list->setToolTip(QStringLiteral("Errors encounter during the operation"));
    list->addItems(items);
    auto* question = new QLabel(QStringLiteral("Continue?"), this);
    question->setObjectName(QStringLiteral("label_question"));
    question->setToolTip(QStringLiteral("Ignore the errors and continue the operation?"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Enter presses the default button, so it means continue, while Escape rejects the dialog like
    // Cancel.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(question);
    // The stretch takes the spare width, which keeps the question at the left edge and the buttons
    // at the right.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
