// The results list on a memory pod: portions of 1000, the chosen rows, the cell texts and
// icons of every kind, tag columns beyond any fixed number of slots, re-reading rows after
// tags were attached, sorting by fixed and tag columns, and the context menu.

#include <QAction>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/shell/Domain.h"
#include "app/shell/ShellIcons.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/ResultsListModel.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

// The bare tag number, which Pod::SetTagValue takes in SetRank. Columns, AddTagDefinition,
// ValueList and the SetTagValue of an object handle take the full id below instead.
constexpr uint32_t kRankListTag = 0x70002;
// The data type fills the bits from 32 up and the tag number the low 32 bits, so one id carries
// both. The value is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined.
constexpr uint64_t kRankListTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankListTag;
constexpr uint32_t kWordListTag = 0x70003;
constexpr uint64_t kWordListTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kWordListTag;

// Builds a row in memory only and stores nothing in a pod, so its id need not exist there. The tag
// count has 8 bits, so callers keep it within 0 to 255.
VorletRecord Record(uint64_t id, uint16_t type, uint16_t subtype, uint64_t info = 0, uint8_t tags = 0,
                    uint32_t blocks = 0) {
    VorletRecord r;
    r.id = id;
    r.type = type;
    r.subtype = subtype;
    r.info = info;
    r.tagCount = tags;
    r.blockCount = blocks;
    return r;
}

// The order matters: tests address cells and sort columns by these positions, 0 for the id up to 5
// for the blocks, with Miscellaneous at 3. The last field is the column's key, a constant here and
// a full tag id for a tag column.
std::vector<ResultColumn> FixedColumns() {
    return {{"Vorlet ID", true, ResultColumn::Id},          {"Vorlet Type", true, ResultColumn::Type},
            {"Vorlet Subtype", true, ResultColumn::Subtype}, {"Miscellaneous", true, ResultColumn::Miscellaneous},
            {"Tags", true, ResultColumn::Tags},             {"Blocks", true, ResultColumn::Blocks}};
}

// QIcon has no equality operator, so icons are compared by the pixels they render at size 16.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(16).toImage();
}

// A view over a memory pod of its own, reached through a Domain as the tabs reach it.
class ResultsWorld {
public:
    // When the pod fails to open, the domain and the view stay null and pod() returns null. That
    // is why each test begins with QVERIFY(w.pod()) before it touches the view.
    ResultsWorld() {
        PodDescription description;
        auto pod = std::make_unique<Pod>(description, 0, 0, 1);
        if (!pod->Open()) return;
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Mem"), QString(),
                                          nullptr, nullptr, std::move(pod));
        // The unique_ptr was moved into the Domain above and is empty now, so the pod is reached
        // through its new owner.
        Pod& p = *domain->GetPod();
        p.AddTagDefinition(".test.rank", kRankListTagId, true);
        p.AddTagDefinition(".test.word", kWordListTagId, true);
        view = std::make_unique<ResultsListTreeView>();
        view->resize(700, 400);
    }
    Pod* pod() const { return domain ? domain->GetPod() : nullptr; }

    // A stored object of a kind the pod makes; its record as the tables hold it.
    VorletRecord Make(uint16_t type, uint16_t subtype, VorletClass store = VorletClasses::Private) {
        // The record returned is a copy taken at creation. Tags set later do not change it, so a
        // test that needs a current tag count has to read the record again. If the pod makes no
        // object, a default record comes back.
        Vorlet::VorletSpec spec;
        spec.vorletClass = store;
        spec.type = type;
        spec.subtype = subtype;
        std::unique_ptr<Vorlet::Vorlet> made = pod()->CreateVorlet(spec);
        VorletRecord record;
        if (made) pod()->GetVorletRecord(made->Id(), record);
        return record;
    }
    VorletRecord MakeLink() { return Make(VorletTypes::Link, LinkSubtypes::Link); }

    bool SetRank(VorletID id, int64_t rank) {
        Value value = Value::FromInt64(rank, DataType::INTEGER);
        return pod()->SetTagValue(id, kRankListTag, &value);
    }

    QString Cell(int row, int column) const {
        // Asks the model as the view would. A null variant turns into an empty string here, so an
        // empty result means either no value or an empty text.
        return view->Model()->data(view->Model()->index(row, column), Qt::DisplayRole).toString();
    }

    // The view gets the address of rows and works on that vector itself: sorting and RemoveRows
    // change w.rows, which is how the tests observe them. Null columns leave a single Vorlet ID
    // column.
    void Show(std::vector<ResultColumn>* columns) { view->SetResults(nullptr, domain.get(), &rows, columns); }

    // Declared before the view so that it is destroyed after it, since the view is handed a plain
    // pointer to this domain.
    std::unique_ptr<Domain> domain;
    std::unique_ptr<ResultsListTreeView> view;
    std::vector<VorletRecord> rows;
};

