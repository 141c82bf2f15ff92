// The drop-zone dialog driven as a user would: fields filled, items checked, OK pressed,
// boxes answered through the script; what ApplyToZone then writes into a zone, and what a
// reopened zone shows.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <memory>

#include "app/common/GetStringDlg.h"
#include "AppTests.h"
#include "app/shell/ShellHooks.h"
#include "BoxScript.h"
#include "TagHookDoubles.h"
#include "engine/objects/Pod.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "import_export/drop_zones/CreateDropZoneDlg.h"
#include "import_export/file_import/DropZoneInfo.h"
#include "ModalDriver.h"

namespace {

using TypeList = QList<QPair<quint16, quint16>>;  // (category, format) under File

// Each tag has a 32-bit id and a 64-bit key: the DataType sits from bit 32 up and the id fills the
// low 32 bits. kCountKey is therefore the INTEGER type number shifted up by 32, or-ed with
// 0x90011. typedTagValuesReadWhole() gets the type back from the key with a shift, so the two
// halves must not overlap.
constexpr uint32_t kCountTag = 0x90011;
constexpr uint32_t kWhenTag = 0x90012;
constexpr uint32_t kWordTag = 0x90013;
constexpr uint64_t kCountKey = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kCountTag;
constexpr uint64_t kWhenKey = (uint64_t{static_cast<uint8_t>(DataType::DATETIME)} << 32) | kWhenTag;
constexpr uint64_t kWordKey = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kWordTag;
constexpr uint32_t kFlagTag = 0x90014;
constexpr uint32_t kRatioTag = 0x90015;
constexpr uint32_t kSpeedTag = 0x90016;
constexpr uint64_t kFlagKey = (uint64_t{static_cast<uint8_t>(DataType::BOOLEAN)} << 32) | kFlagTag;
constexpr uint64_t kRatioKey = (uint64_t{static_cast<uint8_t>(DataType::DOUBLE)} << 32) | kRatioTag;
constexpr uint64_t kSpeedKey = (uint64_t{static_cast<uint8_t>(DataType::FLOAT)} << 32) | kSpeedTag;
// Bits 0, 16 and 25, or 0x2010001 as one number. checkAllReachesDisabledAttributes() expects
// exactly these attribute rows to be disabled in the tree, and settingsRoundTrip() stores one of
// them (0x10000) to see that it survives.
constexpr uint32_t kFixedFlags = 0x1 | 0x10000 | 0x2000000;

template <typename T>
T* Find(QWidget* dialog, const char* name) {
    // The lookup needs both the object name and a widget type that matches T. The callers use the
    // pointer straight away, so the warning below is what tells which name was not found.
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

QTreeWidget* Types(QWidget* dialog) { return Find<QTreeWidget>(dialog, "treeWidget_VorletTypes"); }

// Walks down from the top level, at each step taking the first child whose column 0 text equals
// the next entry of the path. {"File", "Audio"} gives the Audio item under File. A missing step
// gives null, and so does an empty path.
QTreeWidgetItem* Item(QTreeWidget* tree, const QStringList& path) {
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == text) next = candidate;
        }
        if (!next) return nullptr;
        item = next;
    }
    return item;
}

// Goes through the real button, so the dialog's own checks run and may leave it open; a test reads
// result() or isVisible() afterwards to learn which happened.
void PressOk(QWidget* dialog) {
    QTest::mouseClick(Find<QAbstractButton>(dialog, "okButton"), Qt::LeftButton);
}

// The category goes into the subtype field and the format into the third one. In these tests
// format 0 stands for the category itself, 0xFFFF for its "Any with a Format" item and 0xFFFE for
// "Any without a Format".
TypeInfo FileType(quint16 category, quint16 format) { return TypeInfo{VorletTypes::File, category, format, 0}; }

// Reduces each stored type to its (category, format) pair, the reverse of FileType(), so that a
// whole list can be compared with a literal. The order is kept, and the other two fields of
// TypeInfo are not checked.
TypeList Stored(const std::vector<TypeInfo>& types) {
    TypeList out;
    for (const TypeInfo& t : types) out << qMakePair(t.subtype, t.third);
    return out;
}

// The texts are parsed by the list's own element type, which belongs to the key: "42" under
// kCountKey becomes an INTEGER, while "red" under kWordKey stays a STRING. Use OneValue() where
// the value must not pass through text.
std::unique_ptr<ValueList> TagList(uint64_t key, const char* name, const QStringList& values) {
    auto list = std::make_unique<ValueList>(&key);
    list->SetName(name);
    for (const QString& text : values) {
        list->AddUnique(std::make_unique<Value>(Value::FromText(text.toStdString(), list->ElementType())));
    }
    return list;
}

// Selects the cells of the given rows of the tags table.
void SelectRows(QTableWidget* table, const QList<int>& rows) {
    // Clears first, so that the selection is just the given rows. One cell in column 0 is enough
    // to mark a row, which means the row actions have to work from a partly selected row.
    table->clearSelection();
    for (int row : rows) table->item(row, 0)->setSelected(true);
}

