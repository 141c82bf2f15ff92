#pragma once
// Asks for the name, capacity, storage kind and location of a new pod. The location is
// checked and its missing folders made when OK is pressed; the dialog touches no pod.

#include <QDialog>
#include <QString>

#include "engine/storage/PodStorage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CreatePodDlg : public QDialog {
    Q_OBJECT
public:
    explicit CreatePodDlg(QWidget* parent);

    // Valid after exec() returned Accepted. Path is absolute; FOLDER and FILE_SET paths end
    // in a separator.
    const QString& Name() const { return name; }
    const QString& Path() const { return path; }
    int SizeInGB() const { return sizeInGB; }
    PodStorageKind Kind() const { return kind; }
    bool AutoPopulate() const;

    // Runs every check of OK; a refused field shows its box and keeps the dialog open.
    void done(int result) override;

private Q_SLOTS:
    void on_radioButton_singleFile_toggled(bool bEnabled);
    void on_radioButton_fileSet_toggled(bool bEnabled);
    void on_radioButton_folder_toggled(bool bEnabled);

private:
    bool Warn(const QString& title, const QString& text);
    bool Ask(const QString& title, const QString& text);
    bool CheckFolder(QString& location);
    bool CheckFile(const QString& location);
    bool CheckFileSet(const QString& location);

    QLineEdit* podName = nullptr;
    QLineEdit* sizeGB = nullptr;
    QRadioButton* singleFile = nullptr;
    QRadioButton* fileSet = nullptr;
    QRadioButton* folder = nullptr;
    QRadioButton* diskPartition = nullptr;
    QRadioButton* diskSet = nullptr;
    QRadioButton* memoryOnly = nullptr;
    QLabel* singleFileLabel = nullptr;
    QLabel* fileSetLabel = nullptr;
    QLabel* folderLabel = nullptr;
    QLineEdit* singleFilePath = nullptr;
    QLineEdit* fileSetPath = nullptr;
    QLineEdit* folderPath = nullptr;
    QCheckBox* autoPopulate = nullptr;

    QString name;
    QString path;
    int sizeInGB = 100;
    PodStorageKind kind = PodStorageKinds::File;
};
