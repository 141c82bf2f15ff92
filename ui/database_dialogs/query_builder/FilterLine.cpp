/*
 * Lays out the widgets of one condition, fills the column and operator boxes from the owner, and
 * re-emits widget changes as the line's own signals. Edits go to whichever group has connected to
 * those signals, while Split and Remove go straight to the owner with the node id. The dictionary
 * and calendar buttons only put text into the value edit, so their results travel the same
 * textChanged path as typing.
 */
#include "ui/database_dialogs/query_builder/FilterLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "engine/database/DBQuery.h"
#include "engine/objects/Pod.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/query_builder/FilterGroup.h"

FilterLine::FilterLine(CreateDBQueryDlg* owner, quint16 nodeId, bool negate, QWidget* parent)
    : QWidget(parent), nodeId(nodeId) {
    BuildForm();
    // Without an owner the boxes stay empty, no button is connected and pod stays null.
    if (!owner) return;
    pod = owner->QueryPod();
    // The group hands the box index to the owner's GetColumnNumberAt and GetColumnIdAt, so the
    // items must stay in the order those two use.
    for (const ColumnRecord& column : owner->Columns())
        columnCombobox->addItem(QString::fromStdString(column.Name()), static_cast<int>(column.number));
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    CompareOpMetaTypeId();
    // Added as listed, without sorting, because the group stores an item's position, not its data,
    // as the operator.
    for (const auto& entry : operators)
        operatorCombobox->addItem(QString::fromStdString(entry.second), QVariant::fromValue(entry.first));
    // Set before the connections below, so that showing a stored negation is not reported as a
    // change.
    checkBox_Not->setChecked(negate);
    connect(splitButton, &QPushButton::clicked, this, &FilterLine::OnSplitButtonClicked);
    connect(closeButton, &QPushButton::clicked, this, &FilterLine::OnCloseButtonClicked);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &FilterLine::OnNotChanged);
    // Qt 5 overloads currentIndexChanged for int and QString, so the int form has to be picked
    // explicitly.
    connect(columnCombobox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FilterLine::OnColumnChanged);
    connect(operatorCombobox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FilterLine::OnOperationChanged);
    // textChanged also fires on setText, unlike textEdited; the dictionary and calendar handlers
    // depend on that to get their text stored.
    connect(lineEdit_value, &QLineEdit::textChanged, this, &FilterLine::OnValueChanged);
    connect(DictionariesLookupBtn, &QPushButton::clicked, this, &FilterLine::OnDictionariesLookupBtnClicked);
    connect(pushButton_Calendar, &QPushButton::clicked, this, &FilterLine::OnCalendarClicked);
    connect(this, &FilterLine::splitNodeSignal, owner, &CreateDBQueryDlg::OnSplitButtonClicked);
    connect(this, &FilterLine::deleteNodeSignal, owner, &CreateDBQueryDlg::OnDeleteButtonClicked);
}

