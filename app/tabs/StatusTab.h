#pragma once
// The Status sub-tab: figures of the domain tab's current pod from one statistics pass per
// refresh, a list of statistic groups with their totals, the rows of the group the user
// clicks, and a bar or pie chart of those rows.

#include <QString>
#include <QtCharts/QChartGlobal>
#include <QtCharts/QChart>
#include <cstdint>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/storage/TableStatistics.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
QT_CHARTS_BEGIN_NAMESPACE
class QChartView;
QT_CHARTS_END_NAMESPACE

struct StatusRow {
    QString label;
    // Block totals exceed 32 bits on large pods, so rows carry the full width.
    uint64_t count = 0;
};

// The rows of a statistic group named by its list text, in display order; empty for a name
// that is no group ("Domain Name", "Pod Name", anything else).
std::vector<StatusRow> StatusGroupRows(const QString& group, const TableStatistics& statistics);

class StatusTab : public BrowserTab {
    Q_OBJECT
public:
    StatusTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
              DomainTab* parent);
    ~StatusTab() override;

    void OnTabActivated(int index) override;

    const TableStatistics& Statistics() const { return statistics; }
    QTreeWidget* MainList() const { return treeWidget_MainList; }
    QTableView* StatsList() const { return tableView_StatsList; }
    QStandardItemModel* StatsModel() const { return statsModel; }
    // The chart on screen; null only while it is being replaced.
    QtCharts::QChartView* ChartView() const { return chartView; }
    const std::vector<StatusRow>& ChartRows() const { return chartRows; }

public Q_SLOTS:
    void on_pushButton_Refresh_clicked();
    void OnMainListItemClicked(QTreeWidgetItem* item, int column);
    void on_actionChartTypeChanged(int type);
    void on_actionThemeChanged(int index);
    void on_actionLegendChanged(int index);

private:
    void BuildForm();
    void Refresh();
    void AddRow(const StatusRow& row);
    void ApplyLegend(QtCharts::QChart* chart) const;

    TableStatistics statistics{};
    std::vector<StatusRow> chartRows;
    int chartType = 0;
    QtCharts::QChart::ChartTheme theme = QtCharts::QChart::ChartThemeDark;
    Qt::Alignment legendAlignment = Qt::AlignLeft;
    bool legendVisible = true;
    int rowCounter = 0;

    QtCharts::QChartView* chartView = nullptr;
    QStandardItemModel* statsModel = nullptr;
    QTreeWidget* treeWidget_MainList = nullptr;
    QTableView* tableView_StatsList = nullptr;
    QPushButton* pushButton_Refresh = nullptr;
    QVBoxLayout* graphLayout = nullptr;
    QComboBox* comboBoxChartType = nullptr;
    QComboBox* comboBoxTheme = nullptr;
    QComboBox* comboBoxLegend = nullptr;
    QCheckBox* checkBoxAntiAliasing = nullptr;
};
