#pragma once
// One condition of a table query's WHERE tree as a row of widgets: Not, column, operator,
// value, with a dictionary lookup for IN and a calendar for DATETIME columns. The line keeps
// only its node id; its group writes each edit into the query (FilterGroup), and the dialog
// carries out Split and Remove, rebuilding the whole tree.

#include <QString>
#include <QWidget>
#include <cstdint>

class CreateDBQueryDlg;
class Pod;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class FilterLine : public QWidget {
    Q_OBJECT
public:
    // With an owner the column box gets the owner's columns, the operator box the operator
    // table, and Split and Remove go to the owner.
    FilterLine(CreateDBQueryDlg* owner, quint16 nodeId, bool negate, QWidget* parent);

    quint16 NodeId() const { return nodeId; }
    const QString& ValueText() const { return valueText; }
    void SetValueText(const QString& text) { valueText = text; }

    QCheckBox* NotBox() const { return checkBox_Not; }
    QComboBox* ColumnBox() const { return columnCombobox; }
    QComboBox* OperatorBox() const { return operatorCombobox; }
    QLineEdit* ValueEdit() const { return lineEdit_value; }
    QPushButton* DictionariesButton() const { return DictionariesLookupBtn; }
    QPushButton* CalendarButton() const { return pushButton_Calendar; }

Q_SIGNALS:
    void splitNodeSignal(quint16 nodeId);
    void deleteNodeSignal(quint16 nodeId);
    void notChanged_Signal(int state);
    void columnChanged_Signal(int index);
    void operationChanged_Signal(int index);
    void valueChanged_Signal(QString text);

public Q_SLOTS:
    void OnCloseButtonClicked();
    void OnSplitButtonClicked();
    void OnNotChanged(int state);
    void OnColumnChanged(int index);
    void OnOperationChanged(int index);
    void OnValueChanged(const QString& text);
    void OnDictionariesLookupBtnClicked();
    void OnCalendarClicked();

private:
    void BuildForm();

    QCheckBox* checkBox_Not = nullptr;
    QComboBox* columnCombobox = nullptr;
    QComboBox* operatorCombobox = nullptr;
    QPushButton* DictionariesLookupBtn = nullptr;
    QLineEdit* lineEdit_value = nullptr;
    QPushButton* pushButton_Calendar = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* splitButton = nullptr;
    quint16 nodeId = 0;
    QString valueText;
    Pod* pod = nullptr;
};
