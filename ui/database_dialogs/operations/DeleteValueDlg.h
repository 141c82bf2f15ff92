#pragma once
// Deletes one value of a column on OK: only its link to one key, or the value with every
// link to it. The change is made by the dialog itself. GUI thread only.

#include <QDialog>
#include <cstdint>

namespace Platform {
class Status;
}

class QRadioButton;
class TagColumn;
class Value;

class DeleteValueDlg : public QDialog {
    Q_OBJECT
public:
    // column and value are borrowed; key 0 offers only the whole deletion.
    DeleteValueDlg(TagColumn* column, uint64_t key, Value* value);

    // With OK the deletion is made; a column that refuses it is reported in a "Delete Value"
    // box and the dialog ends Rejected, so the caller keeps the value. A value whose keys
    // could not all be read is not deleted, and the box gives the read's reason.
    void done(int result) override;

    // Opens the dialog modally on value; true when the value was deleted (or unlinked).
    static bool Delete(QWidget* parent, TagColumn* column, uint64_t key, Value* value);

private:
    // False with *unread set (Ok when no read failed) when nothing or not all was deleted.
    bool DeleteNow(Platform::Status* unread);

    TagColumn* column = nullptr;
    uint64_t key = 0;
    Value* value = nullptr;
    QRadioButton* radioButton_deleteSingle = nullptr;
    QRadioButton* radioButton_deleteAll = nullptr;
};
