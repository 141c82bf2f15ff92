/*
 * Flattens dropped paths into a list of files. CollectDroppedFiles sends folders to
 * CollectFolderFiles, which calls itself for subfolders, and both pass files and link targets to
 * AppendFile. The sets of seen paths last as long as the object, so a second drop on the same
 * object skips what the first one listed.
 */
#include "ui/database_browser/tables/DropExpansion.h"

#include <QDir>
#include <QFileInfo>

#include "import_export/table_load/ImportSideDlgs.h"

DropExpansion::DropExpansion(FolderQuestion question) : question(std::move(question)) {}

bool DropExpansion::AskFolder(const QString& folder, FolderScan* answer) {
    if (question) return question(folder, answer);
    FileMatchingDlg dialog(folder, nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    answer->recurse = dialog.LookInSubFolders();
    answer->applyToAll = dialog.ApplyToAll();
    answer->pattern = dialog.AllFiles() ? QString() : dialog.Pattern();
    return true;
}

void DropExpansion::AppendFile(const QString& path, QStringList* files) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not resolve (a dangling link) is kept as given; the load reports it.
    const QString key = canonical.isEmpty() ? path : canonical;
    if (listedFiles.contains(key)) return;
    listedFiles.insert(key);
    files->append(path);
}

void DropExpansion::CollectDroppedFiles(const QStringList& dropped, QStringList* files) {
    FolderScan scan;
    bool askAgain = true;
    for (const QString& path : dropped) {
        const QFileInfo info(path);
        if (info.isDir()) {
            if (askAgain) {
                // The question fills a copy, so a cancelled one cannot leave half an answer in
                // scan. The folder is then scanned with the last accepted settings, or without
                // subfolders and pattern if there are none.
                FolderScan answer = scan;
                if (AskFolder(path, &answer)) {
                    scan = answer;
                    askAgain = !answer.applyToAll;
                }
            }
            CollectFolderFiles(path, scan.pattern, files, scan.recurse);
        } else if (info.isSymLink()) {
            AppendFile(info.symLinkTarget(), files);
        } else {
            AppendFile(path, files);
        }
    }
}

void DropExpansion::CollectFolderFiles(const QString& folder, const QString& pattern, QStringList* files,
                                       bool recurse) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || enteredFolders.contains(canonical)) return;
    enteredFolders.insert(canonical);
    const QDir dir(folder);
    QFileInfoList entries;
    if (pattern.isEmpty()) {
        entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    } else {
        // Folders are listed without the pattern; otherwise "*.csv" would hide a subfolder named
        // "data" from the recursion.
        entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        entries += dir.entryInfoList({pattern}, QDir::Files, QDir::NoSort);
    }
    for (const QFileInfo& entry : entries) {
        // This is also true for a link to a folder, so the link branch below does not see those.
        if (entry.isDir()) {
            if (recurse) CollectFolderFiles(entry.filePath(), pattern, files, recurse);
        } else if (entry.isSymLink()) {
            AppendFile(entry.symLinkTarget(), files);
        } else {
            AppendFile(entry.filePath(), files);
        }
    }
}
