/*
 * Turns the text of a filter bar into a condition's operand and helps the user to fill in that
 * text. ReadOperand first checks that each item reads as the column's type, then stores the
 * literal in a copy, and hands the copy back only if everything fitted. The other functions supply
 * text: dictionary references for a list, joined by commas, and a date in the condition's format.
 */
#include "ui/database_dialogs/viewer/FilterBarInput.h"

#include <QLineEdit>
#include <QStringList>
#include <vector>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/common/MessageBox.h"
#include "engine/objects/Pod.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValueReader.h"

namespace FilterBar {
namespace {

constexpr int kDictionaryType = 8;
constexpr int kDictionarySubtype = 512;
// Put before each chosen dictionary's name, so one named Colors goes into the text as
// "DICT:Colors".
constexpr const char* kDictionaryPrefix = "DICT:";

// Operators whose operand is a value of the column's type (not a pattern, not nothing).
bool TakesTypedOperand(CompareOp op) {
    return op != CompareOp::MatchAny && op != CompareOp::IsNull && op != CompareOp::MatchRegex;
}

// True, with *reason naming it, when an item of the text does not read as the condition's type.
bool FindUnreadableItem(const std::string& text, const FilterCondition& condition, std::string* reason) {
    const DataType type = condition.LiteralType();
    // Any text will do for a string column, and operators without a typed operand have nothing to
    // check here.
    if (type == DataType::STRING || !TakesTypedOperand(condition.Op())) return false;
    std::vector<std::string> items{text};
    // Only In splits the text. "1,5" is two items for In, but a single item, comma included, for
    // other operators.
    if (condition.Op() == CompareOp::In) items = SplitUniqueList(text);
    for (const std::string& item : items) {
        // A reference to a dictionary stands for its contents and need not read as the column's
        // type itself.
        if (condition.Op() == CompareOp::In && DictionaryReference(item, nullptr)) continue;
        Value read;
        if (!ReadValueText(FilterCondition::Trimmed(item), type, condition.dateFormat, &read, reason)) return true;
    }
    return false;
}

}  // namespace

bool ReadOperand(QWidget* parent, const QString& title, const QString& text, FilterCondition* condition) {
    // An empty text is accepted and leaves the condition as it is, its literal included.
    if (text.isEmpty()) return true;
    const std::string bytes = text.toStdString();
    const QString column = QString::fromStdString(condition->columnName);
    std::string reason;
    if (FindUnreadableItem(bytes, *condition, &reason)) {
        Ui::ShowMessageBox(parent, title,
                           QStringLiteral("%1 (column %2). Nothing was applied.").arg(QString::fromStdString(reason), column),
                           QMessageBox::Information);
        return false;
    }
    // SetLiteralFromText works on a copy, so a text that is cut or a list that loses numbers never
    // leaves a partial operand in the caller's condition.
    FilterCondition read = *condition;
    switch (read.SetLiteralFromText(bytes, condition->dateFormat)) {
        case LiteralFit::Whole:
            *condition = read;
            return true;
        case LiteralFit::TextCut:
            Ui::ShowMessageBox(parent, title,
                               QStringLiteral("The filter text for column %1 is longer than %2 bytes. Nothing was "
                                              "applied.")
                                   .arg(column)
                                   .arg(FilterCondition::kMaxLiteralText),
                               QMessageBox::Information);
            return false;
        case LiteralFit::ValuesDropped:
            Ui::ShowMessageBox(parent, title,
                               QStringLiteral("The list for column %1 holds more than %2 numbers. Nothing was "
                                              "applied.")
                                   .arg(column)
                                   .arg(FilterCondition::kMaxNumbers),
                               QMessageBox::Information);
            return false;
    }
    return false;
}

// No pod, a cancelled dialog and an empty selection all give an empty string, which AppendItems
// takes as nothing to add.
QString ChooseDictionaryItems(Pod* pod, QWidget* parent) {
    if (!pod) return QString();
    ChooseVorletDlg chooser(pod, kDictionaryType, kDictionarySubtype, QStringLiteral("Choose Dictionary:"), {}, parent);
    if (chooser.exec() != QDialog::Accepted) return QString();
    QStringList items;
    for (VorletID id : chooser.GetSelectedIDs())
        items.append(QLatin1String(kDictionaryPrefix) + QString::fromStdString(pod->GetVorletName(id)));
    return items.join(QLatin1Char(','));
}

// Adding "7,9" to "5" gives "5,7,9"; an empty field takes the items without a leading comma.
void AppendItems(QLineEdit* edit, const QString& items) {
    if (items.isEmpty()) return;
    const QString old = edit->text();
    edit->setText(old.isEmpty() ? items : old + QLatin1Char(',') + items);
}

// The output text is written only when a date was accepted, so callers must check the result
// before using it.
bool PickDateTimeText(const std::string& dateFormat, QWidget* parent, QString* text) {
    CalendarPopupDlg calendar(parent);
    if (calendar.exec() != QDialog::Accepted) return false;
    const Value moment = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME);
    *text = QString::fromStdString(moment.ToDateText(dateFormat));
    return true;
}

}  // namespace FilterBar
