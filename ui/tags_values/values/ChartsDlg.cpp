/*
 * Draws a list of values as a chart of the chosen kind and adds up the sizes of the items the user
 * clicks. The constructor builds the form, picks a measure (number or reference count), computes
 * the total and draws the first chart. A new chart kind or measure goes through
 * on_actionChartTypeChanged, which throws the old view away and builds a new chart, while theme
 * and legend changes are applied to the chart in place and kept for the next one. SizeOf is the
 * single source of item sizes, so a change of measure needs a rebuild to show.
 */
#include "ui/tags_values/values/ChartsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>

#include "app/common/FormRows.h"
#include "engine/values/Value.h"

using namespace QtCharts;

namespace {

const QString kByNumber = QStringLiteral(" (By number value)");
const QString kByReferenceCount = QStringLiteral(" (By reference count)");
// A dynamic property that marks bar, candlestick and box sets as selected. Pie slices do not use
// it; their exploded state plays that part.
const char* const kSelectedProperty = "Selected";

// The bit is stored as the combo box entry's data, because an entry's index depends on which kinds
// are offered: with bits 1 and 4, Pie Chart is entry 0 and Line Chart entry 1.
struct ChartKind {
    unsigned bit;
    const char* text;
};
const ChartKind kChartKinds[] = {{2, "Bar Graph"},          {1, "Pie Chart"},
                                 {4, "Line Chart"},         {8, "Spline Chart"},
                                 {16, "Candlestick Chart"}, {32, "Box and Whiskers Chart"},
                                 {64, "Area Chart"},        {128, "Scatter Chart"}};

struct Theme {
    const char* text;
    QChart::ChartTheme theme;
};
// The order matters: on_actionThemeChanged uses the combo box index as the index into this table,
// and the first entry must match the initial value of theme.
const Theme kThemes[] = {{"Blue Icy", QChart::ChartThemeBlueIcy},
                         {"Light", QChart::ChartThemeLight},
                         {"Brown Sand", QChart::ChartThemeBrownSand},
                         {"Blue Cerulean", QChart::ChartThemeBlueCerulean},
                         {"Blue Ncs", QChart::ChartThemeBlueNcs},
                         {"Dark", QChart::ChartThemeDark},
                         {"High Contrast", QChart::ChartThemeHighContrast},
                         {"Qt", QChart::ChartThemeQt}};

// Parallel to the first four entries of kLegendTexts. The fifth, "None", has no alignment and
// hides the legend.
const Qt::Alignment kLegendAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
const char* const kLegendTexts[] = {"Left", "Right", "Top", "Bottom", "None"};

QString GeneralNumber(double x) {
    // Six significant digits, with an exponent when the number needs more: 12.5 stays "12.5" and
    // 1234567 becomes "1.23457e+06".
    return QString::number(x, 'g', 6);
}

// Toggles the object's "Selected" property: the size to add (selected now) or subtract.
double ToggleSelected(QObject* item, double size) {
    // A property that was never set reads as false, so box sets, which are created without it,
    // count as unselected on their first click.
    const bool wasSelected = item->property(kSelectedProperty).toBool();
    item->setProperty(kSelectedProperty, !wasSelected);
    return wasSelected ? -size : size;
}

}  // namespace

