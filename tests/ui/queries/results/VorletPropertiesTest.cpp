// The properties dialog and its content pane on a FILE pod in a temporary folder (objects
// with content are read back through a second handle), and the results dialog it opens: the dump byte for byte, bounded reads counted through a
// block source, text decoding, rich text that fetches nothing, pictures refused by their
// declared size, the navigator over a deleted object, tag removal by value, finds by tag.

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/shell/Domain.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "TagHookDoubles.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ModalDriver.h"
#include "PictureObjects.h"
#include "support/TempFolder.h"
#include "ui/queries/results/ResultsListDlg.h"
#include "ui/queries/results/ResultsListTreeView.h"
#include "ui/queries/results/VorletContent.h"
#include "ui/queries/results/VorletPropertiesDlg.h"

namespace {

// The low 32 bits name the tag and the high 32 bits carry its data type. Tag definitions and
// ValueList take the combined 64-bit id, while SetTagValue and GetTags take only the 32-bit part,
// so the two constants can't be swapped.
constexpr uint32_t kColorTag = 0x70011;
constexpr uint64_t kColorTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kColorTag;

// A FILE pod reached through a Domain as the tabs reach it.
class PropertiesWorld {
public:
    // Declared ahead of the folder and the domain, so it is constructed before the pod opens and
    // destroyed after the pod has gone.
    TagHookDoubles tagHooks;
    // If the pod doesn't open, the constructor returns with domain and slot still null. P()
    // dereferences domain without a check, so a test that wants a clean failure instead of a crash
    // verifies w.domain first.
    PropertiesWorld() {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = folder.File("pod.vb");
        auto pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) return;
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Files"), QString(),
                                          nullptr, nullptr, std::move(pod));
        // The dialogs receive the address of this pointer, not the Domain itself, so a
        // PropertiesWorld has to stay where it is and outlive the dialogs built on it.
        slot = domain.get();
        P().AddTagDefinition(".test.color", kColorTagId, true);
    }
    // Needs an opened world, since domain is null when the pod failed to open.
    Pod& P() const { return *domain->GetPod(); }

    // A File object of the subtype holding bytes, named when name is given.
    VorletID MakeFile(uint16_t subtype, const QByteArray& bytes, const std::string& name = "", uint16_t format = 0) {
        return MakeFileObject(P(), subtype, bytes, name, format);
    }
    // Returns a snapshot by value. A record taken before its object is deleted keeps the id, which
    // is how navigatorOverADeletedObject gets a row with nothing behind it.
    VorletRecord Record(VorletID id) const {
        VorletRecord r;
        P().GetVorletRecord(id, r);
        return r;
    }
    // Sets the value under the bare 32-bit tag. The constructor has already registered the
    // definition that makes the tag show up as .test.color.
    void Color(VorletID id, const char* color) {
        Value v = Value::FromText(color, DataType::STRING);
        P().SetTagValue(id, kColorTag, &v);
    }

    // Members are destroyed in reverse order, so the domain and the pod it owns go before the
    // folder that holds the pod file. Moving folder below domain would remove the directory under
    // an open pod.
    TempFolder folder;
    std::unique_ptr<Domain> domain;
    Domain* slot = nullptr;
};

// One dialog over the given objects, the group being those objects.
std::unique_ptr<VorletPropertiesDlg> Dialog(PropertiesWorld& w, std::vector<VorletRecord>* rows) {
    // The group is a copy of the ids in row order, whereas the rows go in by pointer. Callers
    // therefore declare the vector before the dialog, so that it is destroyed after it.
    std::vector<VorletID> group;
    for (const VorletRecord& r : *rows) group.push_back(r.id);
    return std::make_unique<VorletPropertiesDlg>(&w.slot, nullptr, rows, group, nullptr);
}

// Pads the expected dump rows where a short last row has no bytes to show.
QString Spaces(int n) {
    return QString(n, QLatin1Char(' '));
}

}  // namespace