void FilterLine::BuildForm() {
    setObjectName(QStringLiteral("QueryLineWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto named = [](QWidget* widget, const char* name, const QString& tip) {
        widget->setObjectName(QLatin1String(name));
        widget->setToolTip(tip);
    };
    checkBox_Not = new QCheckBox(QStringLiteral("Not"), this);
    named(checkBox_Not, "checkBox_Not", QStringLiteral("Negate this line in the WHERE clause"));
    columnCombobox = new QComboBox(this);
    named(columnCombobox, "columnCombobox", QStringLiteral("Specify column for this WHERE clause"));
    operatorCombobox = new QComboBox(this);
    named(operatorCombobox, "operatorCombobox", QStringLiteral("Specify the compare operation for this WHERE clause"));
    DictionariesLookupBtn = new QPushButton(QStringLiteral("..."), this);
    named(DictionariesLookupBtn, "DictionariesLookupBtn",
          QStringLiteral("For the IN operation, browse for a Dictionary to use as a set of values"));
    DictionariesLookupBtn->setFixedSize(30, 30);
    // Starts disabled; the group enables it while the operator is In.
    DictionariesLookupBtn->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so Enter in the value edit could otherwise press
    // one of the row's buttons.
    DictionariesLookupBtn->setAutoDefault(false);
    lineEdit_value = new QLineEdit(this);
    named(lineEdit_value, "lineEdit_value", QStringLiteral("Specify a value to perform the compare operation against"));
    pushButton_Calendar = new QPushButton(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")), QString(), this);
    named(pushButton_Calendar, "pushButton_Calendar",
          QStringLiteral("For DATETIME values, use a calendar to pick a date and time"));
    // Starts disabled; the group enables it for DATETIME columns.
    pushButton_Calendar->setEnabled(false);
    pushButton_Calendar->setAutoDefault(false);
    closeButton = new QPushButton(QIcon(QStringLiteral(":/VorletBrowser/Resources/close_button.png")), QString(), this);
    named(closeButton, "closeButton", QStringLiteral("Remove this line from the WHERE clause"));
    closeButton->setAutoDefault(false);
    splitButton = new QPushButton(QStringLiteral("Split"), this);
    named(splitButton, "splitButton",
          QStringLiteral("Split this whole WHERE clause into two separate statements to combine with an AND or OR "
                         "clause"));
    splitButton->setAutoDefault(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{checkBox_Not, columnCombobox, operatorCombobox,
                                                           DictionariesLookupBtn})
        row->addWidget(widget);
    // Stretch 1 gives the value edit the row's spare width; the other widgets keep their preferred
    // size.
    row->addWidget(lineEdit_value, 1);
    for (QWidget* widget : std::initializer_list<QWidget*>{pushButton_Calendar, closeButton, splitButton})
        row->addWidget(widget);
}

// The line does not remove itself; it only names its node to the owner.
void FilterLine::OnCloseButtonClicked() {
    Q_EMIT deleteNodeSignal(nodeId);
}

void FilterLine::OnSplitButtonClicked() {
    Q_EMIT splitNodeSignal(nodeId);
}

// Emitting from the line makes it the sender() in the group's slot. A direct connection from the
// check box would fail the cast in SendingLine and the edit would be dropped. The same holds for
// the three forwards below.
void FilterLine::OnNotChanged(int state) {
    Q_EMIT notChanged_Signal(state);
}

void FilterLine::OnColumnChanged(int index) {
    Q_EMIT columnChanged_Signal(index);
}

void FilterLine::OnOperationChanged(int index) {
    Q_EMIT operationChanged_Signal(index);
}

void FilterLine::OnValueChanged(const QString& text) {
    Q_EMIT valueChanged_Signal(text);
}

// Appends to the existing text instead of replacing it: with "5" in the edit and dictionaries A
// and B chosen, the result is "5,DICT:A,DICT:B".
void FilterLine::OnDictionariesLookupBtnClicked() {
    if (!pod) return;
    ChooseVorletDlg chooser(pod, VorletTypes::Tag, TagSubtypes::DictionaryValues, QStringLiteral("Choose Dictionary:"),
                            {}, this);
    if (chooser.exec() != QDialog::Accepted) return;
    QStringList references;
    for (VorletID id : chooser.GetSelectedIDs())
        references.append(QStringLiteral("DICT:") + QString::fromStdString(pod->GetVorletName(id)));
    // Accepting with nothing selected leaves the text alone, without a trailing comma.
    if (references.isEmpty()) return;
    QString text = lineEdit_value->text();
    if (!text.isEmpty()) text += QLatin1Char(',');
    // One setText for the whole list means one change signal, so the group parses and stores the
    // condition once.
    lineEdit_value->setText(text + references.join(QLatin1Char(',')));
}

// Unlike the dictionary lookup, the chosen time replaces the whole text.
void FilterLine::OnCalendarClicked() {
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    const Value chosen = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME, CompareOp::EqualsCaseSensitive);
    // The group reads this text back with its own dateFormat, so the format used here must be
    // readable there.
    lineEdit_value->setText(QString::fromStdString(chosen.ToDateText(kDefaultDateTimeFormat)));
}
