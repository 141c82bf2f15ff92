#pragma once
// Creates a connector (a connector object holding its record and a view set holding the
// connector, added to a database) or edits the record of one, and tests the connection.
// Writes the pod only when accepted; a refusal or a failure to store keeps it open.
//
// A saved password never enters the form: editing shows a placeholder for it and keeps it
// unless a new one is typed. It is saved only with "Preserve password", obscured with the
// settings' key (ConnectorPasswordKey.h).

#include <QDialog>
#include <QString>

#include "engine/values/VorletId.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"

class Pod;
namespace Vorlet {
struct ConnectorPasswordPolicy;
}
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DBConnectorDlg : public QDialog {
    Q_OBJECT
public:
    // database: the database (list object) that gets a new connector. connector: the
    // connector object to edit, 0 for a new one.
    DBConnectorDlg(Pod* pod, VorletID database, VorletID connector, QWidget* parent = nullptr);
    ~DBConnectorDlg() override;

    void done(int result) override;

public Q_SLOTS:
    void OnTestConnection();
    void on_radioButton_UseDomainCredentials_toggled(bool checked);
    void on_radioButton_UseDatabaseCredentials_toggled(bool checked);

private:
    void BuildForm();
    void LoadConnector();
    void FillDrivers(const QString& driver);
    // The fields into params, the password left out.
    void CopyFieldsToParams();
    // The typed password, or the saved one when nothing was typed; the caller wipes it.
    QString PasswordToUse();
    QString SavedPassword();
    // Each shows its box and focuses the field; false when refused.
    bool CheckRequiredFields();
    bool CheckFieldLengths();
    ConnectorFields FieldsOfForm();
    bool StoreEdited(const ConnectorRecordBytes& record, const Vorlet::ConnectorPasswordPolicy& policy);
    bool StoreNew(const ConnectorRecordBytes& record, const Vorlet::ConnectorPasswordPolicy& policy);

    QLineEdit* lineEdit_ConnectorName = nullptr;
    QComboBox* comboBox_Drivers = nullptr;
    QLineEdit* lineEdit_odbcDriverName = nullptr;
    QLineEdit* lineEdit_HostName = nullptr;
    QLineEdit* lineEdit_Port = nullptr;
    QLineEdit* lineEdit_DatabaseName = nullptr;
    QLineEdit* lineEdit_Username = nullptr;
    QLineEdit* lineEdit_Password = nullptr;
    QRadioButton* radioButton_UseDomainCredentials = nullptr;
    QRadioButton* radioButton_UseDatabaseCredentials = nullptr;
    QCheckBox* checkBox_PreservePassword = nullptr;
    QPushButton* TestConnectionButton = nullptr;

    Pod* pod;
    VorletID database;
    VorletID connector;
    ConnectionParams params;
    bool keepPassword = false;  // a saved password exists (editing)
    bool useDomainCredentials = true;
};
