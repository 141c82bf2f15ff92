// The results view's actions on two pods of one domain: delete after "Select All" (with a
// refused delete), transfers to the other pod, compare, classify, integrity, view and the
// notices of actions that launch nothing.

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <unordered_set>

#include "app/pods/ChoosePodDlg.h"
#include "app/shell/ShellHooks.h"
#include "AppTests.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletKinds.h"
#include "import_export/formats/ChooseFileTypeDlg.h"
#include "import_export/formats/FormatsTab.h"
#include "ModalDriver.h"
#include "ResultsActionsWorld.h"
#include "ui/queries/results/ExportToFilesDlg.h"
#include "ui/queries/results/ImageViewerDlg.h"
#include "ui/queries/results/VorletPropertiesDlg.h"
#include "ui/queries/sets/SetMemberTreeView.h"
#include "ui/queries/sets/ViewSetDlg.h"

namespace {

// A named dictionary of Home whose content blocks are then overwritten through a raw handle
// of its entry: the object's own check fails on them. Its record, zero on failure.
VorletRecord MakeDamaged(ResultsActionsWorld& w, const std::string& name) {
    // Each early return below hands back the record as it was before anything was read from the
    // pod, so a caller detects a failed step by its id being 0.
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::DictionaryValues;
    // The tag id packs two numbers: the tag's own number, 1, in the low 32 bits and the data type
    // from bit 32 up. The type is widened to 64 bits before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    spec.tagId = 1 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
    spec.name = name;
    VorletRecord record;
    VorletID id = 0;
    {
        // The inner block ends this handle's life before the entry is looked up and before a
        // second handle writes to the same object. Only the id is carried out of it.
        auto values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(w.home->CreateVorlet(spec));
        if (!values) return record;
        Value v = Value::FromText("kept", DataType::STRING);
        if (!values->AddValue(&v, false)) return record;
        id = values->Id();
    }
    ObjectTableEntry entry;
    // At least two blocks are needed because the overwriting starts at block 1. With a single
    // block the loop would write nothing and the object would come back undamaged.
    if (!w.home->TableOf(VorletClasses::Private)->Table()->FindEntry(id, &entry) || entry.blockCount < 2) return record;
    {
        // The entry belongs to a Tag object, but it is opened as a plain file object, so whole
        // blocks can be replaced without going through the code that keeps the values in order.
        Vorlet::FileVorlet raw(entry, w.home, nullptr);
        const std::vector<uint8_t> garbage(kBlockSize, 0x5A);
        if (!raw.Open(Vorlet::Vorlet::kWrite, 0)) return record;
        // Block 0 is left as it was and every later block is filled with 0x5A. An entry of 3
        // blocks, for example, gets blocks 1 and 2 overwritten.
        for (uint32_t b = 1; b < entry.blockCount; ++b) {
            if (!raw.WriteBlock(b, garbage.data())) return record;
        }
    }
    // The record is read after the raw handle's block has ended, so that handle is no longer open
    // on the object.
    w.home->GetVorletRecord(id, record);
    return record;
}

// Keeps the order of the rows, so comparing the result with an expected vector checks which rows
// remain and also their sequence.
std::vector<VorletID> RowIds(const std::vector<VorletRecord>& rows) {
    std::vector<VorletID> ids;
    for (const VorletRecord& r : rows) ids.push_back(r.id);
    return ids;
}

// Searches exactly two levels by the exact text of column 0. A top item that matches but lacks the
// child does not end the search, so a later top item of the same name is still tried. Null when no
// pair matches.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& parent, const QString& child) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0) != parent) continue;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0) == child) return top->child(j);
    }
    return nullptr;
}

}  // namespace

