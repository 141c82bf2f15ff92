#pragma once
// The one answer the screens give to a result set whose rows could not be read back from
// the pod: it is not shown as if it had no rows; a warning box says why instead.

class QString;
class QWidget;

namespace Database {
class DBResultSet;
}

namespace ResultGrid {

// True when set's read failed (set->ReadFailure() not Ok): a warning box titled title
// then named the medium's reason, and the caller must neither list nor show the set.
// False for a null set or one read whole (no box). GUI thread only.
bool RefuseUnreadRows(QWidget* parent, const QString& title, const Database::DBResultSet* set);

}  // namespace ResultGrid
