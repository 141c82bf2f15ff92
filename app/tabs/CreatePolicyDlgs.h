#pragma once
// The create-policy dialogs, one per policy kind. Policies are not kept yet: each dialog
// shows what its kind would be based on, and OK and Cancel both just close it.

#include <QDialog>

class QGroupBox;
class QPushButton;

class CreatePolicyDlg : public QDialog {
    Q_OBJECT
public:
    QGroupBox* GroupBox() const { return groupBox; }

protected:
    CreatePolicyDlg(QWidget* parent, const char* objectName, int width, int height,
                    const char* title, const char* groupTitle);

private:
    QGroupBox* groupBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

class CreateBackupPolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateBackupPolicyDlg(QWidget* parent = nullptr);
};

class CreateReplicationPolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateReplicationPolicyDlg(QWidget* parent = nullptr);
};

class CreateSynchronizationPolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateSynchronizationPolicyDlg(QWidget* parent = nullptr);
};

class CreateFilteringPolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateFilteringPolicyDlg(QWidget* parent = nullptr);
};

class CreateIndexingPolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateIndexingPolicyDlg(QWidget* parent = nullptr);
};

class CreateReferencePolicyDlg : public CreatePolicyDlg {
    Q_OBJECT
public:
    explicit CreateReferencePolicyDlg(QWidget* parent = nullptr);
};
