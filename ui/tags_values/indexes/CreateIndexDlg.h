#pragma once
// Defines a word index before it is built: its name, the length limits of the words and an
// optional filter a word must pass, with dictionaries ("DICT:" name) standing for their
// values in an IN list. OK is refused without a name, and for an IN filter left without a
// single value (an empty list would pass every word). GUI thread only.

#include <QDialog>
#include <QString>
#include <memory>

class Pod;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class ValuesFilter;

class CreateIndexDlg : public QDialog {
    Q_OBJECT
public:
    // pod (may be null) serves the dictionary lookup; title replaces the form's own.
    CreateIndexDlg(Pod* pod, const QString& title, const QString& defaultName, QWidget* parent = nullptr);

    QString IndexName() const;
    // None when neither the limits nor the filter are checked.
    std::unique_ptr<ValuesFilter> BuildValuesFilter() const;

    void done(int result) override;

public Q_SLOTS:
    void OnLimitStateChanged(int state);
    void OnFilterStateChanged(int state);
    void on_actionFilterOperatorIndexChanged(int index);
    void on_minLengthChanged(int value);
    void OnDictionariesLookupBtnClicked();

private:
    void BuildForm(const QString& defaultName);

    Pod* pod;
    QLineEdit* indexNameLineEdit = nullptr;
    QCheckBox* checkBox_limit = nullptr;
    QLabel* label_minLength = nullptr;
    QSpinBox* spinBox_minLength = nullptr;
    QLabel* label_maxLength = nullptr;
    QSpinBox* spinBox_maxLength = nullptr;
    QCheckBox* checkBox_Filter = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_WhereComparison = nullptr;
    QPushButton* pushButton_DictionariesLookup = nullptr;
    QLineEdit* lineEdit_WhereValue = nullptr;
    QRadioButton* radioButton_matchCaseInsensitive = nullptr;
    QRadioButton* radioButton_matchExact = nullptr;
};