ChartsDlg::ChartsDlg(const QString& title, const std::vector<Value*>& values, const QStringList&, unsigned chartKinds,
                     QWidget* parent)
    : QDialog(parent), title(title) {
    // Only the pointers are copied, and at most the first 250 of them, so the values must outlive
    // the dialog. A rebuild reads them again.
    this->values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), kMaxValues)));
    BuildForm();
    // Entries follow the table, not the bit values: if both are offered, Bar Graph (2) comes
    // before Pie Chart (1) and is the kind drawn first.
    for (const ChartKind& kind : kChartKinds) {
        if (chartKinds & kind.bit) comboBox_ChartType->addItem(QString::fromLatin1(kind.text), kind.bit);
    }
    for (const Theme& t : kThemes) comboBox_Theme->addItem(QString::fromLatin1(t.text));
    for (const char* text : kLegendTexts) comboBox_Legend->addItem(QString::fromLatin1(text));

    // One value that is not numeric switches the whole chart to reference counts, since sizes of
    // both sorts cannot share an axis. An empty list counts as all numbers.
    const bool allNumbers =
        std::all_of(this->values.begin(), this->values.end(), [](const Value* v) { return v->IsNumeric(); });
    // Must come before the sum, because SizeOf reads the measure chosen here.
    ChooseMeasure(!allNumbers);
    double sum = 0;
    for (const Value* v : this->values) sum += SizeOf(*v);
    total = sum;
    lineEdit_Total->setText(QStringLiteral("%L1").arg(total, 0, 'g', 6));
    lineEdit_Values->setText(QStringLiteral("%L1").arg(this->values.size()));

    // Connected only after the combo boxes are filled: the first addItem moves the current index
    // from -1 to 0, and the signal would otherwise build a chart before the measure is chosen.
    // That is why the first chart is asked for by hand at the end.
    connect(comboBox_ChartType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChartsDlg::on_actionChartTypeChanged);
    connect(comboBox_Theme, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ChartsDlg::on_actionThemeChanged);
    connect(comboBox_Legend, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChartsDlg::on_actionLegendChanged);
    connect(checkBox_CombineValues, &QCheckBox::stateChanged, this, &ChartsDlg::OnCombineValuesStateChanged);
    connect(checkBox_SplitGroups, &QCheckBox::stateChanged, this, &ChartsDlg::OnSplitGroupsStateChanged);
    connect(checkBox_RefCountOrValue, &QCheckBox::stateChanged, this, &ChartsDlg::OnRefCountOrValueStateChanged);
    on_actionChartTypeChanged(0);
}

// Creates every widget the other methods use without a null check, so the constructor calls it
// before anything else that touches the form.
void ChartsDlg::BuildForm() {
    setObjectName(QStringLiteral("ChartsDlg"));
    setWindowTitle(QStringLiteral("Charts"));
    resize(890, 771);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* choices = new QHBoxLayout;
    comboBox_ChartType = Named(new QComboBox(this), "comboBox_ChartType");
    AddFormRow(choices, "label_ChartType", QStringLiteral("Chart Type:"), comboBox_ChartType,
               QStringLiteral("Select type of chart to display"));
    comboBox_Theme = Named(new QComboBox(this), "comboBox_Theme");
    AddFormRow(choices, "label_Theme", QStringLiteral("   Theme: "), comboBox_Theme,
               QStringLiteral("Select a color theme"));
    comboBox_Legend = Named(new QComboBox(this), "comboBox_Legend");
    AddFormRow(choices, "label_Legend", QStringLiteral("   Legend:"), comboBox_Legend,
               QStringLiteral("Select where to place the legend"));
    checkBox_AntiAliasing = Named(new QCheckBox(QStringLiteral("Anti-aliasing"), this), "checkBox_AntiAliasing",
                                  QStringLiteral("Smooth out the graph"));
    checkBox_AntiAliasing->setChecked(true);
    choices->addWidget(checkBox_AntiAliasing);
    layout->addLayout(choices);

    auto* options = new QHBoxLayout;
    checkBox_CombineValues =
        Named(new QCheckBox(QStringLiteral("Combine values in the same group"), this), "checkBox_CombineValues");
    checkBox_SplitGroups =
        Named(new QCheckBox(QStringLiteral("Split groups into separate graphs"), this), "checkBox_SplitGroups");
    // Made without a text; ChooseMeasure supplies it, as it depends on the measure in use.
    checkBox_RefCountOrValue = Named(new QCheckBox(this), "checkBox_RefCountOrValue");
    options->addWidget(checkBox_CombineValues);
    options->addWidget(checkBox_SplitGroups);
    options->addWidget(checkBox_RefCountOrValue);
    layout->addLayout(options);

    chartLayout = new QVBoxLayout;
    chartLayout->setObjectName(QStringLiteral("chartLayout"));
    // The stretch of 1 gives the chart the spare height, while the rows above and below keep their
    // own.
    layout->addLayout(chartLayout, 1);

    auto* counts = new QHBoxLayout;
    lineEdit_Values = Named(new QLineEdit(this), "lineEdit_Values");
    AddFormRow(counts, "label_Values", QStringLiteral("Values:"), lineEdit_Values,
               QStringLiteral("Number of unique values"));
    lineEdit_Total = Named(new QLineEdit(this), "lineEdit_Total");
    AddFormRow(counts, "label_Total", QStringLiteral("Total:"), lineEdit_Total, QStringLiteral("Total of all the values"));
    lineEdit_Selected = Named(new QLineEdit(this), "lineEdit_Selected");
    AddFormRow(counts, "label_Selected", QStringLiteral("Selected:"), lineEdit_Selected,
               QStringLiteral("Number of selected values"));
    layout->addLayout(counts);
}

