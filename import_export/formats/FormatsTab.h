#pragma once
// The Formats sub-tab: the global and the local file formats of one File category of the
// current pod side by side, every extension of the pod beside them, and the adding, editing
// and deleting of local formats and the import of definitions files. Every change is
// followed by a refresh, so the trees always show what the pod holds.

#include <cstdint>

#include "app/shell/BrowserTab.h"

class QAction;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ShellHooks;

class FormatsTab : public BrowserTab {
    Q_OBJECT
public:
    FormatsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
               DomainTab* parent);

    // Makes the first category current, which selects it and so refreshes the tab.
    void SelectFirstFileType();
    void OnTabActivated(int index) override;

public Q_SLOTS:
    void on_pushButton_AddLocalFormat_clicked();
    void on_pushButton_Refresh_clicked();
    void on_pushButton_Classify_clicked();
    void on_pushButton_Import_clicked();
    void dataTypesList_ItemSelectionChanged();
    void on_actionCreate_triggered();
    void on_actionDelete_triggered();
    void on_actionEdit_triggered();

private:
    void BuildForm();
    void Refresh();
    // The not-implemented notice of the Refresh and Classify buttons, then a refresh.
    void NoticeThenRefresh(const QString& title);

    // The File category of the last refresh that had a selection; 0 before the first.
    uint16_t currentCategory = 0;
    // The largest id among that category's local formats, raised by every add.
    uint16_t highestLocalId = 0;

    QListWidget* listWidget_dataTypes = nullptr;
    QGroupBox* groupBox_global = nullptr;
    QTreeWidget* treeWidget_GlobalFormats = nullptr;
    QGroupBox* groupBox_local = nullptr;
    QTreeWidget* treeWidget_LocalFormats = nullptr;
    QPushButton* pushButton_Refresh = nullptr;
    QPushButton* pushButton_Classify = nullptr;
    QPushButton* pushButton_AddLocalFormat = nullptr;
    QPushButton* pushButton_Import = nullptr;
    QTreeWidget* treeWidget_Extensions = nullptr;
    QAction* actionCreate = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionEdit = nullptr;
};

// Makes sub-tab 106 a FormatsTab and selects its first category whenever a pod is opened.
void RegisterFormatsTab(ShellHooks& hooks);
