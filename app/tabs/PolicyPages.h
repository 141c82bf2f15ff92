#pragma once
// The pages of the policies tab, one per policy kind: the kind's name, a button that opens
// its create-policy dialog and a list that says no policy of the kind exists yet.

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

class PolicyPage : public QWidget {
    Q_OBJECT
public:
    QLineEdit* NameEdit() const { return nameEdit; }
    QPushButton* CreateButton() const { return createButton; }
    QListWidget* List() const { return list; }

protected:
    // kind names the widgets (lineEdit_<kind>, pushButton_Create<kind>Policy,
    // listWidget_<kind>).
    PolicyPage(QWidget* parent, const char* objectName, int width, int height, const char* kind,
               const char* categoryText);

private:
    QLineEdit* nameEdit = nullptr;
    QPushButton* createButton = nullptr;
    QListWidget* list = nullptr;
};

class PolicyBackupPage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicyBackupPage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateBackupPolicy();
};

class PolicyReplicationPage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicyReplicationPage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateReplicationPolicy();
};

class PolicySynchronizationPage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicySynchronizationPage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateSynchronizationPolicy();
};

class PolicyFilteringPage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicyFilteringPage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateFilteringPolicy();
};

class PolicyIndexingPage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicyIndexingPage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateIndexingPolicy();
};

class PolicyReferencePage : public PolicyPage {
    Q_OBJECT
public:
    explicit PolicyReferencePage(QWidget* parent = nullptr);
public Q_SLOTS:
    void onCreateReferencePolicy();
};
