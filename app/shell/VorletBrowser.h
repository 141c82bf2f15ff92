#pragma once
// The main window: probes the pod-list files, refuses a second instance, holds the pod-list
// model, the status bar's progress set, the user's defaults and one DomainTab per domain.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "engine/values/NumberFormat.h"

class DomainTab;
class PodList;
class QAction;
class QLabel;
class QLockFile;
class QMenu;
class QTabWidget;
struct DomainEntry;
struct ProgressControls;

// The pod-list files of a command line: every argument (the program's path included)
// ending in ".json" in any case; without arguments the folder's "Pods.json".
QStringList CollectPodListFiles(const QStringList& arguments, const QString& applicationFolder);

class VorletBrowser : public QMainWindow {
    Q_OBJECT
public:
    // *anyValid: whether at least one file passed the probe.
    VorletBrowser(const QStringList& podListFiles, bool* anyValid, QWidget* parent = nullptr);
    // Cancels and joins the workers, stops the domain tabs' refresh, writes the pod list
    // back when it grew, then releases the tabs and their pods.
    ~VorletBrowser() override;

    // False only when another instance runs; otherwise loads the domains and shows the window.
    bool Start();
    bool CheckSingleInstance();
    void ReadSettings();
    void ApplyStyleSheet(const QString& name);
    DomainTab* AddDomainTab(DomainEntry* entry);
    DomainTab* CurrentDomainTab() const;
    DomainTab* FindDomainTab(const QString& domainName) const;
    std::vector<DomainTab*> DomainTabs() const;
    void ShowStatusMessage(const QString& text);
    void HideStatusMessage();

    PodList* Pods() const { return podList.get(); }
    ProgressControls* Controls() const { return progressControls; }
    QAction* Action(const QString& objectName) const;
    // A settings file that could not be written; reported once at close.
    void NoteSettingsFailure(const QString& file);

    // The user's defaults, read by the tabs and dialogs.
    QString defaultExportFolder;
    QString defaultDateTimeFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss");
    NumberFormat defaultNumberFormat;

public Q_SLOTS:
    void on_actionCreateDomain_triggered();
    void on_actionCreatePod_triggered();
    void on_actionDestroyPod_triggered();
    void on_actionChooseProfile_triggered();
    void on_actionChooseStylesheet_triggered();
    void on_actionSetDefaultExportFolder_triggered();
    void on_actionSetDefaultNumberFormat_triggered();
    void on_actionSetDefaultDateTimeFormat_triggered();
    void on_actionLogFlushInterval_triggered();
    void on_actionNewLogInstance_triggered();
    void on_actionTestMultipleProgressBars_triggered();
    void on_actionRunPodTest_triggered();
    void on_actionShowDebugValue_triggered();
    void on_actionViewLogs_triggered();
    void on_actionSetReportingLevel_triggered();
    void on_actionAbout_triggered();
    void on_actionGeneralHelp_triggered();
    void on_actionReleaseNotes_triggered();
    void on_cancelProgressButton_clicked();
    void SetReportingLevel(uint8_t level);
    uint8_t GetReportingLevel() const { return reportingLevel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void BuildStatusBar();
    ProgressControls* MakeProgressControls();
    void WriteSettings();

    QTabWidget* domainTabs = nullptr;
    std::map<QString, QAction*> actions;
    std::unique_ptr<PodList> podList;
    uint32_t nextControlsId = 1;
    std::vector<std::unique_ptr<ProgressControls>> controlsRegistry;
    ProgressControls* progressControls = nullptr;
    std::unique_ptr<QLockFile> singleInstance;
    uint8_t reportingLevel = 3;
    QStringList settingsFailures;
};
