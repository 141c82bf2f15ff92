// The database dialogs the table, query and definition lists open, driven as a user would:
// the query editor, templates, query and definition clones, save to table, the conflict
// policy and the definition editor.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "TablesWorld.h"
#include "app/common/BigTextDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/shell/AppPaths.h"
#include "engine/database/RefuseNthCreateEnv.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableDefinition.h"
#include "ui/database_browser/tables/DefinitionList.h"
#include "ui/database_browser/tables/QueryList.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"
#include "ui/database_dialogs/query_builder/AttachQueryFromTemplateDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

using namespace TablesWorld;

// Searches all levels below the parent and gives null when no child has this type and name. Most
// callers use the result directly, so the names must match the object names in the dialogs.
template <typename T>
T* Child(QObject* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

// Clicks the button and does not call accept(), so that whatever the dialog does on OK runs as it
// would for a user.
void PressListDialogOk(QDialog* dialog) { Child<QPushButton>(dialog, "okButton")->click(); }

// trigger() runs the connected slots before it returns, so an action that opens a modal dialog
// comes back after the dialog has closed. The driver for that dialog must therefore be created
// before this call.
void TriggerListAction(DatabasesTab* tab, const char* action) {
    QAction* found = Child<QAction>(tab, action);
    QVERIFY2(found, action);
    found->trigger();
}

// A stored query of the table named name, selecting every row.
VorletID StoredQuery(World& w, const std::shared_ptr<Database::DBTable>& table, const std::string& name) {
    VorletID id = 0;
    {
        // Id 0 makes a new query; an existing id opens the stored one, as templatesAndQueryClones
        // does to read a clone. The block ends the object's life before the table takes the query,
        // so only the id is carried on.
        DBQuery query(w.pod, table->TableObjectId(), {}, 0);
        query.SetName(name, false);
        query.SetSourceTableName(table->Name());
        id = query.GetQueryId();
    }
    // 0 stands for failure, so callers compare the id with 0 before they rely on the query.
    return table->AddQuery(id) ? id : 0;
}

// The four columns cover the cases of the conflict question: a numeric key, a text column and two
// numeric columns that may serve as counter, one INTEGER and one DOUBLE. The result is null if the
// table was not created, which callers check.
std::shared_ptr<Database::DBTable> KeyedCounterTable(Pod& pod) {
    return std::dynamic_pointer_cast<Database::DBTable>(pod.CreateDBTable(
        "Counted",
        {FixtureTables::Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
         FixtureTables::Column(2, DataType::STRING, "City"), FixtureTables::Column(3, DataType::INTEGER, "Hits"),
         FixtureTables::Column(4, DataType::DOUBLE, "Share")},
        Database::TableSizeClasses::Medium, nullptr));
}

}  // namespace

class ListDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, so that texts with numbers in them do not depend on the
    // machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // "Create Query...": the query editor names the query, which joins the table, runs into
    // the active pane and is listed; Cancel adds nothing.
    void createQueryThroughTheEditor() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        SelectTable(w.tab, table->TableObjectId());
        {
            // The block ends this driver before the next one for the same dialog type is set up,
            // so that the second dialog is not cancelled as well.
            TypedModalDriver<CreateDBQueryDlg> cancel([](CreateDBQueryDlg* dialog) { dialog->reject(); });
            TriggerListAction(w.tab, "actionCreate_Table_Query");
            QVERIFY(cancel.Done());
        }
        QCOMPARE(w.tab->QueriesTree()->topLevelItemCount(), 0);
        // The dialog's texts are copied out and compared after it has closed. A failing QCOMPARE
        // inside the lambda would return from the lambda before OK is pressed and leave the dialog
        // open.
        QString title;
        QString from;
        TypedModalDriver<CreateDBQueryDlg> create([&](CreateDBQueryDlg* dialog) {
            title = dialog->windowTitle();
            from = Child<QLineEdit>(dialog, "lineEdit_tableName")->text();
            Child<QLineEdit>(dialog, "lineEdit_QueryName")->setText(QStringLiteral("All cities"));
            PressListDialogOk(dialog);
        });
        TriggerListAction(w.tab, "actionCreate_Table_Query");
        QVERIFY(create.Done());
        QCOMPARE(title, QStringLiteral("Create Table Query"));
        QCOMPARE(from, QStringLiteral("Fixture"));
        QCOMPARE(ItemTexts(w.tab->QueriesTree()), QStringList{QStringLiteral("All cities")});
        QVERIFY(w.tab->ActivePane()->ResultSet());
        // The new query has no condition, so the active pane shows every row of the table.
        QCOMPARE(w.tab->ActivePane()->model()->rowCount(), FixtureTables::kFixtureRows);
        // The whole path must work without a message box that the test did not expect.
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // "Export to File..." of two queries writes both results into the chosen file; an
    // existing file is appended to (rows only) or replaced, as the user says.
    void exportTwoQueriesToAFile() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        QVERIFY(StoredQuery(w, table, "One") != 0);
        QVERIFY(StoredQuery(w, table, "Two") != 0);
        SelectTable(w.tab, table->TableObjectId());
        w.tab->QueriesTree()->selectAll();
        // Boxes that the exports may show are answered on their own, so they cannot hold up the
        // run.
        w.world.boxes.AnswerAllWithFirstButton();
        const QString path = w.world.folder.filePath(QStringLiteral("queries.csv"));
        QString suggested;
        bool ownQuestion = false;  // the export asks overwrite-or-append itself
        // Stands in for the file dialog and returns the same path for each export. It writes into
        // locals by reference, so it has to be removed before the test ends.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            suggested = request.folder;
            ownQuestion = request.ownOverwriteQuestion;
            return QStringList{path};
        });
        // Reads the file anew on each call and gives an empty list while the file cannot be
        // opened, so it can be polled before the export has created it. Empty parts are skipped,
        // so the final line break does not count as a line.
        const auto readLines = [&path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return QStringList();
            return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        {
            TypedModalDriver<FormatTypeDlg> csv([](FormatTypeDlg* dialog) {
                Child<QRadioButton>(dialog, "radioButton_CSV")->setChecked(true);
                PressListDialogOk(dialog);
            });
            TriggerListAction(w.tab, "actionExport_Query_To_File");
            QVERIFY(csv.Done());
        }
        QVERIFY2(suggested.endsWith(QLatin1String(".csv")), qPrintable(suggested));
        QVERIFY(ownQuestion);
        // The rows may arrive after the trigger has returned, so the file is polled. A header line
        // also counts here, so the limit can be reached before the last row is written.
        QTRY_VERIFY_WITH_TIMEOUT(readLines().size() >= 2 * FixtureTables::kFixtureRows, 20000);
        // Gives the remaining lines time to arrive, because this content is the model for both
        // comparisons below.
        QTest::qWait(200);
        const QStringList written = readLines();

        // Append: the file keeps what it held and gains both results' rows, without a header.
        {
            // This time no format is chosen, just OK; the comparisons below require lines of the
            // same form as in the first export.
            TypedModalDriver<FormatTypeDlg> csv([](FormatTypeDlg* dialog) { PressListDialogOk(dialog); });
            // One trigger opens both dialogs, so both drivers have to be in place before it.
            TypedModalDriver<OverwriteFileDlg> append([](OverwriteFileDlg* dialog) {
                Child<QRadioButton>(dialog, "radioButton_Append_File")->setChecked(true);
                PressListDialogOk(dialog);
            });
            w.world.boxes.Clear();
            TriggerListAction(w.tab, "actionExport_Query_To_File");
            QVERIFY(csv.Done());
            QVERIFY(append.Done());
        }
        const int rows = 2 * FixtureTables::kFixtureRows;
        QTRY_VERIFY_WITH_TIMEOUT(readLines().size() >= written.size() + rows, 20000);
        QTest::qWait(200);
        const QStringList appended = readLines();
        QCOMPARE(appended.size(), written.size() + rows);
        // The old content must stay at the front, line for line.
        QCOMPARE(appended.mid(0, written.size()), written);
        // The appended lines equal the last lines of the first export, one for each row of the two
        // results. A header can thus stand only before the first row, neither between the results
        // nor in the appended part.
        QCOMPARE(appended.mid(written.size()), written.mid(written.size() - rows));

        // Overwrite: the same rows once more, not twice.
        {
            TypedModalDriver<FormatTypeDlg> csv([](FormatTypeDlg* dialog) { PressListDialogOk(dialog); });
            TypedModalDriver<OverwriteFileDlg> replace([](OverwriteFileDlg* dialog) {
                Child<QRadioButton>(dialog, "radioButton_Overwrite_File")->setChecked(true);
                PressListDialogOk(dialog);
            });
            TriggerListAction(w.tab, "actionExport_Query_To_File");
            QVERIFY(csv.Done());
            QVERIFY(replace.Done());
        }
        // Before this export the file holds the rows twice, so the old content cannot satisfy the
        // comparison; it is met only when the file has been rewritten in full.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(), written, 20000);
        // The answerer refers to locals of this test and would outlive them if it stayed set.
        Ui::SetFileDialogAnswerer({});
    }

    // A query marked as template is cloned onto another table through the templates
    // dialog; "Clone Query..." names its clone in the query clone dialog.
    void templatesAndQueryClones() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto first = ListedFixture(w);
        auto second = KeyedCounterTable(*w.pod);
        QVERIFY(first && second);
        QVERIFY(w.tab->Services().AddToCurrentDatabase(second->TableObjectId()));
        // The second table was added through the services, so the list is refreshed before a row
        // can be selected in it.
        w.tab->onUpdateTableList();
        const VorletID query = StoredQuery(w, first, "Everything");
        QVERIFY(query != 0);
        SelectTable(w.tab, first->TableObjectId());
        QCOMPARE(ItemTexts(w.tab->QueriesTree()), QStringList{QStringLiteral("Everything")});
        w.world.boxes.AnswerAllWithFirstButton();

        w.tab->QueriesTree()->topLevelItem(0)->setSelected(true);
        TypedModalDriver<CloneDBQueryDlg> clone([](CloneDBQueryDlg* dialog) {
            // The line edit is found by its type alone, without a name.
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Everything again"));
            PressListDialogOk(dialog);
        });
        TriggerListAction(w.tab, "actionClone_Query");
        QVERIFY(clone.Done());
        QStringList listed = ItemTexts(w.tab->QueriesTree());
        // Sorted, so the place of the clone in the list does not matter.
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("Everything"), QStringLiteral("Everything again")}));

        // The template and FROM-name tags are defined by the program's configuration, which
        // this pod lacks.
        QVERIFY(w.pod->AddTagDefinition("QueryTemplate", 0x2000D0004ULL, true));
        QVERIFY(w.pod->AddTagDefinition("QueryTable", 0x2000D0002ULL, true));
        // The selection is emptied first, so that the original alone becomes a template and not
        // its clone too; the message below counts 1.
        w.tab->QueriesTree()->clearSelection();
        SelectItem(w.tab->QueriesTree(), query);
        TriggerListAction(w.tab, "actionUse_As_Template");
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("1 queries added to template list."));

        // Without this both tables would be selected, and the list of queries would not be that of
        // the second table alone.
        w.tab->TablesTree()->clearSelection();
        SelectTable(w.tab, second->TableObjectId());
        // The second table starts without queries, so the one found later must come from the
        // template.
        QCOMPARE(w.tab->QueriesTree()->topLevelItemCount(), 0);
        QStringList offered;
        TypedModalDriver<AttachQueryFromTemplateDlg> attach([&](AttachQueryFromTemplateDlg* dialog) {
            QListWidget* list = Child<QListWidget>(dialog, "listWidget_templates");
            for (int i = 0; i < list->count(); ++i) offered.append(list->item(i)->text());
            list->item(0)->setSelected(true);
            PressListDialogOk(dialog);
        });
        TriggerListAction(w.tab, "actionAdd_Query_From_Template");
        QVERIFY(attach.Done());
        // Only the marked query is offered; "Everything again" has the same content but is no
        // template.
        QCOMPARE(offered.size(), 1);
        QCOMPARE(ItemTexts(w.tab->QueriesTree()), QStringList{QStringLiteral("Everything")});
        // The clone reads the second table.
        const VorletID attached = TabServices::ItemObjectId(w.tab->QueriesTree()->topLevelItem(0));
        // Attaching makes a query of its own: the name is the template's, but the id is new.
        QVERIFY(attached != query);
        // Opens the stored clone by its id. Its source name has to be the second table's,
        // "Counted", and no longer "Fixture".
        DBQuery clone2(w.pod, second->TableObjectId(), {}, attached);
        QCOMPARE(QString::fromStdString(clone2.SourceTableName()), QString::fromStdString(second->Name()));
    }

    // "Save Query to Table" of two queries asks for the target once: the new table gets
    // both results and joins the database; the total written is reported.
    void saveTwoQueriesIntoANewTable() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        QVERIFY(StoredQuery(w, table, "One") != 0);
        QVERIFY(StoredQuery(w, table, "Two") != 0);
        SelectTable(w.tab, table->TableObjectId());
        QCOMPARE(w.tab->QueriesTree()->topLevelItemCount(), 2);
        w.tab->QueriesTree()->selectAll();
        w.world.boxes.AnswerAllWithFirstButton();
        // The second query's rows repeat the new table's keys: its report is closed.
        AnswerEvery<BigTextDlg> reports([](BigTextDlg* dialog) { dialog->accept(); });
        QString defaultName;
        // Unlike a driver for a single dialog this one answers each that appears and counts them,
        // which is how a second question for the target would be noticed.
        AnswerEvery<SaveToDBTableDlg> save([&](SaveToDBTableDlg* dialog) {
            defaultName = Child<QLineEdit>(dialog, "tableNameLineEdit")->text();
            Child<QLineEdit>(dialog, "tableNameLineEdit")->setText(QStringLiteral("Saved"));
            PressListDialogOk(dialog);
        });
        TriggerListAction(w.tab, "actionSave_Query_to_Table");
        QCOMPARE(save.count, 1);
        // The first query of the selection names the new table by default.
        QVERIFY2(defaultName == QLatin1String("One") || defaultName == QLatin1String("Two"), qPrintable(defaultName));
        QVERIFY(!w.world.boxes.Seen().empty());
        QVERIFY2(w.world.boxes.Seen().back().text.startsWith(QLatin1String("Successfully wrote ")),
                 qPrintable(w.world.boxes.Seen().back().text));
        const QStringList names = ItemTexts(w.tab->TablesTree());
        // The source table and the new one: the second query must not make a table of its own.
        QCOMPARE(names.size(), 2);
        // The list may mark a name with a star, so "Saved*" is looked for first and then "Saved".
        const int at = names.indexOf(QStringLiteral("Saved*")) >= 0 ? names.indexOf(QStringLiteral("Saved*"))
                                                                   : names.indexOf(QStringLiteral("Saved"));
        QVERIFY2(at >= 0, qPrintable(names.join(',')));
        const VorletID saved = TabServices::ItemObjectId(w.tab->TablesTree()->topLevelItem(at));
        // Asks the pod for the members of the database, since a row in the list alone would not
        // prove that the table was added to it.
        QVERIFY(Holds(DatabaseMembers(w.pod, w.tab->CurrentDatabase()), saved));
        auto target = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(saved, false));
        QVERIFY(target);
        // The second query appends the same keys; what the key refuses is not the point.
        QVERIFY(target->RowCount() >= uint64_t(FixtureTables::kFixtureRows));
    }

    // The conflict question of a keyed table offers its numeric columns but the key; OK
    // gives the chosen policy and counter column, Cancel says so and writes nothing.
    void conflictPolicyOfAKeyedTable() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = KeyedCounterTable(*w.pod);
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        QStringList offered;
        TypedModalDriver<DBAppendConflictsDlg> choose([&](DBAppendConflictsDlg* dialog) {
            QComboBox* columns = Child<QComboBox>(dialog, "comboBox_columns");
            for (int i = 0; i < columns->count(); ++i) offered.append(columns->itemText(i));
            Child<QRadioButton>(dialog, "radioButton_incrementCounter")->setChecked(true);
            // Chosen by its text, so that the test does not depend on the place of "Share" in the
            // combo.
            columns->setCurrentIndex(columns->findText(QStringLiteral("Share")));
            PressListDialogOk(dialog);
        });
        // Neither output may be -1 after OK, so this start value shows whether the call wrote to
        // them.
        int32_t policy = -1;
        int32_t counter = -1;
        // The result is true for a cancelled question and false when the caller may go on.
        QVERIFY(!w.tab->Services().AskConflictPolicy(id, &policy, &counter));
        QVERIFY(choose.Done());
        // "Id" is numeric but the key, and "City" is text, so two of the four columns remain.
        QCOMPARE(offered, (QStringList{QStringLiteral("Hits"), QStringLiteral("Share")}));
        QCOMPARE(policy, 2);
        // The counter is the number of the column in the table, 4 for "Share", and not its index
        // in the combo, which is 1.
        QCOMPARE(counter, 4);

        TypedModalDriver<DBAppendConflictsDlg> cancel([](DBAppendConflictsDlg* dialog) { dialog->reject(); });
        policy = counter = -1;
        // Cancel is told by the result alone; both outputs keep their -1.
        QVERIFY(w.tab->Services().AskConflictPolicy(id, &policy, &counter));
        QVERIFY(cancel.Done());
        QCOMPARE(policy, -1);
        QCOMPARE(counter, -1);

        // A table without a key asks nothing.
        auto unkeyed = std::dynamic_pointer_cast<Database::DBTable>(w.pod->CreateDBTable(
            "Plain", {FixtureTables::Column(1, DataType::INTEGER, "N")}, Database::TableSizeClasses::Medium, nullptr));
        QVERIFY(unkeyed);
        // No driver is set up here because no dialog may appear. The result is false as after OK,
        // so the caller goes on, and the policy is left at -1.
        QVERIFY(!w.tab->Services().AskConflictPolicy(unkeyed->TableObjectId(), &policy, &counter));
        QCOMPARE(policy, -1);
    }

    // The definition editor renames a definition in place; "Clone" names the copy in the
    // object clone dialog, and the copy joins the database.
    void editAndCloneDefinitions() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        // Only the id leaves the block below; the tab then has to work from what Save has put into
        // the pod.
        VorletID id = 0;
        {
            Database::TableDefinition definition("Orders");
            QVERIFY(definition.AddColumn(FixtureTables::Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                                         0xFFFF));
            QVERIFY(definition.AddColumn(FixtureTables::Column(2, DataType::STRING, "Item"), 0xFFFF));
            QVERIFY(definition.Save(w.pod));
            id = definition.GetId();
        }
        QVERIFY(w.tab->Services().AddToCurrentDatabase(id));
        // The definition was stored outside the tab, so the list has to be refreshed by hand.
        w.tab->Definitions().RefreshDefinitionList();
        QCOMPARE(ItemTexts(w.tab->DefinitionsTree()), QStringList{QStringLiteral("Orders*")});

        TypedModalDriver<EditDBDefinitionDlg> edit([](EditDBDefinitionDlg* dialog) {
            Child<QLineEdit>(dialog, "lineEdit_DefinitionName")->setText(QStringLiteral("Purchases"));
            Child<QRadioButton>(dialog, "radioButton_TableType_Huge")->setChecked(true);
            PressListDialogOk(dialog);
        });
        // Calls the slot directly with the first row, as a double click would.
        w.tab->Definitions().OnTableDefinitionsItemDoubleClicked(w.tab->DefinitionsTree()->topLevelItem(0), 0);
        QVERIFY(edit.Done());
        QCOMPARE(w.world.boxes.Seen().size(), size_t(0));
        // The same id now has the new name, so the editor changed the stored definition and made
        // no second one. The star belongs to the list's text and not to the name.
        QCOMPARE(w.pod->GetVorletName(id), std::string("Purchases"));
        // Read back from the pod, so the size class is checked as it was stored and not as the
        // dialog held it.
        QCOMPARE(Database::TableDefinition(id, w.pod).SizeClass(), Database::TableSizeClasses::Huge);
        QCOMPARE(ItemTexts(w.tab->DefinitionsTree()), QStringList{QStringLiteral("Purchases*")});

        w.tab->DefinitionsTree()->topLevelItem(0)->setSelected(true);
        TypedModalDriver<CloneVorletDlg> clone([](CloneVorletDlg* dialog) {
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Purchases copy"));
            PressListDialogOk(dialog);
        });
        TriggerListAction(w.tab, "actionClone_Definition");
        QVERIFY(clone.Done());
        // Not sorted here: the copy is expected behind the original.
        QCOMPARE(ItemTexts(w.tab->DefinitionsTree()),
                 (QStringList{QStringLiteral("Purchases*"), QStringLiteral("Purchases copy*")}));
        const std::vector<uint64_t> members = DatabaseMembers(w.pod, w.tab->CurrentDatabase());
        // Two members, the definition and its copy; the rename added none.
        QCOMPARE(members.size(), size_t(2));
        // Rebuilds the list from the pod; the copy has to appear again and must not be a row that
        // existed in the widget alone.
        w.tab->Definitions().RefreshDefinitionList();
        QCOMPARE(w.tab->DefinitionsTree()->topLevelItemCount(), 2);
    }

    // A definition the pod cannot store is reported with the reason, and joins no database.
    void definitionThePodRefusesIsReported() {
        RefuseNthCreateEnv env;  // outlives the pod
        // Set before the World below is built, so that its pod is opened with this environment.
        AppPaths::SetPodEnv(&env);
        {
            World w({QStringLiteral("Databases")}, kDatabasesPosition);
            // A pod in a folder is used here, where the other tests start on file pods.
            QVERIFY(StartOnPods(w, {QStringLiteral("FOLDER")}));
            TypedModalDriver<EditDBDefinitionDlg> create([&env](EditDBDefinitionDlg* dialog) {
                Child<QLineEdit>(dialog, "lineEdit_DefinitionName")->setText(QStringLiteral("Refused"));
                // The column editor opens from inside the definition dialog, so its driver is
                // nested and has to exist before the button is clicked.
                TypedModalDriver<EditColumnDlg> column([](EditColumnDlg* editor) {
                    Child<QLineEdit>(editor, "columnNameLineEdit")->setText(QStringLiteral("Id"));
                    PressListDialogOk(editor);
                });
                Child<QPushButton>(dialog, "insertAfterButton")->click();
                QVERIFY(column.Done());
                // The count starts again right before OK, so files created while the pod was
                // opened do not matter: the first create that saving causes is the one refused.
                env.creates = 0;
                env.refuseAt = 1;
                PressListDialogOk(dialog);
            });
            w.world.boxes.AnswerAllWithFirstButton();
            // Id 0 opens the editor for a new definition.
            w.tab->Definitions().EditDefinition(0);
            // Refusing ends as soon as the dialog has closed, so that the checks below and the
            // closing of the pod run normally.
            env.refuseAt = 0;
            QVERIFY(create.Done());
            // A single box: the failure is reported once, with the definition's name in its text.
            QCOMPARE(w.world.boxes.Seen().size(), size_t(1));
            QCOMPARE(w.world.boxes.Seen()[0].title, QStringLiteral("Edit"));
            QCOMPARE(w.world.boxes.Seen()[0].text,
                     QStringLiteral("The definition \"Refused\" could not be created in the pod."));
            // The definition may join the database only after it has been stored, otherwise the
            // database would list an id with nothing behind it.
            QVERIFY(DatabaseMembers(w.pod, w.tab->CurrentDatabase()).empty());
        }
        // The pointer is shared by the whole program and env is a local, so it is cleared once the
        // World in the block is gone and before env is destroyed.
        AppPaths::SetPodEnv(nullptr);
    }
};

VB_APP_TEST(ListDialogsTest)
#include "ListDialogsTest.moc"
