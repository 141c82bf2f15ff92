#pragma once
// Asks whether an export appends to an existing file or replaces it, and removes the old
// file for a replacement, asking again while it cannot be removed. Keeps its own copy of
// the path.

#include <QDialog>
#include <QString>

class QRadioButton;

class OverwriteFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit OverwriteFileDlg(const QString& fileName, QWidget* parent = nullptr);

    // True for "Overwrite existing data", false for "Append to end of file" (the default).
    bool GetOverwrite() const;

    // Deletes the file; while that fails asks "Selected file is currently in use (retry?)"
    // under the path's title. True once the file is gone, false when the user answers No
    // (the file is then left as it is).
    bool RemoveFileWithRetry();

private:
    QString fileName;
    QRadioButton* overwrite = nullptr;
};
