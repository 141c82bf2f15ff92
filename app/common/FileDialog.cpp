#include "app/common/FileDialog.h"

#include <QFileDialog>

namespace Ui {

namespace {

FileDialogAnswerer& Answerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

}  // namespace

QStringList ChooseFile(QWidget* parent, FileDialogKind kind, const QString& caption,
                       const QString& folder, const QString& filter) {
    if (Answerer()) return Answerer()(FileDialogRequest{kind, caption, folder, filter});
    QString one;
    switch (kind) {
        case FileDialogKind::OpenFile:
            one = QFileDialog::getOpenFileName(parent, caption, folder, filter);
            break;
        case FileDialogKind::OpenFiles:
            return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
        case FileDialogKind::SaveFile:
            one = QFileDialog::getSaveFileName(parent, caption, folder, filter);
            break;
        case FileDialogKind::Folder:
            one = QFileDialog::getExistingDirectory(parent, caption, folder);
            break;
    }
    return one.isEmpty() ? QStringList() : QStringList{one};
}

void SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    Answerer() = std::move(answerer);
}

}  // namespace Ui
