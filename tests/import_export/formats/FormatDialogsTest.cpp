// The format dialogs driven as a user would: the label and extension checks of the add
// dialog with their texts, and the category tree of the file-type chooser with its
// one-item rule.

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/config/ConfigLists.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletKinds.h"
#include "import_export/formats/AddFormatDlg.h"
#include "import_export/formats/ChooseFileTypeDlg.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// A memory pod holding the definitions fixture as global formats and two local Image ones.
std::unique_ptr<Pod> FixturePod() {
    // The definitions file may give records as global or not, which isGlobal reports. The GIF is
    // appended to the same vector afterwards so that one loop stores everything, and any step that
    // fails returns null, which the tests check with QVERIFY before they use the pod.
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    std::vector<FormatRecord> records;
    bool isGlobal = false;
    if (!LoadFileFormatsJson(QStringLiteral(VB_FORMATS_FIXTURE), records, isGlobal)) return nullptr;
    FormatRecord local;
    local.fileKind = FileSubtypes::Image;
    local.formatId = 1;
    local.SetExtension("gif");
    local.SetDescription("Local GIF");
    records.push_back(local);
    // The loop must go by reference: the appended GIF is recognised by its address as the last
    // element and stored as local, whatever isGlobal says. A copy would have another address, and
    // the GIF would then become global along with the fixture.
    for (const FormatRecord& record : records) {
        if (!pod->AddFormat(record, &record != &records.back() && isGlobal)) return nullptr;
    }
    return pod;
}

// Finds "Image" among the top-level items, or "Image/JPEG Image" among the children of "Image".
// The path may have one or two parts, since a middle part would be ignored. An unknown name gives
// null, and most callers dereference the result at once.
QTreeWidgetItem* ItemAt(QTreeWidget* tree, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    const QList<QTreeWidgetItem*> found = tree->findItems(parts.front(), Qt::MatchExactly);
    QTreeWidgetItem* item = found.value(0);
    for (int i = 0; item && parts.size() > 1 && i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == parts.back()) return item->child(i);
    }
    return parts.size() > 1 ? nullptr : item;
}

// A null item yields an empty list, so a category missing from the tree looks like one without
// formats. Comparing with a non-empty list still catches it.
QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

}  // namespace

