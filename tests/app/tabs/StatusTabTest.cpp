// The Status tab over a memory pod as a user reaches it: the nine statistic groups after
// Refresh, the rows of a group and their sums, the chart's axis, legend, theme and type; and the
// rows of every group from a statistics record, block totals beyond 32 bits included.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QtCharts/QBarSeries>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>
#include <memory>

#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "app/tabs/StatusTab.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"
#include "SubTabWorld.h"

using namespace QtCharts;

namespace {

constexpr int kStatusPosition = 2;
constexpr uint32_t kRankTag = 0x70002;
constexpr uint64_t kRankTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankTag;

// A window whose only sub-tab is Status, on one memory pod.
class StatusWorld : public SubTabWorld<StatusTab> {
public:
    StatusWorld() : SubTabWorld({QStringLiteral("Status")}, kStatusPosition) {}
    VorletID Make(VorletClass store, uint16_t type, uint16_t subtype) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = store;
        spec.type = type;
        spec.subtype = subtype;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        return made ? made->Id() : 0;
    }
    void Refresh() { tab->findChild<QPushButton*>(QStringLiteral("pushButton_Refresh"))->click(); }
    QTreeWidgetItem* Group(const QString& name) const {
        QTreeWidget* list = tab->MainList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
        }
        return nullptr;
    }
    // Clicks a group as the list reports a user's click.
    void Show(const QString& name) { Q_EMIT tab->MainList()->itemClicked(Group(name), 0); }
    QString Cell(int row, int column) const {
        return tab->StatsModel()->index(row, column).data().toString();
    }
    QComboBox* Box(const char* name) const { return tab->findChild<QComboBox*>(QLatin1String(name)); }
    QChart* Chart() const { return tab->ChartView() ? tab->ChartView()->chart() : nullptr; }
};

QString Count(uint64_t n) {
    return QStringLiteral("%L1").arg(n);
}

}  // namespace

class StatusTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupRows_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("probe");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qulonglong>("count");
        QTest::newRow("classes") << "Vorlet Classes" << 4 << 2 << "Semi-Private Vorlets" << qulonglong(3);
        QTest::newRow("types: managed") << "Vorlet Types" << 20 << 1 << "Managed Vorlets" << qulonglong(11);
        QTest::newRow("types: lists") << "Vorlet Types" << 20 << 8 << "List Vorlets" << qulonglong(12);
        QTest::newRow("file kinds: special") << "File Vorlet Types" << 11 << 9 << "Special Vorlets" << qulonglong(13);
        QTest::newRow("file kinds: unknown") << "File Vorlet Types" << 11 << 10 << "Unknown Vorlets" << qulonglong(14);
        // The attribute counters follow the bits, not the row order.
        QTest::newRow("attributes: multiple tags") << "Vorlet Attributes" << 22 << 8 << "Multiple Tags Vorlets"
                                                   << qulonglong(116);
        QTest::newRow("attributes: memcached") << "Vorlet Attributes" << 22 << 9 << "Memcached Vorlets"
                                               << qulonglong(114);
        QTest::newRow("attributes: partial") << "Vorlet Attributes" << 22 << 11 << "Partial Vorlets" << qulonglong(0);
        QTest::newRow("attributes: read-only") << "Vorlet Attributes" << 22 << 15 << "Read-Only Vorlets"
                                               << qulonglong(112);
        QTest::newRow("attributes: write-protected") << "Vorlet Attributes" << 22 << 21 << "Write-Protected Vorlets"
                                                     << qulonglong(129);
        QTest::newRow("fragmentation") << "Vorlet Fragmentation" << 4 << 3 << "Highly Fragmented Vorlets"
                                       << qulonglong(15);
        QTest::newRow("without tags") << "Tags" << 2 << 1 << "Vorlets without tags" << qulonglong(100 - 16);
        // Block totals keep all 64 bits.
        QTest::newRow("blocks past 32 bits") << "Vorlet Blocks" << 4 << 1 << "Private Vorlet Blocks"
                                             << qulonglong(5000000001ULL);
        QTest::newRow("domain name") << "Domain Name" << 0 << -1 << QString() << qulonglong(0);
        QTest::newRow("no such group") << "Vorlet classes" << 0 << -1 << QString() << qulonglong(0);
    }
    void groupRows() {
        QFETCH(QString, group);
        QFETCH(int, rows);
        QFETCH(int, probe);
        QFETCH(QString, label);
        QFETCH(qulonglong, count);
        TableStatistics s{};
        s.entries = 100;
        s.semiPrivateEntries = 3;
        s.otherObjects = 11;
        s.otherLists = 12;
        s.fileKinds[10].count = 13;
        s.fileKinds[0].count = 14;
        s.largeList = 15;
        s.tagged = 16;
        s.privateBlocks = 5000000001ULL;
        for (size_t i = 0; i < 23; ++i) {
            if (kStatisticsAttributeBits[i] >= 0) s.attributes[i] = 100 + kStatisticsAttributeBits[i];
        }
        const std::vector<StatusRow> got = StatusGroupRows(group, s);
        QCOMPARE(int(got.size()), rows);
        if (probe < 0) return;
        QCOMPARE(got[probe].label, label);
        QCOMPARE(qulonglong(got[probe].count), count);
    }

    void refreshListsTheNineGroupsAndClassesAddUp() {
        StatusWorld w;
        QVERIFY(w.Start());
        w.pod->AddTagDefinition(".test.rank", kRankTagId, true);
        const VorletID tagged = w.Make(VorletClasses::Public, VorletTypes::Link, LinkSubtypes::Link);
        QVERIFY(tagged);
        QVERIFY(w.Make(VorletClasses::Private, VorletTypes::Link, LinkSubtypes::Link));
        QVERIFY(w.Make(VorletClasses::SemiPrivate, VorletTypes::Link, LinkSubtypes::Link));
        TableStatistics before{};
        w.pod->GetStatistics(before);
        Value rank = Value::FromInt64(7, DataType::INTEGER);
        QVERIFY(w.pod->SetTagValue(tagged, kRankTag, &rank));

        w.Refresh();
        QTreeWidget* list = w.tab->MainList();
        const QStringList expected{"Domain Name",       "Pod Name",          "Vorlet Classes",
                                   "Vorlet Types",      "File Vorlet Types", "Vorlet Attributes",
                                   "Vorlet Fragmentation", "Tags",           "Vorlet Blocks"};
        QCOMPARE(list->topLevelItemCount(), 9);
        for (int i = 0; i < 9; ++i) QCOMPARE(list->topLevelItem(i)->text(0), expected[i]);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Local"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Mem"));
        QCOMPARE(list->topLevelItem(0)->background(0).color(), QColor(255, 200, 70));
        QVERIFY(list->topLevelItem(1)->icon(0).isNull());
        QVERIFY(!list->topLevelItem(2)->icon(0).isNull());
        QVERIFY(list->topLevelItem(3)->text(1).isEmpty());
        const TableStatistics& s = w.tab->Statistics();
        QVERIFY(s.entries >= 3);
        QCOMPARE(w.Group("Vorlet Classes")->text(1), Count(s.entries));
        QCOMPARE(w.Group("Vorlet Blocks")->text(1), Count(s.blocks));
        QVERIFY(w.Group("Vorlet Classes")->isSelected());
        QCOMPARE(w.tab->StatsModel()->rowCount(), 0);

        w.Show(QStringLiteral("Vorlet Classes"));
        QCOMPARE(w.tab->StatsModel()->rowCount(), 4);
        QCOMPARE(w.tab->StatsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Vorlet Classes"));
        QCOMPARE(w.tab->StatsModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Count"));
        uint64_t sum = 0;
        for (const StatusRow& row : w.tab->ChartRows()) sum += row.count;
        QCOMPARE(sum, uint64_t{s.entries});
        QCOMPARE(w.Cell(0, 0), QStringLiteral("Public Vorlets"));
        QVERIFY(w.Cell(0, 1).toULongLong() >= 1);
        QCOMPARE(w.Cell(3, 1), Count(s.systemEntries));

        w.Show(QStringLiteral("Tags"));
        QCOMPARE(w.tab->StatsModel()->rowCount(), 2);
        QCOMPARE(w.tab->ChartRows()[0].count, uint64_t{before.tagged} + 1);
        QCOMPARE(w.tab->ChartRows()[0].count + w.tab->ChartRows()[1].count, uint64_t{s.entries});

        // A click on a name line changes nothing.
        w.Show(QStringLiteral("Pod Name"));
        QCOMPARE(w.tab->StatsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tags"));
        QCOMPARE(w.tab->StatsModel()->rowCount(), 2);

        // A second refresh empties the table and keeps the chart.
        QChartView* shown = w.tab->ChartView();
        w.Refresh();
        QCOMPARE(w.tab->StatsModel()->rowCount(), 0);
        QCOMPARE(w.tab->MainList()->topLevelItemCount(), 9);
        QCOMPARE(w.tab->ChartView(), shown);
    }

    void theChartFollowsTypeThemeAndLegend() {
        StatusWorld w;
        QVERIFY(w.Start());
        w.Refresh();
        QVERIFY(w.Chart());
        QCOMPARE(w.Chart()->theme(), QChart::ChartThemeDark);
        QVERIFY(w.Chart()->legend()->isVisible());
        QCOMPARE(w.Chart()->legend()->alignment(), Qt::Alignment(Qt::AlignLeft));

        // No file objects: every row is 0 and so is the axis.
        w.Show(QStringLiteral("File Vorlet Types"));
        QCOMPARE(w.tab->StatsModel()->rowCount(), 11);
        const QList<QAbstractAxis*> axes = w.Chart()->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(axes.front());
        QVERIFY(axis);
        QCOMPARE(axis->min(), 0.0);
        QCOMPARE(axis->max(), 0.0);
        auto* bars = qobject_cast<QBarSeries*>(w.Chart()->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->count(), 11);
        QVERIFY(bars->isLabelsVisible());
        QVERIFY(w.tab->ChartView()->renderHints().testFlag(QPainter::Antialiasing));

        w.Box("comboBoxLegend")->setCurrentIndex(4);
        QVERIFY(!w.Chart()->legend()->isVisible());
        w.Box("comboBoxLegend")->setCurrentIndex(2);
        QVERIFY(w.Chart()->legend()->isVisible());
        QCOMPARE(w.Chart()->legend()->alignment(), Qt::Alignment(Qt::AlignTop));

        w.Box("comboBoxTheme")->setCurrentIndex(2);
        QCOMPARE(w.Chart()->theme(), QChart::ChartThemeLight);

        // The pie is rebuilt from the last group's rows with the settings chosen so far; the
        // anti-aliasing box counts at the rebuild.
        w.Show(QStringLiteral("Vorlet Classes"));
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBoxAntiAliasing"))->setChecked(false);
        w.Box("comboBoxChartType")->setCurrentIndex(1);
        auto* pie = qobject_cast<QPieSeries*>(w.Chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 4);
        QCOMPARE(pie->slices().at(3)->label(), QStringLiteral("System Vorlets"));
        QCOMPARE(qulonglong(pie->sum()), qulonglong(w.tab->Statistics().entries));
        QVERIFY(w.Chart()->axes().isEmpty());
        QCOMPARE(w.Chart()->theme(), QChart::ChartThemeLight);
        QCOMPARE(w.Chart()->legend()->alignment(), Qt::Alignment(Qt::AlignTop));
        QVERIFY(!w.tab->ChartView()->renderHints().testFlag(QPainter::Antialiasing));
    }

    void withoutACurrentPodNothingChanges() {
        ShellFixture world;
        Domain* none = nullptr;
        StatusTab tab(&none, nullptr, nullptr, nullptr);
        tab.OnTabActivated(tab.TabIndex());
        tab.on_pushButton_Refresh_clicked();
        QCOMPARE(tab.MainList()->topLevelItemCount(), 0);
        QCOMPARE(tab.StatsModel()->columnCount(), 2);
        QVERIFY(tab.ChartView());
        QCOMPARE(tab.Statistics().entries, 0u);
    }
};

VB_APP_TEST(StatusTabTest)
#include "StatusTabTest.moc"
