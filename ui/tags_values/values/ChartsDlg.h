#pragma once
// Draws up to 250 values as one of eight chart kinds, each value one slice, bar, point or
// box sized by its number or its reference count. Clicked slices, bars, candles and boxes
// add their sizes to "Selected:". The values stay the caller's. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtCharts/QChart>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class Value;

namespace QtCharts {
class QBarSet;
class QBoxSet;
class QCandlestickSet;
class QChartView;
class QPieSlice;
}  // namespace QtCharts

class ChartsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kMaxValues = 250;

    // Kinds: bits of the chart kinds offered (1 pie, 2 bar, 4 line, 8 spline, 16 candlestick,
    // 32 box and whiskers, 64 area, 128 scatter). texts is not read.
    ChartsDlg(const QString& title, const std::vector<Value*>& values, const QStringList& texts, unsigned chartKinds,
              QWidget* parent = nullptr);

    QtCharts::QChartView* ChartView() const { return chartView; }
    // The chart title's suffix for the current measure.
    const QString& ModeSuffix() const { return modeSuffix; }

public Q_SLOTS:
    void on_actionChartTypeChanged(int index);
    void on_actionThemeChanged(int index);
    void on_actionLegendChanged(int index);
    void OnPieSliceClicked(QtCharts::QPieSlice* slice);
    void OnBarSetClicked(int index, QtCharts::QBarSet* set);
    void OnCandlestickSetClicked(QtCharts::QCandlestickSet* set);
    void OnBoxSetClicked(QtCharts::QBoxSet* set);
    void OnCombineValuesStateChanged(int state);
    void OnSplitGroupsStateChanged(int state);
    void OnRefCountOrValueStateChanged(int state);

private:
    void BuildForm();
    void ChooseMeasure(bool byReferenceCount);
    double SizeOf(const Value& value) const;
    QString TextOf(const Value& value) const;
    void ShowSelected();
    // The chart of one kind over the values; null for an unknown kind.
    QtCharts::QChart* MakeChart(unsigned kind);
    QtCharts::QChart* MakePieChart();
    QtCharts::QChart* MakeBarChart();
    QtCharts::QChart* MakeXYChart(unsigned kind);
    void ApplyLegend(QtCharts::QChart* chart) const;

    QString title;
    QString modeSuffix;
    std::vector<Value*> values;
    bool byReferenceCount = false;
    QtCharts::QChartView* chartView = nullptr;
    QtCharts::QChart::ChartTheme theme = QtCharts::QChart::ChartThemeBlueIcy;
    Qt::Alignment legendAlignment = Qt::AlignLeft;
    bool legendVisible = true;
    double total = 0;  // keeps the cents of amounts
    double selectedSum = 0;
    int chartKindIndex = 0;

    QComboBox* comboBox_ChartType = nullptr;
    QComboBox* comboBox_Theme = nullptr;
    QComboBox* comboBox_Legend = nullptr;
    QCheckBox* checkBox_AntiAliasing = nullptr;
    QCheckBox* checkBox_CombineValues = nullptr;
    QCheckBox* checkBox_SplitGroups = nullptr;
    QCheckBox* checkBox_RefCountOrValue = nullptr;
    QVBoxLayout* chartLayout = nullptr;
    QLineEdit* lineEdit_Values = nullptr;
    QLineEdit* lineEdit_Total = nullptr;
    QLineEdit* lineEdit_Selected = nullptr;
};
