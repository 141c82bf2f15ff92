/*
 * Turns a failed read into a warning box and an answer that tells the caller to stop.
 * RefuseUnreadRows and UnreadRun::Refuse both go through RefuseUnreadRead, while ColumnReads shows
 * nothing and only supplies a Status to pass on.
 */
#include "app/common/UnreadRowsBox.h"

#include <QString>
#include <algorithm>

#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"
#include "engine/platform/Status.h"

namespace Ui {

bool RefuseUnreadRead(QWidget* parent, const QString& title, const Platform::Status& why) {
    if (why.IsOk()) return false;
    // The failure's own message names the file and the operating system's text.
    Ui::ShowMessageBox(parent, title,
                       QStringLiteral("The rows could not be read from the pod:\n") +
                           QString::fromStdString(why.Message()),
                       QMessageBox::Warning);
    return true;
}

bool RefuseUnreadRows(QWidget* parent, const QString& title, const Database::DBResultSet* set) {
    return set && RefuseUnreadRead(parent, title, set->ReadFailure());
}

bool UnreadRun::Refuse(QWidget* parent, const Platform::Status& why) {
    if (why.IsOk()) return false;
    // Once set, the flag stays set: later failures still answer true, but without a box.
    if (!shown_) shown_ = RefuseUnreadRead(parent, title_, why);
    return true;
}

void ColumnReads::Watch(const TagColumn* column) {
    if (!column) return;
    const auto watched = [column](const auto& mark) { return mark.first == column; };
    // A second Watch keeps the first mark; a newer one would hide a failure that came between the
    // two calls.
    if (std::any_of(marks_.begin(), marks_.end(), watched)) return;
    marks_.emplace_back(column, column->TakeReadMark());
}

Platform::Status ColumnReads::Failure() const {
    for (const auto& [column, mark] : marks_) {
        // Columns are asked in the order they were watched, so with several failures the earliest
        // watched column's is returned.
        Platform::Status why = column->ReadFailureSince(mark);
        if (!why.IsOk()) return why;
    }
    return Platform::Status();
}

}  // namespace Ui
