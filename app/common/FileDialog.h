#pragma once
// Every file dialog of the program goes through ChooseFile, so that tests can answer it.

#include <QString>
#include <functional>

class QWidget;

namespace Ui {

enum class FileDialogKind { OpenFile, OpenFiles, SaveFile, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenFile;
    QString caption;
    QString folder;
    QString filter;
};

// Answers one dialog with the chosen paths (empty = cancelled).
using FileDialogAnswerer = std::function<QStringList(const FileDialogRequest&)>;

// The chosen paths, empty when the user cancelled. With an answerer installed nothing is
// shown.
QStringList ChooseFile(QWidget* parent, FileDialogKind kind, const QString& caption,
                       const QString& folder, const QString& filter = QString());

// Installs (or, with an empty function, removes) the answerer. GUI thread only.
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

}  // namespace Ui
