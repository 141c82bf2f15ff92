#include "ui/result_grid/UnreadRowsBox.h"

#include <QString>

#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"

namespace ResultGrid {

bool RefuseUnreadRows(QWidget* parent, const QString& title, const Database::DBResultSet* set) {
    if (!set || set->ReadFailure().IsOk()) return false;
    // The failure's own message names the file and the operating system's text.
    Ui::ShowMessageBox(parent, title,
                       QStringLiteral("The rows could not be read from the pod:\n") +
                           QString::fromStdString(set->ReadFailure().Message()),
                       QMessageBox::Warning);
    return true;
}

}  // namespace ResultGrid