// Qt Test runs each private slot as one test, and a slot whose name ends in _data fills the table
// for its namesake, which then runs once per row. Each test builds its own ResultsActionsWorld,
// puts records in its rows, shows them, selects some and triggers an action by name. Answers to
// message boxes and drivers for dialogs must be set up before the trigger, because the boxes and
// dialogs open while it runs. A failed QVERIFY or QCOMPARE returns from the slot at once, so later
// steps may rely on the earlier checks.
class ResultsActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both rows run the same body. The flag decides whether one object is held back from the
    // delete, which changes the expected remainder from none to one.
    void deleteAfterSelectAllTakesExactlyTheDeletedRows_data() {
        QTest::addColumn<bool>("refuseOne");
        QTest::newRow("all deleted") << false;
        QTest::newRow("one refused") << true;
    }
    void deleteAfterSelectAllTakesExactlyTheDeletedRows() {
        QFETCH(bool, refuseOne);
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        // 3000 rows are three times what the model loads at first, so "Select All" has to cover
        // rows the model has not seen yet.
        for (int i = 0; i < 3000; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        QVERIFY(w.rows.back().id != 0);
        const VorletID refused = w.rows[2500].id;  // never fetched into the view
        w.Show();
        // Pins down the precondition of the test: only the first 1000 of 3000 rows are in the
        // model, so index 2500 lies well outside it. If all rows were loaded here, the test would
        // no longer exercise unfetched rows.
        QCOMPARE(w.view->Model()->rowCount(), 1000);
        if (refuseOne) {
            // Stands in for the view's delete step. It drops the refused id and passes the rest to
            // the pod, so one object survives a delete the user confirmed. The view has to work
            // out from this which rows may go.
            w.view->SetDeleteObjects([refused](Pod& pod, const std::vector<VorletID>& ids) {
                std::vector<VorletID> allowed;
                for (VorletID id : ids)
                    if (id != refused) allowed.push_back(id);
                return pod.DeleteVorlets(allowed, false);
            });
        }
        w.SelectAll();
        // Stores the size of each signal's id set, so the vector's length counts the signals and
        // its entries count the rows. One entry of 2999 therefore means one signal for the whole
        // batch.
        std::vector<size_t> removed;
        QObject::connect(w.view.get(), &ResultsListTreeView::rowsRemovedSignal,
                         [&removed](const std::unordered_set<VorletID>& ids) { removed.push_back(ids.size()); });

        // No keeps everything.
        w.world.boxes.Answer(QMessageBox::No);
        // With No as the answer, neither the list nor the pod may change. This also leaves all
        // 3000 objects in place for the second round.
        w.Trigger("actionDelete_Vorlets");
        QCOMPARE(w.rows.size(), size_t{3000});
        QVERIFY(w.home->HasVorlet(w.rows.front().id));

        w.world.boxes.Answer(QMessageBox::Yes);
        w.Trigger("actionDelete_Vorlets");
        // The boxes are not cleared between the two rounds, so both show up here, and index 1
        // below is the box answered with Yes.
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Delete", "Delete"}));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Do you want to delete the selected vorlet(s)?"));
        QCOMPARE(removed.size(), size_t{1});
        QVERIFY(w.view->ObjectsDeleted());
        if (refuseOne) {
            // The surviving row must be the very one that was refused, even though it had never
            // been loaded into the model.
            QCOMPARE(RowIds(w.rows), std::vector<VorletID>{refused});
            QVERIFY(w.home->HasVorlet(refused));
            QCOMPARE(removed[0], size_t{2999});
        } else {
            QVERIFY(w.rows.empty());
            QVERIFY(!w.home->HasVorlet(refused));
        }
        // The model has to follow the shrunken list: one row when an object was refused, otherwise
        // none.
        QCOMPARE(w.view->Model()->rowCount(), refuseOne ? 1 : 0);
        // Zero means each queued answer was used up, so no expected box failed to appear.
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Covers a partial selection, where the rows between the deleted ones must stay and keep their
    // order.
    void deleteOfSelectedRowsKeepsTheOthers() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 5; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        // The ids are copied first because the action removes entries from w.rows, after which the
        // old positions no longer hold.
        const std::vector<VorletID> before = RowIds(w.rows);
        w.Show();
        // Rows are chosen by position. Taking 1 and 3 out of 0 to 4 leaves 0, 2 and 4, with a gap
        // on each side of the middle row.
        w.Select({1, 3});
        w.world.boxes.Answer(QMessageBox::Yes);
        w.Trigger("actionDelete_Vorlets");
        QCOMPARE(RowIds(w.rows), (std::vector<VorletID>{before[0], before[2], before[4]}));
        QVERIFY(!w.home->HasVorlet(before[1]) && !w.home->HasVorlet(before[3]));
        QVERIFY(w.home->HasVorlet(before[0]));

        // Nothing chosen: the box says so and nothing is asked.
        w.view->selectionModel()->clearSelection();
        // Drops the confirmation box from the first part, so that Titles and index 0 below refer
        // to the next box alone.
        w.world.boxes.Clear();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionDelete_Vorlets");
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Delete"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
    }

    // The three actions share one body. Each expects a count of 8, which is the 10 rows made there
    // less the 2 of class System.
    void transfersToTheOtherPod_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("copy") << "actionCopy_Selected_To"
                              << "Copy to"
                              << "8 Vorlets copied.";
        QTest::newRow("move") << "actionMove_Selected_To"
                              << "Move to"
                              << "8 Vorlets moved.";
        QTest::newRow("clone") << "actionClone_Selected_To"
                               << "Clone to"
                               << "8 Vorlets cloned.";
    }
    void transfersToTheOtherPod() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        // The first two rows are System objects and the other eight Private. The loop at the end
        // relies on this order to tell them apart by index.
        for (int i = 0; i < 10; ++i)
            w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link,
                                    i < 2 ? VorletClasses::System : VorletClasses::Private));
        for (const VorletRecord& r : w.rows) QVERIFY(r.id != 0);
        const std::vector<VorletID> ids = RowIds(w.rows);
        // The count is taken beforehand so that the check below measures only what the transfer
        // adds, whatever the pod held already.
        const uint64_t awayBefore = w.away->GetVorletCount(1);
        w.Show();
        w.SelectAll();

        // Starts at -1 so that a dialog that never ran cannot be taken for one with an empty list,
        // which would give 0.
        int offered = -1;
        // The driver is created before the trigger because the action does not return until its
        // dialog is closed. The callback picks the first pod and presses OK from inside the
        // dialog.
        TypedModalDriver<ChoosePodDlg> driver([&](ChoosePodDlg* dialog) {
            offered = dialog->PodList()->count();
            dialog->PodList()->setCurrentRow(0);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger(action.toLatin1().constData());
        QVERIFY(driver.Done());
        QCOMPARE(offered, 1);  // the current pod is not offered
        QCOMPARE(w.world.boxes.Titles(), QStringList{title});
        QCOMPARE(w.world.boxes.Seen()[0].text, text);

        // The title from the data row also tells the mode. Copy is the case where both flags are
        // false.
        const bool clone = title == QLatin1String("Clone to");
        const bool move = title == QLatin1String("Move to");
        QCOMPARE(w.away->GetVorletCount(1), awayBefore + 8);
        // Checks each object in both pods. For a move, row 0 (System) must be missing from Away
        // and present in Home, while row 5 must be in Away and gone from Home. For a clone, row 5
        // stays in Home and its old id must not turn up in Away.
        for (size_t i = 0; i < ids.size(); ++i) {
            const bool system = i < 2;
            // System objects never leave; copies and moves keep their IDs, clones get new ones.
            QCOMPARE(w.away->HasVorlet(ids[i]), !system && !clone);
            QCOMPARE(w.home->HasVorlet(ids[i]), system || !move);
        }
        // Moved rows leave the list; the System rows, which stayed, remain.
        QCOMPARE(w.rows.size(), move ? size_t{2} : size_t{10});
    }

    // The steps run one after another on the same two pods and their order matters: the copy in
    // the second step is what makes the move in the third store nothing.
    void transferCancelledOrRefusedCountsNothing() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        // Cancelled, then a copy, then a move that stores nothing (Away holds the objects
        // already), so nothing leaves Home.
        const struct {
            // The action to trigger, whether its dialog is closed with OK or Cancel, and the
            // message expected afterwards. A cancelled transfer still reports, with a count of 0.
            const char* action;
            bool ok;
            const char* text;
        } steps[] = {{"actionCopy_Selected_To", false, "0 Vorlets copied."},
                     {"actionCopy_Selected_To", true, "3 Vorlets copied."},
                     {"actionMove_Selected_To", true, "0 Vorlets moved."}};
        for (const auto& step : steps) {
            // A new driver is made for each step, since every trigger opens its own dialog.
            TypedModalDriver<ChoosePodDlg> driver([&step](ChoosePodDlg* dialog) {
                dialog->PodList()->setCurrentRow(0);
                const QString button = step.ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton");
                dialog->findChild<QPushButton*>(button)->click();
            });
            w.world.boxes.Answer(QMessageBox::Ok);
            w.Trigger(step.action);
            QVERIFY(driver.Done());
            // The boxes pile up over the steps, so the last one is the one this step produced.
            QCOMPARE(w.world.boxes.Seen().back().text, QString::fromLatin1(step.text));
        }
        // After a cancel, a copy and a move that stored nothing, the list and Home must still hold
        // all three objects. A move may delete an original only once its copy is stored.
        QCOMPARE(w.rows.size(), size_t{3});
        for (const VorletRecord& r : w.rows) QVERIFY(w.home->HasVorlet(r.id));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // A move whose copy is stored but whose original stays says so: that object was copied,
    // not moved, and stays listed; the others left.
    void moveThatKeepsAnOriginalSaysCopied() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        const std::vector<VorletID> ids = RowIds(w.rows);
        // The refused object is the middle one, so rows on both sides of it have to leave the list
        // while it stays.
        const VorletID kept = ids[1];
        // The move deletes its originals through this same replaceable step, so holding back one
        // id here leaves that object stored in both pods.
        w.view->SetDeleteObjects([kept](Pod& pod, const std::vector<VorletID>& chosen) {
            std::vector<VorletID> allowed;
            for (VorletID id : chosen)
                if (id != kept) allowed.push_back(id);
            return pod.DeleteVorlets(allowed, false);
        });
        w.Show();
        w.SelectAll();
        TypedModalDriver<ChoosePodDlg> driver([](ChoosePodDlg* dialog) {
            dialog->PodList()->setCurrentRow(0);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionMove_Selected_To");
        QVERIFY(driver.Done());
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Move to"});
        // The three stored copies are split by what became of their originals: 2 were deleted and
        // count as moved, 1 remained and counts as copied.
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("2 Vorlets moved.\n"
                                "1 Vorlets copied but not moved: their originals could not be deleted."));
        // All three ids must exist in Away, because the refusal concerns only the originals. In
        // Home only the kept one is left.
        for (VorletID id : ids) {
            QVERIFY(w.away->HasVorlet(id));
            QCOMPARE(w.home->HasVorlet(id), id == kept);
        }
        QCOMPARE(RowIds(w.rows), std::vector<VorletID>{kept});
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void compareTakesExactlyTwoRows() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        // The record is taken and its object deleted before the view is shown. The list therefore
        // has a row whose object the pod no longer holds, which the last part of the test needs.
        const VorletRecord gone = w.rows[1];
        QVERIFY(w.home->DeleteVorlet(gone.id, false));
        w.Show();
        // One row and three rows are the nearest counts on either side of the two that are
        // required. Both must give the same message and no comparison.
        for (const std::vector<int>& chosen : {std::vector<int>{0}, std::vector<int>{0, 1, 2}}) {
            w.Select(chosen);
            w.world.boxes.Answer(QMessageBox::Ok);
            w.Trigger("actionCompare_Contents");
            QCOMPARE(w.world.boxes.Seen().back().title, QStringLiteral("Compare Contents"));
            QCOMPARE(w.world.boxes.Seen().back().text,
                     QStringLiteral("Exactly two items must be selected to compare."));
        }
        // One of the two is no longer in the pod: the engine's report says so.
        w.Select({0, 1});
        std::vector<VorletRecord> chosen;
        // Collects the chosen records through the view itself, so the expected report is built
        // from the same records in the same order as the view delivers them.
        QVERIFY(w.view->CollectRows(QStringLiteral("Compare Contents"), &chosen, false));
        std::string expected;
        w.home->CompareVorlets(expected, chosen[0], chosen[1]);
        // Makes sure there is a report to compare. With an empty text the check below could pass
        // without showing anything.
        QVERIFY(!expected.empty());
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionCompare_Contents");
        QCOMPARE(w.world.boxes.Seen().back().text, QString::fromStdString(expected));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void classifyFilesRewritesCategoryAndFormat() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        RegisterFormatsTab(Hooks());
        FormatRecord format;
        // The id 7 is what must be found in each file's record at the end, and the description is
        // the label under which the dialog's tree lists the format.
        format.formatId = 7;
        format.fileKind = FileSubtypes::Image;
        format.SetExtension("tpic");
        format.SetDescription("Test Picture");
        QVERIFY(w.home->AddFormat(format, false));
        // The list holds only a Link at first, so the action ends with a message and no file type
        // dialog is expected. That is why no driver exists yet.
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionClassify_Files");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("No File Vorlets found in the selected list."));

        // Two files of different subtypes join the Link, which stays in row 0. The selection then
        // has three rows but only two that can be classified.
        w.rows.push_back(w.MakeFile(FileSubtypes::Document));
        w.rows.push_back(w.MakeFile(FileSubtypes::Unknown));
        QVERIFY(w.rows[1].id != 0 && w.rows[2].id != 0);
        // The rows changed after the view was filled, so it is shown again and the selection made
        // anew.
        w.Show();
        w.SelectAll();
        // The result is kept in a flag and checked after the dialog has closed. A QVERIFY inside
        // the callback would return from the callback only, before OK is pressed, and leave the
        // dialog open.
        bool found = false;
        TypedModalDriver<ChooseFileTypeDlg> choose([&](ChooseFileTypeDlg* dialog) {
            QTreeWidgetItem* item = FindItem(dialog->Tree(), QStringLiteral("Image"), QStringLiteral("Test Picture"));
            found = item != nullptr;
            if (item) item->setCheckState(0, Qt::Checked);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionClassify_Files");
        QVERIFY(choose.Done());
        QVERIFY(found);
        QCOMPARE(w.world.boxes.Seen().back().title, QStringLiteral("Classify Files"));
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Successfully classified 2 files."));
        // Starts at 1 to pass over the Link. The records are read again from the pod, so the check
        // is on what was stored and not on the copies held in the list.
        for (size_t i = 1; i < 3; ++i) {
            VorletRecord now;
            QVERIFY(w.home->GetVorletRecord(w.rows[i].id, now));
            QCOMPARE(now.subtype, FileSubtypes::Image);
            // Only the low 16 bits of info are compared, as the format id is found there.
            QCOMPARE(static_cast<uint16_t>(now.info), uint16_t{7});
        }
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Two sound objects give two boxes, one per object in list order, each titled with the
    // action's name.
    void checkIntegrityReportsEachObject() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link, VorletClasses::Private, "Sound one"));
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link, VorletClasses::Private, "Sound two"));
        w.Show();
        w.SelectAll();
        // One answer for each object: the first OK lets the run go on to the second.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionCheck_Integrity");
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Check Integrity", "Check Integrity"}));
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Vorlet 'Sound one' Passed"));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Vorlet 'Sound two' Passed"));

        // Cancel ends the run.
        w.world.boxes.Clear();
        // Both rows are still selected, so a run that ignored Cancel would show a second box.
        w.world.boxes.Answer(QMessageBox::Cancel);
        w.Trigger("actionCheck_Integrity");
        QCOMPARE(w.world.boxes.Seen().size(), size_t{1});
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Objects whose stored blocks were overwritten fail their own check: the box is titled
    // with the failure and shows the report.
    void checkIntegrityShowsFailuresAndStopsOnCancel() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (const char* name : {"Lost one", "Lost two", "Lost three"}) {
            w.rows.push_back(MakeDamaged(w, name));
            QVERIFY(w.rows.back().id != 0);
        }
        // The expected report comes from running the engine's own check on the first object. The
        // inner block releases that handle before the action examines the same object.
        std::string reportText;
        {
            std::unique_ptr<Vorlet::Vorlet> handle = w.home->GetVorlet(w.rows[0].id, 0, 0);
            QVERIFY(handle);
            IntegrityReport report;
            // The check has to fail here, otherwise the overwritten blocks went unnoticed and the
            // rest would prove nothing.
            QVERIFY(!handle->CheckIntegrity(&report));
            reportText = report.Text();
        }
        w.Show();
        w.SelectAll();
        // OK after the first failure continues and Cancel after the second stops, so the third
        // damaged object gets no box. Three objects with two titles show both behaviours.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.world.boxes.Answer(QMessageBox::Cancel);
        w.Trigger("actionCheck_Integrity");
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Vorlet 'Lost one' Failed Integrity Check",
                                                      "Vorlet 'Lost two' Failed Integrity Check"}));
        QCOMPARE(w.world.boxes.Seen()[0].text, QString::fromStdString(reportText));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Cloning within the pod skips System objects silently, where the other rows of the same
    // selection are still cloned.
    void cloneMakesCopiesInThePodButNeverOfSystemObjects() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link, VorletClasses::System));
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        // Separate counts for the private and the System objects, so that a clone made in the
        // wrong class would show up in one of them.
        const uint64_t privateBefore = w.home->GetVorletCount(1);
        const uint64_t systemBefore = w.home->GetVorletCount(4);
        w.Show();
        w.SelectAll();
        w.Trigger("actionClone_Vorlet");
        // Three rows are selected and one is System, hence two new private objects.
        QCOMPARE(w.home->GetVorletCount(1), privateBefore + 2);
        QCOMPARE(w.home->GetVorletCount(4), systemBefore);
        QCOMPARE(w.rows.size(), size_t{3});  // clones are not listed
        QCOMPARE(w.world.boxes.Seen().size(), size_t{0});
    }

    // The dialog opens even though the selection holds no file. That is only reported once OK has
    // been pressed, so both a driver and a box answer are needed.
    void exportToFilesNeedsFileObjects() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.SelectAll();
        const QString folder = w.world.Data(QString());
        TypedModalDriver<ExportToFilesDlg> driver([&](ExportToFilesDlg* dialog) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_ExportVorlets"))->click();
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_ExportFolder"))->setText(folder);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionExport_to_Files");
        QVERIFY(driver.Done());
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Export to Files"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("No File Vorlets found in the selected list."));
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // OK on the tag export, as the dialog opens, writes no files in its place: the box says it
    // is not built and the dialog waits for another choice.
    void exportToFilesDoesOnlyTheChosenMode() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        w.rows.push_back(w.MakeFile(FileSubtypes::Document));
        w.Show();
        w.SelectAll();
        const QString folder = w.world.Data(QStringLiteral("out"));
        // The folder must exist for the last check to mean something: listing a missing folder
        // also gives an empty result.
        QVERIFY(QDir().mkpath(folder));
        bool stayedOpen = false;
        TypedModalDriver<ExportToFilesDlg> driver([&](ExportToFilesDlg* dialog) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_SaveAll"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_ExportFolder"))->setText(folder);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            // The click handles OK before it returns, message box included, so the dialog being
            // visible here means that OK did not close it. The Cancel that follows is needed to
            // let the action return.
            stayedOpen = dialog->isVisible();
            dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionExport_to_Files");
        QVERIFY(driver.Done());
        QVERIFY(stayedOpen);
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Export to Files"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
        QTest::qWait(200);  // an export started anyway would have begun writing by now
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // Picks the middle of three rows, so a dialog that opened on the first or last one would be
    // noticed.
    void propertiesOpenOnTheChosenRows() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        for (int i = 0; i < 3; ++i) w.rows.push_back(w.Make(VorletTypes::Link, LinkSubtypes::Link));
        w.Show();
        w.Select({1});
        bool shown = false;
        TypedModalDriver<VorletPropertiesDlg> driver([&](VorletPropertiesDlg* dialog) {
            // The null check comes first because the dialog may have no current object. The result
            // is then false and fails the test after the dialog has closed.
            shown = dialog->CurrentVorlet() && dialog->CurrentVorlet()->Id() == w.rows[1].id;
            dialog->reject();
        });
        w.Trigger("actionProperties");
        QVERIFY(driver.Ran());
        QVERIFY(shown);
        QCOMPARE(w.world.boxes.Seen().size(), size_t{0});
    }

    // Without a selection the action reports that and then still goes on to its second message, so
    // two answers are queued. With a selection only the second message appears.
    void openWithLaunchesNothing() {
        ResultsActionsWorld w;
        QVERIFY(w.Ready());
        w.rows.push_back(w.MakeFile(FileSubtypes::Document));
        w.Show();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionOpen_With");
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Open With", "Open With"}));
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Not yet implemented."));
        w.SelectAll();
        w.world.boxes.Clear();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionOpen_With");
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Open With"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
    }

    // A values object goes to the values viewer hook; without one it cannot be viewed.
    void viewHandsAValuesObjectToTheViewer() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        // The record is filled in by hand and the test creates no object for it. The row's type
        // and subtype are what mark it as a values object, and the other fields start at zero.
        VorletRecord values{};
        values.id = 0x1234;
        values.type = VorletTypes::Tag;
        values.subtype = TagSubtypes::TagValues;
        w.rows.push_back(values);
        w.Show();
        w.SelectAll();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionView");
        QCOMPARE(w.world.boxes.Titles(), QStringList{"View"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("The selected item cannot be viewed."));

        std::vector<VorletID> viewed;
        bool asExpected = true;
        Hooks().viewValues = [&](Domain** slot, VorletID id, VorletID links, bool formats, bool withKeys,
                                 const QString&, QWidget*) {
            // The flag is combined with its earlier value, so one call with wrong arguments cannot
            // be hidden by a correct one after it.
            asExpected = asExpected && slot && *slot && links == 0 && !formats && withKeys;
            viewed.push_back(id);
            // The viewer returns false, and the check below expects no box all the same: that
            // result is not treated as an object that cannot be viewed.
            return false;
        };
        w.world.boxes.Clear();
        w.Trigger("actionView");
        QCOMPARE(viewed, std::vector<VorletID>{0x1234});
        QVERIFY(asExpected);
        QVERIFY(w.world.boxes.Seen().empty());
        // Empties the hook while the variables it refers to still exist.
        Hooks().viewValues = nullptr;
    }

    // Goes through three selections in turn: an object with no viewer, a set alone, and an image
    // together with a set.
    void viewShowsSetMembersOrSaysItCannot() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        const VorletRecord link = w.Make(VorletTypes::Link, LinkSubtypes::Link, VorletClasses::Private, "Plain");
        w.rows.push_back(link);
        w.Show();
        w.SelectAll();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Trigger("actionView");
        QCOMPARE(w.world.boxes.Titles(), QStringList{"View"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("The selected item cannot be viewed."));

        const VorletRecord set = w.Make(VorletTypes::Set, SetSubtypes::RecordList, VorletClasses::Private, "Trip");
        // Three members are linked to the set one by one, and each call must succeed, or the count
        // of 3 below would fail for another reason.
        std::vector<VorletID> members;
        for (const char* name : {"Paris", "Rome", "Oslo"}) {
            const VorletRecord member = w.Make(VorletTypes::Link, LinkSubtypes::Link, VorletClasses::Private, name);
            QVERIFY(w.home->AddSetMember(set.id, member.id));
            members.push_back(member.id);
        }
        // Replaces the whole list, so the view has to be shown and selected again before the next
        // trigger.
        w.rows = {set};
        w.Show();
        w.SelectAll();
        int shown = -1;
        QString firstName;
        TypedModalDriver<ViewSetDlg> look([&](ViewSetDlg* dialog) {
            shown = dialog->View()->Model()->rowCount();
            while (dialog->View()->Model()->canFetchMore(QModelIndex())) dialog->View()->Model()->fetchMore(QModelIndex());
            // The model loads its rows in portions, so the count is only final after the loop has
            // fetched until nothing is left.
            shown = dialog->View()->Model()->rowCount();
            // Despite its name this variable holds the window title, which must contain the name
            // of the set.
            firstName = dialog->windowTitle();
            dialog->reject();
        });
        w.world.boxes.Clear();
        w.Trigger("actionView");
        QVERIFY(look.Ran());
        QCOMPARE(shown, 3);
        QVERIFY(firstName.contains(QStringLiteral("Trip")));
        QCOMPARE(w.world.boxes.Seen().size(), size_t{0});

        // Images go to the image viewer, then the set's members show.
        w.rows = {w.MakeFile(FileSubtypes::Image), set};
        QVERIFY(w.rows[0].id != 0);
        w.Show();
        w.SelectAll();
        // Both dialogs open during a single trigger, so both drivers are made beforehand. Each
        // adds its word when its dialog runs, which turns the sequence of the dialogs into
        // something that can be compared.
        std::vector<QString> order;
        TypedModalDriver<ImageViewerDlg> images([&](ImageViewerDlg* dialog) {
            order.push_back(QStringLiteral("images"));
            // Rejecting the image viewer closes it, and the action must still go on to the set
            // instead of treating this as a cancel of the whole view.
            dialog->reject();
        });
        TypedModalDriver<ViewSetDlg> setShown([&](ViewSetDlg* dialog) {
            order.push_back(QStringLiteral("set"));
            dialog->reject();
        });
        w.Trigger("actionView");
        QVERIFY(images.Ran() && setShown.Ran());
        QCOMPARE(order, (std::vector<QString>{"images", "set"}));
        QCOMPARE(w.world.boxes.Seen().size(), size_t{0});
    }
};

VB_APP_TEST(ResultsActionsTest)
#include "ResultsActionsTest.moc"
