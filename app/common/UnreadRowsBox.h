#pragma once
// The one answer the screens give to rows that could not be read back from the pod: they
// are not shown as if there were none, nor counted or summed as if fewer; a warning box
// says why instead.

#include <QString>
#include <utility>
#include <vector>

#include "engine/objects/TagColumn.h"

class QWidget;

namespace Database {
class DBResultSet;
}
namespace Platform {
class Status;
}

namespace Ui {

// True when why is a failure of a read: a warning box titled title (the action's) then
// said "The rows could not be read from the pod:" and named the medium's reason, and the
// caller must show nothing of what it read. False for Ok (no box). GUI thread only.
bool RefuseUnreadRead(QWidget* parent, const QString& title, const Platform::Status& why);

// RefuseUnreadRead for set's ReadFailure(): when true the caller must neither list nor
// show the set. False for a null set or one read whole.
bool RefuseUnreadRows(QWidget* parent, const QString& title, const Database::DBResultSet* set);

// The box of one run of an action over several objects (the selected tables): only the
// first read failure of the run is shown, so the action goes on with the others after one
// box instead of one box per object. GUI thread only.
class UnreadRun {
public:
    explicit UnreadRun(QString title) : title_(std::move(title)) {}
    // True when why is a failure of a read (the caller skips the object); the box titled by
    // the action says why unless this run showed one already. False for Ok.
    bool Refuse(QWidget* parent, const Platform::Status& why);
    // The run showed its box.
    bool Shown() const { return shown_; }

private:
    QString title_;
    bool shown_ = false;
};

// The columns a screen reads directly, watched from Watch on: a column's reads answer from
// the blocks that came back as if the others held nothing, so the screen asks Failure()
// before it shows or writes anything made from them.
class ColumnReads {
public:
    // Null columns and columns watched already are left out.
    void Watch(const TagColumn* column);
    // The first read of a watched column that failed since its Watch; Ok when none did.
    Platform::Status Failure() const;

private:
    std::vector<std::pair<const TagColumn*, TagColumn::ReadMark>> marks_;
};

}  // namespace Ui