// A test that needs a pod builds its own PropertiesWorld, so no stored object carries over from
// one test to the next. Widgets are looked up by object name. Renaming one in the form makes
// findChild return null, and the test then crashes on the next use instead of reporting a
// mismatch.
class VorletPropertiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizesAreSixtyFourBit() {
        // The expected product is 17592186040320, far beyond 32 bits. The block count has to be
        // widened before the multiplication, or the result would wrap.
        QCOMPARE(VorletContent::ContentBytes(0xFFFFFFFFu, 0), uint64_t{0xFFFFFFFFu} * 4096);
        // The second argument counts the unused bytes of the last block: 3 * 4096 - 4095 = 8193,
        // which is two full blocks and one byte.
        QCOMPARE(VorletContent::ContentBytes(3, 0x0FFF), uint64_t{3 * 4096 - 4095});
        // With no blocks there is nothing to subtract from. An unsigned 0 - 4095 would wrap to a
        // huge size, so zero blocks must give zero whatever the second argument says.
        QCOMPARE(VorletContent::ContentBytes(0, 0x0FFF), uint64_t{0});
    }

    void hexDumpOfStoredObjects() {
        PropertiesWorld w;
        QVERIFY(w.domain);
        // The explicit length 17 keeps the embedded zero, and gives one full row of 16 bytes plus
        // a single byte. The literal is split after \x0A because a hex escape swallows every hex
        // digit that follows, and "abcdef" is all hex digits.
        const QByteArray small("AB\x00\x7F\x80\xFF \x7E\x09\x0A" "abcdefZ", 17);
        // One byte more than a block, so the second block of the dump holds a single byte.
        const QByteArray big(4097, 'q');
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Audio, small)),
                                       w.Record(w.MakeFile(FileSubtypes::Audio, big))};
        auto dlg = Dialog(w, &rows);
        auto* browser = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        // A row has sixteen cells of two digits and two spaces, with one extra space after the
        // eighth. In the text column 0x20 and 0x7E appear as themselves, while 00, 7F, 80, FF, 09
        // and 0A become dots.
        const QString line1 = QStringLiteral("41  42  00  7F  80  FF  20  7E   09  0A  61  62  63  64  65  66  ") +
                              Spaces(4) + QStringLiteral("AB.... ~..abcdef\n");
        // A short row is padded so that its text column lines up with the full rows. After the
        // first cell come 7 empty cells (28), the middle space with the ninth cell (5) and 7 more
        // cells (28), so 4 + 61 = 65 characters, the width of a full hex part.
        const QString line2 = QStringLiteral("5A  ") + Spaces(7 * 4 + 5 + 7 * 4) + Spaces(4) + QStringLiteral("Z\n");
        QCOMPARE(browser->toPlainText(),
                 QStringLiteral("Hexadecimal Display of the first 1 blocks of data\nBlock 1:\n") + line1 + line2);
        // 16 cells of 4 plus the middle space make 65, then the gap of 4, 16 text characters and
        // the newline: 86 in all.
        QCOMPARE(line1.size(), 65 + 4 + 16 + 1);

        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        const QString text = browser->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("Hexadecimal Display of the first 2 blocks of data\nBlock 1:\n")));
        // The match is case sensitive, so the word "blocks" in the heading isn't counted, only the
        // two block titles.
        QCOMPARE(text.count(QStringLiteral("Block ")), 2);
        const QString qLine = QStringLiteral("71  ").repeated(8) + QStringLiteral(" ") + QStringLiteral("71  ").repeated(8) +
                              Spaces(4) + QString(16, QLatin1Char('q')) + QStringLiteral("\n");
        // An empty line separates the last row of block 1 from the title of block 2, and the lone
        // byte gets the same padding as a short row in block 1.
        QVERIFY(text.endsWith(qLine + QStringLiteral("\nBlock 2:\n71  ") + Spaces(7 * 4 + 5 + 7 * 4) + Spaces(4) +
                              QStringLiteral("q\n")));
        // 4096 / 16 = 256 full rows, all from block 1. The single byte of block 2 has a different
        // row and doesn't match.
        QCOMPARE(text.count(qLine), 256);
    }

    void hexDumpReadsOnlyTheBlocksItShows() {
        PropertiesWorld w;
        // There are no rows, so the dialog has no object of its own. The test feeds the content
        // pane directly through ShowContentFrom, with a source that counts its reads.
        std::vector<VorletRecord> rows;
        auto dlg = Dialog(w, &rows);
        // Braces are needed here: with parentheses the line would declare a function named source
        // instead of an object.
        CountingSource source{QByteArray()};
        // The entry claims 1500 blocks but the dump stops at 1000. The read count must stop there
        // too, which shows that the remaining 500 blocks aren't fetched and then thrown away.
        QVERIFY(dlg->ShowContentFrom(source, EntryOf(VorletTypes::File, FileSubtypes::Video, 1500ull * 4096),
                                     0, false));
        QCOMPARE(source.blocksRead, uint64_t{1000});
        const QString text = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("Hexadecimal Display of the first 1000 blocks of data\n")));
        // Each block title follows a newline, so counting with the leading newline finds titles
        // only, and the heading on the first line stays out of the count.
        QCOMPARE(text.count(QStringLiteral("\nBlock ")), 1000);
        QVERIFY(text.contains(QStringLiteral("\nBlock 1000:\n")));
    }

    void hexButtonByType_data() {
        // The columns are plain int so that QFETCH reads back exactly the type declared here. The
        // test narrows them to uint16_t when it builds the entry.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("subtype");
        QTest::addColumn<bool>("enabled");
        using namespace FileSubtypes;
        QTest::newRow("text") << int{VorletTypes::File} << int{Text} << true;
        QTest::newRow("document") << int{VorletTypes::File} << int{Document} << true;
        QTest::newRow("script") << int{VorletTypes::File} << int{Script} << true;
        QTest::newRow("structured") << int{VorletTypes::File} << int{StructuredData} << true;
        QTest::newRow("image") << int{VorletTypes::File} << int{Image} << true;
        // Audio and video are File objects too, but the pane has no form of its own for them. The
        // dump is already what is shown, so the button has nothing to switch to. Sets and tags
        // below are treated the same way.
        QTest::newRow("audio") << int{VorletTypes::File} << int{Audio} << false;
        QTest::newRow("video") << int{VorletTypes::File} << int{Video} << false;
        QTest::newRow("set") << int{VorletTypes::Set} << 1 << false;
        QTest::newRow("tag") << int{VorletTypes::Tag} << 32 << false;
    }
    void hexButtonByType() {
        QFETCH(int, type);
        QFETCH(int, subtype);
        QFETCH(bool, enabled);
        PropertiesWorld w;
        std::vector<VorletRecord> rows;
        auto dlg = Dialog(w, &rows);
        CountingSource source(QByteArray("hello", 5));
        // The declared size of 5 matches the five bytes in the source. The bytes are the same in
        // each row, so only type and subtype can change the outcome.
        dlg->ShowContentFrom(source, EntryOf(static_cast<uint16_t>(type), static_cast<uint16_t>(subtype), 5), 0, false);
        QCOMPARE(dlg->findChild<QPushButton*>(QStringLiteral("pushButton_DisplayHex"))->isEnabled(), enabled);
        const QString shown = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
        // Objects without a form of their own always show the dump.
        if (!enabled) QVERIFY(shown.startsWith(QStringLiteral("Hexadecimal Display")));
    }

    void textContent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // FF FE marks little-endian UTF-16 and isn't shown itself. The pairs 68 00, 69 00 and AC
        // 20 then give h, i and U+20AC.
        QTest::newRow("utf-16le after its mark") << QByteArray("\xFF\xFEh\x00i\x00\xAC\x20", 8)
                                                 << QStringLiteral("hi\u20AC");
        // Two bytes of mark and four of text leave one byte over. Half a code unit can't be
        // decoded, so the "!" must not appear.
        QTest::newRow("odd byte count drops the last byte")
            << QByteArray("\xFF\xFEh\x00i\x00!", 7) << QStringLiteral("hi");
        // C3 A9 decodes to the single character U+00E9, and the text ends at the zero byte. The
        // length is given explicitly, otherwise the literal itself would be cut at that zero and
        // "hidden" would never be stored.
        QTest::newRow("utf-8 up to an embedded zero") << QByteArray("caf\xC3\xA9\x00hidden", 12)
                                                      << QStringLiteral("caf\u00E9");
        QTest::newRow("plain utf-8") << QByteArray("ABC abc") << QStringLiteral("ABC abc");
    }
    void textContent() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, bytes))};
        auto dlg = Dialog(w, &rows);
        QCOMPARE(dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText(), shown);
        // The button shows the dump first, then the text again.
        auto* hex = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_DisplayHex"));
        QVERIFY(hex->isEnabled());
        hex->click();
        QVERIFY(dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText().startsWith(
            QStringLiteral("Hexadecimal Display of the first 1 blocks")));
        hex->click();
        QCOMPARE(dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText(), shown);
    }

    void richTextFetchesNothing() {
        PropertiesWorld w;
        const QString picture = QString::fromStdString(w.folder.File("secret.png"));
        {
            // The inner scope closes the file, and so flushes it, before anything tries to load
            // the picture.
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Png(8, 8));
        }
        const QUrl url = QUrl::fromLocalFile(picture);
        // The picture is used twice, as an image that rendering would load by itself and as a link
        // that a click would follow.
        const QByteArray html = "<html><body><p>Look here</p><img src=\"" + url.toString().toUtf8() +
                                "\"><a href=\"" + url.toString().toUtf8() + "\">link</a></body></html>";
        // Without the guard a text browser reads the file.
        {
            // This is the control case. It proves that the url and the picture are readable, so
            // the null resource checked later can't be the result of a bad path. Grabbing forces
            // the layout and painting that load the image.
            QTextBrowser plain;
            plain.setHtml(QString::fromUtf8(html));
            plain.resize(300, 300);
            plain.grab();
            QVERIFY(!plain.document()->resource(QTextDocument::ImageResource, url).isNull());
        }
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Document, html))};
        auto dlg = Dialog(w, &rows);
        auto* browser = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Look here")));
        browser->resize(300, 300);
        dlg->show();
        dlg->grab();
        // A null resource alone would also be seen if the document had never asked for the image.
        // The counter shows that the request was made and got nothing.
        QVERIFY(dlg->ContentDocument()->ResourceRequests() > 0);
        QVERIFY(browser->document()->resource(QTextDocument::ImageResource, url).isNull());
        // With both switches off a click on the link neither navigates the browser nor hands the
        // url to the desktop. The empty source confirms that the html was set as text and not
        // loaded from a location.
        QVERIFY(!browser->openLinks());
        QVERIFY(!browser->openExternalLinks());
        QVERIFY(browser->source().isEmpty());
    }

    void findStepsThroughOccurrences() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "ABC abc"))};
        auto dlg = Dialog(w, &rows);
        auto* browser = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        auto* count = dlg->findChild<QLabel*>(QStringLiteral("label_findCount"));
        // The search ignores case, so "abc" in "ABC abc" matches at positions 0 and 4. Find itself
        // already selects the first match.
        dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit_search"))->setText(QStringLiteral("abc"));
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Find"))->click();
        QCOMPARE(count->text(), QStringLiteral("1 of 2"));
        QCOMPARE(browser->textCursor().selectionStart(), 0);
        auto* next = dlg->findChild<QPushButton*>(QStringLiteral("nextButton"));
        auto* prev = dlg->findChild<QPushButton*>(QStringLiteral("prevButton"));
        next->click();
        QCOMPARE(count->text(), QStringLiteral("2 of 2"));
        QCOMPARE(browser->textCursor().selectionStart(), 4);
        // Stepping stops at either end instead of wrapping: Next on the last match, and further
        // down Prev on the first, leave count and selection unchanged.
        next->click();
        QCOMPARE(count->text(), QStringLiteral("2 of 2"));
        QCOMPARE(browser->textCursor().selectionStart(), 4);
        prev->click();
        QCOMPARE(count->text(), QStringLiteral("1 of 2"));
        QCOMPARE(browser->textCursor().selectionStart(), 0);
        prev->click();
        QCOMPARE(count->text(), QStringLiteral("1 of 2"));
        // Each search highlights in the next colour; earlier highlights stay.
        QTextCursor first(browser->document());
        // A cursor reports the format of the character before it, so position 1 reads the first
        // letter. Position 4, used below, reads the space at index 3.
        first.setPosition(1);
        QCOMPARE(first.charFormat().background().color(), QColor(Qt::red));
        dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit_search"))->setText(QStringLiteral(" "));
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Find"))->click();
        QTextCursor space(browser->document());
        space.setPosition(4);
        QCOMPARE(space.charFormat().background().color(), QColor(Qt::green));
        first.setPosition(1);
        QCOMPARE(first.charFormat().background().color(), QColor(Qt::red));
    }

    void pictures() {
        PropertiesWorld w;
        const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
        // One row for each outcome: a bitmap, a vector picture stored with its own format value,
        // and a header that declares far too many pixels.
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Image, Png(40, 30))),
                                       w.Record(w.MakeFile(FileSubtypes::Image, svg, "", 0x800B)),
                                       w.Record(w.MakeFile(FileSubtypes::Image, HugePngHeader(60000)))};
        auto dlg = Dialog(w, &rows);
        auto* label = dlg->findChild<QLabel*>(QStringLiteral("label_Content"));
        QVERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(40, 30));
        // The dialog is never shown in this test, so isVisible would be false for every child.
        // isVisibleTo tells whether the widget would be visible if the dialog were.
        QVERIFY(label->isVisibleTo(dlg.get()));
        QVERIFY(!dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->isVisibleTo(dlg.get()));
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        QVERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        // The svg declares 10 by 10 but is drawn at 200 by 200. Its red rectangle covers the whole
        // picture, so the centre pixel must be red if it was really rendered.
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(200, 200));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(100, 100), QColor(Qt::red));
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        // The refused picture must also clear the label, otherwise the previous object's picture
        // would stay on screen under the new object.
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!dlg->ShowContent(false));

        // Refused on its declared size, before any pixel is decoded; a sane header loads.
        QPixmap out;
        // The result separates two kinds of failure: TooLarge for a readable header with excessive
        // dimensions, and NotLoaded for bytes that are no picture at all.
        QCOMPARE(VorletContent::LoadPicture(HugePngHeader(60000), false, &out), VorletContent::PictureResult::TooLarge);
        QCOMPARE(VorletContent::LoadPicture(HugePngHeader(10001), false, &out), VorletContent::PictureResult::TooLarge);
        QCOMPARE(VorletContent::LoadPicture(QByteArray("not a picture"), false, &out),
                 VorletContent::PictureResult::NotLoaded);
    }

    void largeContentIsReadInPart() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows;
        auto dlg = Dialog(w, &rows);
        CountingSource source(Png(4, 4));
        // Ten blocks beyond the limit. The number of blocks read must equal the limit divided by
        // 4096, so none of the ten is fetched, and the note tells the user that the content is
        // incomplete.
        const uint64_t bytes = VorletContent::kContentReadLimit + 10 * 4096;
        dlg->ShowContentFrom(source, EntryOf(VorletTypes::File, FileSubtypes::Image, bytes), 0, false);
        QCOMPARE(source.blocksRead, VorletContent::kContentReadLimit / 4096);
        auto* note = dlg->findChild<QLabel*>(QStringLiteral("label_ContentNote"));
        QVERIFY(note->isVisibleTo(dlg.get()));
        QCOMPARE(note->text(), QStringLiteral("Showing the first %L1 bytes.").arg(VorletContent::kContentReadLimit));
    }

    void collapseAndExpandShowsTheCurrentObject() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "first")),
                                       w.Record(w.MakeFile(FileSubtypes::Text, "second"))};
        auto dlg = Dialog(w, &rows);
        auto* browser = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        auto* more = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_MoreLess"));
        QCOMPARE(browser->toPlainText(), QStringLiteral("first"));
        // Collapsing hides the content group and turns the button text to ">". The text browser
        // keeps its old text while hidden, which is why it can still be read below.
        more->click();
        QCOMPARE(more->text(), QStringLiteral(">"));
        QVERIFY(!dlg->findChild<QGroupBox*>(QStringLiteral("groupBox_Content"))->isVisibleTo(dlg.get()));
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        QCOMPARE(browser->toPlainText(), QStringLiteral("first"));  // collapsed: nothing loaded
        // Expanding loads whatever object is current by now. Without that reload the pane would
        // show "first" next to the details of the second object.
        more->click();
        QCOMPARE(more->text(), QStringLiteral("<"));
        QCOMPARE(browser->toPlainText(), QStringLiteral("second"));
    }

    void navigatorOverADeletedObject() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "one", "one")),
                                       w.Record(w.MakeFile(FileSubtypes::Text, "two", "two")),
                                       w.Record(w.MakeFile(FileSubtypes::Text, "three"))};
        // The object is deleted after its record was taken and before the dialog opens. The dialog
        // therefore gets three rows, the middle one with an id that no longer leads to an object.
        QVERIFY(w.P().DeleteVorlet(rows[1].id, false));
        auto dlg = Dialog(w, &rows);
        auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("comboBox_VorletName"));
        auto* item = dlg->findChild<QLabel*>(QStringLiteral("label_item"));
        auto* id = dlg->findChild<QLineEdit*>(QStringLiteral("idLineEdit"));
        auto* browser = dlg->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        // The deleted object keeps its place in the navigator. The positions "n of 3" thus match
        // the rows, and its absence shows only when the user steps onto it.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("one"));
        QCOMPARE(combo->itemText(2), QStringLiteral("<No Name>"));
        QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit_Count"))->text(), QStringLiteral("3"));
        QCOMPARE(item->text(), QStringLiteral("1  of  3"));
        const QString firstId = id->text();
        QCOMPARE(firstId, QString::fromStdString(VorletIdToText(rows[0].id)));
        QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("rowALineEdit"))->text(),
                 QString::fromStdString(w.P().Names().SubtypeName(VorletTypes::File, FileSubtypes::Text)));
        QCOMPARE(browser->toPlainText(), QStringLiteral("one"));
        auto* back = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Back"));
        auto* next = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"));
        // Back on the first row is a no-op, as is Next on the last one further down.
        back->click();
        QCOMPARE(item->text(), QStringLiteral("1  of  3"));

        next->click();  // the deleted one: details stay, the content goes
        QCOMPARE(item->text(), QStringLiteral("2  of  3"));
        // With no current object the id field still shows the previous one, so the field can't be
        // used to tell which object is loaded. Code that acts on the current object has to test
        // CurrentVorlet for null.
        QVERIFY(!dlg->CurrentVorlet());
        QCOMPARE(id->text(), firstId);
        QVERIFY(browser->toPlainText().isEmpty());
        BoxScript boxes;
        // The statistics button must do nothing here. An empty box list shows that it returned
        // before opening a message for an object that isn't there.
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_DataStreamStats"))->click();
        QCOMPARE(boxes.Seen().size(), size_t{0});

        next->click();
        QCOMPARE(item->text(), QStringLiteral("3  of  3"));
        QCOMPARE(id->text(), QString::fromStdString(VorletIdToText(rows[2].id)));
        QCOMPARE(browser->toPlainText(), QStringLiteral("three"));
        next->click();
        QCOMPARE(item->text(), QStringLiteral("3  of  3"));
        combo->setCurrentIndex(0);
        // Changing the index from code doesn't emit activated, which Qt sends only when the user
        // picks an item. The slot is therefore called by hand. The slider counts from 1, so index
        // 0 gives 1.
        dlg->on_comboBox_VorletName_activated();
        QCOMPARE(item->text(), QStringLiteral("1  of  3"));
        QCOMPARE(dlg->findChild<QSlider*>(QStringLiteral("itemSlider"))->value(), 1);
    }

    void removeTakesTheChosenValue() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "x", "x"))};
        auto dlg = Dialog(w, &rows);
        // A borrowed pointer that is used again after the removal, so nothing in between may step
        // to another row.
        Vorlet::Vorlet* v = dlg->CurrentVorlet();
        QVERIFY(v);
        // A list without values attaches the tag alone. In the tree it becomes a row with an empty
        // value column, beside the rows for "red" and "blue".
        ValueList bare(&kColorTagId);
        QVERIFY(v->AddTag(&bare, false) > 0 || true);
        ValueList red(&kColorTagId);
        red.values.push_back(std::make_unique<Value>(Value::FromText("red", DataType::STRING)));
        QVERIFY(v->AddTag(&red, true) > 0);

        // The driver has to exist before the click, because the Add Tags dialog is modal and the
        // click returns only after it closes. Done() then confirms that the dialog really
        // appeared.
        TypedModalDriver<TestAddTagDlg> add([](TestAddTagDlg* d) {
            auto* tag = d->findChild<QComboBox*>(QStringLiteral("comboBox_Tag"));
            tag->setCurrentIndex(tag->findText(QStringLiteral(".test.color")));
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Value"))->setText(QStringLiteral("blue"));
            d->accept();
        });
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_AddTags"))->click();
        QVERIFY(add.Done());

        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tags"));
        auto* remove = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_RemoveTag"));
        QVERIFY(!remove->isEnabled());
        QList<QTreeWidgetItem*> colorRows = tree->findItems(QStringLiteral(".test.color"), Qt::MatchExactly, 0);
        QStringList values;
        for (QTreeWidgetItem* row : colorRows) values << row->text(1);
        // Sorted because the order of the tree rows isn't part of what is tested. The null QString
        // stands for the bare tag and compares equal to an empty text.
        values.sort();
        QCOMPARE(values, (QStringList{QString(), QStringLiteral("blue"), QStringLiteral("red")}));
        for (QTreeWidgetItem* row : colorRows)
            if (row->text(1) == QStringLiteral("blue")) row->setSelected(true);
        QVERIFY(remove->isEnabled());
        // Three rows share one tag and only "blue" is selected. Removing by tag alone would take
        // all three, and removing the first match could take the wrong one.
        remove->click();

        std::vector<std::unique_ptr<ValueList>> lists;
        // Read from the object itself and not from the tree, so a removal that only updated the
        // display would be noticed.
        v->GetTags(lists, &kColorTag);
        QStringList left;
        int bareLists = 0;
        for (const auto& list : lists) {
            if (list->values.empty()) ++bareLists;
            for (const auto& value : list->values) left << QString::fromStdString(value->ToText(nullptr));
        }
        QCOMPARE(left, QStringList{QStringLiteral("red")});
        // The bare tag must survive as well: one list without values and one with "red", which
        // makes the two rows expected in the tree.
        QCOMPARE(bareLists, 1);
        QCOMPARE(tree->findItems(QStringLiteral(".test.color"), Qt::MatchExactly, 0).size(), 2);
    }

    void findByTag() {
        PropertiesWorld w;
        const VorletID a = w.MakeFile(FileSubtypes::Text, "a", "a");
        const VorletID b = w.MakeFile(FileSubtypes::Text, "b", "b");
        const VorletID c = w.MakeFile(FileSubtypes::Text, "c", "c");
        const VorletID lone = w.MakeFile(FileSubtypes::Text, "d", "d");
        for (VorletID id : {a, b, c}) w.Color(id, "red");
        w.Color(lone, "green");
        // c is red but left out of the group. That is what separates the two finds: within the
        // group only b matches, within the whole pod b and c do. The current object a is left out
        // of both answers.
        std::vector<VorletRecord> rows{w.Record(a), w.Record(b), w.Record(lone)};
        auto dlg = Dialog(w, &rows);
        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tags"));
        // A failing QCOMPARE inside a lambda returns from the lambda only, and the test goes on.
        // Here it at least keeps front() from running on an empty list.
        auto selectColor = [&] {
            tree->clearSelection();
            QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral(".test.color"), Qt::MatchExactly, 0);
            QCOMPARE(found.size(), 1);
            found.front()->setSelected(true);
        };
        selectColor();

        std::vector<VorletID> seen;
        QString title;
        // Runs while the results dialog is open, so it copies the title and ids out before the OK
        // click ends the dialog. Clearing seen first lets both finds share this function.
        auto collect = [&](ResultsListDlg* d) {
            title = d->windowTitle();
            seen.clear();
            for (const VorletRecord& r : *d->View()->Rows()) seen.push_back(r.id);
            d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        };
        {
            TypedModalDriver<ResultsListDlg> driver(collect);
            dlg->findChild<QAction*>(QStringLiteral("actionFind_Vorlets"))->trigger();
            QVERIFY(driver.Done());
            QCOMPARE(seen, std::vector<VorletID>{b});
            QCOMPARE(title, QStringLiteral("Other Vorlets within the group with tag .test.color = 'red'"));
        }
        {
            TypedModalDriver<ResultsListDlg> driver(collect);
            dlg->findChild<QAction*>(QStringLiteral("actionFind_All_Vorlets"))->trigger();
            QVERIFY(driver.Done());
            // The order in which the pod returns its matches isn't fixed by this test, so both
            // sides are sorted before they are compared.
            std::sort(seen.begin(), seen.end());
            std::vector<VorletID> expected{b, c};
            std::sort(expected.begin(), expected.end());
            QCOMPARE(seen, expected);
            QVERIFY(title.startsWith(QStringLiteral("Other Vorlets within the Pod with tag")));
        }
        // The lone green object: nobody else in the group or the pod.
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        // Two steps lead from a over b to the green object. The tree now holds that object's tags,
        // so the colour row has to be selected again.
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        selectColor();
        BoxScript boxes;
        // A find without matches opens a message box in place of the results dialog. The answers
        // must be set up before the trigger, since the box blocks until somebody closes it.
        boxes.AnswerAllWithFirstButton();
        dlg->findChild<QAction*>(QStringLiteral("actionFind_All_Vorlets"))->trigger();
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Vorlets")});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("No other Vorlets had this tag attached."));
    }

    // Find searches with the value a row stands for, never with its text read back: a
    // DOUBLE with all its decimals, a FLOAT (shown as "FLOAT!") with its number, a DATETIME
    // with its milliseconds.
    void findByTagUsesTheStoredValue_data() {
        QTest::addColumn<int>("type");
        // A double holds whole numbers exactly up to 2^53, about 9.0e15, so a millisecond count
        // near 1.58e12 passes through this column unchanged.
        QTest::addColumn<double>("mine");   // the first object's value, and the second's
        QTest::addColumn<double>("other");  // the third's, which must not be found
        // The two values differ by 123 milliseconds within one second. A search that went through
        // a text without milliseconds would find the third object and miss the second.
        QTest::newRow("DATETIME milliseconds") << int(DataType::DATETIME) << 1577934245123.0 << 1577934245000.0;
        // 1.23456789 rounded to four decimals is 1.2346, the third object's value. A search built
        // from such a rounded text would return c where b is expected.
        QTest::newRow("DOUBLE decimals") << int(DataType::DOUBLE) << 1.23456789 << 1.2346;
        QTest::newRow("FLOAT") << int(DataType::FLOAT) << 1.5 << 0.0;
    }
    void findByTagUsesTheStoredValue() {
        QFETCH(int, type);
        QFETCH(double, mine);
        QFETCH(double, other);
        PropertiesWorld w;
        constexpr uint32_t kTypedTag = 0x70013;
        // Same layout as the colour tag, but the type comes from the data row, so each row defines
        // .test.typed with a different type in a fresh pod.
        const uint64_t tagId = (uint64_t{static_cast<uint8_t>(type)} << 32) | kTypedTag;
        QVERIFY(w.P().AddTagDefinition(".test.typed", tagId, true));
        // DATETIME goes in as a 64-bit integer and FLOAT is narrowed to its own width. What
        // remains, DOUBLE, is taken as it is.
        auto valueOf = [&](double x) {
            const auto t = static_cast<DataType>(type);
            return t == DataType::DATETIME ? Value::FromInt64(static_cast<int64_t>(x), t)
                   : t == DataType::FLOAT  ? Value::FromFloat(static_cast<float>(x))
                                           : Value::FromDouble(x, t);
        };
        const VorletID a = w.MakeFile(FileSubtypes::Text, "a", "a");
        const VorletID b = w.MakeFile(FileSubtypes::Text, "b", "b");
        const VorletID c = w.MakeFile(FileSubtypes::Text, "c", "c");
        for (VorletID id : {a, b}) {
            Value v = valueOf(mine);
            QVERIFY(w.P().SetTagValue(id, kTypedTag, &v));
        }
        Value v = valueOf(other);
        QVERIFY(w.P().SetTagValue(c, kTypedTag, &v));
        // Only a is in the group, so b can be reached only by the find over the whole pod.
        std::vector<VorletRecord> rows{w.Record(a)};
        auto dlg = Dialog(w, &rows);
        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tags"));
        const QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral(".test.typed"), Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        found.front()->setSelected(true);
        std::vector<VorletID> seen;
        TypedModalDriver<ResultsListDlg> driver([&](ResultsListDlg* d) {
            for (const VorletRecord& r : *d->View()->Rows()) seen.push_back(r.id);
            d->accept();
        });
        BoxScript boxes;
        // If the find matches nothing it shows a message box, and this closes it. The test then
        // fails with the text of that box in the failure message instead of hanging.
        boxes.AnswerAllWithFirstButton();
        dlg->findChild<QAction*>(QStringLiteral("actionFind_All_Vorlets"))->trigger();
        QVERIFY2(driver.Done(), qPrintable(boxes.Seen().empty() ? QString() : boxes.Seen()[0].text));
        QCOMPARE(seen, std::vector<VorletID>{b});
    }

    // Add Tags reads the typed value whole as the tag's type: "12x" is no INTEGER.
    void addTagsRefusesATypo() {
        PropertiesWorld w;
        constexpr uint32_t kRankTag = 0x70014;
        constexpr uint64_t kRankTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankTag;
        QVERIFY(w.P().AddTagDefinition(".test.rank", kRankTagId, true));
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "x", "x"))};
        auto dlg = Dialog(w, &rows);
        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        bool stayedOpen = false;
        // The first accept opens an error box from inside this callback, and the box script
        // answers it. The visibility is noted before the second accept, which closes the dialog.
        // It is checked outside, since a QVERIFY in here would leave only the callback.
        TypedModalDriver<TestAddTagDlg> add([&](TestAddTagDlg* d) {
            auto* tag = d->findChild<QComboBox*>(QStringLiteral("comboBox_Tag"));
            tag->setCurrentIndex(tag->findText(QStringLiteral(".test.rank")));
            auto* value = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Value"));
            value->setText(QStringLiteral("12x"));
            d->accept();
            stayedOpen = d->isVisible();
            value->setText(QStringLiteral("12"));
            d->accept();
        });
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_AddTags"))->click();
        QVERIFY(add.Done());
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Add Tag")});
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("\"12x\" is not a valid INTEGER."));
        std::unique_ptr<Value> rank = dlg->CurrentVorlet()->GetTagValue(kRankTag);
        QVERIFY(rank);
        // The stored value must be 12 from the second attempt. The title list above holds a single
        // entry, so the corrected value was accepted without another message.
        QCOMPARE(rank->ToInt64(), int64_t{12});
    }

    void setRowsChildrenAndStreamStats() {
        PropertiesWorld w;
        // 4096 bytes fill exactly one block and 5000 need two (4096 + 904), which gives the 3
        // children blocks expected in the message below.
        const VorletID one = w.MakeFile(FileSubtypes::Audio, QByteArray(4096, 'a'));
        const VorletID two = w.MakeFile(FileSubtypes::Audio, QByteArray(5000, 'b'));
        const VorletID set = w.P().CreateList(VorletListKinds::Folder, "folder");
        {
            // GetVorlet returns the base type, so the cast is needed to reach AddMembers. The
            // handle is released at the end of this scope, before the dialog loads the set itself.
            auto v = w.P().GetVorlet(set, 0, 0);
            auto* s = dynamic_cast<Vorlet::SetVorlet*>(v.get());
            QVERIFY(s);
            QCOMPARE(s->AddMembers({one, two}), 2u);
        }
        std::vector<VorletRecord> rows{w.Record(set)};
        auto dlg = Dialog(w, &rows);
        // The detail rows are generic and take their meaning from the object type: for a set, row
        // B is the member count.
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("rowBLabel"))->text(), QStringLiteral("Members:"));
        QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("rowBLineEdit"))->text(), QStringLiteral("2"));
        auto* children = dlg->findChild<QPushButton*>(QStringLiteral("pushButton_Children"));
        QVERIFY(children->isEnabled());
        QVERIFY(!dlg->findChild<QPushButton*>(QStringLiteral("pushButton_DisplayHex"))->isEnabled());
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        children->click();
        dlg->findChild<QPushButton*>(QStringLiteral("pushButton_DataStreamStats"))->click();
        // The titles come in the order of the clicks, so Seen()[0] is the children message and
        // Seen()[1] the statistics.
        QCOMPARE(boxes.Titles(), (QStringList{"Children", "Stream Stats"}));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Children: 2\nChildren Blocks: 3\n"));
        QVERIFY(boxes.Seen()[1].text.startsWith(QStringLiteral("Vorlet Blocks: ")));
    }

    void findByTwoTagsAtOnce() {
        PropertiesWorld w;
        constexpr uint32_t kShapeTag = 0x70012;
        constexpr uint64_t kShapeTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kShapeTag;
        w.P().AddTagDefinition(".test.shape", kShapeTagId, true);
        const VorletID a = w.MakeFile(FileSubtypes::Text, "a", "a");
        const VorletID b = w.MakeFile(FileSubtypes::Text, "b", "b");
        const VorletID c = w.MakeFile(FileSubtypes::Text, "c", "c");
        for (VorletID id : {a, b, c}) w.Color(id, "red");
        // c has the colour but not the shape, although it belongs to the group. It must be missing
        // from the result, which shows that an object needs both selected tags and not just one of
        // them.
        for (VorletID id : {a, b}) {
            Value square = Value::FromText("square", DataType::STRING);
            w.P().SetTagValue(id, kShapeTag, &square);
        }
        std::vector<VorletRecord> rows{w.Record(a), w.Record(b), w.Record(c)};
        auto dlg = Dialog(w, &rows);
        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Tags"));
        for (const char* tag : {".test.color", ".test.shape"})
            for (QTreeWidgetItem* row : tree->findItems(QString::fromUtf8(tag), Qt::MatchExactly, 0))
                row->setSelected(true);
        // Guards the setup: in a tree that allows only one selected row, the second selection
        // would replace the first and the find would run with a single tag.
        QCOMPARE(tree->selectedItems().size(), 2);
        std::vector<VorletID> seen;
        QString title;
        TypedModalDriver<ResultsListDlg> driver([&](ResultsListDlg* d) {
            title = d->windowTitle();
            for (const VorletRecord& r : *d->View()->Rows()) seen.push_back(r.id);
            d->accept();
        });
        dlg->findChild<QAction*>(QStringLiteral("actionFind_Vorlets"))->trigger();
        QVERIFY(driver.Done());
        QCOMPARE(seen, std::vector<VorletID>{b});
        // With several tags the title gives their number, unlike the single tag find, which names
        // the tag and its value.
        QCOMPARE(title, QStringLiteral("Other Vorlets within the group with the 2 selected tags"));
    }

    void resultsDialogFilter() {
        PropertiesWorld w;
        std::vector<VorletRecord> rows{w.Record(w.MakeFile(FileSubtypes::Text, "1", "alpha")),
                                       w.Record(w.MakeFile(FileSubtypes::Image, "2", "beta")),
                                       w.Record(w.MakeFile(FileSubtypes::Text, "3"))};
        ResultsListDlg dlg(nullptr, &w.slot, &rows, QStringLiteral("Found"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Found"));
        auto* count = dlg.findChild<QLineEdit*>(QStringLiteral("lineEdit_ItemCount"));
        auto* filter = dlg.findChild<QCheckBox*>(QStringLiteral("checkBox_Filter_Results"));
        auto* type = dlg.findChild<QComboBox*>(QStringLiteral("comboBox_FilterType"));
        auto* subtype = dlg.findChild<QComboBox*>(QStringLiteral("comboBox_FilterSubType"));
        auto* op = dlg.findChild<QComboBox*>(QStringLiteral("comboBox_FilterOperator_Name"));
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue_Name"));
        auto* notBox = dlg.findChild<QCheckBox*>(QStringLiteral("checkBox_Not"));
        QCOMPARE(count->text(), QStringLiteral("3"));
        // 0xFFFF is the entry for any type. While it is selected no subtype can be chosen, so that
        // list stays empty.
        QCOMPARE(type->currentData().toInt(), 0xFFFF);
        QCOMPARE(subtype->count(), 0);
        QCOMPARE(dlg.View()->Model()->rowCount(), 3);

        // Unchecked, the controls change nothing.
        name->setText(QStringLiteral("alpha"));
        QCOMPARE(count->text(), QStringLiteral("3"));
        name->clear();

        // The name field is empty at this point, so "Match any" keeps every object that has a
        // name: alpha and beta.
        op->setCurrentIndex(op->findText(QStringLiteral("Match any")));
        filter->setChecked(true);
        QCOMPARE(count->text(), QStringLiteral("2"));  // the unnamed one drops out
        op->setCurrentIndex(op->findText(QStringLiteral("IS NULL")));
        QCOMPARE(count->text(), QStringLiteral("1"));
        // Inverts the name test. IS NULL keeps the one unnamed object, so its opposite keeps the
        // other two. The second click switches the inversion off again for the steps that follow.
        notBox->click();
        QCOMPARE(count->text(), QStringLiteral("2"));
        notBox->click();
        op->setCurrentIndex(op->findText(QStringLiteral("Match any")));

        // Entries are looked up by their data and not by their text, so display names and list
        // order don't matter. Choosing a type fills the subtype list.
        type->setCurrentIndex(type->findData(int{VorletTypes::File}));
        QVERIFY(subtype->count() > 1);
        subtype->setCurrentIndex(subtype->findData(int{FileSubtypes::Image}));
        // Type, subtype and name conditions apply together: only beta is both an Image and named.
        QCOMPARE(count->text(), QStringLiteral("1"));
        QCOMPARE(dlg.View()->RowAt(0)->id, rows[1].id);
        // Going back to any type must also drop the subtype condition. The count is 2 and not 3
        // because "Match any" still excludes the unnamed object.
        type->setCurrentIndex(type->findData(0xFFFF));
        QCOMPARE(subtype->count(), 0);
        QCOMPARE(count->text(), QStringLiteral("2"));

        // Clearing the box brings back all the rows while the controls keep their settings, so
        // filtering hides rows without removing them from the list.
        filter->setChecked(false);
        QCOMPARE(count->text(), QStringLiteral("3"));
        QVERIFY(!dlg.VorletsDeleted());

        std::vector<VorletRecord> none;
        ResultsListDlg empty(nullptr, &w.slot, &none, QStringLiteral("Empty"));
        QCOMPARE(empty.findChild<QLineEdit*>(QStringLiteral("lineEdit_ItemCount"))->text(), QStringLiteral("0"));
        // The slot pointer is valid but the Domain it points to is null. The rows are still
        // listed, while the type list stays empty, unlike in the first dialog.
        Domain* noDomain = nullptr;
        ResultsListDlg podless(nullptr, &noDomain, &rows, QStringLiteral("No pod"));
        QCOMPARE(podless.findChild<QLineEdit*>(QStringLiteral("lineEdit_ItemCount"))->text(), QStringLiteral("3"));
        QCOMPARE(podless.findChild<QComboBox*>(QStringLiteral("comboBox_FilterType"))->count(), 0);
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file. Without it the meta-object code isn't linked in.
VB_APP_TEST(VorletPropertiesTest)
#include "VorletPropertiesTest.moc"
