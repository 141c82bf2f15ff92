// The charts dialog over small value lists: every kind's series, the 250-value cut, the
// measure switch, clicks on bars, the legend and an offscreen rendering.

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <set>

#include "AppTests.h"
#include "engine/values/Value.h"
#include "ui/tags_values/values/ChartsDlg.h"

using namespace QtCharts;

namespace {

// Feeds the charts dialog small lists of values and checks the chart series, the fields and the
// labels it derives from them. OwnedValues keeps the values alive and hands the dialog plain
// pointers to them, so each test declares it before the dialog, which is then destroyed first.
// Numbers() makes the usual list, in which a value and its reference count always differ, so the
// two measures cannot be mistaken for each other. Clicks on bars are imitated by sending the
// series' own signal, so no mouse or visible window is needed.
struct OwnedValues {
    std::vector<std::unique_ptr<Value>> owned;
    // Points at the values held by the other vector, in the same order. The pointers stay good
    // while that vector grows, because the values live on the heap and only their owners move.
    std::vector<Value*> list;
    // Reads the text as the given type and sets the reference count by hand, as no stored object
    // refers to these values.
    void Add(const std::string& text, DataType type, uint32_t count) {
        owned.push_back(std::make_unique<Value>(Value::FromText(text, type)));
        owned.back()->SetRefCount(count);
        list.push_back(owned.back().get());
    }
};

// Value i is i times 10 with reference count i: for 3 that is 10, 20 and 30 with counts 1, 2 and
// 3, which total 60 by number but 6 by reference.
OwnedValues Numbers(int count) {
    OwnedValues values;
    for (int i = 1; i <= count; ++i) values.Add(std::to_string(i * 10), DataType::INTEGER, static_cast<uint32_t>(i));
    return values;
}

// The name must belong to a line edit of the dialog, since the result of the search is used
// without a check.
QString Field(ChartsDlg& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(QLatin1String(name))->text();
}

// Each series class counts its items in its own way, so the series is cast by its reported type.
// For bars the count is that of the bar sets, which works because the dialog makes one set per
// value; an area is counted along its upper line.
int ItemCount(QAbstractSeries* series) {
    switch (series->type()) {
        case QAbstractSeries::SeriesTypePie:
            return static_cast<QPieSeries*>(series)->count();
        case QAbstractSeries::SeriesTypeBar:
            return static_cast<QBarSeries*>(series)->count();
        case QAbstractSeries::SeriesTypeCandlestick:
            return static_cast<QCandlestickSeries*>(series)->count();
        case QAbstractSeries::SeriesTypeBoxPlot:
            return static_cast<QBoxPlotSeries*>(series)->count();
        case QAbstractSeries::SeriesTypeArea:
            return static_cast<QAreaSeries*>(series)->upperSeries()->count();
        // Line, spline and scatter series end here and share the base class QXYSeries. A kind not
        // derived from it needs a case of its own above, or this cast would be invalid.
        default:
            return static_cast<QXYSeries*>(series)->count();
    }
}

}  // namespace

class ChartsDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void EveryKindDrawsOneItemPerValue_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seriesType");
        QTest::newRow("bar") << "Bar Graph" << int(QAbstractSeries::SeriesTypeBar);
        QTest::newRow("pie") << "Pie Chart" << int(QAbstractSeries::SeriesTypePie);
        QTest::newRow("line") << "Line Chart" << int(QAbstractSeries::SeriesTypeLine);
        QTest::newRow("spline") << "Spline Chart" << int(QAbstractSeries::SeriesTypeSpline);
        QTest::newRow("candlestick") << "Candlestick Chart" << int(QAbstractSeries::SeriesTypeCandlestick);
        QTest::newRow("box") << "Box and Whiskers Chart" << int(QAbstractSeries::SeriesTypeBoxPlot);
        QTest::newRow("area") << "Area Chart" << int(QAbstractSeries::SeriesTypeArea);
        QTest::newRow("scatter") << "Scatter Chart" << int(QAbstractSeries::SeriesTypeScatter);
    }
    // Chooses the kind by its text and then expects one series of the right type with three items,
    // one for each value.
    void EveryKindDrawsOneItemPerValue() {
        QFETCH(QString, kind);
        QFETCH(int, seriesType);
        OwnedValues values = Numbers(3);
        ChartsDlg dialog(QStringLiteral("Amounts"), values.list, {}, 0xffff);
        auto* kinds = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_ChartType"));
        // Matches the eight rows of the data function, so a kind added to the dialog fails here
        // until it gets a row.
        QCOMPARE(kinds->count(), 8);
        QCOMPARE(kinds->itemText(0), QStringLiteral("Bar Graph"));
        kinds->setCurrentIndex(kinds->findText(kind));
        QVERIFY(dialog.ChartView());
        // Fetched only after the kind is chosen, so that it is the series of the new chart.
        const auto series = dialog.ChartView()->chart()->series();
        QCOMPARE(series.size(), 1);
        QCOMPARE(int(series.front()->type()), seriesType);
        QCOMPARE(ItemCount(series.front()), 3);
        // The values are all numbers, so the dialog starts by measuring their number value and
        // says so after the given title.
        QCOMPARE(dialog.ChartView()->chart()->title(), QStringLiteral("Amounts (By number value)"));
    }

    // Bars are sized by the number itself: an amount in units with its cents (not the
    // hundredths it is kept in), a double rounded, and the total keeps the fraction.
    void NumbersSizeTheBarsTheTotalAndTheAxis_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("largest");
        // The axis ends one percent above the largest bar: 7.5 gives 7.575, 30 gives 30.3 and 8
        // gives 8.08.
        QTest::addColumn<double>("axisTop");
        QTest::newRow("currency") << int(DataType::CURRENCY)
                                  << QStringList{"1.25", "2.50", "3.75", "5.00", "6.25", "7.50"} << "26.25" << 7.5
                                  << 7.575;
        QTest::newRow("integer") << int(DataType::INTEGER) << QStringList{"10", "20", "30"} << "60" << 30.0 << 30.3;
        // The bars become 1, 3 and 8, so the largest is 8 and the total 12.
        QTest::newRow("double rounded") << int(DataType::DOUBLE) << QStringList{"1.4", "2.6", "7.7"} << "12" << 8.0
                                        << 8.08;
    }
    void NumbersSizeTheBarsTheTotalAndTheAxis() {
        QFETCH(int, type);
        QFETCH(QStringList, texts);
        QFETCH(QString, total);
        QFETCH(double, largest);
        QFETCH(double, axisTop);
        OwnedValues values;
        // Each reference count is 1, so measuring by reference would give a total of 6 or 3 and
        // bars of height 1, which none of the rows expects.
        for (const QString& text : texts) values.Add(text.toStdString(), static_cast<DataType>(type), 1);
        ChartsDlg dialog(QStringLiteral("Amounts"), values.list, {}, 0xffff);
        QCOMPARE(dialog.ModeSuffix(), QStringLiteral(" (By number value)"));
        QCOMPARE(Field(dialog, "lineEdit_Total"), total);
        QChart* chart = dialog.ChartView()->chart();
        auto* bars = static_cast<QBarSeries*>(chart->series().front());
        QCOMPARE(bars->count(), texts.size());
        double top = 0;
        // Each bar set holds a single number, so the first entry is the whole height of the bar.
        for (QBarSet* set : bars->barSets()) top = std::max(top, set->at(0));
        QCOMPARE(top, largest);
        const auto vertical = chart->axes(Qt::Vertical);
        QCOMPARE(vertical.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(vertical.front());
        QVERIFY(axis);
        QCOMPARE(axis->max(), axisTop);
        // A click on the last (largest) bar selects its size.
        Q_EMIT bars->clicked(0, bars->barSets().back());
        // The rows list their texts in rising order, so the last set is the largest. The text has
        // no trailing zeros: 7.5 shows as "7.5" and 8 as "8".
        QCOMPARE(Field(dialog, "lineEdit_Selected"), QString::number(largest, 'g', 6));
    }

    void KeepsTheFirst250Values() {
        // One value more than the dialog keeps, the shortest list that gets cut. Both the field
        // and the chart must show 250.
        OwnedValues values = Numbers(251);
        ChartsDlg dialog(QStringLiteral("Many"), values.list, {}, 0xffff);
        QCOMPARE(Field(dialog, "lineEdit_Values"), QStringLiteral("250"));
        QCOMPARE(ItemCount(dialog.ChartView()->chart()->series().front()), 250);
    }

    void MeasureToggledTwiceReturnsAndKeepsTheTotal() {
        OwnedValues values = Numbers(3);
        // A single text among the numbers makes the dialog start with reference counts, which sum
        // to 1 + 2 + 3 + 4 = 10.
        values.Add("text", DataType::STRING, 4);
        ChartsDlg dialog(QStringLiteral("Mixed"), values.list, {}, 0xffff);
        auto* measure = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_RefCountOrValue"));
        QCOMPARE(dialog.ModeSuffix(), QStringLiteral(" (By reference count)"));
        QCOMPARE(measure->text(), QStringLiteral("Display values as numbers"));
        const QString total = Field(dialog, "lineEdit_Total");
        QCOMPARE(total, QStringLiteral("10"));
        // toggle() changes the box without sending a clicked signal, so the dialog has to follow
        // the state of the box and not the click.
        measure->toggle();
        QCOMPARE(dialog.ModeSuffix(), QStringLiteral(" (By number value)"));
        measure->toggle();
        QCOMPARE(dialog.ModeSuffix(), QStringLiteral(" (By reference count)"));
        QCOMPARE(measure->text(), QStringLiteral("Display values as numbers"));
        // Compared with the total read at the start: switching there and back must not add to it
        // or lose the share of the text value.
        QCOMPARE(Field(dialog, "lineEdit_Total"), total);
        QCOMPARE(dialog.ChartView()->chart()->title(), QStringLiteral("Mixed (By reference count)"));
    }

    void TwoClicksOnOneBarLeaveNothingSelected() {
        OwnedValues values = Numbers(3);
        ChartsDlg dialog(QStringLiteral("Bars"), values.list, {}, 0xffff);
        auto* bars = static_cast<QBarSeries*>(dialog.ChartView()->chart()->series().front());
        // The second value is 20. The first click adds it to the selected sum and the second takes
        // it out again, leaving 0.
        QBarSet* second = bars->barSets().at(1);
        Q_EMIT bars->clicked(0, second);
        QCOMPARE(Field(dialog, "lineEdit_Selected"), QStringLiteral("20"));
        Q_EMIT bars->clicked(0, second);
        QCOMPARE(Field(dialog, "lineEdit_Selected"), QStringLiteral("0"));
    }

    void LegendNoneThenRight() {
        OwnedValues values = Numbers(3);
        ChartsDlg dialog(QStringLiteral("Legend"), values.list, {}, 0xffff);
        auto* legend = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_Legend"));
        // The legend is hidden first, so the check after "Right" proves that choosing a side also
        // brings it back.
        legend->setCurrentText(QStringLiteral("None"));
        QVERIFY(!dialog.ChartView()->chart()->legend()->isVisible());
        legend->setCurrentText(QStringLiteral("Right"));
        QVERIFY(dialog.ChartView()->chart()->legend()->isVisible());
        QCOMPARE(dialog.ChartView()->chart()->legend()->alignment(), Qt::Alignment(Qt::AlignRight));
    }

    void RendersOffscreen() {
        OwnedValues values = Numbers(3);
        ChartsDlg dialog(QStringLiteral("Picture"), values.list, {}, 0xffff);
        // grab() paints the dialog into a picture without showing it on a screen.
        const QImage image = dialog.grab().toImage();
        QVERIFY(!image.isNull());
        std::set<QRgb> colours;
        // Every seventh pixel in both directions is enough and keeps the loop short: a picture of
        // 700 by 500 needs 7200 reads instead of 350000.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        // A blank picture would give one colour, so more than two means that something was really
        // drawn.
        QVERIFY(colours.size() > 2);
    }
};

VB_APP_TEST(ChartsDlgTest)

#include "ChartsDlgTest.moc"
