#pragma once
// Asks which rows of a results list to write back to the file system as files, how to name
// them and under which folder. The choices are remembered in the "ExportToFiles" settings.
// The caller reads Rows(), TargetFolder(), KeepOriginalPath(), UseFileName() and
// SkipNotImported() after an accepted exec(). Only the export of files is carried out: OK on
// the tag export says so and keeps the dialog open. GUI thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ResultsListTreeView;

class ExportToFilesDlg : public QDialog {
    Q_OBJECT
public:
    // source: the view whose rows are offered (borrowed; may be null: no rows).
    ExportToFilesDlg(ResultsListTreeView* source, QWidget* parent);
    ~ExportToFilesDlg() override;

    ResultsListTreeView* Source() const { return source; }
    // The rows chosen on OK, in list or selection order.
    const std::vector<VorletRecord>& Rows() const { return rows; }
    // The folder text on OK (UTF-8); never empty after an accepted OK.
    const std::string& TargetFolder() const { return targetFolder; }
    // False when "save all to the folder" was chosen.
    bool KeepOriginalPath() const { return keepOriginalPath; }
    // True when files are named after their file-name tag, false for the object ID.
    bool UseFileName() const { return useFileName; }
    // True when objects without an original path are to be left out ("ignore any that were
    // not imported").
    bool SkipNotImported() const { return skipNotImported; }

    void done(int result) override;

public Q_SLOTS:
    void on_radioButton_ExportTags_toggled(bool checked);
    void on_radioButton_ExportVorlets_toggled(bool checked);
    void on_pushButton_BrowseFile_clicked();
    void on_pushButton_BrowseFolder_clicked();

private:
    void BuildForm();
    void LoadSettings();
    // The folder check of OK; false keeps the dialog open.
    bool CheckFolder(const QString& folder);
    bool GatherRows(bool all);

    ResultsListTreeView* source;
    std::vector<VorletRecord> rows;
    std::string targetFolder;
    bool useFileName = true;
    bool keepOriginalPath = true;
    bool skipNotImported = false;

    QGroupBox* groupBox_items = nullptr;
    QRadioButton* radioButton_SelectedItems = nullptr;
    QRadioButton* radioButton_AllItems = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* radioButton_ExportTags = nullptr;
    QLabel* label_Tag = nullptr;
    QComboBox* comboBox_TagName = nullptr;
    QLabel* label_FileName = nullptr;
    QLineEdit* lineEdit_ExportFile = nullptr;
    QPushButton* pushButton_BrowseFile = nullptr;
    QRadioButton* radioButton_ExportVorlets = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QRadioButton* radioButton_FileName = nullptr;
    QRadioButton* radioButton_VorletID = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QRadioButton* radioButton_OriginalPath_Ignore = nullptr;
    QRadioButton* radioButton_OriginalPath_Save = nullptr;
    QRadioButton* radioButton_SaveAll = nullptr;
    QLineEdit* lineEdit_ExportFolder = nullptr;
    QPushButton* pushButton_BrowseFolder = nullptr;
};