// Keeps the row order, so comparing two of these lists checks the order as well as the members.
std::vector<uint64_t> IdsOfRecords(const std::vector<VorletRecord>& rows) {
    std::vector<uint64_t> ids;
    for (const VorletRecord& r : rows) ids.push_back(r.id);
    return ids;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the test of the same name, which then runs once per table row. init and cleanup run around each
// of those runs.
class ResultsListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts group digits with commas, as in "123,456", so the locale is fixed here
    // and does not depend on the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void modelHandsOutPortionsOfAThousand() {
        ResultsWorld w;
        QVERIFY(w.pod());
        // 2500 rows make two full portions of 1000 and a last one of 500.
        for (uint64_t i = 1; i <= 2500; ++i) w.rows.push_back(Record(i, VorletTypes::Link, 1));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        // A second model, driven by hand, because the view's own model already fetches its first
        // portion in Show. It is given the view and not the rows, so Show has to come first.
        ResultsListModel model(w.view.get(), &columns, static_cast<int>(columns.size()));
        // Attached before the first fetch, otherwise the signal for the first portion would be
        // missed.
        QSignalSpy spy(&model, &ResultsListModel::numberPopulatedSignal);
        model.onResetModel();
        // A reset alone makes no rows visible; they count only once fetchMore has handed them out.
        QCOMPARE(model.rowCount(), 0);
        std::vector<int> counts;
        // Runs three times, to 1000, 2000 and 2500 rows, and then canFetchMore turns false.
        while (model.canFetchMore(QModelIndex())) {
            model.fetchMore(QModelIndex());
            counts.push_back(model.rowCount());
        }
        QCOMPARE(counts, (std::vector<int>{1000, 2000, 2500}));
        QCOMPARE(spy.count(), 3);
        // The signal carries the size of the portion just added and not the running total: 1000,
        // 1000, 500.
        QCOMPARE(spy.at(0).at(0).toInt(), 1000);
        QCOMPARE(spy.at(1).at(0).toInt(), 1000);
        QCOMPARE(spy.at(2).at(0).toInt(), 500);
        // The list is flat. A row used as a parent must report no children, or the tree view would
        // treat it as a branch.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);

        // An empty list: nothing to fetch and no signal.
        std::vector<VorletRecord> none;
        w.view->SetResults(nullptr, w.domain.get(), &none, &columns);
        ResultsListModel empty(w.view.get(), &columns, static_cast<int>(columns.size()));
        QSignalSpy emptySpy(&empty, &ResultsListModel::numberPopulatedSignal);
        empty.onResetModel();
        QVERIFY(!empty.canFetchMore(QModelIndex()));
        QCOMPARE(empty.rowCount(), 0);
        QCOMPARE(emptySpy.count(), 0);
    }

    void viewFetchesAsTheUserScrollsAndSelectAllTakesEveryRow() {
        ResultsWorld w;
        QVERIFY(w.pod());
        for (uint64_t i = 1; i <= 2500; ++i) w.rows.push_back(Record(i, VorletTypes::Link, 1));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        QCOMPARE(w.view->Model()->rowCount(), 1000);
        // The first portion arrived during Show, before this spy existed, so only the portions of
        // 1000 and 500 are counted below.
        QSignalSpy spy(w.view->Model(), &ResultsListModel::numberPopulatedSignal);
        w.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.view.get()));
        // Each jump to the bottom lets the tree view ask for more, and the wait runs the event
        // loop so that it can. The cap of 50 tries at 20 ms ends the loop after about a second, so
        // a stalled fetch fails the next check and does not hang the test.
        for (int tries = 0; tries < 50 && w.view->Model()->rowCount() < 2500; ++tries) {
            w.view->scrollToBottom();
            QTest::qWait(20);
        }
        QCOMPARE(w.view->Model()->rowCount(), 2500);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), 1000);
        QCOMPARE(spy.at(1).at(0).toInt(), 500);
        QVERIFY(!w.view->Model()->canFetchMore(QModelIndex()));

        // Select All on 1000 fetched rows of 2500 still chooses all 2500.
        ResultsListTreeView fresh;
        // This view is never shown or scrolled, so it stays at its first 1000 rows.
        fresh.SetResults(nullptr, w.domain.get(), &w.rows, &columns);
        QCOMPARE(fresh.Model()->rowCount(), 1000);
        BoxScript boxes;
        // Set up before the call that opens the box, so that an answer is ready when it appears.
        boxes.AnswerAllWithFirstButton();
        std::vector<VorletRecord> chosen;
        // With false as the last argument only the chosen rows count. Nothing is chosen yet, so
        // the call returns false after a box titled with the first argument.
        QVERIFY(!fresh.CollectRows(QStringLiteral("Export to Files"), &chosen, false));
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Export to Files")});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("Nothing selected."));
        boxes.Clear();
        fresh.findChild<QAction*>(QStringLiteral("actionSelect_All"))->trigger();
        QVERIFY(fresh.CollectRows(QStringLiteral("View"), &chosen, false));
        QCOMPARE(chosen.size(), size_t{2500});
        // Rows the model has not fetched are included, and they come in list order.
        QCOMPARE(IdsOfRecords(chosen), IdsOfRecords(w.rows));

        // Choosing rows afterwards ends "all": three rows give those three.
        QItemSelection selection;
        // Ids start at 1, so row 5 holds id 6, row 7 id 8 and row 900 id 901. All three rows lie
        // within the fetched 1000, as index() gives no valid index beyond them.
        for (int row : {5, 7, 900})
            selection.select(fresh.Model()->index(row, 0), fresh.Model()->index(row, 0));
        fresh.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(fresh.CollectRows(QStringLiteral("View"), &chosen, false));
        std::vector<uint64_t> ids = IdsOfRecords(chosen);
        // Sorted first because the test does not depend on the order in which a partial selection
        // is collected.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (std::vector<uint64_t>{6, 8, 901}));
        // With true as the last argument the selection is ignored: three rows are still selected,
        // yet all 2500 come back.
        QVERIFY(fresh.CollectRows(QStringLiteral("View"), &chosen, true));
        QCOMPARE(chosen.size(), size_t{2500});
        QCOMPARE(boxes.Unanswered(), 0);
    }

    // Each row gives a type, a subtype and a packed info value, then the texts and the icon
    // expected for them. An empty subtype text means that cell is not checked, while an empty misc
    // text must match an empty cell.
    void cellTextsAndIconsOfEveryKind_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("subtype");
        QTest::addColumn<qulonglong>("info");
        QTest::addColumn<QString>("subtypeText");
        QTest::addColumn<QString>("misc");
        QTest::addColumn<QString>("icon");
        const QString unknown = QStringLiteral("unknown.png");
        // The top bit of info is not part of the count: 0x8000000000001234 without it is 0x1234,
        // which is 4,660.
        QTest::newRow("bitmap, top bit cleared")
            << 2 << 1 << qulonglong(0x8000000000001234ULL) << "Bitmap" << "4,660 Bits" << unknown;
        QTest::newRow("meta-data table") << 2 << 2 << qulonglong(1234567) << "Meta-data Table" << "1,234,567 Records" << unknown;
        // Only the low 32 bits count here: 0x700000002 gives 2, and the 7 above them is ignored.
        QTest::newRow("extent list, low half") << 2 << 4 << qulonglong(0x700000002ULL) << "Extent List" << "2 Extents" << unknown;
        QTest::newRow("utility without text") << 2 << 8 << qulonglong(5) << "Synchronization" << "" << unknown;
        // The whole info value is the target id, written as four groups of four hex digits.
        QTest::newRow("trigger target") << 4 << 0x40 << qulonglong(0x00010002000300FFULL) << "Query Definition"
                                        << "Target - 0001-0002-0003-00FF" << unknown;
        // 0x51A is 1,306. The 7 in the top 16 bits must not leak into the number.
        QTest::newRow("tag links") << 8 << 2 << qulonglong(0x000700000000051AULL) << "Tag Links" << "1,306 Links" << "tag.png";
        QTest::newRow("dictionary values") << 8 << 0x200 << qulonglong(12) << "Dictionary Values" << "12 Values" << "tag.png";
        QTest::newRow("tag list without text") << 8 << 1 << qulonglong(12) << "Tag List" << "" << "tag.png";
        // Info is packed: 9 in the top 16 bits, 16 in the next 16 and the member count 1234 in the
        // low 32.
        QTest::newRow("query list") << 16 << 1 << qulonglong((9ULL << 48) | (16ULL << 32) | 1234) << "Query List"
                                    << "1,234 Members" << "set.png";
        // Same type and subtype as the query list above, so the different name and icon come from
        // info alone, which here has 4 in its top 16 bits. The low bits still give the member
        // count, 3.
        QTest::newRow("folder list") << 16 << 1 << qulonglong((4ULL << 48) | 3) << "Folder" << "3 Members" << "folder.png";
        QTest::newRow("key list") << 16 << 2 << qulonglong(0) << "Key List" << "0 Members" << "set.png";
        // 0x10005 shows 5 formats, so the bit above the low 16 is left out of the count.
        QTest::newRow("format schema") << 64 << 1 << qulonglong(0x10005) << "File Formats" << "5 Formats" << unknown;
        QTest::newRow("tag definitions") << 64 << 2 << qulonglong(31) << "Tag Definitions" << "31 Tags" << unknown;
        QTest::newRow("query columns") << 64 << 0x10 << qulonglong(4) << "DB Query Columns" << "4 Columns" << unknown;
        QTest::newRow("transformation schema") << 64 << 0x20 << qulonglong(4) << "Data Transformation" << "" << unknown;
        // The low 16 bits hold the reference, 7, and the 5000 above them is not shown. In the next
        // row those low bits are 0 and the cell stays empty.
        QTest::newRow("marker with tag") << 1024 << 8 << qulonglong((5000ULL << 16) | 7) << "Time Event" << "Ref: 7" << "marker.png";
        QTest::newRow("marker without tag") << 1024 << 8 << qulonglong(5000ULL << 16) << "Time Event" << "" << "marker.png";
        QTest::newRow("link") << 2048 << 1 << qulonglong(1500) << "Link" << "1,500 Mappings" << "link.png";
        // Format 7 is registered by the test itself, so its description is shown. Format 9 is not
        // registered and shows its number, and format 0 shows plain "Unknown".
        QTest::newRow("file, known format") << 4096 << 4 << qulonglong(7) << "Image" << "Test Picture" << "image.png";
        QTest::newRow("file, unknown format") << 4096 << 4 << qulonglong(9) << "Image" << "Unknown Format(9)" << "image.png";
        QTest::newRow("file, format 0") << 4096 << 128 << qulonglong(0) << "Text" << "Unknown" << "text.png";
        QTest::newRow("configuration") << 0x4000 << 1 << qulonglong(0xABCD) << "" << "Target(0000-0000-0000-ABCD)" << unknown;
        QTest::newRow("workflow") << 1 << 1 << qulonglong(99) << "" << "" << unknown;
    }
    void cellTextsAndIconsOfEveryKind() {
        QFETCH(int, type);
        QFETCH(int, subtype);
        QFETCH(qulonglong, info);
        QFETCH(QString, subtypeText);
        QFETCH(QString, misc);
        QFETCH(QString, icon);
        ResultsWorld w;
        QVERIFY(w.pod());
        FormatRecord format;
        // Matches the info value 7 of the "file, known format" row. Without this format that row
        // would have no description to show.
        format.formatId = 7;
        format.fileKind = FileSubtypes::Image;
        format.SetExtension("tpic");
        format.SetDescription("Test Picture");
        QVERIFY(w.pod()->AddFormat(format, false));
        // The type name is taken from the pod, so the table needs no column for it. The check for
        // an empty name keeps the later comparison from passing with two empty texts.
        const QString typeName = QString::fromStdString(w.pod()->Names().TypeName(static_cast<uint16_t>(type)));
        QVERIFY(!typeName.isEmpty());
        w.rows.push_back(Record(0x1234, static_cast<uint16_t>(type), static_cast<uint16_t>(subtype), info, 3, 123456));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        QCOMPARE(w.Cell(0, 0), QStringLiteral("0000-0000-0000-1234"));
        QCOMPARE(w.Cell(0, 1), typeName);
        // The rows "configuration" and "workflow" expect no particular subtype text, so they skip
        // this check.
        if (!subtypeText.isEmpty()) QCOMPARE(w.Cell(0, 2), subtypeText);
        QCOMPARE(w.Cell(0, 3), misc);
        QCOMPARE(w.Cell(0, 4), QStringLiteral("3"));
        QCOMPARE(w.Cell(0, 5), QStringLiteral("123,456"));
        const QModelIndex first = w.view->Model()->index(0, 0);
        const auto shown = w.view->Model()->data(first, Qt::DecorationRole).value<QIcon>();
        QCOMPARE(IconImage(shown), IconImage(QIcon(QStringLiteral(":/VorletBrowser/Resources/") + icon)));
        // Only the first column carries an icon.
        QVERIFY(w.view->Model()->data(w.view->Model()->index(0, 1), Qt::DecorationRole).isNull());
        const auto font = w.view->Model()->data(w.view->Model()->index(0, 3), Qt::FontRole).value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("Courier New"));
        QCOMPARE(font.pointSize(), 9);
    }

    void storedObjectsOfEveryKindShowTheirNames() {
        ResultsWorld w;
        QVERIFY(w.pod());
        // The records returned by Make are dropped here, because the listing below collects these
        // objects again from the pod.
        w.Make(VorletTypes::Set, SetSubtypes::RecordList);
        w.Make(VorletTypes::Set, SetSubtypes::KeyList);
        w.Make(VorletTypes::Set, SetSubtypes::Collection);
        w.Make(VorletTypes::Set, SetSubtypes::Menu);
        w.Make(VorletTypes::Tag, TagSubtypes::TagList);
        w.MakeLink();
        w.Make(VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
        w.Make(VorletTypes::Utility, UtilitySubtypes::Bitmap, VorletClasses::Public);
        for (VorletClass store : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate,
                                  VorletClasses::System}) {
            // Types are single bits, so the loop tries 1, 2, 4 and so on up to 0x8000. The next
            // shift gives 0x10000, which the cast cuts to 0, and that ends the loop after 16
            // passes. All passes add to the same vector.
            for (uint16_t type = 1; type != 0; type = static_cast<uint16_t>(type << 1))
                w.pod()->ListVorlets(store, type, 0, w.rows);
        }
        QVERIFY(w.rows.size() > 10);
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        std::unordered_set<uint16_t> types;
        for (int row = 0; row < w.view->Model()->rowCount(); ++row) {
            const VorletRecord& r = w.rows[static_cast<size_t>(row)];
            types.insert(r.type);
            QCOMPARE(w.Cell(row, 1), QString::fromStdString(w.pod()->Names().TypeName(r.type)));
            // The comparison above would also pass if both names were empty, so this is checked
            // separately, with the object's id as the failure message.
            QVERIFY2(!w.Cell(row, 1).isEmpty(), qPrintable(w.Cell(row, 0)));
        }
        // Markers, sets, tags, links, connectors, schemas and utilities at least.
        QVERIFY(types.size() >= 7);
    }

    void withoutPodOrPastTheEndTheCellsSayUnknown() {
        ResultsWorld w;
        QVERIFY(w.pod());
        w.rows = {Record(1, VorletTypes::Set, 1, 5), Record(2, VorletTypes::Link, 1, 9)};
        std::vector<ResultColumn> columns = FixedColumns();
        // The seventh column, index 6, is a tag column, whose value has to come from a pod.
        columns.push_back({".test.rank", true, kRankListTagId});
        // Built without the pod argument, so this domain has none to ask for names or tag values.
        // The id cell still works because it needs only the record.
        Domain bare(nullptr, QStringLiteral("Local"), QStringLiteral("None"), QString(), nullptr, nullptr);
        w.view->SetResults(nullptr, &bare, &w.rows, &columns);
        QCOMPARE(w.Cell(0, 1), QStringLiteral("???"));
        QCOMPARE(w.Cell(0, 2), QString());
        QCOMPARE(w.Cell(0, 3), QString());
        QCOMPARE(w.Cell(0, 6), QString());
        QCOMPARE(w.Cell(1, 0), QStringLiteral("0000-0000-0000-0002"));

        // The rows shrink under the view: the row past the end reads nothing.
        w.Show(&columns);
        QCOMPARE(w.Cell(1, 1), QStringLiteral("Link"));
        // The view is not told about this. The model still counts two rows, so index(1, 0) is
        // valid while its record is gone, and each column must check the row against the vector
        // and not read past its end.
        w.rows.pop_back();
        for (int column = 0; column < 7; ++column) QCOMPARE(w.Cell(1, column), QStringLiteral("???"));
        const auto icon = w.view->Model()->data(w.view->Model()->index(1, 0), Qt::DecorationRole).value<QIcon>();
        QCOMPARE(IconImage(icon), IconImage(QIcon(QStringLiteral(":/VorletBrowser/Resources/unknown.png"))));
        QCOMPARE(w.Cell(0, 1), QStringLiteral("Set"));
    }

    void headerNamesAndTheDefaultColumn() {
        ResultsWorld w;
        QVERIFY(w.pod());
        w.rows = {Record(0xAB, VorletTypes::Link, 1)};
        w.Show(nullptr);
        QAbstractItemModel* model = w.view->Model();
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Vorlet ID"));
        // There is one column, so section 1 is past the end and gives a null variant, as does a
        // vertical header.
        QVERIFY(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).isNull());
        QVERIFY(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isNull());
        QCOMPARE(w.Cell(0, 0), QStringLiteral("0000-0000-0000-00AB"));
    }

    // The query tab offers every tag of the pod: a list far past 25 columns is served whole.
    void tagColumnsFollowTheCallersList() {
        ResultsWorld w;
        QVERIFY(w.pod());
        const VorletRecord link = w.MakeLink();
        QVERIFY(w.SetRank(link.id, 42));
        w.pod()->SetVorletName(link.id, "first link", false);
        // The record was copied before the rank and the name were set, yet both appear below, so
        // tag cells are read from the pod and not from the record.
        w.rows = {link};
        std::vector<ResultColumn> columns;
        columns.push_back({"Vorlet ID", true, ResultColumn::Id});
        columns.push_back({"Vorlet Subtype", true, ResultColumn::Subtype});
        // Filler that pushes the tag columns far to the right: 2 + 38 + 2 makes 42 columns, with
        // the rank at index 40 and the name at 41.
        for (int i = 0; i < 38; ++i) columns.push_back({"Blocks " + std::to_string(i), true, ResultColumn::Blocks});
        columns.push_back({".test.rank", true, kRankListTagId});
        columns.push_back({".vorlet.Name", true, w.pod()->FindTagIdByName(".vorlet.Name")});
        QVERIFY(columns.back().key != 0);
        w.Show(&columns);
        QCOMPARE(w.view->Model()->columnCount(), 42);
        QCOMPARE(w.Cell(0, 1), QStringLiteral("Link"));
        QCOMPARE(w.Cell(0, 40), QStringLiteral("42"));
        QCOMPARE(w.Cell(0, 41), QStringLiteral("first link"));
        QCOMPARE(w.view->Model()->headerData(41, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral(".vorlet.Name"));
    }

    void refreshAfterAttachingShowsTheNewValuesAtOnce() {
        ResultsWorld w;
        QVERIFY(w.pod());
        const VorletRecord plain = w.MakeLink();
        const VorletRecord ranked = w.MakeLink();
        QVERIFY(w.SetRank(ranked.id, 1));
        w.rows = {plain, ranked};
        // The record from MakeLink predates the rank, so it is read again to bring its tag count
        // up to date before the rows are shown.
        QVERIFY(w.pod()->GetVorletRecord(ranked.id, w.rows[1]));
        std::vector<ResultColumn> columns = {{"Vorlet ID", true, ResultColumn::Id},
                                             {"Tags", true, ResultColumn::Tags},
                                             {".test.rank", true, kRankListTagId}};
        w.Show(&columns);
        QCOMPARE(w.Cell(0, 2), QString());
        QCOMPARE(w.Cell(1, 2), QStringLiteral("1"));
        const QString tagsBefore = w.Cell(0, 1);

        // As the attach-tags pane does: attach to all rows, then re-read them.
        Value rank = Value::FromInt64(7, DataType::INTEGER);
        {
            // The inner scope releases this handle before the tags are attached and the rows are
            // refreshed. The value goes from 1 to 7 behind the view's back.
            std::unique_ptr<Vorlet::Vorlet> handle = w.pod()->GetVorlet(ranked.id, 0, 0);
            QVERIFY(handle && handle->SetTagValue(kRankListTagId, &rank));
        }
        ValueList list(&kRankListTagId);
        QVERIFY(list.AddUnique(std::make_unique<Value>(Value::FromInt64(7, DataType::INTEGER))));
        // One row and one value make one attachment, which is the count returned.
        QCOMPARE(w.pod()->AttachTags({w.rows[0]}, {&list}), uint64_t{1});
        // Both rows must be right directly after this call, without waiting for events: the first
        // gains a value, the second replaces the 1 it had already shown.
        w.view->RefreshRows(true);
        QCOMPARE(w.Cell(0, 2), QStringLiteral("7"));
        QCOMPARE(w.Cell(1, 2), QStringLiteral("7"));
        // The Tags cell comes from the record, so it can rise by one only if the refresh reads the
        // record again as well.
        QCOMPARE(w.Cell(0, 1).toInt(), tagsBefore.toInt() + 1);
    }

    void removedRowsGoInOnePass() {
        ResultsWorld w;
        QVERIFY(w.pod());
        // Ids 1 and 2 occur twice, so removal must take every row with a given id and not stop at
        // the first.
        for (uint64_t id : {1, 2, 3, 2, 4, 5, 1}) w.rows.push_back(Record(id, VorletTypes::Link, 1));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        // The result counts rows and not ids: two rows with id 1 and two with id 2 make 4, and id
        // 9, which is not in the list, adds nothing. The rest keep their order.
        QCOMPARE(w.view->RemoveRows({1, 2, 9}), size_t{4});
        QCOMPARE(IdsOfRecords(w.rows), (std::vector<uint64_t>{3, 4, 5}));
        w.Show(&columns);
        QCOMPARE(w.view->IdList(), (std::vector<VorletID>{3, 4, 5}));
        QCOMPARE(w.view->RemoveRows({}), size_t{0});
    }

    void fixedColumnSortsBothWays_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        // Five sortable columns in two directions give ten runs. Order 0 is ascending and 1
        // descending.
        for (int column = 0; column < 6; ++column) {
            if (column == 3) continue;  // Miscellaneous does not sort
            for (int order : {0, 1}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(column).arg(order ? "down" : "up")))
                    << column << order;
            }
        }
    }
    void fixedColumnSortsBothWays() {
        QFETCH(int, column);
        QFETCH(int, order);
        ResultsWorld w;
        QVERIFY(w.pod());
        const uint16_t types[] = {16, 1024, 8, 2048, 4096};
        for (uint64_t i = 0; i < 200; ++i) {
            // The multipliers scatter the values in a fixed way, so each run sorts the same
            // unsorted list: the ids begin 1, 920, 839. Types and subtypes repeat on purpose, with
            // 40 rows per type and 50 per subtype.
            w.rows.push_back(Record((i * 7919) % 1000 + 1, types[i % 5], static_cast<uint16_t>(1u << (i % 4)), 0,
                                    static_cast<uint8_t>((i * 31) % 256), static_cast<uint32_t>((i * 104729) % 5000)));
        }
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        w.view->onColumnClicked(column, order);
        const auto field = [column](const VorletRecord& r) -> uint64_t {
            switch (column) {
            case 0: return r.id;
            case 1: return r.type;
            case 2: return r.subtype;
            case 4: return r.tagCount;
            // Reached only for column 5, since the data slot leaves out column 3.
            default: return r.blockCount;
            }
        };
        for (size_t i = 1; i < w.rows.size(); ++i) {
            // Neighbours may be equal, because types and subtypes repeat, so the comparison is not
            // strict.
            if (order == 0) QVERIFY(field(w.rows[i - 1]) <= field(w.rows[i]));
            else QVERIFY(field(w.rows[i - 1]) >= field(w.rows[i]));
        }
        QCOMPARE(w.view->Model()->rowCount(), 200);
    }

    void clickingAHeaderTwiceSortsUpThenDown() {
        ResultsWorld w;
        QVERIFY(w.pod());
        const uint16_t types[] = {2048, 16, 4096, 8, 1024};
        for (uint64_t i = 0; i < 5; ++i) w.rows.push_back(Record(i + 1, types[i], 1));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        w.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.view.get()));
        QHeaderView* header = w.view->header();
        // Hits the middle of the type column in the header's viewport. The position is worked out
        // anew for each click, in case the sections have moved or changed width.
        const auto click = [&] {
            const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
        };
        const auto typesShown = [&] {
            std::vector<uint16_t> shown;
            for (const VorletRecord& r : w.rows) shown.push_back(r.type);
            return shown;
        };
        click();
        // QTRY_COMPARE keeps polling while events run. The order follows the numeric type and not
        // its name: File is 4096 and comes last here, although it would come before Link and Set
        // by name.
        QTRY_COMPARE(typesShown(), (std::vector<uint16_t>{8, 16, 1024, 2048, 4096}));
        click();
        QTRY_COMPARE(typesShown(), (std::vector<uint16_t>{4096, 2048, 1024, 16, 8}));
        QCOMPARE(w.Cell(0, 1), QStringLiteral("File"));
    }

    void miscellaneousOnlyShowsAgain() {
        ResultsWorld w;
        QVERIFY(w.pod());
        for (uint64_t id : {5, 3, 9}) w.rows.push_back(Record(id, VorletTypes::Set, 1, id));
        std::vector<ResultColumn> columns = FixedColumns();
        w.Show(&columns);
        // Clicking this column leaves the rows in place, so 5, 3, 9 stays as it was. Row 1 has
        // info 3 and still shows its member count.
        w.view->onColumnClicked(3, 1);
        QCOMPARE(IdsOfRecords(w.rows), (std::vector<uint64_t>{5, 3, 9}));
        QCOMPARE(w.Cell(1, 3), QStringLiteral("3 Members"));
    }

    void tagColumnSortPutsRowsWithoutTheTagLast_data() {
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending") << false;
        QTest::newRow("descending") << true;
    }
    void tagColumnSortPutsRowsWithoutTheTagLast() {
        QFETCH(bool, descending);
        ResultsWorld w;
        QVERIFY(w.pod());
        // -1 marks an object that gets no rank tag at all, which is different from a rank of 0.
        const int64_t ranks[] = {30, -1, 10, -1, 20, 40, -1};
        std::vector<uint64_t> unranked;
        for (int64_t rank : ranks) {
            const VorletRecord link = w.MakeLink();
            if (rank >= 0) QVERIFY(w.SetRank(link.id, rank));
            else unranked.push_back(link.id);
            w.rows.push_back(link);
        }
        std::vector<ResultColumn> columns = {{"Vorlet ID", true, ResultColumn::Id}, {".test.rank", true, kRankListTagId}};
        w.Show(&columns);
        w.view->onColumnClicked(1, descending ? 1 : 0);
        QStringList shown;
        for (int row = 0; row < 7; ++row) shown.append(w.Cell(row, 1));
        // Reversing the direction turns only the ranked rows round; the three blanks stay at the
        // end both times.
        const QStringList expected = descending ? QStringList{"40", "30", "20", "10", "", "", ""}
                                                : QStringList{"10", "20", "30", "40", "", "", ""};
        QCOMPARE(shown, expected);
        const std::vector<uint64_t> tail = {w.rows[4].id, w.rows[5].id, w.rows[6].id};
        // Rows without the tag also keep their earlier order among themselves, in both directions.
        QCOMPARE(tail, unranked);
    }

    void bigTagSortAsksFirstAndNoKeepsTheOrder() {
        ResultsWorld w;
        QVERIFY(w.pod());
        // One row above the limit, the smallest list this test needs to bring up the question. The
        // expected text spells out 500001, so changing the constant means changing that text too.
        const size_t count = ResultsListTreeView::kTagSortQuestionRows + 1;
        w.rows.reserve(count);
        // Ids run down from count to 1, so an ascending sort would be plain to see at both ends of
        // the list.
        for (uint64_t i = 0; i < count; ++i) w.rows.push_back(Record(count - i, VorletTypes::Link, 1));
        std::vector<ResultColumn> columns = {{"Vorlet ID", true, ResultColumn::Id}, {".test.rank", true, kRankListTagId}};
        w.Show(&columns);
        BoxScript boxes;
        // Queued before the click, because the question is asked during that call.
        boxes.Answer(QMessageBox::No);
        w.view->onColumnClicked(1, 0);
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Sorting on .test.rank")});
        QCOMPARE(boxes.Seen().front().text,
                 QStringLiteral("There are 500001 items in this list. Are you sure you want to do this?"));
        QCOMPARE(boxes.Seen().front().icon, QMessageBox::Question);
        // After No the largest id is still first and 1 still last.
        QCOMPARE(w.rows.front().id, uint64_t{count});
        QCOMPARE(w.rows.back().id, uint64_t{1});

        // A fixed column of the same list sorts without a question.
        w.view->onColumnClicked(0, 0);
        QCOMPARE(w.rows.front().id, uint64_t{1});
        // Still only the one box from the tag sort, though the list is just as long.
        QCOMPARE(boxes.Seen().size(), size_t{1});
    }

    void contextMenuInOrderAndEveryActionNeedsAChoice_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        // Pairs the object name of each action with the title of the box it opens. The titles
        // differ from the menu texts, as with "Copy Selected_To..." and "Copy to".
        const char* const rows[][2] = {
            {"actionDelete_Vorlets", "Delete"},        {"actionView", "View"},
            {"actionOpen_With", "Open With"},          {"actionClassify_Files", "Classify Files"},
            {"actionExport_to_Files", "Export to Files"}, {"actionProperties", "Properties"},
            {"actionCreate_Index", "Create Index"},    {"actionCheck_Integrity", "Check Integrity"},
            {"actionCompare_Contents", "Compare Contents"}, {"actionClone_Vorlet", "Clone"},
            {"actionCopy_Selected_To", "Copy to"},     {"actionMove_Selected_To", "Move to"},
            {"actionClone_Selected_To", "Clone to"},   {"actionSave_to_Collection", "Save to Collection"},
            {"actionSave_to_List", "Save to List"},    {"actionSave_to_Menu", "Save to Menu"},
        };
        for (const auto& row : rows) QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }
    void contextMenuInOrderAndEveryActionNeedsAChoice() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        ResultsWorld w;
        QVERIFY(w.pod());
        w.rows = {Record(1, VorletTypes::Link, 1)};
        w.Show(nullptr);
        QStringList menu;
        // With Qt::ActionsContextMenu, Qt builds the menu from the widget's own action list, so
        // this order is the one the user sees. Separators are written as "|".
        for (QAction* a : w.view->actions()) menu.append(a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(menu.join(QLatin1Char(';')),
                 QStringLiteral("Select All;|;View Selected...;Open With...;Classify Selected Files...;"
                                "Export to Files...;Create Index...;Compare Contents..;|;Clone Selected;"
                                "Clone Selected To...;Copy Selected_To...;Move Selected To...;Delete Selected...;|;"
                                "Save to Collection...;Save to List...;Save to Menu...;|;Properties...;"
                                "Check Integrity"));
        QCOMPARE(w.view->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Nothing chosen: the action says so under its title and goes no further; Open
        // With then says it is not implemented.
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        w.view->findChild<QAction*>(action)->trigger();
        const bool openWith = action == QLatin1String("actionOpen_With");
        // Open With goes on after the first box and opens a second under the same title, so two
        // titles are expected for it and one for each other action.
        const QStringList titles = openWith ? QStringList{title, title} : QStringList{title};
        QCOMPARE(boxes.Titles(), titles);
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("Nothing selected."));
        if (openWith) QCOMPARE(boxes.Seen().back().text, QStringLiteral("Not yet implemented."));
    }
};

VB_APP_TEST(ResultsListTest)
#include "ResultsListTest.moc"
