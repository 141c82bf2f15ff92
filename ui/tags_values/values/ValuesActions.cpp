// The commands of the values list's context menu.

#include <QClipboard>
#include <QGuiApplication>
#include <memory>

#include "app/common/ChooseVorletDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableSizeClass.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/Status.h"
#include "engine/values/ValueList.h"
#include "import_export/table_export/ExportValuesDlg.h"
#include "ui/queries/results/ResultsListDlg.h"
#include "ui/tags_values/indexes/IndexViewDlg.h"
#include "ui/tags_values/values/ChartsDlg.h"
#include "ui/tags_values/values/TagValuesListModel.h"
#include "ui/tags_values/values/ValueLines.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

const QString kNothingSelected = QStringLiteral("Nothing Selected.");
const QString kNotBuilt = QStringLiteral("This feature has not yet been implemented");
constexpr uint16_t kActivityEvent = 128;
constexpr uint16_t kTagType = 8;
constexpr uint16_t kDictionarySubtype = 512;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

QString SavedText(uint64_t count) {
    // The L in %L1 makes Qt group the digits by the default locale, so under an English one 12345
    // reads "12,345 values saved."
    return QStringLiteral("%L1 values saved.").arg(count);
}

// Copies of the values with one reference each, for a new owner; the copies go with the vector.
std::vector<std::unique_ptr<Value>> SingleReferenceCopies(const std::vector<Value*>& values) {
    std::vector<std::unique_ptr<Value>> copies;
    copies.reserve(values.size());
    for (const Value* v : values) {
        copies.push_back(std::make_unique<Value>(Value::FromValue(*v)));
        // The count is set on the copy, so the value shown in the list keeps its own reference
        // count.
        copies.back()->SetRefCount(1);
    }
    return copies;
}

// The result holds bare pointers in the order of owned. They are good only while owned lives, so
// the caller keeps that vector in a named variable until it is done with them.
std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& owned) {
    std::vector<Value*> out;
    out.reserve(owned.size());
    for (const auto& v : owned) out.push_back(v.get());
    return out;
}

}  // namespace

// Fills selection with the marked values in list order. On an empty selection it tells the user
// and returns false, so a caller has nothing more to do than return. The const_cast is there
// because the message box wants a non-const parent while this method is const.
bool ValuesTreeView::TakeSelection(const QString& boxTitle, std::vector<Value*>& selection) const {
    GetSelectedValues(selection);
    if (!selection.empty()) return true;
    Inform(const_cast<ValuesTreeView*>(this), boxTitle, kNothingSelected);
    return false;
}

// Quotes the first ten values in plain text and counts the rest: with 12 selected, ten texts are
// followed by " + 2 more...". With ten or fewer nothing is added, and that test also keeps the
// unsigned subtraction below from wrapping.
QString ValuesTreeView::DisplayTitle(const std::vector<Value*>& selection) const {
    QStringList texts;
    for (size_t i = 0; i < selection.size() && i < 10; ++i)
        texts.append(QLatin1Char('"') + QString::fromStdString(selection[i]->ToText(nullptr)) + QLatin1Char('"'));
    QString text = title + QStringLiteral(" = ") + texts.join(QStringLiteral(", "));
    if (selection.size() > 10) text += QStringLiteral(" + %1 more...").arg(selection.size() - 10);
    return text;
}

void ValuesTreeView::on_actionDisplayAnySelected_triggered() { DisplaySelected(false); }
void ValuesTreeView::on_actionDisplayAllSelected_triggered() { DisplaySelected(true); }
// Activating a row acts as the ANY command and works on the whole selection, not just on the row
// that was activated.
void ValuesTreeView::onActivated() { DisplaySelected(false); }

// Common path of the ANY and ALL commands. The values' keys are loaded before the mode is looked
// at, because the displays below work from the keys held in the values. The status of that load
// goes to RefuseUnreadRead, and when it returns true nothing is shown.
void ValuesTreeView::DisplaySelected(bool all) {
    std::vector<Value*> selection;
    if (!TakeSelection(QStringLiteral("Display"), selection)) return;
    if (Ui::RefuseUnreadRead(this, QStringLiteral("Display"), LoadKeys(selection))) return;
    switch (mode) {
        case Objects:
            DisplayObjects(selection, all);
            break;
        case ResultRows:
            if (Hooks().showValueRows) Hooks().showValueRows(&domain, viewerTab, resultSet, selection, true, title, all);
            break;
        case IndexHits:
            DisplayIndexHits(selection, all);
            break;
    }
}

