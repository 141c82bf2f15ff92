/*
 * Turns values into texts once, while the dialog is built, and from then on works with the list
 * widget alone. The answer is thus the text of a row, not a value, and the values may go away as
 * soon as the constructor returns. BuildForm has to run first, because the constructor connects
 * the button and fills the list that it creates.
 */
#include "ui/tags_values/values/ValuesDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "app/common/WaitCursor.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"

ValuesDlg::ValuesDlg(const std::vector<Value*>& values, int maxItems, const QString& dateTimeFormat,
                     QWidget* parent)
    : QDialog(parent) {
    BuildForm();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    const std::string format =
        dateTimeFormat.isEmpty() ? std::string(FilterCondition::kDefaultDateFormat) : dateTimeFormat.toStdString();
    WaitCursor wait;
    QStringList texts;
    for (const Value* value : values) {
        // The limit counts listed texts, not values looked at: with maxItems 2, the values null,
        // a, b, c give a and b. A limit of zero or less leaves the list empty.
        if (texts.size() >= maxItems) break;
        if (!value) continue;
        const std::string text =
            value->Type() == DataType::DATETIME ? value->ToDateText(format) : value->ToText(nullptr);
        texts.append(QString::fromStdString(text));
    }
    listWidget_values->addItems(texts);
}

void ValuesDlg::BuildForm() {
    setObjectName(QStringLiteral("ValuesDlg"));
    setWindowTitle(QStringLiteral("Values"));
    resize(439, 396);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    listWidget_values = Named(new QListWidget(this), "listWidget_values", QStringLiteral("A list of values"));
    layout->addWidget(listWidget_values);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    row->addWidget(okButton);
    layout->addLayout(row);
}

QString ValuesDlg::GetSelectedValue() const {
    const QList<QListWidgetItem*> chosen = listWidget_values->selectedItems();
    // Without this return, front() below would be called on an empty list.
    if (chosen.isEmpty()) return QString();
    // The first in list order, not in the order they were clicked.
    int first = listWidget_values->row(chosen.front());
    for (QListWidgetItem* item : chosen) first = std::min(first, listWidget_values->row(item));
    return listWidget_values->item(first)->text();
}
