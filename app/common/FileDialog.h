#pragma once
// Every file dialog of the program goes through ChooseFile, so that tests can answer it.

#include <QFileDialog>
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
    // A save whose caller asks its own question about an existing file (overwrite or
    // append): the dialog asks nothing about it first.
    bool ownOverwriteQuestion = false;
};

// Answers one dialog with the chosen paths (empty = cancelled).
using FileDialogAnswerer = std::function<QStringList(const FileDialogRequest&)>;

// The chosen paths, empty when the user cancelled. With an answerer installed nothing is
// shown.
QStringList ChooseFile(QWidget* parent, FileDialogKind kind, const QString& caption,
                       const QString& folder, const QString& filter = QString(),
                       bool ownOverwriteQuestion = false);

// The options the shown dialog gets for the request.
QFileDialog::Options DialogOptions(const FileDialogRequest& request);

// Installs (or, with an empty function, removes) the answerer. GUI thread only.
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

}  // namespace Ui
