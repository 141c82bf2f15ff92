#pragma once
// The one place for where the program lives and keeps its state: its folder (style sheets,
// Config, the default pod list), its settings files, its single-instance lock and the
// refresh interval of the domain tabs. Tests point each of them elsewhere.

#include <QString>
#include <memory>

class QSettings;
namespace Platform {
class Env;
}

namespace AppPaths {

// The program's folder; by default QCoreApplication::applicationDirPath().
QString ApplicationFolder();
void SetApplicationFolder(const QString& folder);  // empty = default

// The folder that holds the "VorletBrowser" settings folder; by default the user's
// configuration folder (XDG_CONFIG_HOME, else ~/.config).
QString SettingsRoot();
void SetSettingsRoot(const QString& folder);  // empty = default

// The INI file of one settings application ("Settings", "TabLists", ...):
// SettingsRoot()/VorletBrowser/<application>.conf.
QString SettingsFile(const QString& application);
std::unique_ptr<QSettings> OpenSettings(const QString& application);

// The single-instance lock: "VorletBrowser.lock" in the user's runtime folder
// (XDG_RUNTIME_DIR), else in the temporary folder.
QString LockFile();
void SetLockFile(const QString& path);  // empty = default

// How often a domain tab refreshes and flushes its pods; 15 seconds by default.
int UpdateIntervalMs();
void SetUpdateIntervalMs(int ms);  // <= 0 = default

// What the media of the pods the shell opens go through; null (the default) is the system.
// Tests inject storage faults here; the Env must outlive every pod opened with it.
Platform::Env* PodEnv();
void SetPodEnv(Platform::Env* env);

}  // namespace AppPaths
