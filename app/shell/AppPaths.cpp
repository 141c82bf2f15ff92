/*
 * Keeps one process-wide set of overrides for the program's paths, refresh interval and storage
 * environment. Each getter looks at its override first and falls back to a default worked out at
 * the time of the call, so a setter affects later calls but not settings objects or threads
 * already made.
 */
#include "app/shell/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace AppPaths {

namespace {

constexpr int kDefaultUpdateIntervalMs = 15000;

// The initial values, empty, 0 and null, mean that nothing is overridden.
struct Overrides {
    QString applicationFolder;
    QString settingsRoot;
    QString lockFile;
    int updateIntervalMs = 0;
    Platform::Env* podEnv = nullptr;
};

Overrides& Current() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static Overrides overrides;
    return overrides;
}

}  // namespace

QString ApplicationFolder() {
    if (!Current().applicationFolder.isEmpty()) return Current().applicationFolder;
    return QCoreApplication::applicationDirPath();
}

void SetApplicationFolder(const QString& folder) {
    Current().applicationFolder = folder;
}

QString SettingsRoot() {
    if (!Current().settingsRoot.isEmpty()) return Current().settingsRoot;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void SetSettingsRoot(const QString& folder) {
    Current().settingsRoot = folder;
}

QString SettingsFile(const QString& application) {
    return SettingsRoot() + QStringLiteral("/VorletBrowser/") + application +
           QStringLiteral(".conf");
}

// The explicit path and INI format keep Qt from choosing a location by organisation name.
std::unique_ptr<QSettings> OpenSettings(const QString& application) {
    return std::make_unique<QSettings>(SettingsFile(application), QSettings::IniFormat);
}

QString LockFile() {
    if (!Current().lockFile.isEmpty()) return Current().lockFile;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Qt returns an empty string when there is no runtime folder.
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QStringLiteral("/VorletBrowser.lock");
}

void SetLockFile(const QString& path) {
    Current().lockFile = path;
}

int UpdateIntervalMs() {
    // Zero and negative values fall back: setting -1 gives 15000.
    return Current().updateIntervalMs > 0 ? Current().updateIntervalMs : kDefaultUpdateIntervalMs;
}

void SetUpdateIntervalMs(int ms) {
    Current().updateIntervalMs = ms;
}

Platform::Env* PodEnv() {
    return Current().podEnv;
}

void SetPodEnv(Platform::Env* env) {
    Current().podEnv = env;
}

}  // namespace AppPaths
