#pragma once
// "Choose Format": the file format of an export of tables, result sets or query results (or
// of result-set rows copied as text). The dialog only collects the choice; the caller reads
// the getters after an accepted exec and fills an ExportOptions from them.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "engine/database/ExportOptions.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class FormatTypeDlg : public QDialog {
    Q_OBJECT
public:
    // File exports pass (false, true); clipboard copies and text views (false, false).
    FormatTypeDlg(bool enableUseArray, bool allowSplit, QWidget* parent = nullptr);

    // Accepted: sets the file type from the checked format; XLS and XLSX and a bad row
    // count with splitting show a box titled "Export to File" and keep the dialog open.
    void done(int result) override;

    // The FileTypeCode chosen (2 until an OK sets it).
    int FileType() const { return fileType; }
    QString GetFileExtension() const;
    QString GetFileFilter() const;
    QString GetFooter() const;
    QString GetRowDelimiter() const;
    QString GetValueDelimiter() const;
    // The text written before an item: first is true for the first item of a new file.
    // Names and column names are escaped where they go into XML or HTML markup.
    QString GetHeader(bool first, const QString& name, const QStringList& columns,
                      const QString& delimiter) const;

    QString XmlRowTag() const;
    bool IsSplit() const;
    QString MaxRowsText() const;
    // -1 when not split, else the number in the max-rows field (valid after an accepted
    // exec, which checked it).
    int64_t MaxRowsPerFile() const;
    // The options of an accepted dialog, header empty: the export puts each item's own in.
    std::unique_ptr<ExportOptions> MakeExportOptions() const;

private Q_SLOTS:
    void on_radioButton_CSV_toggled(bool checked);
    void on_radioButton_JSON_toggled(bool checked);
    void on_radioButton_XML_toggled(bool checked);
    void on_radioButton_custom_toggled(bool checked);

private:
    int fileType = 2;
    QRadioButton* radioButton_CSV;
    QCheckBox* checkBox_includeHeader;
    QRadioButton* radioButton_JSON;
    QCheckBox* checkBox_jsonLines;
    QCheckBox* checkBox_useArray;
    QRadioButton* radioButton_XML;
    QLabel* label_xmlRowTag;
    QLineEdit* lineEdit_xmlRowTag;
    QRadioButton* radioButton_HTML;
    QRadioButton* radioButton_XLS;
    QRadioButton* radioButton_XLSX;
    QRadioButton* radioButton_custom;
    QLabel* label_header;
    QLineEdit* lineEdit_header;
    QLabel* label_footer;
    QLineEdit* lineEdit_footer;
    QLabel* label_valueDelimiter;
    QLineEdit* lineEdit_valueDelimiter;
    QLabel* label_rowDelimiter;
    QLineEdit* lineEdit_rowDelimiter;
    QRadioButton* radioButton_RAW;
    QGroupBox* groupBox_splitFiles;
    QLabel* label_maxRows;
    QLineEdit* lineEdit_maxRows;
};
