// The indexes sub-tab and the index view, over indexes built by a real indexing run.

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVector>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "SubTabWorld.h"
#include "app/shell/ProgressControls.h"
#include "engine/objects/Vorlet.h"
#include "engine/objects/Pod.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"
#include "support/FaultEnv.h"
#include "ui/tags_values/RegisterTagsValues.h"
#include "ui/tags_values/indexes/IndexRun.h"
#include "ui/tags_values/indexes/IndexViewDlg.h"
#include "ui/tags_values/indexes/IndexesTab.h"
#include "ui/tags_values/indexes/VorletIndex.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

// Runs real indexing over small text Vorlets and checks what the indexes sub-tab and the index
// view dialog make of the result. MakeText stores a document, and Build indexes a list of them and
// returns the ids of the index. The tab tests then activate an IndexesTab, which loads its list
// from the pod, so Build has to come before Activate(). The view tests open an IndexViewDlg on the
// mapper id with hit positions packed by Position(). Those positions rest on file keys that are
// predictable only because Build uses one worker.
constexpr int kIndexesPosition = 10;
// With one worker the first document gets this file key.
constexpr uint64_t kFirstFileKey = 100000;

// Stores the bytes as a private text file Vorlet and returns its id, or 0 if adding, opening,
// writing or sizing fails. The name is optional and is set only after the Vorlet has been closed.
VorletID MakeText(Pod& pod, const std::string& bytes, const std::string& name = {}) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::File;
    spec.subtype = FileSubtypes::Text;
    auto v = std::make_unique<Vorlet::FileVorlet>(spec);
    if (!pod.AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return 0;
    // Rounds up to whole blocks of 4096 bytes: 11 bytes need 1 block, 9005 bytes need 3, and an
    // empty text needs 0.
    const uint32_t blocks = static_cast<uint32_t>((bytes.size() + 4095) / 4096);
    std::string padded = bytes;
    // Whole blocks are written, so the buffer must be filled up to the block boundary. Otherwise
    // WriteBlocks would read past the end of the text.
    padded.resize(size_t{blocks} * 4096, '\0');
    // An empty text skips the write, and writing fewer blocks than asked counts as failure. The
    // true byte count is set afterwards, so that the zero padding does not count as text.
    if ((blocks && v->WriteBlocks(0, blocks, padded.data()) != blocks) || !v->SetSizeInBytes(bytes.size())) return 0;
    v->Close();
    if (!name.empty()) pod.SetVorletName(v->Id(), name, false);
    return v->Id();
}

// Holds plain ids rather than the index object, so they stay usable after Build has closed the
// index. 0 means not built.
struct BuiltIndex {
    VorletID listId = 0;
    VorletID mapperId = 0;
};

// Indexes the documents in order with one worker (file keys 100000, 100001, ...).
BuiltIndex Build(Pod& pod, const std::string& name, const std::vector<VorletID>& documents) {
    // With several workers the documents could get their file keys in another order. The override
    // outlasts this function unless it is undone, hence the call with 0 before returning.
    OverrideWorkerThreadCountForTests(1);
    std::vector<VorletRecord> rows;
    pod.GetVorletRecords(documents, rows);
    BuiltIndex built;
    {
        // The index lives in its own block, so that it is flushed and destroyed before the caller
        // opens the same index through the pod.
        VorletIndex index(&pod, name, IndexSizeClass(rows.size()));
        built.listId = index.ListId();
        built.mapperId = index.MapperId();
        IndexRun run(&pod, rows, &index, nullptr, 1, 200, {});
        run.Run();
        index.Flush();
    }
    OverrideWorkerThreadCountForTests(0);
    return built;
}

// Packs a hit into one number: the file key in the upper bits, the offset in the low
// kWordOffsetBits bits. The offset must fit in those bits, because nothing here masks it and a
// larger one would alter the key.
uint64_t Position(uint64_t fileKey, uint64_t offset) { return (fileKey << kWordOffsetBits) | offset; }

template <typename W>
W* Child(QObject* parent, const char* name) {
    // Gives null when no child has this name and type, and most callers use the result at once.
    // Renaming a widget therefore means changing the string here too.
    return parent->findChild<W*>(QLatin1String(name));
}