void ValuesTreeView::DisplayObjects(const std::vector<Value*>& selection, bool all) {
    if (!pod) return;
    const QString displayTitle = DisplayTitle(selection);
    std::vector<VorletRecord> rows;
    {
        // The inner block ends the wait cursor before the dialog opens; otherwise it would stay
        // for as long as the modal dialog runs. keys can go with it, as rows is all the dialog
        // takes.
        WaitCursor wait;
        std::vector<uint64_t> keys;
        CollectValueKeys(selection, keys, all, false);
        pod->GetVorletRecords(keys, rows);
    }
    // The dialog gets the address of the local rows, which works because exec returns before rows
    // goes out of scope.
    ResultsListDlg dialog(qobject_cast<DomainTab*>(owner), &domain, &rows, displayTitle, nullptr);
    dialog.exec();
    if (dialog.VorletsDeleted()) ResetModel();
}

// Turns the selection into word positions and opens the index viewer on them, or explains why
// there are none. The reason depends on all, since a strict match can fail although each word has
// hits.
void ValuesTreeView::DisplayIndexHits(const std::vector<Value*>& selection, bool all) {
    std::vector<uint64_t> positions;
    {
        WaitCursor wait;
        ActivityScope activity(pod, "GetIndexKeys", kActivityEvent);
        GetIndexKeys(selection, all, positions);
    }
    if (positions.empty()) {
        // With all set, positions survive only in documents that hold every selected value. If one
        // word occurs just in document 1 and another just in document 2, the result is empty
        // though both words are in the index.
        if (all) {
            Inform(this, QStringLiteral("Display Index"), QStringLiteral("No single Vorlet contained all the items selected."));
        } else {
            Inform(this, QStringLiteral("Matching Indexes"),
                   QStringLiteral("The selected items did not match anything in the index."));
        }
        return;
    }
    const QStringList names = NamesOfHitDocuments(pod, indexMapId, positions);
    IndexViewDlg dialog(pod, indexMapId, selection, positions, names, this);
    dialog.exec();
}

void ValuesTreeView::on_actionCopy_Selected_to_Clipboard_triggered() {
    std::vector<Value*> selection;
    if (TakeSelection(QStringLiteral("Copy to Clipboard"), selection)) CopyToClipboard(selection);
}

void ValuesTreeView::on_actionCopy_All_to_Clipboard_triggered() {
    if (values.empty()) {
        Inform(this, QStringLiteral("Copy to Clipboard"), kNothingSelected);
        return;
    }
    CopyToClipboard(values);
}

