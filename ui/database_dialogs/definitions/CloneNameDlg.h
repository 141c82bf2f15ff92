#pragma once
// The dialogs that ask for the name of a clone: of a table query (or a connector's view), of
// a stored object such as a table definition, and of a table (with what the clone takes
// along). Each opens with the cloned item's name, so OK without editing keeps it; the
// caller does the cloning with the answers. GUI thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QVBoxLayout;

// The shared form: a group box whose title names what is cloned, a name row, OK and Cancel.
class CloneNameDlg : public QDialog {
    Q_OBJECT
public:
    // The name as it stands in the name field. Read after Accepted.
    QString GetCloneName() const;

protected:
    struct Form {
        const char* windowTitle;
        QString groupTitle;  // already filled with the item's name
        const char* labelName;
        const char* labelText;
        const char* editName;
    };
    CloneNameDlg(const Form& form, const QString& itemName, QWidget* parent);

    QLineEdit* NameEdit() const { return nameEdit; }
    // Where a dialog puts its own fields, below the name row.
    QVBoxLayout* GroupLayout() const { return groupLayout; }

private:
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* groupLayout = nullptr;
    QLineEdit* nameEdit = nullptr;
};

// "Clone Query": refuses an empty name.
class CloneDBQueryDlg : public CloneNameDlg {
    Q_OBJECT
public:
    explicit CloneDBQueryDlg(const QString& queryName, QWidget* parent = nullptr);
    void done(int result) override;
};

// "Clone Vorlet": takes whatever name is entered, the empty one included.
class CloneVorletDlg : public CloneNameDlg {
    Q_OBJECT
public:
    explicit CloneVorletDlg(const QString& itemName, QWidget* parent = nullptr);
};

// "Clone Table Instance": the name (any text) and whether the clone takes the rows and the
// table's queries along; both boxes start checked.
class CloneDBTableDlg : public CloneNameDlg {
    Q_OBJECT
public:
    explicit CloneDBTableDlg(const QString& tableName, QWidget* parent = nullptr);

    bool GetCopyData() const;
    bool GetCloneQueries() const;

private:
    QCheckBox* checkBoxCopyData = nullptr;
    QCheckBox* checkBoxCloneQueries = nullptr;
};
