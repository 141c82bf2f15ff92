#pragma once
// Asks for the name and data type of a new private tag. OK keeps the dialog open, with a
// warning "Invalid tag name.", until the name begins with a dot, holds exactly two dots and
// fits the definition's name field; the name is taken in lower case.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CreateTagDefinitionDlg : public QDialog {
    Q_OBJECT
public:
    // The bytes a definition's name field holds before its terminating NUL.
    static constexpr int kMaxNameBytes = 49;

    // typeNames fill the type combo box in order, the first current.
    CreateTagDefinitionDlg(const std::vector<std::string>& typeNames, QWidget* parent = nullptr);

    void done(int result) override;

    // The typed name in lower case, set at each OK; read after acceptance.
    const QString& Name() const { return name; }
    QString TypeName() const;

private:
    void BuildForm(const std::vector<std::string>& typeNames);
    // Empty when the name is acceptable, else the refusal's text.
    static QString CheckName(const QString& name);

    QString name;
    QGroupBox* groupBox = nullptr;
    QLabel* label_tagName = nullptr;
    QLineEdit* lineEdit_tagName = nullptr;
    QLabel* label_dataType = nullptr;
    QComboBox* comboBox_dataTypes = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
