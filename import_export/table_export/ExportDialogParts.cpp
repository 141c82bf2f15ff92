/*
 * Turns the max-rows text into a row limit; the warning and the limit given to the export use the
 * same parser, so they agree on which texts are valid.
 */
#include "import_export/table_export/ExportDialogParts.h"

#include "app/common/MessageBox.h"

int64_t ParseMaxRows(const QString& text) {
    bool ok = false;
    const qlonglong rows = text.toLongLong(&ok, 10);
    // A number too large for 64 bits fails the conversion, so it also gives 0.
    return ok && rows >= 1 ? rows : 0;
}

int64_t MaxRowsPerFileOf(bool split, const QString& text) {
    const int64_t rows = split ? ParseMaxRows(text) : 0;
    return rows > 0 ? rows : -1;
}

bool RefuseMaxRows(QWidget* dialog, bool split, const QString& text) {
    if (!split || ParseMaxRows(text) > 0) return false;
    Ui::ShowMessageBox(dialog, QStringLiteral("Export to File"),
                       QStringLiteral("Max rows value must be a positive number"),
                       QMessageBox::Warning);
    return true;
}