// The suffix names the measure in use, but the checkbox offers the other one. Nothing is redrawn
// here; a caller that already shows a chart has to rebuild it.
void ChartsDlg::ChooseMeasure(bool byCount) {
    byReferenceCount = byCount;
    modeSuffix = byCount ? kByReferenceCount : kByNumber;
    checkBox_RefCountOrValue->setText(byCount ? QStringLiteral("Display values as numbers")
                                              : QStringLiteral("Display reference counts"));
}

double ChartsDlg::SizeOf(const Value& value) const {
    if (byReferenceCount) return static_cast<double>(value.RefCount());
    // An amount is charted in units with its cents, not in the hundredths it is kept in.
    if (value.Type() == DataType::CURRENCY) return value.ToDouble();
    // Whole numbers beyond 2^53 are rounded to the nearest double, which is the type the chart
    // series take.
    return static_cast<double>(value.ToInt64());
}

// Names a value wherever a chart shows it: as slice label, bar or box label, and candlestick
// category. fromStdString reads the text as UTF-8.
QString ChartsDlg::TextOf(const Value& value) const {
    return QString::fromStdString(value.ToText(nullptr));
}

void ChartsDlg::ShowSelected() {
    lineEdit_Selected->setText(GeneralNumber(selectedSum));
}

// Replaces the whole chart. The view owns its chart, so deleting it also deletes the series and
// sets with their selection marks, and the selected sum has to start again from 0 with them.
void ChartsDlg::on_actionChartTypeChanged(int index) {
    if (chartView) {
        chartLayout->removeWidget(chartView);
        delete chartView;
        chartView = nullptr;
    }
    // The checkbox is read each time a chart is built, and its state then holds for that view.
    const bool antiAliasing = checkBox_AntiAliasing->isChecked();
    selectedSum = 0;
    ShowSelected();
    // If no kind is offered, the item data is invalid and reads as 0, MakeChart returns null, and
    // the dialog stays without a chart view. The theme and legend slots check for that.
    QChart* chart = MakeChart(comboBox_ChartType->itemData(index).toUInt());
    if (!chart) return;
    // The view takes ownership of the chart.
    chartView = new QChartView(chart, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing, antiAliasing);
    chartLayout->addWidget(chartView);
    // Remembered so that a change of measure can redraw the same kind.
    chartKindIndex = index;
}

// Expects a single bit. A combination such as 3 is no kind and gives null.
QChart* ChartsDlg::MakeChart(unsigned kind) {
    switch (kind) {
        case 1:
            return MakePieChart();
        case 2:
            return MakeBarChart();
        case 4:
        case 8:
        case 16:
        case 32:
        case 64:
        case 128:
            return MakeXYChart(kind);
        default:
            return nullptr;
    }
}

// Works from the stored legend choice, so a chart built later starts with the placement picked for
// the one before it.
void ChartsDlg::ApplyLegend(QChart* chart) const {
    chart->legend()->setVisible(legendVisible);
    chart->legend()->setAlignment(legendAlignment);
}

