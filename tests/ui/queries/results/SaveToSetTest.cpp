// "Save to List", "Save to Menu" and "Save to Collection" from the results view on file
// pods (set contents must outlive their handles): new sets, appending after Yes, the
// question above 1,000 rows, what the boxes say was saved, the menu items' bytes and labels.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "AppTests.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/SetVorlet.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ModalDriver.h"
#include "ResultsActionsWorld.h"
#include "ui/queries/results/MenuLabels.h"
#include "ui/queries/results/SaveToSetDlg.h"

namespace {

// A full tag id carries the data type in its upper 32 bits and the tag number in its lower 32. Tag
// definitions and ValueLists take the full id, while SetTagValue is given the bare number, so both
// forms are kept here.
constexpr uint32_t kPlaceTag = 0x70010;
// The type is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined.
constexpr uint64_t kPlaceTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kPlaceTag;
constexpr uint32_t kDayTag = 0x70011;
constexpr uint64_t kDayTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kDayTag;

// Fills the dialog's name (and "All items" when asked) and presses OK.
template <typename Dlg>
std::function<void(Dlg*)> FillAndOk(const QString& name, bool all = false) {
    // name and all are captured by value because the returned function runs later, inside the
    // driver, when the arguments of FillAndOk are gone.
    return [name, all](Dlg* dialog) {
        dialog->NameEdit()->setText(name);
        // Without all, the dialog keeps its own default choice, so a test relying on that default
        // would notice if it changed.
        if (all) dialog->AllItemsButton()->setChecked(true);
        dialog->template findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    };
}

// Runs the dialog's save action with the name (and "All items" when all) filled in and the
// boxes answered in order; answers the texts of the boxes shown.
template <typename Dlg>
QStringList Save(ResultsActionsWorld& w, const QString& name, std::initializer_list<QMessageBox::StandardButton> answers,
                 bool all = false) {
    // A dialog type other than the list and menu ones falls through to the collection action, so a
    // fourth dialog needs its own branch here.
    const char* action = std::is_same<Dlg, SaveToListDlg>::value         ? "actionSave_to_List"
                         : std::is_same<Dlg, SaveToMenuDlg>::value       ? "actionSave_to_Menu"
                                                                         : "actionSave_to_Collection";
    // Clearing first limits Seen() to the boxes of this save. The driver and the answers must be
    // in place before Trigger, since the dialog and its boxes are handled during that call and the
    // results are read right after it.
    w.world.boxes.Clear();
    TypedModalDriver<Dlg> driver(FillAndOk<Dlg>(name, all));
    for (QMessageBox::StandardButton answer : answers) w.world.boxes.Answer(answer);
    w.Trigger(action);
    // A dialog that was not completed is reported as a text no test expects, so the caller's
    // QCOMPARE fails and prints the reason.
    if (!driver.Done()) return {QStringLiteral("the dialog was not closed")};
    QStringList texts;
    for (const SeenBox& box : w.world.boxes.Seen()) texts << box.text;
    return texts;
}

// Sets are matched by exact, case-sensitive name, and every match is returned. Tests can therefore
// tell one set named "Trips" from two, and "trips" is not counted with them.
std::vector<VorletRecord> PrivateSets(Pod& pod, uint16_t subtype, const std::string& name) {
    std::vector<VorletRecord> all, named;
    pod.ListVorlets(VorletClasses::Private, VorletTypes::Set, subtype, all);
    for (const VorletRecord& r : all)
        if (pod.GetVorletName(r.id) == name) named.push_back(r);
    return named;
}

// The count is the low 32 bits of the record's info field. An unreadable record also gives 0, so a
// missing set and an empty one look alike; check that the set exists first where that matters.
uint32_t MemberCount(Pod& pod, VorletID set) {
    VorletRecord record;
    return pod.GetVorletRecord(set, record) ? static_cast<uint32_t>(record.info & 0xFFFFFFFF) : 0;
}

// An empty initializer gives a list that has a tag id but no values, which is the case that makes
// JoinLabelValues use its fallback text.
ValueList ListOf(uint64_t tagId, std::initializer_list<const char*> texts) {
    ValueList list(&tagId);
    for (const char* t : texts) list.values.push_back(std::make_unique<Value>(Value::FromText(t, DataType::STRING)));
    return list;
}

}  // namespace

