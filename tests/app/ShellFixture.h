#pragma once
// A private world for one shell test: its own program folder (with Config and StyleSheets),
// settings root and instance lock in a temporary folder, the shell's own sub-tabs and those of
// the folder under test (VB_TESTED_FOLDER) but no other hooks, and a box script that fails the
// test for any box it did not expect.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/shell/AppPaths.h"
#include "app/shell/RegisterShell.h"
#include "app/shell/ShellHooks.h"
#include "AppTests.h"
#include "BoxScript.h"

class ShellFixture {
public:
    ShellFixture() {
        QDir(folder.path()).mkpath(QStringLiteral("program/Config"));
        QDir(folder.path()).mkpath(QStringLiteral("settings"));
        QDir(folder.path()).mkpath(QStringLiteral("data"));
        AppPaths::SetApplicationFolder(Path(QStringLiteral("program")));
        AppPaths::SetSettingsRoot(Path(QStringLiteral("settings")));
        AppPaths::SetLockFile(Path(QStringLiteral("VorletBrowser.lock")));
        // An hour: every window these tests destroy proves the refresh thread wakes at once.
        AppPaths::SetUpdateIntervalMs(3600 * 1000);
        Hooks() = ShellHooks{};
        RegisterShellSubTabs(Hooks());
        for (const auto& registration : TestedFolderRegistrations()) registration(Hooks());
    }
    ~ShellFixture() {
        Hooks() = ShellHooks{};
        AppPaths::SetApplicationFolder(QString());
        AppPaths::SetSettingsRoot(QString());
        AppPaths::SetLockFile(QString());
        AppPaths::SetUpdateIntervalMs(0);
        AppPaths::SetPodEnv(nullptr);
    }

    QString Path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }
    QString Data(const QString& name) const { return Path(QStringLiteral("data/") + name); }

    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = Path(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A pod list of one domain with the given pods JSON (the members of "pods").
    QString PodList(const QString& name, const QString& domain, const QString& pods) const {
        return Write(name, QStringLiteral("{\"domains\":[{\"domainName\":\"%1\",\"pods\":[%2]}]}")
                               .arg(domain, pods)
                               .toUtf8());
    }
    QString FilePod(const QString& name, const QString& path, int sizeInGB = 1,
                    const QString& type = QStringLiteral("FILE")) const {
        return QStringLiteral("{\"name\":\"%1\",\"path\":\"%2\",\"type\":\"%3\",\"sizeInGB\":%4}")
            .arg(name, path, type)
            .arg(sizeInGB);
    }

    QTemporaryDir folder;
    BoxScript boxes;
};