// Each value becomes one slice, whose value is the size SizeOf gives, so OnPieSliceClicked can
// take the amount from the slice itself.
QChart* ChartsDlg::MakePieChart() {
    auto* series = new QPieSeries();
    for (const Value* v : values) {
        QPieSlice* slice = series->append(TextOf(*v), SizeOf(*v));
        slice->setLabelVisible(true);
    }
    connect(series, &QPieSeries::clicked, this, &ChartsDlg::OnPieSliceClicked);
    auto* chart = new QChart();
    chart->addSeries(series);
    chart->setTitle(title + modeSuffix);
    ApplyLegend(chart);
    chart->setTheme(theme);
    return chart;
}

QChart* ChartsDlg::MakeBarChart() {
    auto* series = new QBarSeries();
    double largest = 0;
    // Each value gets a bar set of its own with a single entry, which gives it its own label and
    // legend entry. The index passed to OnBarSetClicked is therefore 0.
    for (const Value* v : values) {
        auto* set = new QBarSet(TextOf(*v));
        const double size = SizeOf(*v);
        *set << size;
        set->setProperty(kSelectedProperty, false);
        series->append(set);
        largest = std::max(largest, size);
    }
    series->setLabelsVisible(true);
    connect(series, &QBarSeries::clicked, this, &ChartsDlg::OnBarSetClicked);
    auto* chart = new QChart();
    chart->addSeries(series);
    chart->setTitle(title + modeSuffix);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    ApplyLegend(chart);
    chart->setTheme(theme);
    auto* axis = new QValueAxis();
    // The axis is made by hand so that the bars stand on 0, with 1% of headroom: a largest size of
    // 200 gives a range of 0 to 202.
    axis->setRange(0, largest * 1.01);
    // The axis must be added to the chart before the series can be attached to it.
    chart->addAxis(axis, Qt::AlignLeft);
    series->attachAxis(axis);
    return chart;
}

// Builds the kinds that use default axes. The switch only makes the series; title, legend, theme
// and axes are then set in one place for all of them. An unknown kind returns before a chart is
// allocated.
QChart* ChartsDlg::MakeXYChart(unsigned kind) {
    QAbstractSeries* series = nullptr;
    QStringList categories;
    switch (kind) {
        case 4:
        case 8: {
            // A spline series is a line series too, so one loop fills both. A value's position in
            // the list, from 0, is its x.
            QLineSeries* line = kind == 4 ? new QLineSeries() : new QSplineSeries();
            for (size_t x = 0; x < values.size(); ++x) line->append(static_cast<qreal>(x), SizeOf(*values[x]));
            series = line;
            break;
        }
        case 16: {
            auto* candles = new QCandlestickSeries();
            candles->setIncreasingColor(QColor(Qt::green));
            candles->setDecreasingColor(QColor(Qt::red));
            for (size_t x = 0; x < values.size(); ++x) {
                const double size = SizeOf(*values[x]);
                // Open, high, low and close are all the same size, so OnCandlestickSetClicked can
                // read it back from high(). The last argument is the timestamp, counted from 1.
                auto* set = new QCandlestickSet(size, size, size, size, static_cast<qreal>(x + 1));
                set->setProperty(kSelectedProperty, false);
                candles->append(set);
                // Collected in the order of the candles, since the texts can only be put on the
                // axis once the chart has made it.
                categories.append(TextOf(*values[x]));
            }
            connect(candles, &QCandlestickSeries::clicked, this, &ChartsDlg::OnCandlestickSetClicked);
            series = candles;
            break;
        }
        case 32: {
            auto* boxes = new QBoxPlotSeries();
            boxes->setName(QStringLiteral("Test"));
            for (const Value* v : values) {
                const double size = SizeOf(*v);
                // All five box figures are the one size, which is why OnBoxSetClicked can take the
                // median as the value's size.
                boxes->append(new QBoxSet(size, size, size, size, size, TextOf(*v)));
            }
            connect(boxes, &QBoxPlotSeries::clicked, this, &ChartsDlg::OnBoxSetClicked);
            series = boxes;
            break;
        }
        case 64: {
            auto* upper = new QLineSeries();
            auto* lower = new QLineSeries();
            for (size_t x = 0; x < values.size(); ++x) {
                const double size = SizeOf(*values[x]);
                upper->append(static_cast<qreal>(x), size);
                lower->append(static_cast<qreal>(x), size + 5.0 * static_cast<double>(x));
            }
            auto* area = new QAreaSeries(upper, lower);
            // The area series draws its bounds but does not own them.
            upper->setParent(area);
            lower->setParent(area);
            QPen pen(QColor(0x059605));
            pen.setWidth(3);
            area->setPen(pen);
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
            gradient.setColorAt(0.0, QColor(0x3cc63c));
            gradient.setColorAt(1.0, QColor(0x26f626));
            gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
            area->setBrush(gradient);
            series = area;
            break;
        }
        case 128: {
            auto* scatter = new QScatterSeries();
            scatter->setName(QStringLiteral("Test"));
            scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            scatter->setMarkerSize(15);
            for (size_t x = 0; x < values.size(); ++x) scatter->append(static_cast<qreal>(x), SizeOf(*values[x]));
            series = scatter;
            break;
        }
        default:
            return nullptr;
    }
    auto* chart = new QChart();
    chart->addSeries(series);
    chart->setTitle(title + modeSuffix);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    ApplyLegend(chart);
    // Takes the legend marker from the series, here a circle.
    if (kind == 128) chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->setTheme(theme);
    // Needs the series to be in the chart already, because the axes and their ranges are derived
    // from it.
    chart->createDefaultAxes();
    if (kind == 16) {
        // The horizontal axis made for candlesticks is a category axis; its labels are replaced by
        // the value texts. The emptiness check comes first because front() on an empty list is
        // undefined.
        const auto horizontal = chart->axes(Qt::Horizontal);
        if (auto* axis = horizontal.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(horizontal.front()))
            axis->setCategories(categories);
    }
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        if (auto* valueAxis = qobject_cast<QValueAxis*>(axis)) {
            // Leaves a margin of 1% at each end: a range of 100 to 200 becomes 99 to 202. Only the
            // first value axis is adjusted.
            valueAxis->setRange(valueAxis->min() * 0.99, valueAxis->max() * 1.01);
            break;
        }
    }
    return chart;
}

