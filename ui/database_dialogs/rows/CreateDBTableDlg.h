#pragma once
// "Create Database Table": names a new table and chooses how data is loaded into it (files
// or the clipboard in a chosen format), with the row limits, CSV handling and the error and
// reject outputs of the import. The caller reads the getters after an accepted run, creates
// the table and starts the load; the dialog itself loads nothing. "Edit Definition..."
// edits and saves the table definition. GUI thread only.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/values/VorletId.h"

class Pod;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CreateDBTableDlg : public QDialog {
    Q_OBJECT
public:
    // paths: the files to import (none: the clipboard is the source and "Import Data" starts
    // unchecked). definitionId 0 disables "Edit Definition..."; the pod is borrowed and may be
    // null. Unknown suffixes among the paths are offered for classification before the
    // constructor returns.
    CreateDBTableDlg(const QString& title, const QString& tableName, const QStringList& paths,
                     VorletID definitionId, Pod* pod, const QStringList& dataTypeNames,
                     QWidget* parent = nullptr);

    void done(int result) override;

    // Read after Accepted; each reads its control as it stands, enabled or not.
    bool GetImportData() const;
    bool GetFromClipboard() const;
    int GetClipboardFormat() const;  // a FileTypeCode
    QStringList GetFiles() const;
    bool GetCombineFiles() const;
    bool GetSkipFirstLine() const;
    bool GetLimitRows() const;
    // The three limits are 0 unless "Limit rows" is checked.
    int GetFirstRow() const;
    int GetLastRow() const;
    int GetMaxRows() const;
    bool GetSkipNonconformingRows() const;
    bool GetAddColumns() const;
    // "," when empty; "<TAB>", "<SPACE>" and "<COMMA>" (any case) as their character;
    // anything else exactly as typed.
    QString GetColumnDelimiter() const;
    // Shows the delimiter in the field as a user types it: a tab as "<TAB>", a blank as
    // "<SPACE>", anything else as it is.
    void SetColumnDelimiter(const QString& delimiter);
    bool GetCheckColumnNames() const;
    QString GetNameDelimiter() const;  // "=" when empty
    QString GetErrorFile() const;
    bool GetTruncateErrorFile() const;
    QString GetRejectFile() const;
    bool GetTruncateRejectFile() const;
    QString GetRejectTable() const;
    // The table name for the file at that index of GetFiles(), with its codes replaced: %F
    // the file's name up to its first dot (empty without such a file), %D %M %Y the local
    // date, %h %m %s the local time. Codes are case-sensitive; replaced text takes part in
    // the later replacements.
    QString GetTableName(int fileIndex) const;

    // Appends the CSV, JSON and JSON Lines paths to the files list and offers the others for
    // classification as CSV (accepted ones are appended, the rest dropped).
    void AddFiles(const QStringList& paths);

    // Whether a file can be written at path: empty paths and existing files pass; otherwise
    // a new file is made there (with any missing folders, which stay) and deleted again.
    static bool CanCreateFile(const QString& path);

    // The clock GetTableName reads; an empty function restores the system's local time.
    using Clock = std::function<QDateTime()>;
    static void SetClock(Clock clock);

public Q_SLOTS:
    void on_radioButton_files_toggled(bool checked);
    void on_radioButton_clipboard_toggled(bool checked);
    void on_checkBox_limitRows_stateChanged(int state);
    void on_pushButton_browse_clicked();
    void on_pushButton_peekClipboard_clicked();
    void on_pushButton_peekFiles_clicked();
    void on_pushButton_editDefinition_clicked();
    void on_pushButton_nameHelp_clicked();

private:
    void BuildForm();
    QWidget* BuildNameRow();
    QWidget* BuildSource();
    QWidget* BuildLimits();
    QWidget* BuildCsvHandling();
    QWidget* BuildOutputs();
    void Connect();
    void FillClipboardFormats();

    Pod* pod;
    VorletID definitionId;
    QStringList dataTypeNames;

    QPushButton* pushButton_editDefinition = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QPushButton* pushButton_nameHelp = nullptr;
    QGroupBox* groupBox_importData = nullptr;
    QCheckBox* checkBox_skipFirstLine = nullptr;
    QCheckBox* checkBox_combineFiles = nullptr;
    QRadioButton* radioButton_clipboard = nullptr;
    QLabel* label_clipboardFormat = nullptr;
    QComboBox* comboBox_clipboardFormat = nullptr;
    QPushButton* pushButton_peekClipboard = nullptr;
    QRadioButton* radioButton_files = nullptr;
    QPushButton* pushButton_browse = nullptr;
    QComboBox* comboBox_files = nullptr;
    QPushButton* pushButton_peekFiles = nullptr;
    QCheckBox* checkBox_limitRows = nullptr;
    QLabel* limitLabels[3] = {};
    QSpinBox* spinBox_firstRow = nullptr;
    QSpinBox* spinBox_lastRow = nullptr;
    QSpinBox* spinBox_maxRows = nullptr;
    QCheckBox* checkBox_skipNonconformingRows = nullptr;
    QCheckBox* checkBox_addColumns = nullptr;
    QLineEdit* lineEdit_fieldDelimiter = nullptr;
    QCheckBox* checkBox_fieldNameCheck = nullptr;
    QLineEdit* lineEdit_fieldNameDelimiter = nullptr;
    QLineEdit* lineEdit_errorFile = nullptr;
    QCheckBox* checkBox_truncateErrorFile = nullptr;
    QLineEdit* lineEdit_rejectTable = nullptr;
    QLineEdit* lineEdit_rejectFile = nullptr;
    QCheckBox* checkBox_truncateRejectFile = nullptr;
};
