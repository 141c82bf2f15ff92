/*
 * Turns a failed Status into a warning box and true, and Ok into false without a box, so callers
 * can use the answer directly as their condition to stop.
 */
#include "app/common/UnreadTagsBox.h"

#include <QString>

#include "app/common/MessageBox.h"
#include "engine/platform/Status.h"

namespace Ui {

bool RefuseUnreadTags(QWidget* parent, const QString& title, const Platform::Status& why) {
    if (why.IsOk()) return false;
    Ui::ShowMessageBox(parent, title,
                       QStringLiteral("The tag values could not be read from the pod:\n") +
                           QString::fromStdString(why.Message()),
                       QMessageBox::Warning);
    return true;
}

}  // namespace Ui