void ChartsDlg::on_actionThemeChanged(int index) {
    // An index of -1 means that the combo box has no current entry.
    if (!chartView || index < 0 || index >= static_cast<int>(std::size(kThemes))) return;
    theme = kThemes[index].theme;
    chartView->chart()->setTheme(theme);
}

void ChartsDlg::on_actionLegendChanged(int index) {
    if (!chartView || index < 0 || index > 4) return;
    legendVisible = index != 4;
    // "None" keeps the last alignment: after Top and then None, the legend is hidden but
    // legendAlignment is still Top.
    if (index < 4) legendAlignment = kLegendAlignments[index];
    ApplyLegend(chartView->chart());
}

// The exploded state is the selection mark, so a second click pulls the slice back and subtracts
// the same value that the first one added.
void ChartsDlg::OnPieSliceClicked(QPieSlice* slice) {
    if (slice->isExploded()) {
        slice->setExploded(false);
        selectedSum -= slice->value();
    } else {
        slice->setExploded(true);
        selectedSum += slice->value();
    }
    ShowSelected();
}

void ChartsDlg::OnBarSetClicked(int index, QBarSet* set) {
    selectedSum += ToggleSelected(set, set->at(index));
    ShowSelected();
}

void ChartsDlg::OnCandlestickSetClicked(QCandlestickSet* set) {
    selectedSum += ToggleSelected(set, set->high());
    ShowSelected();
}

void ChartsDlg::OnBoxSetClicked(QBoxSet* set) {
    selectedSum += ToggleSelected(set, set->at(QBoxSet::Median));
    ShowSelected();
}

void ChartsDlg::OnCombineValuesStateChanged(int) {}

void ChartsDlg::OnSplitGroupsStateChanged(int) {}

// The checkbox state is ignored, because unchecked can stand for either measure, depending on what
// the constructor chose. Each change flips the measure, and the redraw also clears the selection,
// so numbers and reference counts are never added into one sum.
void ChartsDlg::OnRefCountOrValueStateChanged(int) {
    ChooseMeasure(!byReferenceCount);
    on_actionChartTypeChanged(chartKindIndex);
}
