#pragma once
// The small dialogs an import is prepared with: the root of a JSON document, CSV treatment
// of files with unknown suffixes, and how files are found in a dropped folder. Each is
// made, run with exec() and read by its caller.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

class ChooseJsonRootDlg : public QDialog {
    Q_OBJECT
public:
    // One combo item per key path, in the given order.
    ChooseJsonRootDlg(const QStringList& keyPaths, QWidget* parent = nullptr);
    QString GetRoot() const;

private:
    QComboBox* comboBox_jsonRoot = nullptr;
};

class ClassifyCsvFilesDlg : public QDialog {
    Q_OBJECT
public:
    // One list item per file, all selected.
    ClassifyCsvFilesDlg(const QStringList& files, QWidget* parent = nullptr);
    // The files declared CSV; filled when accepted with "Treat selected files as CSV".
    const QStringList& CsvFiles() const { return csvFiles; }

    void done(int result) override;

public Q_SLOTS:
    // A text viewer of the first 5 lines of each selected file, one after the other.
    void on_peekButton_clicked();

private:
    QListWidget* listWidget_Files = nullptr;
    QCheckBox* checkBox_treatAsCsv = nullptr;
    QStringList csvFiles;
};

class FileMatchingDlg : public QDialog {
    Q_OBJECT
public:
    FileMatchingDlg(const QString& title, QWidget* parent = nullptr);

    bool LookInSubFolders() const;
    bool ApplyToAll() const;
    bool AllFiles() const;
    // Empty with "Any files (e.g. *.*)", else the pattern's text.
    QString Pattern() const;

private:
    QCheckBox* checkBox_walkTree = nullptr;
    QRadioButton* radioButton_allFiles = nullptr;
    QRadioButton* radioButton = nullptr;
    QLineEdit* lineEdit_filePattern = nullptr;
    QCheckBox* checkBox_applyAll = nullptr;
};
