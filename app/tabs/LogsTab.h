#pragma once
// The Logs sub-tab: the Logger sets of the current pod's semi-private store, and the
// message table of the one the user opens. Log contents are not read yet: every entry shows
// "<Unknown Log> (0 Items)" and an opened log an empty two-column table.

#include "app/shell/BrowserTab.h"

class LogInstanceTreeWidget;
class LogMessageTreeView;
class QAction;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTreeWidgetItem;

class LogsTab : public BrowserTab {
    Q_OBJECT
public:
    LogsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
            DomainTab* parent);

    // Refreshes the list when this tab is the current one and a pod is selected.
    void OnTabActivated(int index) override;
    void RefreshLogInstances();

    LogInstanceTreeWidget* InstanceList() const { return treeWidget_LogInstances; }
    LogMessageTreeView* MessageView() const { return treeView_LogMessages; }

public Q_SLOTS:
    void OnLogInstancesItemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pushButton_TestLogging_clicked();
    void on_actionCreate_Query_triggered();
    void on_actionPerform_Select_all_Query_triggered();

private:
    void BuildForm();

    QSplitter* splitter = nullptr;
    LogInstanceTreeWidget* treeWidget_LogInstances = nullptr;
    LogMessageTreeView* treeView_LogMessages = nullptr;
    QLabel* label_RowInfo = nullptr;
    QPushButton* pushButton_TestLogging = nullptr;
    QSpinBox* spinBox_LogMessageCount = nullptr;
    QAction* actionCreate_Query = nullptr;
    QAction* actionPerform_Select_all_Query = nullptr;
};
