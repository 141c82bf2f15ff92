#pragma once
// What the one-condition filter bars of the viewers share: the value text read strictly into
// the condition, the dictionary lookup and the calendar. GUI thread only.

#include <QString>
#include <string>

class FilterCondition;
class Pod;
class QLineEdit;
class QWidget;

namespace FilterBar {

// Reads text into condition's literal, in the condition's column type (DATETIME in its date
// format; "IN": every item of the comma list, "DICT:" items as they are). An empty text keeps
// the literal as it was. A text that does not read whole as the type, or that the literal
// cannot hold (over 95 bytes, over 12 numbers), is refused with an information box titled
// title naming the text and the type or the column; the condition is then unchanged and the
// answer false.
bool ReadOperand(QWidget* parent, const QString& title, const QString& text, FilterCondition* condition);

// The dictionaries the user chooses from pod (a modal chooser titled "Choose Dictionary:"), as
// "DICT:" items joined by ","; empty when nothing was chosen or pod is null.
QString ChooseDictionaryItems(Pod* pod, QWidget* parent);

// Appends items to the edit's text, after a "," when the text is not empty.
void AppendItems(QLineEdit* edit, const QString& items);

// A moment picked on the modal calendar, as text in dateFormat; false when it was cancelled.
bool PickDateTimeText(const std::string& dateFormat, QWidget* parent, QString* text);

}  // namespace FilterBar
