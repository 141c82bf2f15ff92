/*
 * Asks whether to cut one key from a value or to delete the value with its links, and does the
 * work itself before the dialog closes. Delete runs the dialog, and on OK done calls DeleteNow. A
 * failure there is turned into Rejected, so Delete returns false for it as it does for Cancel.
 */
#include "ui/database_dialogs/operations/DeleteValueDlg.h"

#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"

namespace {
const QString kTitle = QStringLiteral("Delete Value");
}

DeleteValueDlg::DeleteValueDlg(TagColumn* column, uint64_t key, Value* value)
    : QDialog(nullptr), column(column), key(key), value(value) {
    setObjectName(QStringLiteral("DeleteValueDlg"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    radioButton_deleteSingle =
        Named(new QRadioButton(QStringLiteral("Delete just one key mapping"), this), "radioButton_deleteSingle",
              QStringLiteral("Just sever the link between one key and the value"));
    radioButton_deleteAll =
        Named(new QRadioButton(QStringLiteral("Delete all keys mapped"), this), "radioButton_deleteAll",
              QStringLiteral("Delete the value and sever all key mappings to it"));
    layout->addWidget(radioButton_deleteSingle);
    layout->addWidget(radioButton_deleteAll);
    layout->addLayout(MakeOkCancelRow(this, true));
    // Key 0 means that no single key was given, so there is no one link to cut and deleting all is
    // the only choice left.
    if (key == 0) {
        radioButton_deleteSingle->setEnabled(false);
        radioButton_deleteAll->setChecked(true);
    } else {
        radioButton_deleteSingle->setChecked(true);
    }
}

bool DeleteValueDlg::DeleteNow(Platform::Status* unread) {
    if (!column) return false;
    // A zero from RemoveLink counts as failure. This path leaves unread as it was handed in.
    if (radioButton_deleteSingle->isChecked() && key != 0) return column->RemoveLink(key, value) != 0;
    // Every key of the value, not only the ones it was handed with (the selected rows'):
    // a key left out would stay linked to a value that no longer exists. Keys that did not
    // all read delete nothing.
    if (!column->GetKeysOfValue(value, {}, std::numeric_limits<uint32_t>::max(), unread)) return false;
    // Taken right before the delete, so that the failures asked for below are those since this
    // point. A delete that met one counts as failed even if DeleteValue returned true.
    const TagColumn::ReadMark mark = column->TakeReadMark();
    const bool deleted = column->DeleteValue(value);
    *unread = column->ReadFailureSince(mark);
    return deleted && unread->IsOk();
}

void DeleteValueDlg::done(int result) {
    Platform::Status unread;
    if (result == QDialog::Accepted && value && !DeleteNow(&unread)) {
        // A read failure gets its own refusal; when RefuseUnreadRead returns true, the general
        // message below is left out.
        if (Ui::RefuseUnreadRead(this, kTitle, unread)) return QDialog::done(QDialog::Rejected);
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("The value \"%1\" could not be deleted from column %2.")
                               .arg(QString::fromStdString(value->ToText(nullptr)),
                                    QString::fromStdString(column ? column->Name() : std::string())),
                           QMessageBox::Warning);
        return QDialog::done(QDialog::Rejected);
    }
    QDialog::done(result);
}

bool DeleteValueDlg::Delete(QWidget*, TagColumn* column, uint64_t key, Value* value) {
    DeleteValueDlg dialog(column, key, value);
    return dialog.exec() == QDialog::Accepted;
}