// A list of one tag holding the given value.
std::unique_ptr<ValueList> OneValue(uint64_t key, const char* name, const Value& value) {
    auto list = std::make_unique<ValueList>(&key);
    list->SetName(name);
    // Takes the Value as it is, with no text in between. shownRowsKeepTheirStoredValues() depends
    // on this: 1.23456789 has to enter the zone with all its digits.
    list->AddUnique(std::make_unique<Value>(value));
    return list;
}

// Types into a value cell through its editor and presses Enter, as a user edits a cell.
bool TypeIntoCell(QTableWidget* table, int row, const QString& text) {
    table->setCurrentCell(row, 1);
    table->editItem(table->item(row, 1));
    // While a cell is being edited, indexWidget() returns its open editor. The cast also checks
    // that the editor is a combo box; with anything else the function returns false and nothing is
    // typed.
    auto* combo = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(row, 1)));
    if (!combo) return false;
    combo->setEditText(text);
    QTest::keyClick(combo, Qt::Key_Return);
    // Enter commits through a queued call; then the closed editor goes.
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests, so they are sent here explicitly.
    // This has to come second, because the editor is closed only by the queued commit that the
    // line above delivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Reads one column from top to bottom, so the result also shows the row order. Each row must
// already have an item in that column.
QStringList ColumnTexts(QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
    return texts;
}

}  // namespace

// Lets TypeList be a column type for addColumn() and QFETCH in typesRoundTrip(). The macro
// specialises a Qt template, so it must stand at global scope, outside the namespace above, and
// before the first use.
Q_DECLARE_METATYPE(TypeList)

class CreateDropZoneDlgTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Pod> pod;
    // Created before the pod and released after it. cleanup() does this by hand, since plain
    // member destruction runs in reverse order of declaration and would drop the hooks while the
    // pod is still there.
    std::unique_ptr<TagHookDoubles> tagHooks;

