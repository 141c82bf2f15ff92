// The formats sub-tab on a memory pod, driven as a user would: choosing a category, adding,
// editing and deleting local formats through their dialog, importing definitions files, and
// the refusals that keep the pod and the trees in step.

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>

#include "AppTests.h"
#include "FormatsWorld.h"
#include "ModalDriver.h"
#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"
#include "import_export/formats/AddFormatDlg.h"

namespace {

// Both constants are typed uint16_t because QCOMPARE needs the same type on both sides, as when
// the category returned by the extension lookup is compared with kImage.
constexpr uint16_t kImage = FileSubtypes::Image;
constexpr uint16_t kAudio = FileSubtypes::Audio;

// Types the label and the extensions into the format dialog and presses OK.
TypedModalDriver<AddFormatDlg> TypeFormat(const QString& label, const QString& extensions) {
    // Label and extensions are captured by value: the callback runs later, inside the dialog's
    // event loop, when references to temporary arguments of this function would already dangle.
    // The caller must keep the returned driver alive until the dialog has closed.
    return TypedModalDriver<AddFormatDlg>([label, extensions](AddFormatDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_FormatLabel"))->setText(label);
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Extensions"))->setText(extensions);
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
}

// Joins each box as "title: text" in the order shown, so one comparison checks the titles, the
// texts, their order and that no further box appeared.
QStringList Texts(const BoxScript& boxes) {
    QStringList texts;
    for (const SeenBox& box : boxes.Seen()) texts << box.title + QStringLiteral(": ") + box.text;
    return texts;
}

// Compares with the id as displayed in column 0, which for a global format is the file's id, such
// as 7, and not the stored 0x8007. Without a match it returns null.
QTreeWidgetItem* RowWithId(QTreeWidget* tree, int id) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == QString::number(id)) return tree->topLevelItem(i);
    }
    return nullptr;
}

}  // namespace