// The dialog's text for these words and positions, with the dialog's default settings.
QString ViewText(Pod& pod, VorletID mapperId, const std::vector<uint64_t>& positions, std::vector<Value*> words = {}) {
    IndexViewDlg dialog(&pod, mapperId, words, positions, {}, nullptr);
    return Child<QTextBrowser>(&dialog, "textBrowser")->toPlainText();
}

// Closes each piece of text in the view, including one that reaches the end of its document, so
// the expected texts all end with it.
const QString kSeparator = QStringLiteral("...\n\n*******************\n\n");

// The words the view lists, sorted.
QStringList ShownWords(ValuesTreeView* view) {
    while (view->model()->canFetchMore({})) view->model()->fetchMore({});
    // The model hands out its rows in portions, so the loop above has to drain it before the words
    // are collected. Sorting is by code point, which puts Abacus ahead of ab.
    QStringList words;
    for (const Value* v : view->Values()) words << QString::fromStdString(v->ToText(nullptr));
    words.sort();
    return words;
}

// Selects the view's rows of these words, as a user's clicks would.
void SelectWords(ValuesTreeView* view, const QStringList& wanted) {
    while (view->model()->canFetchMore({})) view->model()->fetchMore({});
    // The selections below only add rows, so the old selection has to go first for the result to
    // be exactly the wanted words.
    view->clearSelection();
    for (int row = 0; row < static_cast<int>(view->Values().size()); ++row) {
        // Relies on row n of the model showing entry n of Values(). A wanted word that is not in
        // the view is passed over silently.
        const QString word = QString::fromStdString(view->Values()[static_cast<size_t>(row)]->ToText(nullptr));
        if (wanted.contains(word))
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

}  // namespace

class IndexesTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationMakesTheSubTab() {
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        QCOMPARE(w.tab->toolTip(), QStringLiteral("Display 'Index' Vorlets for the currently selected Pod."));
        QCOMPARE(w.tab->ValuesView()->mode, IndexHits);
    }

    void selectedWordsCountTheirDocuments() {
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        // The three documents hold 2, 1 and 2 words. That makes 3 distinct words and 5 references,
        // which are the totals shown before anything is selected.
        const BuiltIndex built = Build(*w.pod, "words", {MakeText(*w.pod, "alpha bravo"), MakeText(*w.pod, "bravo"),
                                                         MakeText(*w.pod, "delta alpha")});
        QVERIFY(built.listId != 0);
        w.Activate();
        auto* list = Child<QListWidget>(w.tab, "listWidget_indexes");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("words"));
        list->setCurrentRow(0);
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_indexCount")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QStringLiteral("5"));

        ValuesTreeView* view = w.tab->ValuesView();
        while (view->model()->canFetchMore({})) view->model()->fetchMore({});
        for (int row = 0; row < static_cast<int>(view->Values().size()); ++row) {
            const std::string word = view->Values()[static_cast<size_t>(row)]->ToText(nullptr);
            if (word == "alpha" || word == "bravo")
                view->selectionModel()->select(view->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // alpha and bravo occur in two documents each, giving 4 references. Together they touch
        // all 3 documents, but only the first one holds both, so the common count is 1.
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QStringLiteral("2"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QStringLiteral("4"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_unique")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_common")->text(), QStringLiteral("1"));
        // The two words stand side by side in the first document, and a distance of 7 leaves the
        // common count as it was.
        Child<QSpinBox>(w.tab, "spinBox_distance")->setValue(7);
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_common")->text(), QStringLiteral("1"));

        // Clearing a selection does not bring back the totals of the whole index: the counts drop
        // to 0, and the two document fields go blank instead of showing 0.
        view->clearSelection();
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QStringLiteral("0"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QStringLiteral("0"));
        QVERIFY(Child<QLineEdit>(w.tab, "lineEdit_unique")->text().isEmpty());
        QVERIFY(Child<QLineEdit>(w.tab, "lineEdit_common")->text().isEmpty());
    }

    void deletingIndexes() {
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        Build(*w.pod, "gone", {MakeText(*w.pod, "alpha bravo")});
        w.Activate();
        auto* list = Child<QListWidget>(w.tab, "listWidget_indexes");
        QCOMPARE(list->count(), 1);
        list->setCurrentRow(0);
        // An item whose object does not exist: its deletion fails.
        auto* stale = new QListWidgetItem(QStringLiteral("stale"), list);
        // List items carry their Vorlet id in Qt::UserRole as a qulonglong, so the made-up id has
        // to be stored in the same form for the delete action to pick it up.
        stale->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0x7FFFFFFFFFFFull));
        list->selectAll();
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();  // Yes
        // Both items are selected. One failed deletion must not stop the other: the real index
        // leaves the list, and the item that could not be deleted stays.
        Child<QAction>(w.tab, "actionDelete_Index")->trigger();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("stale"));
        QVERIFY(w.tab->ValuesView()->Values().empty());
        // Activating again rebuilds the list from the pod, which knows neither item, so the stale
        // one disappears as well.
        w.Activate();
        QCOMPARE(list->count(), 0);
    }

    void filterKeepsTheMatchingWords_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negate");
        QTest::addColumn<QStringList>("shown");
        // The expected words must be listed in code point order, since ShownWords returns them
        // sorted that way.
        QTest::newRow("starts with, any case") << "Starts with" << "ab" << false
                                               << QStringList{"Abacus", "ab", "abbey", "about"};
        QTest::newRow("starts with, negated") << "Starts with" << "ab" << true << QStringList{"cab", "zebra"};
        QTest::newRow("case sensitive") << "Starts with (case sensitive)" << "Ab" << false << QStringList{"Abacus"};
        // A list entry that the index does not contain adds no row.
        QTest::newRow("IN list") << "IN" << "zebra,cab,missing" << false << QStringList{"cab", "zebra"};
        // The pattern is case sensitive and wants an o in third place: about fits, abbey has a b
        // there, and Abacus already fails on its capital A.
        QTest::newRow("regex") << "Match Regular Expression" << "^a.o" << false << QStringList{"about"};
        // A pattern that cannot be compiled matches no word; the view must not fall back to the
        // full list.
        QTest::newRow("regex that does not compile") << "Match Regular Expression" << "(" << false << QStringList{};
    }
    void filterKeepsTheMatchingWords() {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(bool, negate);
        QFETCH(QStringList, shown);
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        // The texts hold 3 and 4 words, and cab is in both. That leaves 6 distinct words with 7
        // references.
        Build(*w.pod, "words", {MakeText(*w.pod, "Abacus abbey cab"), MakeText(*w.pod, "about zebra ab cab")});
        w.Activate();
        Child<QListWidget>(w.tab, "listWidget_indexes")->setCurrentRow(0);
        ValuesTreeView* view = w.tab->ValuesView();
        const QStringList all{"Abacus", "ab", "abbey", "about", "cab", "zebra"};
        QCOMPARE(ShownWords(view), all);

        // Checked with no text: the list stands, the status counts nothing shown.
        QTest::mouseClick(Child<QCheckBox>(w.tab, "checkBox_filter"), Qt::LeftButton);
        QVERIFY(Child<QCheckBox>(w.tab, "checkBox_filter")->isChecked());
        QCOMPARE(ShownWords(view), all);
        QCOMPARE(w.tab->Controls()->statusMessage->text(), QStringLiteral("0  Values"));

        Child<QComboBox>(w.tab, "comboBox_operator")->setCurrentText(op);
        // Reads the choice back, because setCurrentText on a non-editable combo box keeps the old
        // entry when the text is not in the list. A misspelled operator would otherwise go
        // unnoticed.
        QCOMPARE(Child<QComboBox>(w.tab, "comboBox_operator")->currentText(), op);
        if (negate) QTest::mouseClick(Child<QCheckBox>(w.tab, "checkBox_not"), Qt::LeftButton);
        // The text arrives one key at a time, so the filter may pass through shorter texts first.
        // Only the state after the last key is compared.
        QTest::keyClicks(Child<QLineEdit>(w.tab, "lineEdit_filterValue"), text);
        QCOMPARE(ShownWords(view), shown);
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QString::number(shown.size()));
        QCOMPARE(w.tab->Controls()->statusMessage->text(), QStringLiteral("%1  Values").arg(shown.size()));
        // References: every word occurs once except "cab".
        const int references = static_cast<int>(shown.size()) + (shown.contains(QStringLiteral("cab")) ? 1 : 0);
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QString::number(references));

        // Unchecked: every word again.
        QTest::mouseClick(Child<QCheckBox>(w.tab, "checkBox_filter"), Qt::LeftButton);
        QCOMPARE(ShownWords(view), all);
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QStringLiteral("6"));
    }

    void deletingWordsTakesThemOutOfTheIndex() {
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        Build(*w.pod, "words", {MakeText(*w.pod, "alpha bravo"), MakeText(*w.pod, "bravo"),
                                MakeText(*w.pod, "delta alpha")});
        w.Activate();
        auto* list = Child<QListWidget>(w.tab, "listWidget_indexes");
        list->setCurrentRow(0);
        ValuesTreeView* view = w.tab->ValuesView();
        // The delete action belongs to the values view and not to the tab, so it is looked up
        // there.
        auto* deleteWords = view->findChild<QAction*>(QStringLiteral("actionDelete_Values"));
        QVERIFY(deleteWords && deleteWords->isEnabled());

        // Nothing selected: nothing goes.
        view->clearSelection();
        // An empty selection must not be taken to mean the whole list.
        deleteWords->trigger();
        QCOMPARE(ShownWords(view), (QStringList{"alpha", "bravo", "delta"}));

        SelectWords(view, {"alpha"});
        // alpha is in the first and the third document, hence 2.
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_unique")->text(), QStringLiteral("2"));
        deleteWords->trigger();  // no question is asked
        QCOMPARE(ShownWords(view), (QStringList{"bravo", "delta"}));
        // Two of the 5 references belonged to alpha. The 3 left over are two for bravo and one for
        // delta.
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_valueCount")->text(), QStringLiteral("2"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QStringLiteral("3"));

        // Opened afresh from the pod: the word is gone, the others keep their hits.
        w.Activate();
        list->setCurrentRow(0);
        QCOMPARE(ShownWords(view), (QStringList{"bravo", "delta"}));
        SelectWords(view, {"bravo", "delta"});
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_refCount")->text(), QStringLiteral("3"));
        // bravo covers the first two documents and delta the third, so together they reach 3
        // documents and share none.
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_unique")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLineEdit>(w.tab, "lineEdit_common")->text(), QStringLiteral("0"));
    }

    void unbuiltActionsInform_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        // Tells which message the first trigger gives while no index is selected: a request for a
        // selection, or at once the notice that the feature is not implemented.
        QTest::addColumn<bool>("needsSelection");
        QTest::newRow("create") << "actionCreate_Index" << "Create Index" << false;
        QTest::newRow("add") << "actionAdd_to_Index" << "Add to Index" << true;
        QTest::newRow("clone") << "actionClone_Index" << "Clone Index" << true;
        QTest::newRow("clone to") << "actionClone_Index_To" << "Clone Index to" << true;
        QTest::newRow("properties") << "actionProperties" << "Properties" << true;
        QTest::newRow("integrity") << "actionCheck_Integrity" << "Check Integrity" << true;
    }
    void unbuiltActionsInform() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(bool, needsSelection);
        SubTabWorld<IndexesTab> w({QStringLiteral("Indexes")}, kIndexesPosition, RegisterTagsValues);
        QVERIFY(w.Start());
        Build(*w.pod, "words", {MakeText(*w.pod, "alpha")});
        w.Activate();
        auto* list = Child<QListWidget>(w.tab, "listWidget_indexes");
        QAction* menuAction = nullptr;
        // Searches the actions attached to the list widget itself instead of using findChild, so
        // an action that exists but was never added to the list is not accepted.
        for (QAction* a : list->actions()) {
            if (a->objectName() == action) menuAction = a;
        }
        QVERIFY(menuAction);
        const QString notBuilt = QStringLiteral("This feature has not yet been implemented.");
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        // Triggered twice on purpose, first with no row selected and then with the index selected.
        // Each trigger must give exactly one box, which is why two are expected below.
        menuAction->trigger();
        list->setCurrentRow(0);
        menuAction->trigger();
        QCOMPARE(boxes.Seen().size(), size_t{2});
        QCOMPARE(boxes.Titles(), (QStringList{title, title}));
        QCOMPARE(boxes.Seen()[0].text, needsSelection ? QStringLiteral("Nothing selected.") : notBuilt);
        QCOMPARE(boxes.Seen()[1].text, notBuilt);
        QCOMPARE(boxes.Seen()[1].icon, QMessageBox::Information);
        // Informing changes nothing.
        QCOMPARE(list->count(), 1);
        QCOMPARE(ShownWords(w.tab->ValuesView()), QStringList{"alpha"});
    }

    void viewCutsPiecesAroundHits_data() {
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<QString>("expected");
        std::string content;
        // viewCutsPiecesAroundHits builds its document with the same loop. Both must stay
        // identical, or the expected pieces no longer fit the stored text.
        for (int i = 0; i < 1500; ++i) content += static_cast<char>('a' + i % 26);
        const QString all = QString::fromStdString(content);
        // A piece starts 50 bytes before the hit. For offset 10 that would lie before the
        // document, so it starts at 0 and has no leading dots.
        QTest::newRow("near the start: no dots") << 10ull << all.mid(0, 200) + kSeparator;
        // 1000 - 50 = 950, and from there 200 bytes are shown. The dots mark that text was left
        // out in front.
        QTest::newRow("inside: dots and 200 bytes") << 1000ull << "..." + all.mid(950, 200) + kSeparator;
        // 1480 - 50 = 1430, which leaves only 70 of the 1500 bytes.
        QTest::newRow("near the end: up to the end") << 1480ull << "..." + all.mid(1430, 70) + kSeparator;
    }
    void viewCutsPiecesAroundHits() {
        QFETCH(qulonglong, offset);
        QFETCH(QString, expected);
        std::unique_ptr<Pod> pod = FixtureTables::MemoryPod();
        std::string content;
        for (int i = 0; i < 1500; ++i) content += static_cast<char>('a' + i % 26);
        const BuiltIndex built = Build(*pod, "cut", {MakeText(*pod, content)});
        // The hit position is made by hand. The index only has to supply the mapping from the file
        // key to the document.
        QCOMPARE(ViewText(*pod, built.mapperId, {Position(kFirstFileKey, offset)}), expected);
        // A file key without a mapping record adds nothing.
        QCOMPARE(ViewText(*pod, built.mapperId, {Position(kFirstFileKey, offset), Position(kFirstFileKey + 7, 3)}),
                 expected);
    }

    void viewShowsMarkupLiterallyAndNamesItsDocuments() {
        std::unique_ptr<Pod> pod = FixtureTables::MemoryPod();
        const std::string content = "see <b>x</b> and <img src=a.png> here";
        const BuiltIndex built = Build(*pod, "markup", {MakeText(*pod, content, "page one")});
        const std::vector<uint64_t> positions{Position(kFirstFileKey, 0)};
        // The position holds just a file key, so the name is found by way of the index's mapper.
        QCOMPARE(NamesOfHitDocuments(pod.get(), built.mapperId, positions), QStringList{"page one"});
        Value word = Value::FromText("x", DataType::STRING);
        std::vector<Value*> words{&word};
        IndexViewDlg dialog(pod.get(), built.mapperId, words, positions, {"page one"}, nullptr);
        auto* browser = Child<QTextBrowser>(&dialog, "textBrowser");
        // If the text were taken as HTML, the tags would be missing from the plain text. The
        // document is shorter than 200 bytes and the hit is at 0, so it appears whole and without
        // leading dots.
        QCOMPARE(browser->toPlainText(), QString::fromStdString(content) + kSeparator);
        // An image that was really inserted would come out of toHtml() as an img tag, while
        // literal text comes out escaped as &lt;img.
        QVERIFY(!browser->toHtml().contains(QStringLiteral("<img")));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("In 1 Vorlets found 1 instances of: 'x'"));
        QCOMPARE(Child<QListWidget>(&dialog, "listWidget_vorletNames")->count(), 1);

        Child<QSpinBox>(&dialog, "spinBox_words")->setValue(7);
        // Applying renders the page again, and the text must come out the same, with the markup
        // still literal and no second copy appended.
        Child<QPushButton>(&dialog, "pushButton_apply")->click();
        QCOMPARE(browser->toPlainText(), QString::fromStdString(content) + kSeparator);
        QCOMPARE(Child<QLabel>(&dialog, "label_current")->text(), QStringLiteral("Range 0 to 500"));
    }

    void thirteenthWordTakesRedAgain() {
        std::unique_ptr<Pod> pod = FixtureTables::MemoryPod();
        std::string content;
        std::vector<Value> owned;
        // Makes 13 words from aaa to mmm. With their blanks they take 52 bytes, so they fit into
        // the one piece cut around offset 0.
        for (char c = 'a'; c < 'a' + 13; ++c) {
            content += std::string(3, c) + " ";
            owned.push_back(Value::FromText(std::string(3, c), DataType::STRING));
        }
        const BuiltIndex built = Build(*pod, "colours", {MakeText(*pod, content)});
        std::vector<Value*> words;
        // The pointers are taken only once the vector is complete, because push_back may move the
        // values and leave earlier pointers dangling.
        for (Value& v : owned) words.push_back(&v);
        IndexViewDlg dialog(pod.get(), built.mapperId, words, {Position(kFirstFileKey, 0)}, {}, nullptr);
        QTextDocument* document = Child<QTextBrowser>(&dialog, "textBrowser")->document();
        auto colourOf = [&](const QString& text) {
            // find() returns a cursor that selects the match, with its position at the end, so
            // charFormat() gives the format of the word's last character.
            QTextCursor found = document->find(text);
            return found.charFormat().background().color();
        };
        QCOMPARE(colourOf(QStringLiteral("aaa")), QColor(Qt::red));
        QCOMPARE(colourOf(QStringLiteral("bbb")), QColor(Qt::green));
        // The colours repeat after twelve words. mmm has index 12, and 12 % 12 = 0 leads back to
        // the colour of aaa.
        QCOMPARE(colourOf(QStringLiteral("mmm")), QColor(Qt::red));
    }

    void shortReadShowsOnlyWhatWasRead() {
        QTemporaryDir folder;
        // Both pods are given a pointer to this object, so it has to be declared before them and
        // outlive them.
        FaultEnv env;
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = QFile::encodeName(folder.filePath(QStringLiteral("view.pod"))).toStdString();
        d.blockCount = 20000;
        BuiltIndex built;
        {
            // The pod that builds the index is destroyed at the end of this block, before the same
            // file is opened a second time for viewing.
            auto pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, &env);
            QVERIFY(pod->Open());
            // The text has 9005 bytes: q at 0 to 8999, a blank at 9000 and the word from 9001. It
            // spans three blocks, so reading it involves more than the first one.
            built = Build(*pod, "faults", {MakeText(*pod, std::string(9000, 'q') + " word")});
        }
        auto pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, &env);
        QVERIFY(pod->Open());
        // The first, second, ... read of the dialog fails: it shows nothing it did not read.
        for (long skip = 1; skip <= 4; ++skip) {
            // The failure is set as an absolute read number, so the reads made so far are added:
            // skip = 1 hits the very next read.
            env.failReadAt = env.reads.load() + skip;
            const QString text = ViewText(*pod, built.mapperId, {Position(kFirstFileKey, 9001)});
            // The piece starts at 9001 - 50 = 8951, which leaves 49 q before the blank and the
            // word. Only this full piece or nothing is accepted, never a partly filled buffer. The
            // full piece is also right when the dialog needs fewer reads than skip.
            QVERIFY(text.isEmpty() || text == "..." + QString(49, QLatin1Char('q')) + " word" + kSeparator);
        }
        // Withdraws the planned failure before the pod is destroyed at the end of the slot.
        env.failReadAt = 0;
    }
};

VB_APP_TEST(IndexesTabTest)
#include "IndexesTabTest.moc"