// Qt Test runs each private slot as a separate test, and a slot ending in _data supplies the rows
// for the slot it is named after. Because Q_OBJECT sits in a .cpp file, the generated .moc has to
// be included after the class.
class SaveToSetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A count of -1 means that no ValueList is passed at all, while 0 passes one without values;
    // both must give the fallback. From four values on, the expected text keeps the first two and
    // ends in "...".
    void joinLabelValues_data() {
        QTest::addColumn<int>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value list") << -1 << "Place";
        QTest::newRow("an empty list") << 0 << "Place";
        QTest::newRow("one") << 1 << "Paris";
        QTest::newRow("two") << 2 << "Paris & Rome";
        QTest::newRow("three") << 3 << "Paris, Rome, & Oslo";
        QTest::newRow("four") << 4 << "Paris & Rome & ...";
    }
    void joinLabelValues() {
        QFETCH(int, values);
        QFETCH(QString, expected);
        const char* all[] = {"Paris", "Rome", "Oslo", "Bern"};
        uint64_t id = kPlaceTagId;
        ValueList list(&id);
        for (int i = 0; i < values; ++i)
            list.values.push_back(std::make_unique<Value>(Value::FromText(all[i], DataType::STRING)));
        // The vector holds plain pointers; the list itself stays owned by this function and
        // outlives the calls.
        std::vector<ValueList*> lists;
        if (values >= 0) lists.push_back(&list);
        // Starting from a non-empty string shows that JoinLabelValues replaces the old content
        // instead of adding to it.
        QString out = QStringLiteral("stale");
        JoinLabelValues(out, lists, "Place");
        QCOMPARE(out, expected);
        // Only the row without lists also tries a null fallback, which must leave an empty string
        // rather than the "Place" written by the call before.
        if (values < 0) {
            JoinLabelValues(out, lists, nullptr);
            QCOMPARE(out, QString());
        }
    }

    // The order of the lists matters. An empty list after a filled one adds the fallback directly,
    // with no separator, giving "a & bPlace"; an empty list in front leaves no trace, giving "a &
    // b".
    void joinLabelValuesOverSeveralLists() {
        ValueList empty = ListOf(kPlaceTagId, {});
        ValueList two = ListOf(kPlaceTagId, {"a", "b"});
        QString out;
        JoinLabelValues(out, {&two, &empty}, "Place");
        QCOMPARE(out, QStringLiteral("a & bPlace"));
        JoinLabelValues(out, {&empty, &two}, "Place");
        QCOMPARE(out, QStringLiteral("a & b"));
    }

    // An item is 126 bytes: the 32-byte record, a byte set to 1, 92 label bytes from offset 33,
    // and a closing zero at offset 125. The label here is 91 + 3 + 6 = 100 bytes, so a plain cut
    // at 92 would keep one byte of the three-byte character. The whole character is dropped
    // instead, leaving 91.
    void menuItemBytesCutOnACharacterBoundary() {
        VorletRecord record;
        record.id = 0x1122334455667788ull;
        record.type = VorletTypes::Link;
        record.subtype = LinkSubtypes::Link;
        // 91 ASCII bytes, then a 3-byte character over the 92-byte cut, then more.
        const QString label = QString(91, QLatin1Char('a')) + QChar(0x20AC) + QStringLiteral("bcdefg");
        QCOMPARE(label.toUtf8().size(), 100);
        const Vorlet::MenuItem item = MakeMenuItem(record, label);
        QCOMPARE(item.bytes.size(), size_t{126});
        // The first 32 bytes must equal the record as it lies in memory, so a change to the layout
        // of VorletRecord shows up here.
        QVERIFY(std::memcmp(item.bytes.data(), &record, 32) == 0);
        QCOMPARE(item.Id(), record.id);
        QCOMPARE(int{item.bytes[32]}, 1);
        for (size_t i = 33; i < 33 + 91; ++i) QCOMPARE(item.bytes[i], uint8_t{'a'});
        // Offsets 124 and 125 are checked: the label byte given up with the split character, and
        // the closing zero.
        for (size_t i = 33 + 91; i < 126; ++i) QCOMPARE(int{item.bytes[i]}, 0);

        // A label that fits exactly keeps all 92 bytes; the last byte stays 0.
        const Vorlet::MenuItem full = MakeMenuItem(record, QString(120, QLatin1Char('z')));
        for (size_t i = 33; i < 125; ++i) QCOMPARE(full.bytes[i], uint8_t{'z'});
        QCOMPARE(int{full.bytes[125]}, 0);
    }

    // The steps build on one list, so their order matters: "Trips" goes from 2 members to 2 again
    // after a repeated save, then to 4 with all items, and only then does answering No create a
    // second list of that name.
    void saveToListNewAppendAndSecond() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        for (int i = 0; i < 4; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.Select({1, 2});

        const QString appendQuestion =
            QStringLiteral("List with that name already exists. Do you want to append these Vorlets to that list?");
        QCOMPARE(Save<SaveToListDlg>(w, "Trips", {QMessageBox::Ok}),
                 QStringList{"Successfully saved 2 Vorlets."});
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Save to List"});
        std::vector<VorletRecord> trips = PrivateSets(*w.home, SetSubtypes::RecordList, "Trips");
        QCOMPARE(trips.size(), size_t{1});
        QCOMPARE(MemberCount(*w.home, trips[0].id), 2u);
        std::vector<VorletRecord> members;
        QVERIFY(w.home->GetSetRecords(trips[0].id, members));
        QCOMPARE(members.size(), size_t{2});
        std::vector<VorletID> held{members[0].id, members[1].id}, chosen{w.rows[1].id, w.rows[2].id};
        // Both sides are sorted because the test compares which rows are held, not the order in
        // which the set returns them.
        std::sort(held.begin(), held.end());
        std::sort(chosen.begin(), chosen.end());
        QCOMPARE(held, chosen);

        // Again, appending: the rows are members already, nothing new is added and the box says so.
        QCOMPARE(Save<SaveToListDlg>(w, "Trips", {QMessageBox::Yes, QMessageBox::Ok}),
                 (QStringList{appendQuestion, "Successfully saved 0 Vorlets."}));
        QCOMPARE(MemberCount(*w.home, trips[0].id), 2u);

        // All items appended: the two not yet held are added.
        QCOMPARE(Save<SaveToListDlg>(w, "Trips", {QMessageBox::Yes, QMessageBox::Ok}, true),
                 (QStringList{appendQuestion, "Successfully saved 2 Vorlets."}));
        QCOMPARE(MemberCount(*w.home, trips[0].id), 4u);

        // No makes a second list of that name; a name differing in case is another list.
        QCOMPARE(Save<SaveToListDlg>(w, "Trips", {QMessageBox::No, QMessageBox::Ok}),
                 (QStringList{appendQuestion, "Successfully saved 2 Vorlets."}));
        QCOMPARE(PrivateSets(*w.home, SetSubtypes::RecordList, "Trips").size(), size_t{2});
        // Only Ok is queued and only the result text is expected, so "trips" must not raise the
        // append question although two lists named "Trips" exist.
        QCOMPARE(Save<SaveToListDlg>(w, "trips", {QMessageBox::Ok}), QStringList{"Successfully saved 2 Vorlets."});
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void saveAboveAThousandRowsAsksFirst() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 1500; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        // asked is set on the last line of the callback. A failing QVERIFY in there returns from
        // the lambda only, so asked would stay 0 and the comparison further down would show that
        // the callback stopped early.
        int asked = 0;
        bool stayedOpen = false;
        TypedModalDriver<SaveToListDlg> driver([&](SaveToListDlg* dialog) {
            dialog->NameEdit()->setText(QStringLiteral("Many"));
            // All 1500 rows are selected and this button is on by default, so the number in the
            // question comes from the selection.
            QVERIFY(dialog->SelectedItemsButton()->isChecked());
            QPushButton* ok = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
            ok->click();  // answered No: the dialog stays
            // Visibility has to be read between the two clicks, because the second one is answered
            // Yes and lets the save go ahead.
            stayedOpen = dialog->isVisible();
            ok->click();  // asked again, answered Yes
            asked = 2;
        });
        // The answers are used in order: No for the first click, Yes for the second, then Ok for
        // the box that reports the result.
        w.world.boxes.Answer(QMessageBox::No);
        w.world.boxes.Answer(QMessageBox::Yes);
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionSave_to_List");
        QVERIFY(driver.Done());
        QVERIFY(stayedOpen);
        QCOMPARE(asked, 2);
        const QString question =
            QStringLiteral("You are attempting to save 1500 vorlets.  Are you sure you want to save that many?");
        // The spelling differs on purpose of the comparison: the question's title has a capital
        // "To", the result box a small "to".
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Save To List", "Save To List", "Save to List"}));
        QCOMPARE(w.world.boxes.Seen()[0].text, question);
        QCOMPARE(w.world.boxes.Seen()[1].text, question);
        QCOMPARE(w.world.boxes.Seen()[2].text, QStringLiteral("Successfully saved 1500 Vorlets."));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void collectionSaysItKeepsNoMembers() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        // The state of the radio button is copied out of the callback, before OK is clicked, and
        // checked in the test body, where a failure ends the test itself.
        bool mandatory = false;
        TypedModalDriver<SaveToCollectionDlg> driver([&](SaveToCollectionDlg* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Save To Collection"));
            mandatory = dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_Mandatory"))->isChecked();
            dialog->NameEdit()->setText(QStringLiteral("Keep"));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionSave_to_Collection");
        QVERIFY(driver.Done());
        QVERIFY(mandatory);
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Save to Collection"});
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("The collection 'Keep' is saved, but a collection keeps no members: no Vorlets "
                                "were added to it."));
        QVERIFY(!w.world.boxes.Seen()[0].text.contains(QStringLiteral("Successfully")));
        QCOMPARE(PrivateSets(*w.home, SetSubtypes::Collection, "Keep").size(), size_t{1});

        // Appending asks with the collection's words.
        const QStringList texts = Save<SaveToCollectionDlg>(w, "Keep", {QMessageBox::Yes, QMessageBox::Ok});
        QCOMPARE(texts.value(0), QStringLiteral("Collection with that name already exists. Do you want to append "
                                                "these Vorlets to that collection?"));
        // Answering Yes must reuse the existing collection, so there is still only one.
        QCOMPARE(PrivateSets(*w.home, SetSubtypes::Collection, "Keep").size(), size_t{1});
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Two rows go into one menu: one with a place and two days, and one with no tags, whose label
    // must fall back to the tag names. A second save then appends to the same menu to check how a
    // cut label is stored.
    void saveToMenuBuildsLabelsFromTags() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        QVERIFY(w.home->AddTagDefinition(".trip.place", kPlaceTagId, true));
        QVERIFY(w.home->AddTagDefinition(".trip.day", kDayTagId, true));
        const VorletRecord both = w.Make(VorletTypes::Link, LinkSubtypes::Link);
        const VorletRecord bare = w.Make(VorletTypes::Link, LinkSubtypes::Link);
        {
            // The inner block releases the handle before the save, so the tag values must be found
            // again from the pod and not through this handle.
            Value place = Value::FromText("Paris", DataType::STRING);
            QVERIFY(w.home->SetTagValue(both.id, kPlaceTag, &place));
            std::unique_ptr<Vorlet::Vorlet> handle = w.home->GetVorlet(both.id, 0, 0);
            QVERIFY(handle);
            const ValueList days = ListOf(kDayTagId, {"Monday", "Friday"});
            QCOMPARE(handle->AddTag(&days, true), 2u);
        }
        w.rows = {both, bare};
        w.Show();
        w.SelectAll();
        QStringList offered;
        TypedModalDriver<SaveToMenuDlg> driver([&](SaveToMenuDlg* dialog) {
            for (int i = 0; i < dialog->SlotComboBox(0)->count(); ++i) offered << dialog->SlotComboBox(0)->itemText(i);
            dialog->NameEdit()->setText(QStringLiteral("Album"));
            dialog->LabelEdit()->setPlainText(QStringLiteral("Picture of %1 during %2 with %3"));
            // Slot 1 place, slot 3 day: the day fills "%2" and "%3" stays.
            QComboBox* one = dialog->SlotComboBox(0);
            // setCurrentIndex does not emit activated, which Qt sends only for a choice made by
            // the user, so the test emits it itself to act as that user.
            one->setCurrentIndex(one->findText(QStringLiteral(".trip.place")));
            one->activated(one->currentIndex());
            QComboBox* three = dialog->SlotComboBox(2);
            three->setCurrentIndex(three->findText(QStringLiteral(".trip.day")));
            three->activated(three->currentIndex());
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionSave_to_Menu");
        QVERIFY(driver.Done());
        // The first entry is blank and stands for no tag in that slot.
        QCOMPARE(offered.value(0), QString());
        QVERIFY(offered.contains(QStringLiteral(".trip.place")));
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Successfully saved 2 Vorlets."));

        std::vector<VorletRecord> menus = PrivateSets(*w.home, SetSubtypes::Menu, "Album");
        QCOMPARE(menus.size(), size_t{1});
        std::unique_ptr<Vorlet::Vorlet> handle = w.home->GetVorlet(menus[0].id, 0, 0);
        // menu only borrows from handle. It is invalid after the reset below and is fetched again
        // before its next use.
        auto* menu = dynamic_cast<Vorlet::MenuVorlet*>(handle.get());
        QVERIFY(menu);
        std::vector<Vorlet::MenuItem> items;
        menu->GetItems(items);
        QCOMPARE(items.size(), size_t{2});
        // The label starts at offset 33, after the record and the byte set to 1. Reading it as a C
        // string relies on a zero byte following it, which offset 125 provides even for a full
        // label.
        const auto labelOf = [](const Vorlet::MenuItem& item) {
            return QString::fromUtf8(reinterpret_cast<const char*>(item.bytes.data() + 33));
        };
        // The menu keeps its own order: each item is found by its object.
        const size_t first = items[0].Id() == both.id ? 0 : 1;
        QCOMPARE(items[first].Id(), both.id);
        // With exactly two items, 1 - first is the index of the other one.
        QCOMPARE(items[1 - first].Id(), bare.id);
        QCOMPARE(labelOf(items[first]), QStringLiteral("Picture of Paris during Monday & Friday with %3"));
        // The row without tags gets the name of each chosen tag in place of its values, and "%3"
        // stays because only two tags were chosen.
        QCOMPARE(labelOf(items[1 - first]), QStringLiteral("Picture of .trip.place during .trip.day with %3"));
        for (const Vorlet::MenuItem& item : items) QCOMPARE(int{item.bytes[32]}, 1);
        handle.reset();

        // Appending after Yes: a 100-byte label whose 3-byte character spans the cut is kept
        // as its first 91 bytes, zero-filled, in the stored item.
        const QString longLabel = QString(91, QLatin1Char('a')) + QChar(0x20AC) + QStringLiteral("bcdefg");
        // Without this the first box seen would still be the result of the earlier save, and the
        // indexes below would be off.
        w.world.boxes.Clear();
        TypedModalDriver<SaveToMenuDlg> append([&](SaveToMenuDlg* dialog) {
            dialog->NameEdit()->setText(QStringLiteral("Album"));
            dialog->LabelEdit()->setPlainText(longLabel);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Yes);
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionSave_to_Menu");
        QVERIFY(append.Done());
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("Menu with that name already exists. Do you want to append these Vorlets to that menu?"));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Successfully saved 2 Vorlets."));
        QCOMPARE(PrivateSets(*w.home, SetSubtypes::Menu, "Album").size(), size_t{1});
        handle = w.home->GetVorlet(menus[0].id, 0, 0);
        menu = dynamic_cast<Vorlet::MenuVorlet*>(handle.get());
        QVERIFY(menu);
        items.clear();
        menu->GetItems(items);
        // The same two objects are added again with another label, so the menu grows from 2 items
        // to 4. This differs from a list, where saving rows it already holds adds nothing.
        QCOMPARE(items.size(), size_t{4});
        int longItems = 0;
        for (const Vorlet::MenuItem& item : items) {
            // Offset 123 holds the last "a" of the 91-byte label. Both earlier labels are 47 bytes
            // long and end at offset 79, so this byte picks out the appended items wherever the
            // menu placed them.
            if (item.bytes[33 + 90] != 'a') continue;
            ++longItems;
            // The object is read back from the item's leading record bytes, confirming that the
            // cut label did not disturb them.
            VorletRecord stored = VorletRecord::Load(item.bytes.data());
            QVERIFY(stored.id == both.id || stored.id == bare.id);
            QCOMPARE(int{item.bytes[32]}, 1);
            for (size_t i = 33; i < 33 + 91; ++i) QCOMPARE(item.bytes[i], uint8_t{'a'});
            for (size_t i = 33 + 91; i < 126; ++i) QCOMPARE(int{item.bytes[i]}, 0);
        }
        QCOMPARE(longItems, 2);
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // The dialog is built directly and never run, so the link between each slot's check box and
    // its combo box is tested without saving anything.
    void menuSlotsFollowTheirChoices() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        QVERIFY(w.home->AddTagDefinition(".trip.place", kPlaceTagId, true));
        SaveToMenuDlg dialog(&w.homeDomain, w.view.get(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save To Menu"));
        for (int slot = 0; slot < SaveToMenuDlg::kSlots; ++slot) {
            QVERIFY(!dialog.SlotCheckBox(slot)->isChecked());
            // arg replaces the "%1" inside "%%1" and leaves the first percent sign, so slot 0
            // reads "%1 Tag", the placeholder as typed in a label.
            QCOMPARE(dialog.SlotCheckBox(slot)->text(), QStringLiteral("%%1 Tag").arg(slot + 1));
        }
        QComboBox* two = dialog.SlotComboBox(1);
        const int place = two->findText(QStringLiteral(".trip.place"));
        // Greater than 0 rules out both -1, when the tag is not offered, and 0, the blank entry.
        QVERIFY(place > 0);
        QCOMPARE(two->itemData(place).toULongLong(), qulonglong{w.home->FindTagIdByName(".trip.place")});
        two->setCurrentIndex(place);
        // Choosing a tag ticks the slot's box, and going back to the blank entry unticks it.
        two->activated(place);
        QVERIFY(dialog.SlotCheckBox(1)->isChecked());
        two->setCurrentIndex(0);
        two->activated(0);
        QVERIFY(!dialog.SlotCheckBox(1)->isChecked());

        QComboBox* three = dialog.SlotComboBox(2);
        // The index found in the second slot is reused here, which relies on the slots offering
        // the same tags in the same order.
        three->setCurrentIndex(place);
        three->activated(place);
        QVERIFY(dialog.SlotCheckBox(2)->isChecked());
        // The link also works the other way: unticking the box returns the combo box to its blank
        // entry. With slots 2 and 3 both cleared, no tag id is left.
        dialog.SlotCheckBox(2)->setChecked(false);
        QCOMPARE(three->currentIndex(), 0);
        QVERIFY(dialog.CheckedTagIds().empty());
    }

    // The set found by name goes while the append question is up (another window deleted
    // it): a failure box, never "Successfully saved".
    void saveToASetThatCannotBeOpenedSaysSo() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        QCOMPARE(Save<SaveToListDlg>(w, "Gone", {QMessageBox::Ok}), QStringList{"Successfully saved 3 Vorlets."});
        const std::vector<VorletRecord> made = PrivateSets(*w.home, SetSubtypes::RecordList, "Gone");
        QCOMPARE(made.size(), size_t{1});

        std::vector<Ui::MessageBoxRequest> seen;
        // The deletion happens inside the answer to the question, after the set was found by name
        // and before it is opened. A box that offers Yes is taken to be that question; other boxes
        // get Ok.
        Ui::SetMessageBoxAnswerer([&](const Ui::MessageBoxRequest& request) {
            seen.push_back(request);
            if (request.buttons & QMessageBox::Yes) {
                w.home->DeleteVorlet(made[0].id, false);
                return QMessageBox::Yes;
            }
            return QMessageBox::Ok;
        });
        // The Save helper is not used this time, because it queues fixed answers and reads
        // w.world.boxes, while this step needs its own answerer and checks seen.
        TypedModalDriver<SaveToListDlg> again(FillAndOk<SaveToListDlg>(QStringLiteral("Gone")));
        w.Trigger("actionSave_to_List");
        QVERIFY(again.Done());
        QCOMPARE(seen.size(), size_t{2});
        QCOMPARE(seen[1].title, QStringLiteral("Save to List"));
        QCOMPARE(seen[1].text, QStringLiteral("The list 'Gone' could not be opened. Nothing was saved."));
        QCOMPARE(seen[1].icon, QMessageBox::Warning);
        // The failed append must not create a new list under the old name either.
        QVERIFY(PrivateSets(*w.home, SetSubtypes::RecordList, "Gone").empty());
    }

    // The row is shown but not selected, so each action must stop at a single message. No dialog
    // driver is set up, since no dialog is expected.
    void nothingChosenOpensNoDialog() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        for (const char* action : {"actionSave_to_List", "actionSave_to_Menu", "actionSave_to_Collection"}) {
            w.world.boxes.Clear();
            w.world.boxes.Answer(QMessageBox::Ok);
            w.Trigger(action);
            QCOMPARE(w.world.boxes.Seen().size(), size_t{1});
            QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
        }
    }
};

VB_APP_TEST(SaveToSetTest)
#include "SaveToSetTest.moc"