// Each test starts from a new FormatsWorld whose pod holds no formats, fills it through
// LoadFixture or AddLocal, then works on the widgets. Results are checked twice where it matters:
// in the trees through Rows and in the pod through Stored.
class FormatsTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openingAPodShowsTheFirstCategory() {
        FormatsWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.LoadFixture(true));
        // The formats are stored before the tab is activated and no category is chosen by hand, so
        // the Audio row and both group titles come from the tab's own first selection.
        w.Activate();
        QCOMPARE(w.Rows("treeWidget_GlobalFormats"), QStringList{QStringLiteral("1|MPEG Audio|mp3")});
        QCOMPARE(w.tab->findChild<QGroupBox*>(QStringLiteral("groupBox_global"))->title(),
                 QStringLiteral("Global Audio Formats:"));
        QCOMPARE(w.tab->findChild<QGroupBox*>(QStringLiteral("groupBox_local"))->title(),
                 QStringLiteral("Local Audio Formats:"));
    }

    // One definitions file lands in the tree of its kind with the file's ids; the records of
    // one id stand in one row.
    void importedFileLandsInTheTreeOfItsKind_data() {
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("filled");
        QTest::addColumn<QString>("empty");
        // The id kept in the row's user data. It differs from the shown one for global formats,
        // where bit 0x8000 is set: 7 becomes 0x8007, while a local 7 stays 7.
        QTest::addColumn<int>("storedId");
        QTest::newRow("global") << true << "treeWidget_GlobalFormats" << "treeWidget_LocalFormats"
                                << 0x8007;
        QTest::newRow("local") << false << "treeWidget_LocalFormats" << "treeWidget_GlobalFormats"
                               << 7;
    }
    void importedFileLandsInTheTreeOfItsKind() {
        QFETCH(bool, global);
        QFETCH(QString, filled);
        QFETCH(QString, empty);
        QFETCH(int, storedId);
        FormatsWorld w;
        QVERIFY(w.Start());
        const QString file = w.FixtureFile(global);
        QStringList captions;
        // The answerer replaces the file dialog and must be in place before the click on Import.
        // It records caption and filter, so the request itself is checked as well.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            captions << request.caption << request.filter;
            return QStringList{file};
        });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Choose(QStringLiteral("Image"));
        w.Click("pushButton_Import");
        QCOMPARE(captions, (QStringList{QStringLiteral("Select file(s) to import"),
                                        QStringLiteral("Json files (*.json)")}));
        // The count is of records, one per extension: jpg, jpeg, Png and mp3 make four, although
        // they belong to three formats.
        QCOMPARE(Texts(w.world.boxes),
                 QStringList{QStringLiteral("Import From File: Added 4 Formats of 4 found.")});
        // The mp3 record was imported too but is missing here because the tree shows the chosen
        // category, Image. The two JPEG records are joined into one row.
        QCOMPARE(w.Rows(qPrintable(filled)),
                 (QStringList{QStringLiteral("7|JPEG Image|jpg, jpeg"),
                              QStringLiteral("2|Portable Network Graphics|Png")}));
        QVERIFY(w.Rows(qPrintable(empty)).isEmpty());
        QCOMPARE(w.Tree(qPrintable(filled))->topLevelItem(0)->data(0, Qt::UserRole).toInt(), storedId);
    }

    void importCountsOverAllChosenFiles_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        // The same ids and extensions do not collide between the two classes, so both files add
        // all their records: 4 + 4 = 8.
        QTest::newRow("global and local") << QStringList{"global", "local"}
                                          << "Added 8 Formats of 8 found.";
        // The second pass finds the same four records again and can add none of them, which gives
        // 4 added of 8 found.
        QTest::newRow("one file twice") << QStringList{"global", "global"}
                                        << "Added 4 Formats of 8 found.";
        // An unreadable file counts as zero found and does not stop the import: the four records
        // of the file after it are still added.
        QTest::newRow("broken file adds nothing") << QStringList{"broken", "local"}
                                                  << "Added 4 Formats of 4 found.";
        QTest::newRow("nothing chosen") << QStringList{} << "Added 0 Formats of 0 found.";
    }
    void importCountsOverAllChosenFiles() {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        FormatsWorld w;
        QVERIFY(w.Start());
        QStringList paths;
        for (const QString& name : files) {
            // The names in the rows stand for files written for this run. The broken one is JSON
            // cut off inside its array, so parsing it fails.
            paths << (name == QLatin1String("broken")
                          ? w.world.Write(QStringLiteral("broken.json"), "{\"definitions\": [")
                          : w.FixtureFile(name == QLatin1String("global")));
        }
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest&) { return paths; });
        // The rows do not say how many boxes appear before the summary, so all are answered alike
        // and just the last one is compared.
        w.world.boxes.AnswerAllWithFirstButton();
        w.Click("pushButton_Import");
        QVERIFY(!w.world.boxes.Seen().empty());
        QCOMPARE(w.world.boxes.Seen().back().title, QStringLiteral("Import From File"));
        QCOMPARE(w.world.boxes.Seen().back().text, text);
    }

    // The dialog's extensions each become a local format with the next id; a refused one
    // keeps its id used and empty pieces never reach the pod.
    void addingLocalFormats_data() {
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("two extensions, one label")
            << "jpg, jpeg" << QStringList{} << QStringList{"4|Photo|jpg", "5|Photo|jpeg"};
        // "BMP" is refused because "bmp" is already stored, so case does not count. The ids start
        // at 4, after the highest existing 3; the refused piece uses up 4 and "webp" gets 5.
        QTest::newRow("repeated extension skips its id")
            << "BMP, webp" << QStringList{"Add Local Format: Extension BMP failed."}
            << QStringList{"5|Photo|webp"};
        // Unlike a refused extension, an empty piece takes no id, so the two real ones get 4 and 5
        // without a gap.
        QTest::newRow("empty pieces dropped")
            << "jpg, ,jpeg," << QStringList{} << QStringList{"4|Photo|jpg", "5|Photo|jpeg"};
    }
    void addingLocalFormats() {
        QFETCH(QString, extensions);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, added);
        FormatsWorld w;
        QVERIFY(w.Start());
        // Ids 1 to 3 are taken in advance, which makes 4 the next free one that the rows expect.
        QVERIFY(w.AddLocal(1, kImage, "gif", "GIF") && w.AddLocal(2, kImage, "bmp", "Bitmap") &&
                w.AddLocal(3, kImage, "tif", "TIFF"));
        w.Choose(QStringLiteral("Image"));
        const QStringList before = w.Rows("treeWidget_LocalFormats");
        QCOMPARE(before.size(), 3);
        for (int i = 0; i < boxes.size(); ++i) w.world.boxes.Answer(QMessageBox::Ok);
        // The driver is set up before the click, because the click does not return until the
        // format dialog has closed.
        TypedModalDriver<AddFormatDlg> typing = TypeFormat(QStringLiteral("Photo"), extensions);
        w.Click("pushButton_AddLocalFormat");
        QVERIFY(typing.Done());
        QCOMPARE(Texts(w.world.boxes), boxes);
        QCOMPARE(w.Rows("treeWidget_LocalFormats"), before + added);
        // The first three stored records are the ones added above, so mid(3) leaves those created
        // by the dialog. Checking the pod as well shows that the tree did not merely display them.
        QCOMPARE(w.Stored(VorletClasses::Private, kImage).mid(3), added);
    }

    // A tab that never had a category selected: the extension list of every record, sorted
    // ignoring case, and no format trees; Add is refused before anything is asked or stored.
    void noCategoryChosen() {
        FormatsWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.LoadFixture(true));
        QVERIFY(w.AddLocal(1, kImage, "bmp", "Bitmap") && w.AddLocal(1, kAudio, "AAC", "AAC") &&
                w.AddLocal(2, kAudio, "mp3", "Mine"));
        // A second tab on the same domain is built directly, since the test needs one in which no
        // category was ever selected. The records are stored beforehand so that activation finds
        // them.
        FormatsTab fresh(w.domainTab->CurrentDomainSlot(), nullptr, nullptr, nullptr);
        fresh.OnTabActivated(fresh.TabIndex());
        // Rows of the fixture looks into its own tab, so this tab needs its own reader. Two
        // columns are enough for extension and category.
        auto rows = [&fresh](const char* name) {
            QStringList out;
            QTreeWidget* tree = fresh.findChild<QTreeWidget*>(QLatin1String(name));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                out << tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(1);
            return out;
        };
        // Seven rows are the four fixture records plus the three local ones. "mp3" appears twice,
        // once global and once local, and "Png" comes last because a case-sensitive sort would
        // have put it before "bmp". The spelling stays as stored.
        QCOMPARE(rows("treeWidget_Extensions"),
                 (QStringList{"AAC|Audio", "bmp|Image", "jpeg|Image", "jpg|Image", "mp3|Audio",
                              "mp3|Audio", "Png|Image"}));
        QVERIFY(rows("treeWidget_GlobalFormats").isEmpty());
        QVERIFY(rows("treeWidget_LocalFormats").isEmpty());

        w.world.boxes.Answer(QMessageBox::Ok);
        // This driver is here to prove that the dialog does not open: Ran() must still be false
        // after the click.
        TypedModalDriver<AddFormatDlg> typing = TypeFormat(QStringLiteral("Photo"), QStringLiteral("webp"));
        fresh.findChild<QPushButton*>(QStringLiteral("pushButton_AddLocalFormat"))->click();
        QCOMPARE(Texts(w.world.boxes), QStringList{"Add Local Format: Choose a category first."});
        QVERIFY(!typing.Ran());
        // Category 0 asks for the records of all categories, here one Image and two Audio, so a
        // stray "webp" under any of them would raise the count.
        QCOMPARE(w.Stored(VorletClasses::Private, 0).size(), 3);
    }

    void editingALocalFormat_data() {
        QTest::addColumn<int>("id");
        // When set, the format is deleted in the pod while its row is still in the tree, as if it
        // had vanished between display and edit.
        QTest::addColumn<bool>("goneBehind");
        QTest::addColumn<QString>("extensions");
        // Tells whether the dialog opens at all. A refusal can come before it, from the selected
        // row, or after it, from what was typed or from the pod.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("stored");
        const QStringList untouched{"1|GIF|gif", "2|Bitmap|bmp", "9|Pair|x1", "9|Pair|x2"};
        const QString oneAtATime = QStringLiteral("Edit Local Format: Edit one extension at a time.");
        QTest::newRow("one extension") << 2 << false << "dib" << true << QStringList{}
                                       << QStringList{"1|GIF|gif", "2|Device Bitmap|dib",
                                                      "9|Pair|x1", "9|Pair|x2"};
        // Id 9 has the two records x1 and x2 in a single row, so the edit is refused without
        // opening the dialog.
        QTest::newRow("row of two extensions") << 9 << false << "x1" << false
                                               << QStringList{oneAtATime} << untouched;
        QTest::newRow("two extensions typed") << 2 << false << "dib, rle" << true
                                              << QStringList{oneAtATime} << untouched;
        // "GIF" belongs to format 1 as "gif". The failed update must leave format 2 with its old
        // label and extension, so an edit that deleted the old record first and then failed to add
        // the new one would be caught here.
        QTest::newRow("another format's extension")
            << 2 << false << "GIF" << true << QStringList{"Edit Local Format: Failed to update."}
            << untouched;
        QTest::newRow("format gone meanwhile")
            << 2 << true << "dib" << true
            << QStringList{"Edit Local Format: Failed to update."}
            << QStringList{"1|GIF|gif", "9|Pair|x1", "9|Pair|x2"};
    }
    void editingALocalFormat() {
        QFETCH(int, id);
        QFETCH(bool, goneBehind);
        QFETCH(QString, extensions);
        QFETCH(bool, asked);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, stored);
        FormatsWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.AddLocal(1, kImage, "gif", "GIF") && w.AddLocal(2, kImage, "bmp", "Bitmap") &&
                w.AddLocal(9, kImage, "x1", "Pair") && w.AddLocal(9, kImage, "x2", "Pair"));
        w.Choose(QStringLiteral("Image"));
        QTreeWidget* local = w.Tree("treeWidget_LocalFormats");
        // The action takes no argument, so the current row decides which format is edited.
        local->setCurrentItem(RowWithId(local, id));
        if (goneBehind) QVERIFY(w.pod->DeleteFormat(static_cast<uint16_t>(id), kImage));
        for (int i = 0; i < boxes.size(); ++i) w.world.boxes.Answer(QMessageBox::Ok);
        QString shownLabel;
        TypedModalDriver<AddFormatDlg> typing([&](AddFormatDlg* dialog) {
            // The label is read before it is overwritten, to check that the dialog was filled from
            // the selected row.
            shownLabel = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_FormatLabel"))->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_FormatLabel"))
                ->setText(QStringLiteral("Device Bitmap"));
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Extensions"))->setText(extensions);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.tab->findChild<QAction*>(QStringLiteral("actionEdit"))->trigger();
        QCOMPARE(typing.Ran(), asked);
        // The rows that reach the dialog all edit format 2, hence the fixed "Bitmap". A new row
        // that opens it for another id needs its own expected label.
        if (asked) QCOMPARE(shownLabel, QStringLiteral("Bitmap"));
        QCOMPARE(Texts(w.world.boxes), boxes);
        QCOMPARE(w.Stored(VorletClasses::Private, kImage), stored);
        // The tree shows what the pod holds, whatever happened.
        QStringList shown;
        // The tree has one row per id, so the ids are cut from the stored records and made unique:
        // 1, 2, 9, 9 gives three rows.
        for (const QString& row : stored) shown << row.section(QLatin1Char('|'), 0, 0);
        shown.removeDuplicates();
        QCOMPARE(local->topLevelItemCount(), shown.size());
    }

    void deletingALocalFormat_data() {
        QTest::addColumn<bool>("goneBehind");
        QTest::addColumn<QStringList>("boxes");
        // A successful deletion shows no box at all, not even a question.
        QTest::newRow("deleted") << false << QStringList{};
        QTest::newRow("format gone meanwhile")
            << true << QStringList{"Delete Local Format: Failed to delete."};
    }
    void deletingALocalFormat() {
        QFETCH(bool, goneBehind);
        QFETCH(QStringList, boxes);
        FormatsWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.LoadFixture(true));
        QVERIFY(w.AddLocal(1, kImage, "gif", "GIF") && w.AddLocal(2, kImage, "bmp", "Bitmap"));
        w.Choose(QStringLiteral("Image"));
        QTreeWidget* local = w.Tree("treeWidget_LocalFormats");
        local->setCurrentItem(RowWithId(local, 2));
        // The pod loses the format while the tree still shows it, so the action below works on a
        // stale row.
        if (goneBehind) QVERIFY(w.pod->DeleteFormat(2, kImage));
        for (int i = 0; i < boxes.size(); ++i) w.world.boxes.Answer(QMessageBox::Ok);
        w.tab->findChild<QAction*>(QStringLiteral("actionDelete"))->trigger();
        QCOMPARE(Texts(w.world.boxes), boxes);
        // Both rows must end in the same state and differ in the box alone. After the failure the
        // tree has to be reloaded too, otherwise the stale row 2 would remain.
        QCOMPARE(w.Stored(VorletClasses::Private, kImage), QStringList{"1|GIF|gif"});
        QCOMPARE(w.Rows("treeWidget_LocalFormats"), QStringList{"1|GIF|gif"});
        // Global formats offer no delete.
        QCOMPARE(w.Rows("treeWidget_GlobalFormats").size(), 2);
        QVERIFY(w.Tree("treeWidget_GlobalFormats")->actions().isEmpty());
        QCOMPARE(w.Tree("treeWidget_GlobalFormats")->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(local->contextMenuPolicy(), Qt::ActionsContextMenu);
    }

    void noticeButtonsRefresh_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("refresh") << "pushButton_Refresh" << "Refresh";
        QTest::newRow("classify") << "pushButton_Classify" << "Classify Files";
    }
    void noticeButtonsRefresh() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        FormatsWorld w;
        QVERIFY(w.Start());
        // The category is chosen while the pod is still empty and the format is added behind the
        // tab's back. The empty tree checked next proves that the row seen at the end comes from
        // the button.
        w.Choose(QStringLiteral("Image"));
        QVERIFY(w.AddLocal(1, kImage, "gif", "GIF"));
        QVERIFY(w.Rows("treeWidget_LocalFormats").isEmpty());
        w.world.boxes.Answer(QMessageBox::Ok);
        w.Click(qPrintable(button));
        QCOMPARE(Texts(w.world.boxes),
                 QStringList{title + QStringLiteral(": This feature has not yet been implemented.")});
        QCOMPARE(w.Rows("treeWidget_LocalFormats"), QStringList{"1|GIF|gif"});
    }

    // The file import classifies by the pod's extension lookup: a format added here is found
    // for the very next file, whatever the case of its suffix.
    void addedFormatClassifiesTheNextFile() {
        FormatsWorld w;
        QVERIFY(w.Start());
        QVERIFY(w.LoadFixture(true));
        // The suffix is cut from a path by QFileInfo, which needs no existing file for this and
        // keeps the case, giving "XyZ".
        const std::string suffix = QFileInfo(QStringLiteral("/drop/holiday.XyZ")).suffix().toStdString();
        uint16_t category = 0, format = 0;
        // The lookup must fail first, otherwise the later success would not show that the new
        // format caused it.
        QVERIFY(!w.pod->GetFileTypeForExtension(suffix, category, format));
        w.Choose(QStringLiteral("Image"));
        TypedModalDriver<AddFormatDlg> typing = TypeFormat(QStringLiteral("Xyz Picture"), QStringLiteral("xyz"));
        w.Click("pushButton_AddLocalFormat");
        QVERIFY(typing.Done());
        QVERIFY(w.pod->GetFileTypeForExtension(suffix, category, format));
        QCOMPARE(category, kImage);
        // The fixture's global Image formats do not count when the next local id is chosen, so the
        // first local one gets 1.
        QCOMPARE(format, uint16_t{1});
    }
};

VB_APP_TEST(FormatsTabTest)
#include "FormatsTabTest.moc"
