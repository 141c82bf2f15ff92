// The connector dialog and its record: every field at its offset, the password saved only
// when asked and only under the settings' key, never in a clone nor in the form, the
// refusals in order, a pod that refuses new objects, and the connection test. Also the
// password prompt and the clone dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QtTest>
#include <algorithm>
#include <cstring>

#include "AppTests.h"
#include "BoxScript.h"
#include "ModalDriver.h"
#include "ui/database_dialogs/connectors/ConnectorWorld.h"
#include "engine/database/RefuseNthCreateEnv.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/values/StoredBytes.h"
#include "ui/database_dialogs/connectors/CloneConnectorDlg.h"
#include "ui/database_dialogs/connectors/ConnectorPasswordKey.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"
#include "ui/database_dialogs/connectors/DBConnectorDlg.h"
#include "ui/database_dialogs/connectors/DBPasswordDlg.h"

using namespace ConnectorWorld;
using namespace OdbcFixture;
namespace Off = Vorlet::ConnectorOffsets;

namespace {

const char* const kPassword = "pw-Zürich-1";

// The form of a connector dialog, by object names.
struct Form {
    explicit Form(QDialog& d) : dialog(d) {}
    QLineEdit* Edit(const char* name) const { return dialog.findChild<QLineEdit*>(QLatin1String(name)); }
    void Set(const char* name, const QString& text) const { Edit(name)->setText(text); }
    void Fill(const QString& name, const QString& host, const QString& database) const {
        Set("lineEdit_ConnectorName", name);
        Set("lineEdit_HostName", host);
        Set("lineEdit_DatabaseName", database);
    }
    void UseDatabaseCredentials(const QString& user, const QString& password, bool preserve) const {
        dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_UseDatabaseCredentials"))->setChecked(true);
        Set("lineEdit_Username", user);
        Set("lineEdit_Password", password);
        dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_PreservePassword"))->setChecked(preserve);
    }
    // OK as the user presses it; true when the dialog closed accepted.
    bool PressOk() const {
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    }
    QDialog& dialog;
};

// The connector's view set and connector among the database's members.
struct Made {
    VorletID viewSet = 0;
    VorletID connector = 0;
};

Made FindMade(World& world) {
    Made made;
    for (const VorletRecord& r : world.DatabaseMembers()) {
        if (r.type != VorletTypes::Set || r.subtype != SetSubtypes::RemoteDBQuery) continue;
        made.viewSet = r.id;
        std::unique_ptr<Vorlet::Vorlet> handle =
            world.pod->GetVorlet(r.id, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        if (auto* set = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(handle.get())) made.connector = set->GetConnector();
    }
    return made;
}

// The record as GetSettings gives it with key; empty when the object does not read.
QByteArray RecordOf(Pod& pod, VorletID connector, const std::string& key) {
    std::unique_ptr<Vorlet::Vorlet> handle =
        pod.GetVorlet(connector, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    auto* object = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
    QByteArray record(static_cast<int>(Vorlet::kConnectorRecordSize), '\xEE');
    if (!object || !object->GetSettings(record.data(), key)) return QByteArray();
    return record;
}

// The pod file as it lies on disk after a flush.
QByteArray PodFile(World& world) {
    world.pod->Flush(false);
    QFile file(world.Path(QStringLiteral("pod.vb")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Text(const QByteArray& record, size_t offset) {
    return QString::fromStdString(LoadFixedText(record.constData() + offset, Vorlet::kConnectorTextSize));
}

bool AllZero(const QByteArray& bytes, size_t offset, size_t size) {
    return std::all_of(bytes.constData() + offset, bytes.constData() + offset + size, [](char c) { return c == 0; });
}

// Every text any widget of the application holds, placeholders too.
QStringList WidgetTexts() {
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QLineEdit*> edits = top->findChildren<QLineEdit*>();
        if (auto* self = qobject_cast<QLineEdit*>(top)) edits.append(self);
        for (QLineEdit* edit : edits) texts << edit->text() << edit->placeholderText();
    }
    return texts;
}

}  // namespace

class ConnectorDialogsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder;
    QString fixture;

    // A new connector through the dialog, as a user makes it.
    Made MakeConnector(World& world, bool preserve) {
        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form form(dialog);
        form.Fill(QStringLiteral("Sales Zürich"), QStringLiteral("localhost"), fixture);
        form.Set("lineEdit_Port", QStringLiteral("5440"));
        form.Set("lineEdit_odbcDriverName", QStringLiteral("SQLite3"));
        dialog.findChild<QComboBox*>(QStringLiteral("comboBox_Drivers"))->setCurrentText(QStringLiteral("QODBC"));
        form.UseDatabaseCredentials(QStringLiteral("u1"), QString::fromUtf8(kPassword), preserve);
        if (!form.PressOk()) return Made{};
        return FindMade(world);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(RegisterSqliteDriver());
        fixture = MakeSqliteFile(folder.filePath(QStringLiteral("fixture.db")),
                                 [](sqlite3* db) { return Exec(db, "CREATE TABLE sales(id INTEGER)"); });
        QVERIFY(!fixture.isEmpty());
    }

    void newConnectorStoresEveryFieldAtItsOffset() {
        BoxScript boxes;
        World world;
        QVERIFY(world.pod);
        const Made made = MakeConnector(world, false);
        QVERIFY(made.viewSet != 0 && made.connector != 0);
        QCOMPARE(boxes.Seen().size(), size_t(0));
        for (VorletID id : {made.viewSet, made.connector}) {
            QCOMPARE(QString::fromStdString(world.pod->GetVorletName(id)), QStringLiteral("Sales Zürich"));
            QCOMPARE(int(Pod::GetVorletClass(id)), int(VorletClasses::Private));
        }
        std::vector<VorletID> members;
        {
            std::unique_ptr<Vorlet::Vorlet> set =
                world.pod->GetVorlet(made.viewSet, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
            QVERIFY(set);
            set->GetMembers(members);
        }
        QCOMPARE(members, std::vector<VorletID>{made.connector});

        const QByteArray record = RecordOf(*world.pod, made.connector, ExistingConnectorPasswordKey());
        QCOMPARE(record.size(), int(Vorlet::kConnectorRecordSize));
        QCOMPARE(int(record[int(Off::UseDomainCredentials)]), 0);
        QCOMPARE(Text(record, Off::Name), QStringLiteral("Sales Zürich"));
        QCOMPARE(Text(record, Off::Driver), QStringLiteral("QODBC"));
        QCOMPARE(Text(record, Off::Host), QStringLiteral("localhost"));
        QCOMPARE(Text(record, Off::Database), fixture);
        QCOMPARE(Text(record, Off::User), QStringLiteral("u1"));
        QCOMPARE(Text(record, Off::OdbcDriver), QStringLiteral("SQLite3"));
        QCOMPARE(record.mid(int(Off::Port), 4), QByteArray("\x40\x15\x00\x00", 4));
        QVERIFY(AllZero(record, Off::Password, Vorlet::kConnectorTextSize + 3));
        // Every byte no text covers is zero.
        const QByteArray name = QStringLiteral("Sales Zürich").toUtf8();
        QVERIFY(AllZero(record, Off::Name + name.size(), Vorlet::kConnectorTextSize - name.size()));
        const QByteArray disk = PodFile(world);
        QVERIFY(disk.contains(QStringLiteral("Sales Zürich").toUtf8()));
        QVERIFY(!disk.contains(kPassword));
    }

    void preservedPasswordNeedsTheSettingsKeyAndNoCloneCarriesIt() {
        BoxScript boxes;
        World world;
        const Made made = MakeConnector(world, true);
        QVERIFY(made.connector != 0);
        const std::string key = ExistingConnectorPasswordKey();
        QVERIFY(key.size() >= 32);
        QCOMPARE(Text(RecordOf(*world.pod, made.connector, key), Off::Password), QString::fromUtf8(kPassword));
        QCOMPARE(Text(RecordOf(*world.pod, made.connector, std::string()), Off::Password), QString());
        QVERIFY(Text(RecordOf(*world.pod, made.connector, "another key"), Off::Password) != QString::fromUtf8(kPassword));
        QVERIFY(!PodFile(world).contains(kPassword));
        // The key lives in the settings folder, readable by its owner only; never the password.
        const QString keyFile = AppPaths::SettingsFile(QStringLiteral("ConnectorKey"));
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        QVERIFY(settings.contains(QByteArray::fromStdString(key)));
        QVERIFY(!settings.contains(kPassword));
        QCOMPARE(QFileInfo(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        const VorletID clone = world.pod->CloneVorletById(made.viewSet, true, true, nullptr);
        QVERIFY(clone != 0);
        std::unique_ptr<Vorlet::Vorlet> set = world.pod->GetVorlet(clone, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
        auto* cloned = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(set.get());
        QVERIFY(cloned);
        const VorletID clonedConnector = cloned->GetConnector();
        QVERIFY(clonedConnector != 0 && clonedConnector != made.connector);
        const QByteArray copy = RecordOf(*world.pod, clonedConnector, key);
        QCOMPARE(Text(copy, Off::Host), QStringLiteral("localhost"));
        QVERIFY(AllZero(copy, Off::Password, Vorlet::kConnectorTextSize));
        QVERIFY(!PodFile(world).contains(kPassword));
        // The original keeps it.
        QCOMPARE(Text(RecordOf(*world.pod, made.connector, key), Off::Password), QString::fromUtf8(kPassword));

        // Nor does a copy into another pod.
        std::unique_ptr<Pod> other = OpenPod(world.Path(QStringLiteral("other.vb")), PodStorageKinds::File);
        QVERIFY(other);
        {
            std::unique_ptr<Vorlet::Vorlet> source =
                world.pod->GetVorlet(made.viewSet, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
            QVERIFY(other->CopyVorlet(source.get(), true) >= 2);
        }
        const QByteArray copied = RecordOf(*other, made.connector, key);
        QCOMPARE(Text(copied, Off::Host), QStringLiteral("localhost"));
        QVERIFY(AllZero(copied, Off::Password, Vorlet::kConnectorTextSize));
    }

    // "Preserve password" when the settings cannot store the key: the connector is saved
    // without its password, and the user is told so; without the check, or without a
    // password, nothing is said.
    void preservedPasswordWithoutAKeyIsSaid_data() {
        QTest::addColumn<bool>("preserve");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("told");
        QTest::newRow("preserve, a password") << true << QString::fromUtf8(kPassword) << true;
        QTest::newRow("preserve, no password") << true << QString() << false;
        QTest::newRow("not preserved") << false << QString::fromUtf8(kPassword) << false;
    }
    void preservedPasswordWithoutAKeyIsSaid() {
        QFETCH(bool, preserve);
        QFETCH(QString, password);
        QFETCH(bool, told);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        World world;
        QVERIFY(world.pod);
        // A file where the settings' folder would be: no settings file can be written there.
        QFile blocker(world.Path(QStringLiteral("settings/VorletBrowser")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(ConnectorPasswordKey().empty());

        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form form(dialog);
        form.Fill(QStringLiteral("No Key"), QStringLiteral("localhost"), fixture);
        form.Set("lineEdit_odbcDriverName", QStringLiteral("SQLite3"));
        dialog.findChild<QComboBox*>(QStringLiteral("comboBox_Drivers"))->setCurrentText(QStringLiteral("QODBC"));
        form.UseDatabaseCredentials(QStringLiteral("u1"), password, preserve);
        QVERIFY(form.PressOk());
        if (told) {
            QCOMPARE(boxes.Titles(), QStringList{"Database Connector"});
            QCOMPARE(boxes.Seen()[0].text,
                     QStringLiteral("The connector was saved without its password: the settings cannot store the key "
                                    "that protects a saved password."));
            QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Warning);
        } else {
            QVERIFY(boxes.Seen().empty());
        }
        const Made made = FindMade(world);
        QVERIFY(made.connector != 0);
        const QByteArray record = RecordOf(*world.pod, made.connector, std::string());
        QCOMPARE(Text(record, Off::Host), QStringLiteral("localhost"));
        QVERIFY(AllZero(record, Off::Password, Vorlet::kConnectorTextSize));
        QVERIFY(!PodFile(world).contains(kPassword));
    }

    void editingKeepsTheSavedPasswordOutOfTheForm() {
        BoxScript boxes;
        World world;
        const Made made = MakeConnector(world, true);
        QVERIFY(made.connector != 0);
        const std::string key = ExistingConnectorPasswordKey();
        {
            DBConnectorDlg dialog(world.pod.get(), world.database, made.connector);
            Form form(dialog);
            dialog.show();
            QCOMPARE(form.Edit("lineEdit_HostName")->text(), QStringLiteral("localhost"));
            QCOMPARE(form.Edit("lineEdit_Port")->text(), QStringLiteral("5440"));
            QCOMPARE(form.Edit("lineEdit_Password")->text(), QString());
            QVERIFY(!form.Edit("lineEdit_Password")->placeholderText().isEmpty());
            QVERIFY(!WidgetTexts().join(QLatin1Char('\n')).contains(QString::fromUtf8(kPassword)));
            QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_PreservePassword"))->isChecked());
            form.Set("lineEdit_ConnectorName", QStringLiteral("Renamed"));
            QVERIFY(form.PressOk());
        }
        QByteArray record = RecordOf(*world.pod, made.connector, key);
        QCOMPARE(Text(record, Off::Password), QString::fromUtf8(kPassword));
        QCOMPARE(Text(record, Off::Name), QStringLiteral("Renamed"));
        // The objects keep their names.
        QCOMPARE(QString::fromStdString(world.pod->GetVorletName(made.connector)), QStringLiteral("Sales Zürich"));
        QCOMPARE(QString::fromStdString(world.pod->GetVorletName(made.viewSet)), QStringLiteral("Sales Zürich"));

        // A typed password replaces it; unticking drops it.
        {
            DBConnectorDlg dialog(world.pod.get(), world.database, made.connector);
            Form(dialog).Set("lineEdit_Password", QStringLiteral("new one"));
            QVERIFY(Form(dialog).PressOk());
        }
        QCOMPARE(Text(RecordOf(*world.pod, made.connector, key), Off::Password), QStringLiteral("new one"));
        {
            DBConnectorDlg dialog(world.pod.get(), world.database, made.connector);
            dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_PreservePassword"))->setChecked(false);
            QVERIFY(Form(dialog).PressOk());
        }
        record = RecordOf(*world.pod, made.connector, key);
        QVERIFY(AllZero(record, Off::Password, Vorlet::kConnectorTextSize));
        QCOMPARE(Text(record, Off::User), QStringLiteral("u1"));
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void newConnectorDefaults() {
        BoxScript boxes;
        World world;
        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form form(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Connector"));
        QCOMPARE(form.Edit("lineEdit_odbcDriverName")->text(), QStringLiteral("SQL Server"));
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_UseDomainCredentials"))->isChecked());
        QVERIFY(!form.Edit("lineEdit_Username")->isEnabled());
        QVERIFY(!form.Edit("lineEdit_Password")->isEnabled());
        QCOMPARE(form.Edit("lineEdit_Password")->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("comboBox_Drivers"))->currentText(), QStringLiteral("QODBC"));
        form.Fill(QStringLiteral("N"), QStringLiteral("H"), QStringLiteral("D"));
        form.Set("lineEdit_Port", QStringLiteral("no number"));
        QVERIFY(form.PressOk());
        const QByteArray record = RecordOf(*world.pod, FindMade(world).connector, std::string());
        QCOMPARE(int(record[int(Off::UseDomainCredentials)]), 1);
        QCOMPARE(Text(record, Off::OdbcDriver), QStringLiteral("SQL Server"));
        QCOMPARE(LoadI32(record.constData(), Off::Port), 0);
        QCOMPARE(Text(record, Off::User), QString());
    }

    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");
        const QString longHost = QString(255, QLatin1Char('h')) + QStringLiteral("x");
        QTest::newRow("no name, no host: the name first")
            << "" << "" << "" << "Connector Name-- value missing" << "lineEdit_ConnectorName";
        QTest::newRow("no host, no database: the host first")
            << "N" << "" << "" << "Host Name-- value missing" << "lineEdit_HostName";
        QTest::newRow("no database") << "N" << "H" << "" << "Database Name-- value missing" << "lineEdit_DatabaseName";
        QTest::newRow("host of 256 bytes") << "N" << longHost << "D" << "Host Name-- value too long"
                                           << "lineEdit_HostName";
        QTest::newRow("host of 256 bytes by one two-byte character")
            << "N" << QString(254, QLatin1Char('h')) + QStringLiteral("é") << "D" << "Host Name-- value too long"
            << "lineEdit_HostName";
        QTest::newRow("name of 256 bytes") << QString(256, QLatin1Char('n')) << "H" << "D"
                                           << "Connector Name-- value too long" << "lineEdit_ConnectorName";
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, title);
        QFETCH(QString, focus);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        World world;
        const uint64_t objects = world.pod->GetVorletCount(5);
        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form form(dialog);
        form.Fill(name, host, database);
        QVERIFY(!form.PressOk());
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.Titles(), QStringList{title});
        QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(form.Edit(focus.toLatin1().constData())));
        QCOMPARE(world.pod->GetVorletCount(5), objects);
        QVERIFY(world.DatabaseMembers().empty());
    }

    // 255 bytes fit: the last character whole.
    void textsOfExactly255BytesAreKept() {
        BoxScript boxes;
        World world;
        const QString host = QString(253, QLatin1Char('h')) + QStringLiteral("é");
        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form(dialog).Fill(QStringLiteral("N"), host, QStringLiteral("D"));
        QVERIFY(Form(dialog).PressOk());
        QCOMPARE(Text(RecordOf(*world.pod, FindMade(world).connector, std::string()), Off::Host), host);
    }

    void aPodThatRefusesNewObjectsStoresNothing() {
        RefuseNthCreateEnv env;
        World world(PodStorageKinds::Folder, &env);
        QVERIFY(world.pod);
        bool made = false;
        int refused = 0;
        for (long n = 1; n <= 20 && !made; ++n) {
            BoxScript boxes;
            boxes.AnswerAllWithFirstButton();
            const uint64_t objects = world.pod->GetVorletCount(5);
            DBConnectorDlg dialog(world.pod.get(), world.database, 0);
            Form(dialog).Fill(QStringLiteral("C") + QString::number(n), QStringLiteral("H"), QStringLiteral("D"));
            env.creates = 0;
            env.refuseAt = n;
            made = Form(dialog).PressOk();
            env.refuseAt = 0;
            if (made) {
                QVERIFY(boxes.Seen().empty());
                break;
            }
            ++refused;
            QVERIFY(dialog.isVisible());
            QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Database Connector")});
            QCOMPARE(world.pod->GetVorletCount(5), objects);
            QVERIFY(world.DatabaseMembers().empty());
        }
        QVERIFY(made);
        QVERIFY2(refused >= 2, "both the connector and its view set were refused once");
        QCOMPARE(world.DatabaseMembers().size(), size_t(1));
    }

    void testConnection_data() {
        QTest::addColumn<QString>("odbcDriver");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("the fixture") << "SQLite3" << "Open Database" << int(QMessageBox::Information);
        QTest::newRow("a driver odbcinst.ini does not name") << "No Such Driver" << "Open database"
                                                             << int(QMessageBox::Warning);
    }
    void testConnection() {
        QFETCH(QString, odbcDriver);
        QFETCH(QString, title);
        QFETCH(int, icon);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        World world;
        const uint64_t objects = world.pod->GetVorletCount(5);
        DBConnectorDlg dialog(world.pod.get(), world.database, 0);
        Form form(dialog);
        form.Fill(QStringLiteral("T"), QStringLiteral("localhost"), fixture);
        form.Set("lineEdit_odbcDriverName", odbcDriver);
        form.UseDatabaseCredentials(QStringLiteral("u1"), QStringLiteral("pw"), false);
        dialog.findChild<QComboBox*>(QStringLiteral("comboBox_Drivers"))->setCurrentText(QStringLiteral("QODBC"));
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("TestConnectionButton")), Qt::LeftButton);
        QCOMPARE(boxes.Titles(), QStringList{title});
        QCOMPARE(int(boxes.Seen()[0].icon), icon);
        if (icon == QMessageBox::Information) QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Success!"));
        else QVERIFY2(boxes.Seen()[0].text.startsWith(QStringLiteral("Driver QODBC: ")), qPrintable(boxes.Seen()[0].text));
        QVERIFY(dialog.isVisible());
        QCOMPARE(world.pod->GetVorletCount(5), objects);
        for (const QString& name : QSqlDatabase::connectionNames()) QVERIFY2(!name.startsWith(QLatin1Char('T')), qPrintable(name));
    }

    void passwordAndCloneDialogs() {
        {
            DBPasswordDlg dialog(QStringLiteral("u1"));
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter Password"));
            QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Enter password for user:  u1"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"));
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(dialog.GetPassword(), QString());
            edit->setText(QStringLiteral("typed"));
            QCOMPARE(dialog.GetPassword(), QStringLiteral("typed"));
        }
        QVERIFY(!WidgetTexts().contains(QStringLiteral("typed")));
        CloneConnectorDlg clone(QStringLiteral("Sales"));
        QCOMPARE(clone.windowTitle(), QStringLiteral("Clone Connector"));
        QCOMPARE(clone.findChild<QGroupBox*>(QStringLiteral("groupBox_Cloning"))->title(),
                 QStringLiteral("Clone connector: Sales"));
        QCOMPARE(clone.GetCloneName(), QStringLiteral("Sales"));
        QVERIFY(!clone.GetCloneViews());
        clone.findChild<QLineEdit*>(QStringLiteral("cloneNameLineEdit"))->setText(QStringLiteral("Sales 2"));
        QCOMPARE(clone.GetCloneName(), QStringLiteral("Sales 2"));
    }
};

VB_APP_TEST(ConnectorDialogsTest)
#include "ConnectorDialogsTest.moc"
