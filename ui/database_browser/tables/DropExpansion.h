#pragma once
// Turns the paths dropped on the databases tab's trees into the files to load: folders are
// scanned as the user answers for them, links stand for their targets. A folder is entered
// at most once and a file listed once (both by canonical path), so a link back to a parent
// folder ends the scan. GUI thread only.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class DropExpansion {
public:
    // How one dropped folder is scanned.
    struct FolderScan {
        bool recurse = false;
        bool applyToAll = false;
        QString pattern;  // empty: every file
    };
    // Asks how to scan the folder; false when the user cancelled (the current settings stay).
    using FolderQuestion = std::function<bool(const QString& folder, FolderScan* answer)>;

    // No question: the file-matching dialog asks, without a parent.
    explicit DropExpansion(FolderQuestion question = {});

    // Appends the files of the dropped paths, in drop order, to files.
    void CollectDroppedFiles(const QStringList& dropped, QStringList* files);
    // The folder's files (no sorting; hidden entries left out); subfolders only with recurse.
    void CollectFolderFiles(const QString& folder, const QString& pattern, QStringList* files, bool recurse);

private:
    bool AskFolder(const QString& folder, FolderScan* answer);
    void AppendFile(const QString& path, QStringList* files);

    FolderQuestion question;
    QSet<QString> enteredFolders;
    QSet<QString> listedFiles;
};