// Each slot with a _data partner runs once per row of that partner, and the columns reach it
// through QFETCH by name and type. Every run builds its own ShellFixture and dialog, so no row
// depends on an earlier one.
class FormatDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every refusal is titled "Add Local Format", also in the dialog titled for an edit, and
    // keeps the dialog open with the fields as typed.
    void addFormatChecks_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("extensions");
        // An empty refusal means that OK must be accepted. The list column is compared in that
        // case alone, so its value in the refused rows has no effect.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("list");
        const QString noExtension =
            QStringLiteral("Must specify at least one file extension (separate with commas).");
        const QString tooLong = QStringLiteral("Extension %1 must be shorter than 10 characters.");
        const QString invalid = QStringLiteral("Extension %1 is not valid.");
        QTest::newRow("comma and space") << "JPEG" << "jpg, jpeg" << "" << QStringList{"jpg", "jpeg"};
        QTest::newRow("blanks trimmed") << "JPEG" << "  jpg\t" << "" << QStringList{"jpg"};
        QTest::newRow("trailing comma dropped") << "JPEG" << "jpg," << "" << QStringList{"jpg"};
        QTest::newRow("blank pieces dropped") << "JPEG" << ", ,jpg" << "" << QStringList{"jpg"};
        QTest::newRow("only commas") << "JPEG" << ", ," << noExtension << QStringList{};
        QTest::newRow("no extensions") << "JPEG" << "" << noExtension << QStringList{};
        QTest::newRow("no label") << "" << "jpg" << "Must specify a label for the new Format."
                                  << QStringList{};
        QTest::newRow("label of 49") << QString(49, QLatin1Char('l')) << "jpg" << ""
                                     << QStringList{"jpg"};
        QTest::newRow("label of 50") << QString(50, QLatin1Char('l')) << "jpg"
                                     << "Format Label must be shorter than 49 characters."
                                     << QStringList{};
        QTest::newRow("extension of 9") << "L" << "abcdefghi" << "" << QStringList{"abcdefghi"};
        // The valid "jpg" comes first on purpose: one bad piece refuses the whole input, and the
        // message names that piece and not the first one. The row above fixes the other side of
        // the limit, with nine characters still accepted.
        QTest::newRow("extension of 10") << "L" << "jpg, abcdefghij" << tooLong.arg("abcdefghij")
                                         << QStringList{};
        // Five characters in ten UTF-8 bytes would be stored cut and match no file.
        const QString accented = QString(5, QChar(0x00E9));
        QTest::newRow("extension of 10 bytes") << "L" << accented << tooLong.arg(accented)
                                               << QStringList{};
        QTest::newRow("slash") << "L" << "jpg, a/b" << invalid.arg("a/b") << QStringList{};
        QTest::newRow("backslash") << "L" << "a\\b" << invalid.arg("a\\b") << QStringList{};
        QTest::newRow("dot") << "L" << ".tar" << invalid.arg(".tar") << QStringList{};
        QTest::newRow("inner blank") << "L" << "t ar" << invalid.arg("t ar") << QStringList{};
        QTest::newRow("control character") << "L" << "t\x01r" << invalid.arg("t\x01r")
                                           << QStringList{};
    }
    void addFormatChecks() {
        QFETCH(QString, label);
        QFETCH(QString, extensions);
        QFETCH(QString, refusal);
        QFETCH(QStringList, list);
        ShellFixture world;
        // The expected message box opens inside the click on OK, while exec() is running, so its
        // answer has to be queued beforehand. Accepted rows queue nothing and later check that no
        // box was seen.
        if (!refusal.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        AddFormatDlg dialog(QStringLiteral("Edit Local Format"), QString(), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Local Format"));
        bool openAfterOk = false;
        // The driver has to exist before exec(), which blocks until the dialog closes. The
        // callback works on the shown dialog meanwhile, and the locals it captures by reference
        // outlive that call.
        TypedModalDriver<AddFormatDlg> typing([&](AddFormatDlg* shown) {
            shown->findChild<QLineEdit*>(QStringLiteral("lineEdit_FormatLabel"))->setText(label);
            shown->findChild<QLineEdit*>(QStringLiteral("lineEdit_Extensions"))->setText(extensions);
            shown->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            // click() runs the handler before it returns, so visibility at this point tells
            // whether OK closed the dialog. After exec() the dialog is hidden in either case and
            // the difference would be lost.
            openAfterOk = shown->isVisible();
        });
        const int result = dialog.exec();
        QVERIFY(typing.Ran());
        QCOMPARE(openAfterOk, !refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(result, int{QDialog::Accepted});
            QVERIFY(world.boxes.Seen().empty());
            QCOMPARE(dialog.GetExtensions(), list);
            QCOMPARE(dialog.GetLabel(), label);
        } else {
            QCOMPARE(world.boxes.Seen().size(), size_t{1});
            QCOMPARE(world.boxes.Seen().front().title, QStringLiteral("Add Local Format"));
            QCOMPARE(world.boxes.Seen().front().text, refusal);
            // The text must be exactly what was typed, for example "jpg, a/b" and not a trimmed or
            // shortened list, so that the user can correct it in place.
            QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Extensions"))->text(),
                     extensions);
        }
    }

    // A refused OK leaves the list partly filled; the next OK starts it again. Cancel checks
    // nothing.
    void addFormatNextOkStartsAfresh() {
        ShellFixture world;
        world.boxes.Answer(QMessageBox::Ok);
        // The label is given through the constructor, which leaves the extensions as the sole
        // cause of the refusal: "jpg" passes, then "abcdefghij" with its ten characters does not.
        AddFormatDlg dialog(QStringLiteral("Add Local Format"), QStringLiteral("Photo"),
                            QStringLiteral("jpg, abcdefghij"));
        TypedModalDriver<AddFormatDlg> typing([](AddFormatDlg* shown) {
            auto* ok = shown->findChild<QPushButton*>(QStringLiteral("okButton"));
            ok->click();
            shown->findChild<QLineEdit*>(QStringLiteral("lineEdit_Extensions"))->setText(QStringLiteral("png"));
            ok->click();
        });
        QCOMPARE(dialog.exec(), int{QDialog::Accepted});
        // With a list carried over from the first OK this would be "jpg, png".
        QCOMPARE(dialog.GetExtensions(), QStringList{"png"});

        // Label and extensions are both empty, input that OK would refuse, so a clean Rejected
        // shows that Cancel skips the checks.
        AddFormatDlg empty(QStringLiteral("Add Local Format"), QString(), QString());
        TypedModalDriver<AddFormatDlg> cancelling([](AddFormatDlg* shown) {
            shown->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        QCOMPARE(empty.exec(), int{QDialog::Rejected});
        QVERIFY(cancelling.Done());
        // The count covers both dialogs: the one box belongs to the first OK, and neither the
        // second OK nor Cancel added another.
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
    }

    // Categories in name-table order without "Any Subtype", each with its formats once per
    // id, global before local, and the packed type in every item.
    void chooserTree() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = FixturePod();
        QVERIFY(pod);
        // The tree is filled by the constructor, so it can be read here without exec() or a modal
        // driver.
        ChooseFileTypeDlg dialog(pod.get());
        QTreeWidget* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget_FileTypes"));
        // The expected categories are taken from the pod's own name table instead of a fixed list,
        // so a category added there does not break the test, while a wrong order or a missing
        // entry does.
        QStringList expected;
        NameList categories;
        pod->Names().ListSubtypes(VorletTypes::File, categories);
        for (const NameEntry& entry : categories) {
            if (entry.code != kAnySubtype) expected << QString::fromStdString(entry.name);
        }
        QStringList shown;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) shown << tree->topLevelItem(i)->text(0);
        QCOMPARE(shown, expected);
        QVERIFY(!shown.contains(QStringLiteral("Any Subtype")));
        // JPEG has the two records "jpg" and "jpeg" under one id and must give one child. The
        // local GIF stands last although its id 1 is the lowest, because the global formats go
        // first.
        QCOMPARE(ChildTexts(ItemAt(tree, QStringLiteral("Image"))),
                 (QStringList{"JPEG Image", "Portable Network Graphics", "Local GIF"}));
        QCOMPARE(ChildTexts(ItemAt(tree, QStringLiteral("Audio"))), QStringList{"MPEG Audio"});
        // Video has no format in the fixture, yet its category must be there so that it can be
        // chosen by itself.
        QCOMPARE(ItemAt(tree, QStringLiteral("Video"))->childCount(), 0);
        // The category value fills the low 32 bits and is repeated in each of its formats, with
        // the format id placed above it. For JPEG the global id 0x8007 shifted left by 32 plus
        // 0x41000 gives 0x800700041000; the local GIF has id 1 there and gives 0x000100041000.
        QCOMPARE(ItemAt(tree, QStringLiteral("Image"))->data(0, Qt::UserRole).toULongLong(),
                 qulonglong{0x41000});
        QCOMPARE(ItemAt(tree, QStringLiteral("Image/JPEG Image"))->data(0, Qt::UserRole).toULongLong(),
                 qulonglong{0x800700041000});
        QCOMPARE(ItemAt(tree, QStringLiteral("Image/Local GIF"))->data(0, Qt::UserRole).toULongLong(),
                 qulonglong{0x000100041000});
        QCOMPARE(ItemAt(tree, QStringLiteral("Image/JPEG Image"))->checkState(0), Qt::Unchecked);

        // A chooser without a pod must still be constructible and simply shows an empty tree.
        ChooseFileTypeDlg none(nullptr);
        QCOMPARE(none.findChild<QTreeWidget*>(QStringLiteral("treeWidget_FileTypes"))->topLevelItemCount(), 0);
    }

    void chooserAcceptsExactlyOne_data() {
        QTest::addColumn<QStringList>("checked");
        // Zero stands for a refusal. It cannot be mistaken for a choice, because the packed value
        // of a category or format is not zero, as with 0x1001000 for Video.
        QTest::addColumn<qulonglong>("selected");
        QTest::newRow("one format") << QStringList{"Image/JPEG Image"} << qulonglong{0x800700041000};
        QTest::newRow("one category") << QStringList{"Video"} << qulonglong{0x1001000};
        QTest::newRow("nothing") << QStringList{} << qulonglong{0};
        // The rule counts check marks over the whole tree, categories and formats together, so one
        // of each is already two.
        QTest::newRow("category and a format of another")
            << QStringList{"Audio", "Image/JPEG Image"} << qulonglong{0};
        QTest::newRow("two formats") << QStringList{"Image/JPEG Image", "Image/Local GIF"}
                                     << qulonglong{0};
    }
    void chooserAcceptsExactlyOne() {
        QFETCH(QStringList, checked);
        QFETCH(qulonglong, selected);
        ShellFixture world;
        std::unique_ptr<Pod> pod = FixturePod();
        QVERIFY(pod);
        const bool refused = selected == 0;
        if (refused) world.boxes.Answer(QMessageBox::Ok);
        ChooseFileTypeDlg dialog(pod.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Classify files"));
        TypedModalDriver<ChooseFileTypeDlg> choosing([&](ChooseFileTypeDlg* shown) {
            QTreeWidget* tree = shown->findChild<QTreeWidget*>(QStringLiteral("treeWidget_FileTypes"));
            // The choice is made by check marks and not by the current row. A path that is not in
            // the tree would give a null item here, so the rows must use names from the fixture.
            for (const QString& path : checked) ItemAt(tree, path)->setCheckState(0, Qt::Checked);
            shown->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        const int result = dialog.exec();
        QVERIFY(choosing.Ran());
        QCOMPARE(result, refused ? int{QDialog::Rejected} : int{QDialog::Accepted});
        // Ran() tells that the callback was executed, Done() that the dialog also closed through
        // it. A refused OK leaves the dialog open when the callback ends, so Done() is expected
        // false there and exec() returns Rejected.
        QCOMPARE(choosing.Done(), !refused);
        if (refused) {
            QCOMPARE(world.boxes.Seen().size(), size_t{1});
            QCOMPARE(world.boxes.Seen().front().title, QStringLiteral("Choose File Type"));
            QCOMPARE(world.boxes.Seen().front().text,
                     QStringLiteral("One (and only one) item must be selected."));
        } else {
            QCOMPARE(dialog.GetSelectedFormat(), selected);
        }
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
VB_APP_TEST(FormatDialogsTest)
#include "FormatDialogsTest.moc"
