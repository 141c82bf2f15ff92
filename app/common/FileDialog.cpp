/*
 * Routes each request for a path either to an installed answerer or to the matching static
 * QFileDialog function. The request is built first, and both the answerer and DialogOptions work
 * from that same description.
 */
#include "app/common/FileDialog.h"

#include <QFileDialog>

namespace Ui {

namespace {

// A function-local static is created on first use, so an answerer can be installed at any point,
// even during start-up.
FileDialogAnswerer& Answerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

}  // namespace

QFileDialog::Options DialogOptions(const FileDialogRequest& request) {
    QFileDialog::Options options;
    if (request.kind == FileDialogKind::Folder) options |= QFileDialog::ShowDirsOnly;
    if (request.kind == FileDialogKind::SaveFile && request.ownOverwriteQuestion)
        options |= QFileDialog::DontConfirmOverwrite;
    return options;
}

QStringList ChooseFile(QWidget* parent, FileDialogKind kind, const QString& caption,
                       const QString& folder, const QString& filter, bool ownOverwriteQuestion) {
    const FileDialogRequest request{kind, caption, folder, filter, ownOverwriteQuestion};
    // The answerer's list is returned as it is, without a check that it fits the kind of dialog.
    if (Answerer()) return Answerer()(request);
    const QFileDialog::Options options = DialogOptions(request);
    QString one;
    switch (kind) {
        case FileDialogKind::OpenFile:
            one = QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, options);
            break;
        case FileDialogKind::OpenFiles:
            // Returns directly because this call already gives a list, which is empty on cancel;
            // the other kinds give one path.
            return QFileDialog::getOpenFileNames(parent, caption, folder, filter, nullptr, options);
        case FileDialogKind::SaveFile:
            one = QFileDialog::getSaveFileName(parent, caption, folder, filter, nullptr, options);
            break;
        case FileDialogKind::Folder:
            one = QFileDialog::getExistingDirectory(parent, caption, folder, options);
            break;
    }
    // Cancelling gives an empty string, which must become an empty list and not a list holding one
    // empty path.
    return one.isEmpty() ? QStringList() : QStringList{one};
}

void SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    Answerer() = std::move(answerer);
}

}  // namespace Ui