// Asks for the export options, builds the whole text in memory and then sets the clipboard in one
// step, so cancelling the dialog leaves the old clipboard content in place. The type of the first
// value decides for the entire list whether the dialog is told that the values are numeric.
void ValuesTreeView::CopyToClipboard(const std::vector<Value*>& list) {
    if (list.empty()) return;
    ExportValuesDlg dialog(IsNumericType(list.front()->Type()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int kind = dialog.GetExportKind();
    // Kind 2 has no ValueLineKind, so it must leave here, before the cast in the loop below.
    if (kind == 2) {
        Inform(this, QStringLiteral("Copy Rows to Clipboard"), kNotBuilt);
        return;
    }
    // A null format makes AppendValueLine write the plain text; otherwise the numbers look as they
    // do in the list.
    const NumberFormat* format = dialog.FormatNumbers() ? &numberFormat : nullptr;
    std::string text;
    for (const Value* v : list) AppendValueLine(&text, *v, static_cast<ValueLineKind>(kind), format);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Ui::ShowMessageBox(this, QStringLiteral("Error"), QStringLiteral("Failed to initialize clipboard."),
                           QMessageBox::Warning);
        return;
    }
    clipboard->setText(QString::fromStdString(text));
}

void ValuesTreeView::on_actionExport_Selected_to_File_triggered() {
    std::vector<Value*> selection;
    if (TakeSelection(QStringLiteral("Export to File"), selection)) ExportToFile(selection);
}

void ValuesTreeView::on_actionExport_All_to_File_triggered() {
    if (!values.empty()) ExportToFile(values);
}

// Collects all choices first (options, path, what to do with an existing file) and writes only
// then. The two export commands differ just in the list they pass, so the selection plays no part
// from here on.
void ValuesTreeView::ExportToFile(const std::vector<Value*>& list) {
    if (list.empty()) return;
    ExportValuesDlg dialog(IsNumericType(list.front()->Type()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int kind = dialog.GetExportKind();
    const NumberFormat* format = dialog.FormatNumbers() ? &numberFormat : nullptr;
    const int64_t rowsPerFile = dialog.MaxRowsPerFile();

    // Without a main window the dialog starts from the bare file name; with one, from its default
    // export folder.
    QString defaultPath = QStringLiteral("values.csv");
    if (ownerTab && ownerTab->MainWindow())
        defaultPath = ownerTab->MainWindow()->defaultExportFolder + QStringLiteral("/values.csv");
    const QStringList chosen = Ui::ChooseFile(this, Ui::FileDialogKind::SaveFile, QStringLiteral("Export to File"),
                                              defaultPath, QStringLiteral("CSV files (*.csv)"), true);
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    const QString path = chosen.front();
    const std::string filePath = path.toStdString();

    // The existence check and the export must use the same Env, or they could look at different
    // file systems.
    Platform::Env* files = env ? env : Platform::Env::Default();
    // ExportValueLines continues an existing file at its end. Accepting without overwrite
    // therefore appends, while overwrite has to remove the file first, and the export is dropped
    // when that removal fails.
    if (files->IsFile(filePath)) {
        OverwriteFileDlg overwrite(path, this);
        if (overwrite.exec() != QDialog::Accepted) return;
        if (overwrite.GetOverwrite() && !overwrite.RemoveFileWithRetry()) return;
    }
    if (kind == 2) {
        // Nothing is opened for a kind that writes nothing.
        Inform(this, QStringLiteral("Export Rows"), kNotBuilt);
        Inform(this, path, SavedText(0));
        return;
    }
    ValueExportResult result;
    {
        WaitCursor wait;
        result = ExportValueLines(list, static_cast<ValueLineKind>(kind), format, filePath, rowsPerFile, files);
    }
    // Only the last two outcomes report a count. After a failed write the count is still that of
    // the lines left in the files, because a partly written line is cut off.
    switch (result.outcome) {
        case ValueExportResult::Outcome::NotOpened:
            return;
        case ValueExportResult::Outcome::SplitNotCreated:
            Ui::ShowMessageBox(this, QStringLiteral("Split Export"),
                               QStringLiteral("Could not create %1").arg(QString::fromStdString(result.splitPath)),
                               QMessageBox::Warning);
            return;
        case ValueExportResult::Outcome::Written:
        case ValueExportResult::Outcome::WriteFailed:
            Inform(this, path, SavedText(result.written));
            return;
    }
}

// Makes a one-column table from the selection, one row per value. The hook asks the user for the
// target: a nonzero existing names a table that is already there, zero means a new table called
// tableName.
void ValuesTreeView::on_actionCreate_DB_table_triggered() {
    std::vector<Value*> selection;
    if (!TakeSelection(QStringLiteral("Save to DB Table"), selection)) return;
    if (!Hooks().saveToDBTable) return;
    VorletID existing = 0;
    QString tableName;
    if (!Hooks().saveToDBTable(this, pod, {}, {}, QString(), &existing, &tableName)) return;
    if (existing != 0) {
        Inform(this, QStringLiteral("Save to existing DB Table"), QStringLiteral("Not yet implemented."));
        return;
    }
    if (!column || !pod) return;
    // The new column takes over this column's id and at most the first 49 bytes of its name;
    // substr returns a shorter name whole.
    const ColumnRecord record(column->Id(), column->Name().substr(0, 49));
    // The cast gives null both when no table was made and when the object is of another class. The
    // null is carried through to target, so one check covers every failure.
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable(tableName.toStdString(), {record}, Database::TableSizeClasses::Medium, nullptr));
    TagColumn* target = table ? table->FindColumn(table->GetColumnNumber(0)) : nullptr;
    if (!target) {
        Inform(this, QStringLiteral("Create Table Error:"), QStringLiteral("Unable to create the database table."));
        return;
    }
    uint64_t saved = 0;
    // Row keys start at 1 and follow the order of the selection: three values become rows 1, 2 and
    // 3. saved counts only the adds that succeeded.
    uint64_t key = 1;
    for (const Value* v : selection) {
        // The row needs a count of 1 and its own single key. Changing the listed value instead
        // would lose its real count and the keys loaded for it.
        Value copy = Value::FromValue(*v);
        copy.SetRefCount(1);
        copy.MutableKeys() = {key};
        if (target->AddValue(&copy, false, false)) ++saved;
        table->AddKey(key);
        ++key;
    }
    Inform(this, QStringLiteral("Table: %1").arg(tableName), SavedText(saved));
}

// Creates a dictionary vorlet of the given name and adds the selection to it. saved stays 0 when
// there is no pod or the vorlet was not created, and the closing message then reports zero.
void ValuesTreeView::on_actionCreate_Dictionary_triggered() {
    std::vector<Value*> selection;
    if (!TakeSelection(QStringLiteral("Create Dictionary"), selection)) return;
    GetStringDlg ask(QStringLiteral("Create Dictionary"), QStringLiteral("Dictionary Name:"), title, nullptr);
    if (ask.exec() != QDialog::Accepted) return;
    const QString name = ask.GetString();
    uint32_t saved = 0;
    {
        WaitCursor wait;
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = kTagType;
        spec.subtype = kDictionarySubtype;
        spec.name = name.toStdString();
        // The low 32 bits hold 1 and the value type sits above them: a type code of 5 gives
        // 0x500000001. The code is widened to 64 bits before the shift, since shifting a 32-bit
        // integer by 32 is undefined. The first selected value sets the type for the whole
        // dictionary.
        spec.tagId = 1 | (uint64_t{static_cast<uint8_t>(selection.front()->Type())} << 32);
        spec.hash1 = 16;
        spec.hash2 = 16;
        if (pod) {
            ActivityScope activity(pod, "CreateDictionary", kActivityEvent);
            auto dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->CreateVorlet(spec));
            if (dictionary) {
                // copies owns the values until the block ends, which is after AddValues has worked
                // through the borrowed pointers.
                const auto copies = SingleReferenceCopies(selection);
                saved = dictionary->AddValues(Borrowed(copies), true);
            }
        }
    }
    Inform(this, QStringLiteral("Dictionary: %1").arg(name), SavedText(saved));
    Q_EMIT updateDictionariesSignal();
}

void ValuesTreeView::on_actionAdd_Selected_to_Dictionary_triggered() {
    std::vector<Value*> selection;
    if (!TakeSelection(QStringLiteral("Add Selected to Dictionary"), selection)) return;
    ChooseVorletDlg choose(pod, kTagType, kDictionarySubtype, QStringLiteral("Choose Dictionary:"), {}, this);
    if (choose.exec() != QDialog::Accepted) return;
    for (VorletID id : choose.GetSelectedIDs()) {
        if (!pod) break;
        auto dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->GetVorlet(id, kTagType, kDictionarySubtype));
        // An id that does not open as a dictionary is passed over, and the remaining ones are
        // still served.
        if (!dictionary) continue;
        const QString name = QString::fromStdString(dictionary->GetName());
        // Fresh copies are made for each dictionary, so every one starts from values with a count
        // of 1, whatever the previous AddValues did to its own set.
        const auto copies = SingleReferenceCopies(selection);
        const uint32_t saved = dictionary->AddValues(Borrowed(copies), false);
        // The handle is let go before the message box waits for the user, so the dictionary is not
        // held open meanwhile. That is why the name was read beforehand.
        dictionary.reset();
        Inform(this, QStringLiteral("Dictionary: %1").arg(name), SavedText(saved));
    }
    Q_EMIT updateDictionariesSignal();
}

void ValuesTreeView::on_actionView_Selected_as_Chart_triggered() {
    std::vector<Value*> selection;
    if (!TakeSelection(QStringLiteral("View Chart"), selection)) return;
    ChartsDlg dialog(title, selection, QStringList(), 0xffff, nullptr);
    dialog.exec();
}