private Q_SLOTS:
    // QtTest calls this before each test function and again before each row of a data-driven one,
    // so formats and tags that one test adds do not reach the next. If a QVERIFY fails here, the
    // test itself is skipped.
    void init() {
        tagHooks = std::make_unique<TagHookDoubles>();
        pod = std::make_unique<Pod>(PodDescription(), 0, 0, 1);
        QVERIFY(pod->Open());
        QVERIFY(pod->AddTagDefinition(".test.count", kCountKey, true));
        QVERIFY(pod->AddTagDefinition(".test.when", kWhenKey, true));
        QVERIFY(pod->AddTagDefinition(".test.word", kWordKey, true));
        QVERIFY(pod->AddTagDefinition(".test.flag", kFlagKey, true));
        QVERIFY(pod->AddTagDefinition(".test.ratio", kRatioKey, true));
        QVERIFY(pod->AddTagDefinition(".test.speed", kSpeedKey, true));
    }
    void cleanup() {
        pod.reset();
        tagHooks.reset();
    }

    // An untouched new zone: the switches' defaults, every file-system tag, no attributes.
    void newZoneTakesTheInitialStates() {
        // No answer is scripted, because an acceptable zone should raise no box; the check on
        // Seen() after OK confirms it.
        BoxScript boxes;
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        // A null zone selects the "Create" mode. With a zone passed in, the title is "Edit Drop
        // Zone", as typesRoundTrip() checks.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Drop Zone"));
        dialog.show();
        Find<QLineEdit>(&dialog, "lineEdit_DropZoneName")->setText("Inbox");
        // Checking the category gives the single pair {Audio, 0}; its parent File adds no entry of
        // its own to the stored list.
        Item(Types(&dialog), {"File", "Audio"})->setCheckState(0, Qt::Checked);
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.Seen().empty());

        // Without an argument ApplyToZone() hands back a new zone that the caller owns. The
        // overload that takes a zone writes into it and returns a reference to that same object.
        const std::unique_ptr<DropZoneInfo> zone = dialog.ApplyToZone();
        QCOMPARE(zone->Name(), QStringLiteral("Inbox"));
        const FileImportDefinition& s = zone->Settings();
        QCOMPARE(Stored(s.types), (TypeList{{FileSubtypes::Audio, 0}}));
        QCOMPARE(s.createNewFolders, uint8_t{1});
        QCOMPARE(s.addToFolder, uint8_t{1});
        QCOMPARE(s.copyDataStream, uint8_t{1});
        QCOMPARE(s.createSha1, uint8_t{1});
        QCOMPARE(s.ignoreDuplicates, uint8_t{0});
        // 0x3FF is ten set bits, 0 to 9, one for each file-system tag.
        QCOMPARE(s.fileSystemTags, uint16_t{0x3FF});
        QCOMPARE(s.attributes, 0u);
        QVERIFY(s.tags.empty());
    }

    // The tree: File, then "Any Subtype" and the categories, each with the two "Any" items
    // and its formats sorted by id, a format of several records listed once.
    void typesTreeListsFormatsOnce() {
        // The formats must be in the pod before the dialog is built, as the tree is read right
        // after construction. 0x7202 is added ahead of 0x7201, so the expected "First", "Second"
        // shows sorting by id and not by insertion. The jpg and jpeg records share 0x7201 and have
        // to end up as one item.
        for (auto [id, ext, text, isPublic] : {std::make_tuple(0x7202, "png", "Second", true),
                                               std::make_tuple(0x7201, "jpg", "First", true),
                                               std::make_tuple(0x7201, "jpeg", "First", true),
                                               std::make_tuple(0x7203, "tst", "Local", false)}) {
            FormatRecord record;
            record.formatId = static_cast<uint16_t>(id);
            record.fileKind = FileSubtypes::Image;
            record.SetExtension(ext);
            record.SetDescription(text);
            QVERIFY(pod->AddFormat(record, isPublic));
        }
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        QTreeWidget* tree = Types(&dialog);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* file = tree->topLevelItem(0);
        QVERIFY(file->isExpanded());
        QCOMPARE(file->child(0)->text(0), QStringLiteral("Any Subtype"));
        QCOMPARE(file->child(0)->childCount(), 2);
        QTreeWidgetItem* image = Item(tree, {"File", "Image"});
        QVERIFY(image);
        QStringList texts;
        for (int i = 0; i < image->childCount(); ++i) texts << image->child(i)->text(0);
        QCOMPARE(texts, (QStringList{"Any with a Format", "Any without a Format", "First", "Second", "Local"}));
        // Children 0 and 1 are the two "Any" items, so child 2 is the first real format. Its user
        // data packs the type from bit 0, the category from bit 16 and the format id from bit 32.
        QCOMPARE(image->child(2)->data(0, Qt::UserRole).toULongLong(),
                 qulonglong(VorletTypes::File) | (qulonglong(FileSubtypes::Image) << 16) | (qulonglong(0x7201) << 32));
    }

    // QtTest pairs this with the slot of the same name without "_data" and runs that slot once per
    // row. Ten and eleven types lie on either side of the limit, and three blanks count as a name
    // because the text is not trimmed.
    void okRefusesIncompleteZones_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("checkedCategories");
        QTest::addColumn<bool>("partialOnly");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::newRow("no name") << false << "" << 1 << false << "No Drop Zone Name is specified.";
        QTest::newRow("no name, editing") << true << "" << 1 << false << "No Drop Zone Name is specified.";
        QTest::newRow("blanks pass") << false << "   " << 1 << false << "";
        QTest::newRow("no type") << false << "Inbox" << 0 << false << "No Vorlet Type is selected.";
        QTest::newRow("partial only") << false << "Inbox" << 1 << true << "No Vorlet Type is selected.";
        QTest::newRow("ten types") << false << "Inbox" << 10 << false << "";
        QTest::newRow("eleven types") << false << "Inbox" << 11 << false
                                      << "At most 10 types can be chosen for one drop zone.";
        QTest::newRow("eleven types, editing") << true << "Inbox" << 11 << false
                                               << "At most 10 types can be chosen for one drop zone.";
    }
    void okRefusesIncompleteZones() {
        QFETCH(bool, editing);
        QFETCH(QString, name);
        QFETCH(int, checkedCategories);
        QFETCH(bool, partialOnly);
        QFETCH(QString, message);
        BoxScript boxes;
        // A box is modal and would hold up the test without an answer, so whatever comes is
        // closed; the accepted rows then check that none came.
        boxes.AnswerAllWithFirstButton();
        // Handed to the dialog only in the editing rows. It stays alive in all of them, so that
        // the end of the test can check that a refused and cancelled dialog left its name alone.
        DropZoneInfo zone(QStringLiteral("Old"));
        CreateDropZoneDlg dialog(pod.get(), editing ? &zone : nullptr, nullptr);
        dialog.show();
        Find<QLineEdit>(&dialog, "lineEdit_DropZoneName")->setText(name);
        // The categories and their "Any" items, in tree order, File itself left out.
        QList<QTreeWidgetItem*> candidates;
        // The iterator visits a parent before its children. File has no parent and is left out, so
        // the candidates start with "Any Subtype", its two "Any" items and then the next category.
        for (QTreeWidgetItemIterator it(Types(&dialog)); *it; ++it) {
            if ((*it)->parent()) candidates << *it;
        }
        QVERIFY(candidates.size() >= checkedCategories);
        for (int i = 0; i < checkedCategories; ++i) {
            // The states are set directly on the items, and the accepted rows expect each check to
            // count: ten checked items, parents and children mixed, must give ten stored types. A
            // partly checked item counts as no selection at all.
            candidates[i]->setCheckState(0, partialOnly ? Qt::PartiallyChecked : Qt::Checked);
        }
        PressOk(&dialog);
        if (message.isEmpty()) {
            QVERIFY(boxes.Seen().empty());
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The accepted rows are all new zones (editing is false), which is why the overload
            // that creates a zone fits here.
            QCOMPARE(int(dialog.ApplyToZone()->Settings().types.size()), checkedCategories);
            return;
        }
        QCOMPARE(int(boxes.Seen().size()), 1);
        // The box has the same title for a new and an edited zone, unlike the dialog window.
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Create Drop Zone"));
        QCOMPARE(boxes.Seen()[0].text, message);
        QVERIFY(dialog.isVisible());
        // Cancel skips the checks.
        QTest::mouseClick(Find<QAbstractButton>(&dialog, "cancelButton"), Qt::LeftButton);
        // The count is still one, so Cancel raised no second box although the input is still
        // incomplete.
        QCOMPARE(int(boxes.Seen().size()), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(zone.Name(), QStringLiteral("Old"));
    }

    // A stored type list reopened shows checked and partly checked items; accepted without
    // changes it stores only the fully checked ones.
    void typesRoundTrip_data() {
        // The expected paths have to be written in tree order, parents before children, because
        // the test collects them with the tree iterator.
        QTest::addColumn<TypeList>("stored");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("partial");
        QTest::addColumn<TypeList>("storedAgain");
        const quint16 audio = FileSubtypes::Audio;
        // Audio is stored first and then its "Any with a Format" item. The narrower entry leaves
        // Audio and File only partly checked, so accepting the dialog stores {audio, 0xFFFF} alone
        // and the plain Audio entry is gone.
        QTest::newRow("category then its any-format")
            << TypeList{{audio, 0}, {audio, 0xFFFF}} << QStringList{"File/Audio/Any with a Format"}
            << QStringList{"File", "File/Audio"} << TypeList{{audio, 0xFFFF}};
        // File with nothing chosen below it is the pair {0, 0} and comes back fully checked. In
        // the next row a category follows it, which turns File into a partly checked item that is
        // no longer stored.
        QTest::newRow("bare File") << TypeList{{0, 0}} << QStringList{"File"} << QStringList{} << TypeList{{0, 0}};
        QTest::newRow("File then a category")
            << TypeList{{0, 0}, {FileSubtypes::Document, 0}} << QStringList{"File/Document"} << QStringList{"File"}
            << TypeList{{FileSubtypes::Document, 0}};
        QTest::newRow("without a format") << TypeList{{FileSubtypes::Video, 0xFFFE}}
                                          << QStringList{"File/Video/Any without a Format"}
                                          << QStringList{"File", "File/Video"} << TypeList{{FileSubtypes::Video, 0xFFFE}};
    }
    void typesRoundTrip() {
        QFETCH(TypeList, stored);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, partial);
        QFETCH(TypeList, storedAgain);
        DropZoneInfo zone(QStringLiteral("Zone"));
        for (const auto& [category, format] : stored) zone.Settings().types.push_back(FileType(category, format));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Drop Zone"));
        QStringList seenChecked;
        QStringList seenPartial;
        for (QTreeWidgetItemIterator it(Types(&dialog)); *it; ++it) {
            QStringList path;
            // Climbs from the item to the root and puts each text in front, which gives paths such
            // as "File/Audio/Any with a Format". An unchecked item goes into neither list.
            for (QTreeWidgetItem* i = *it; i; i = i->parent()) path.prepend(i->text(0));
            if ((*it)->checkState(0) == Qt::Checked) seenChecked << path.join('/');
            if ((*it)->checkState(0) == Qt::PartiallyChecked) seenPartial << path.join('/');
        }
        QCOMPARE(seenChecked, checked);
        QCOMPARE(seenPartial, partial);
        dialog.show();
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Comparing addresses shows that the edited zone itself comes back and not a copy.
        QCOMPARE(&dialog.ApplyToZone(zone), &zone);
        QCOMPARE(Stored(zone.Settings().types), storedAgain);
    }

    // Switches, file-system tags and attributes come back as stored; unchecking every
    // file-system tag stores 0.
    void settingsRoundTrip() {
        DropZoneInfo zone(QStringLiteral("Zone"));
        // A reference into the zone, so the checks after each ApplyToZone() call read what the
        // dialog has just written.
        FileImportDefinition& s = zone.Settings();
        s.types.push_back(FileType(FileSubtypes::Text, 0));
        // 0x10000 is one of the flags the tree shows disabled. A stored flag that the user cannot
        // change must still come back from the dialog.
        s.attributes = 0x2 | 0x10000;
        // Bits 0, 4 and 9, which the list has to show as the checked items "File Name", "Parent
        // Folder" and "Import DateTime".
        s.fileSystemTags = 0x1 | 0x10 | 0x200;
        // All five switches are the opposite of what a new zone gets, so a dialog that showed its
        // defaults and not the zone's values would fail here.
        s.ignoreDuplicates = 1;
        s.createNewFolders = 0;
        s.addToFolder = 0;
        s.copyDataStream = 0;
        s.createSha1 = 0;
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        auto* fsTags = Find<QListWidget>(&dialog, "listWidget_FSTags");
        QStringList on;
        for (int i = 0; i < fsTags->count(); ++i) {
            if (fsTags->item(i)->checkState() == Qt::Checked) on << fsTags->item(i)->text();
        }
        QCOMPARE(on, (QStringList{"File Name", "Parent Folder", "Import DateTime"}));
        QVERIFY(Find<QCheckBox>(&dialog, "checkBox_ignoreDuplicates")->isChecked());
        QVERIFY(!Find<QCheckBox>(&dialog, "checkBox_createFolders")->isChecked());
        dialog.ApplyToZone(zone);
        QCOMPARE(s.attributes, 0x2u | 0x10000u);
        QCOMPARE(s.fileSystemTags, uint16_t{0x1 | 0x10 | 0x200});
        // The five switches are added up as 0 or 1 each. Only ignoreDuplicates was stored as on,
        // so the sum is 1.
        QCOMPARE(s.ignoreDuplicates + s.createNewFolders + s.addToFolder + s.copyDataStream + s.createSha1, 1);

        for (int i = 0; i < fsTags->count(); ++i) fsTags->item(i)->setCheckState(Qt::Unchecked);
        Find<QCheckBox>(&dialog, "checkBox_createSHA1")->setChecked(true);
        // The dialog was never shown or accepted and is applied for the second time: ApplyToZone()
        // reads the widgets as they are at each call.
        dialog.ApplyToZone(zone);
        QCOMPARE(s.fileSystemTags, uint16_t{0});
        QCOMPARE(s.createSha1, uint8_t{1});
    }

    // "Check All" reaches the three flags the user cannot pick one by one.
    void checkAllReachesDisabledAttributes() {
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        auto* tree = Find<QTreeWidget>(&dialog, "treeWidget_VorletAttributes");
        QCOMPARE(tree->topLevelItemCount(), 30);
        uint32_t disabled = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Each row carries its own flag as user data. Or-ing those of the disabled rows gives
            // one mask that can be compared with kFixedFlags.
            if (tree->topLevelItem(i)->isDisabled()) disabled |= tree->topLevelItem(i)->data(0, Qt::UserRole).toUInt();
        }
        QCOMPARE(disabled, kFixedFlags);
        Find<QAction>(&dialog, "actionCheckAllAttribs")->trigger();
        FileImportDefinition all;
        dialog.ApplyToDefinition(all);
        QCOMPARE(all.attributes & kFixedFlags, kFixedFlags);
        // 30 rows give the 30 low bits, 0x3FFFFFFF. The line above checks the three disabled flags
        // by themselves, so that a failure there points at them.
        QCOMPARE(all.attributes, 0x3FFFFFFFu);
        Find<QAction>(&dialog, "actionUncheckAllAttribs")->trigger();
        dialog.ApplyToDefinition(all);
        QCOMPARE(all.attributes, 0u);
    }

    // Each value a row; each row stored back as a list of one value parsed by the tag's type.
    void tagRowsRoundTrip() {
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().types.push_back(FileType(FileSubtypes::Text, 0));
        zone.Settings().tags.push_back(TagList(kWordKey, ".test.word", {"red", "green", "blue"}));
        zone.Settings().tags.push_back(TagList(kCountKey, ".test.count", {"42"}));
        zone.Settings().tags.push_back(TagList(kWhenKey, ".test.when", {"2026-03-04T05:06:07"}));
        // Read before ApplyToZone(), which rebuilds the tag lists: the date is list 2 here and
        // list 4 afterwards.
        const std::string when = zone.Settings().tags[2]->values[0]->ToText(nullptr);
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
        QCOMPARE(ColumnTexts(table, 0),
                 (QStringList{".test.word", ".test.word", ".test.word", ".test.count", ".test.when"}));
        // Only the first four texts are compared; the date row is checked later through its stored
        // value and not through what the table shows.
        QCOMPARE(ColumnTexts(table, 1).mid(0, 4), (QStringList{"red", "green", "blue", "42"}));

        dialog.ApplyToZone(zone);
        const auto& tags = zone.Settings().tags;
        // Three lists with 3, 1 and 1 values become five lists of one value. The second one,
        // tags[1], therefore holds "green" and still carries the key and name of the list it came
        // from.
        QCOMPARE(int(tags.size()), 5);
        for (const auto& list : tags) QCOMPARE(int(list->values.size()), 1);
        QCOMPARE(tags[1]->id, kWordKey);
        QCOMPARE(tags[1]->name, std::string(".test.word"));
        QCOMPARE(tags[1]->values[0]->ToText(nullptr), std::string("green"));
        QCOMPARE(tags[3]->values[0]->Type(), DataType::INTEGER);
        QCOMPARE(tags[3]->values[0]->ToText(nullptr), std::string("42"));
        QCOMPARE(tags[4]->values[0]->Type(), DataType::DATETIME);
        QCOMPARE(tags[4]->values[0]->ToText(nullptr), when);
        QCOMPARE(tags[4]->values[0]->ToDateText("yyyy-MM-ddThh:mm:ss"), std::string("2026-03-04T05:06:07"));
    }

    // Delete takes the highest row first, so every selected row goes; Clone adds a row with
    // the typed value; neither touches the zone before ApplyToZone.
    void tagTableEditsChangeOnlyTheTable() {
        BoxScript boxes;
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().types.push_back(FileType(FileSubtypes::Text, 0));
        zone.Settings().tags.push_back(TagList(kWordKey, ".test.word", {"a", "b", "c", "d", "e", "f"}));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        dialog.show();
        auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
        // Rows 2 and 5 hold "c" and "f". If row 2 went first, "f" would move up to row 4 and index
        // 5 would miss it.
        SelectRows(table, {2, 5});
        Find<QAction>(&dialog, "actionDelete_Tags")->trigger();
        QCOMPARE(ColumnTexts(table, 1), (QStringList{"a", "b", "d", "e"}));

        SelectRows(table, {1});
        // Has to be in place before the action is triggered, because the prompt is modal and
        // trigger() does not return until it is closed. The prompt must open with the text of the
        // selected row, "b".
        TypedModalDriver<GetStringDlg> clone([](GetStringDlg* prompt) {
            QCOMPARE(prompt->windowTitle(), QStringLiteral("Clone Tag"));
            auto* edit = prompt->findChild<QLineEdit*>();
            QVERIFY(edit);
            QCOMPARE(edit->text(), QStringLiteral("b"));
            edit->setText(QStringLiteral("b2"));
            QTest::mouseClick(prompt->findChild<QAbstractButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        Find<QAction>(&dialog, "actionClone_Tags")->trigger();
        QVERIFY(clone.Done());
        QCOMPARE(ColumnTexts(table, 1), (QStringList{"a", "b", "d", "e", "b2"}));
        // The clone goes to the end of the table, not next to its source, and carries the same tag
        // key in column 0. ApplyToZone() can then store "b2" as another .test.word value.
        QCOMPARE(table->item(4, 0)->data(Qt::UserRole).toULongLong(), qulonglong(kWordKey));
        QCOMPARE(int(zone.Settings().tags[0]->values.size()), 6);  // cancelled later: the zone as it was
        QVERIFY(boxes.Seen().empty());

        dialog.ApplyToZone(zone);
        QCOMPARE(int(zone.Settings().tags.size()), 5);
        QCOMPARE(zone.Settings().tags[4]->values[0]->ToText(nullptr), std::string("b2"));
    }

    // A value typed into a tag row reads whole as the tag's type: a typo is refused where it
    // is typed, naming text and type, and the row keeps its value; "false" is false.
    void typedTagValuesReadWhole_data() {
        QTest::addColumn<qulonglong>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: taken
        QTest::addColumn<QString>("stored");   // the zone's value after OK
        const QString notBoolean = QStringLiteral("\"%1\" is not a BOOLEAN (true/false, 1/0, yes/no).");
        QTest::newRow("BOOLEAN false") << qulonglong(kFlagKey) << "false" << QString() << "false";
        QTest::newRow("BOOLEAN no") << qulonglong(kFlagKey) << "no" << QString() << "false";
        QTest::newRow("BOOLEAN typo") << qulonglong(kFlagKey) << "ture" << notBoolean.arg("ture") << "true";
        QTest::newRow("INTEGER 12") << qulonglong(kCountKey) << "12" << QString() << "12";
        QTest::newRow("INTEGER 12x") << qulonglong(kCountKey) << "12x" << "\"12x\" is not a valid INTEGER." << "7";
        QTest::newRow("INTEGER empty") << qulonglong(kCountKey) << "" << "\"\" is not a valid INTEGER." << "7";
        QTest::newRow("DATETIME other form")
            << qulonglong(kWhenKey) << "2026-03-04 05:06"
            << "\"2026-03-04 05:06\" is not a valid DATETIME (yyyy-MM-ddThh:mm:ss)." << "2026-03-04T05:06:07";
        QTest::newRow("DATETIME") << qulonglong(kWhenKey) << "2027-01-02T03:04:05" << QString() << "2027-01-02T03:04:05";
        QTest::newRow("DOUBLE 2.5") << qulonglong(kRatioKey) << "2.5" << QString() << "2.5000";
        QTest::newRow("DOUBLE 1,5") << qulonglong(kRatioKey) << "1,5" << "\"1,5\" is not a valid DOUBLE." << "0.2500";
    }
    void typedTagValuesReadWhole() {
        QFETCH(qulonglong, key);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        BoxScript boxes;
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().types.push_back(FileType(FileSubtypes::Text, 0));
        // The shift binds tighter than the mask, so this takes bits 32 to 39 of the key, where the
        // constants at the top put the DataType.
        const DataType type = static_cast<DataType>(key >> 32 & 0xFF);
        // The starting value is one that no row types in, so a refused edit can be told from an
        // accepted one. Types not named here fall through to a double, which among the rows is
        // only DOUBLE.
        const Value initial = type == DataType::BOOLEAN    ? Value::FromBool(true)
                              : type == DataType::INTEGER  ? Value::FromInt64(7, type)
                              : type == DataType::DATETIME ? Value::FromText("2026-03-04T05:06:07", type)
                                                           : Value::FromDouble(0.25, type);
        zone.Settings().tags.push_back(OneValue(key, "tag", initial));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        dialog.show();
        auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
        const QString shown = table->item(0, 1)->text();
        // Queued before typing, as the box may open while TypeIntoCell() is still handling events.
        // It is queued only for refusals, so an accepted value that raised a box would show up in
        // the count further down.
        if (!refusal.isEmpty()) boxes.Answer(QMessageBox::Ok);
        QVERIFY(TypeIntoCell(table, 0, typed));
        if (!refusal.isEmpty()) {
            QCOMPARE(table->item(0, 1)->text(), shown);
            // The box may come a little after the edit, so this runs the event loop until it has
            // been seen. The cell text is checked before that and must already be back to the old
            // one.
            QTRY_COMPARE(boxes.Seen().size(), size_t{1});
            QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Tag Value"));
            QCOMPARE(boxes.Seen()[0].text, refusal);
        } else {
            // The cell keeps the text as typed, for example "no", although the zone will later
            // hold false.
            QCOMPARE(table->item(0, 1)->text(), typed);
        }
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK must add no box of its own: after a refusal the row holds its old, readable value
        // again, so the count stays at one.
        QCOMPARE(boxes.Seen().size(), size_t{refusal.isEmpty() ? 0u : 1u});
        dialog.ApplyToZone(zone);
        QCOMPARE(zone.Settings().tags.size(), size_t{1});
        QCOMPARE(zone.Settings().tags[0]->values.size(), size_t{1});
        QCOMPARE(zone.Settings().tags[0]->values[0]->Type(), type);
        QCOMPARE(QString::fromStdString(zone.Settings().tags[0]->values[0]->ToText(nullptr)), stored);
    }

    // A row's text that does not read (put there other than through the cell editor) keeps
    // OK from closing, with the box naming it; a cloned value is read the same way.
    void okAndCloneRefuseWhatDoesNotRead() {
        BoxScript boxes;
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().types.push_back(FileType(FileSubtypes::Text, 0));
        zone.Settings().tags.push_back(TagList(kWordKey, ".test.word", {"red"}));
        zone.Settings().tags.push_back(TagList(kCountKey, ".test.count", {"42"}));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        dialog.show();
        auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
        // Setting the item's text directly goes around the cell editor, so nothing reads "4 2"
        // until OK is pressed.
        table->item(1, 1)->setText(QStringLiteral("4 2"));
        boxes.Answer(QMessageBox::Ok);
        PressOk(&dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Create Drop Zone")});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("\"4 2\" is not a valid INTEGER."));
        // OK also moves the current cell to the row it refused, which shows the user where the bad
        // value is.
        QCOMPARE(table->currentRow(), 1);
        // Empties the record, so that the next check on Titles() sees only the box from the clone.
        boxes.Clear();

        SelectRows(table, {1});
        TypedModalDriver<GetStringDlg> clone([](GetStringDlg* prompt) {
            prompt->findChild<QLineEdit*>()->setText(QStringLiteral("12x"));
            QTest::mouseClick(prompt->findChild<QAbstractButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        // The prompt closes with "12x" first and the refusal box follows inside the same trigger()
        // call, so its answer has to be waiting beforehand. The refused clone adds no row.
        boxes.Answer(QMessageBox::Ok);
        Find<QAction>(&dialog, "actionClone_Tags")->trigger();
        QVERIFY(clone.Done());
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Clone Tag")});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("\"12x\" is not a valid INTEGER."));
        QCOMPARE(table->rowCount(), 2);
        boxes.Clear();

        // Putting a readable text in the same row is enough to let OK through; the earlier refusal
        // leaves nothing behind.
        table->item(1, 1)->setText(QStringLiteral("43"));
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.Seen().empty());
        dialog.ApplyToZone(zone);
        QCOMPARE(zone.Settings().tags[1]->values[0]->ToInt64(), int64_t{43});
    }

    // A row left as shown stores its value as it was, also where its text is shorter than
    // the value (a DOUBLE's four decimals, a FLOAT, which has no text).
    void shownRowsKeepTheirStoredValues() {
        BoxScript boxes;
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().types.push_back(FileType(FileSubtypes::Text, 0));
        zone.Settings().tags.push_back(OneValue(kRatioKey, ".test.ratio", Value::FromDouble(1.23456789, DataType::DOUBLE)));
        zone.Settings().tags.push_back(OneValue(kSpeedKey, ".test.speed", Value::FromFloat(1.5f)));
        zone.Settings().tags.push_back(OneValue(kFlagKey, ".test.flag", Value::FromBool(false)));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        dialog.show();
        auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
        // None of the first two texts could restore its value: "1.2346" would lose digits and
        // "FLOAT!" is no number. OK must therefore accept rows that were not changed without
        // reading their text, and ApplyToZone() must use the stored value.
        QCOMPARE(ColumnTexts(table, 1), (QStringList{"1.2346", "FLOAT!", "false"}));
        PressOk(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.Seen().empty());
        dialog.ApplyToZone(zone);
        const auto& tags = zone.Settings().tags;
        QCOMPARE(tags.size(), size_t{3});
        QCOMPARE(tags[0]->values[0]->ToDouble(), 1.23456789);
        QCOMPARE(tags[1]->values[0]->ToFloat(), 1.5f);
        QCOMPARE(tags[2]->values[0]->PayloadBits(), uint64_t{0});
    }

    void nothingSelectedIsSaid_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        // The titles are plural here, while the prompt and the refusal box of a clone say "Clone
        // Tag".
        QTest::newRow("clone") << "actionClone_Tags" << "Clone Tags";
        QTest::newRow("delete") << "actionDelete_Tags" << "Delete Tags";
    }
    void nothingSelectedIsSaid() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        DropZoneInfo zone(QStringLiteral("Zone"));
        zone.Settings().tags.push_back(TagList(kWordKey, ".test.word", {"a"}));
        CreateDropZoneDlg dialog(pod.get(), &zone, nullptr);
        // The temporary from toLatin1() lives until the end of the whole statement, so the
        // character pointer is still valid during the lookup.
        Find<QAction>(&dialog, action.toLatin1().constData())->trigger();
        QCOMPARE(int(boxes.Seen().size()), 1);
        QCOMPARE(boxes.Seen()[0].title, title);
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Nothing Selected"));
        QCOMPARE(Find<QTableWidget>(&dialog, "tableWidget_Tags")->rowCount(), 1);
    }

    // The filter row belongs to the dialog alone: checking it only says so.
    void filterBoxSaysItIsUnfinished() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        auto* box = Find<QCheckBox>(&dialog, "checkBox_Filter");
        box->setChecked(true);
        QVERIFY(box->isChecked());
        QCOMPARE(int(boxes.Seen().size()), 1);
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Filter"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("The filter feature has not been fully implemented."));
        // The filter line can be filled and the box unchecked again without another message; only
        // checking it raises one.
        Find<QLineEdit>(&dialog, "lineEdit_FilterValue")->setText(QStringLiteral("2026-01-01T00:00:00"));
        box->setChecked(false);
        QCOMPARE(int(boxes.Seen().size()), 1);
    }

    // Edit Filter offers the file-system tags to the registered editor; OK puts the
    // condition's WHERE text in the filter line without reading it back as a literal; Cancel
    // changes nothing. The editor lives in a folder above this one: a stand-in plays it.
    void editFilterShowsTheCondition_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void editFilterShowsTheCondition() {
        QFETCH(bool, accept);
        // A STRING tag like .test.word, but with id 0x8000F where .test.word has 0x90013. The test
        // expects the first to be offered to the filter editor and the second to be left out.
        constexpr uint64_t kFileTagKey = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 0x8000F;
        QVERIFY(pod->AddTagDefinition(".test.leaf", kFileTagKey, true));
        QStringList offered;
        QString offeredFormat;
        Pod* offeredPod = nullptr;
        // Set before the dialog is built, since the button is disabled when no editor is
        // registered. The lambda refers to locals of this test, so it must not stay registered
        // after the test returns.
        Hooks().editFilter = [&](QWidget*, FilterCondition* condition, Pod* p, const std::vector<ColumnRecord>& columns,
                                 const QString& dateFormat) {
            offeredPod = p;
            offeredFormat = dateFormat;
            for (const ColumnRecord& c : columns) offered << QString::fromStdString(c.Name());
            // Works on a copy and writes it back only on accept, so that a cancelled edit leaves
            // the dialog's condition as it was.
            FilterCondition edited = *condition;
            for (const ColumnRecord& c : columns) {
                if (c.Name() != ".test.leaf") continue;
                edited.columnId = c.Id();
                edited.columnName = c.Name();
            }
            edited.op = static_cast<uint8_t>(CompareOp::EqualsCaseSensitive);
            edited.SetLiteralFromText("notes.txt", dateFormat.toStdString());
            if (accept) *condition = edited;
            return accept;
        };
        // A destructor does the reset because a failing QVERIFY or QCOMPARE returns early, as the
        // cancel row also does. It is declared after the variables the lambda captures and so runs
        // before they are destroyed.
        struct Unset {
            ~Unset() { Hooks().editFilter = nullptr; }
        } unset;
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        dialog.show();
        auto* line = Find<QLineEdit>(&dialog, "lineEdit_FilterValue");
        line->setText(QStringLiteral("before"));
        QTest::mouseClick(Find<QAbstractButton>(&dialog, "pushButton_EditFilter"), Qt::LeftButton);
        QCOMPARE(offeredPod, pod.get());
        QCOMPARE(offeredFormat, QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        QVERIFY(offered.contains(QStringLiteral(".test.leaf")));
        QVERIFY(!offered.contains(QStringLiteral(".test.word")));
        if (!accept) {
            QCOMPARE(line->text(), QStringLiteral("before"));
            return;
        }
        // Only the literal is looked for, which leaves the exact wording of the WHERE text open.
        QVERIFY2(line->text().contains(QStringLiteral("notes.txt")), qPrintable(line->text()));
    }

    // Without a registered editor the button has nothing to open.
    void editFilterIsOffWithoutAnEditor() {
        // Cleared before construction, so the dialog starts without an editor whatever ran
        // earlier.
        Hooks().editFilter = nullptr;
        CreateDropZoneDlg dialog(pod.get(), nullptr, nullptr);
        QVERIFY(!Find<QAbstractButton>(&dialog, "pushButton_EditFilter")->isEnabled());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file, and it
// has to follow the complete class.
VB_APP_TEST(CreateDropZoneDlgTest)
#include "CreateDropZoneDlgTest.moc"
