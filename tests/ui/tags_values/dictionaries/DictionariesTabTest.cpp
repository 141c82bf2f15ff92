// The dictionaries sub-tab over a file pod of a main window: its registration, making
// dictionaries with imports, the filters, the DATETIME format, adding, deleting and
// transforming values, cloning and deleting dictionaries. File pods, because a values object
// of a memory pod shows no values once the handle that made it is gone.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTests.h"
#include "DictionaryFixture.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/DateTimeFormatDlg.h"
#include "app/common/GetStringDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/DateTimeText.h"
#include "engine/values/IntegrityReport.h"
#include "program/Registration.h"
#include "support/FaultEnv.h"
#include "ui/tags_values/RegisterTagsValues.h"
#include "ui/tags_values/dictionaries/CreateDictionaryDlg.h"
#include "ui/tags_values/dictionaries/DictionariesTab.h"
#include "ui/tags_values/values/ValuesTreeView.h"

using DictionaryFixture::MakeDictionary;

namespace {

// Index handed to DomainTab::SubTab() in Start(). The result goes through qobject_cast, so if
// another kind of tab sits at this position, tab becomes null and Start() returns false instead of
// a test running against the wrong tab.
constexpr int kDictionariesPosition = 8;

// A main window whose profile shows only the dictionaries tab, over one file pod.
class DictionariesWorld {
public:
    // Only prepares: the profile, the hooks, the pod environment and the pod list have to be in
    // place before Start() builds the window. A test can therefore still change Hooks() between
    // the constructor and Start(), as the transform tests do. env is not owned and must outlive
    // this object.
    explicit DictionariesWorld(FaultEnv* env = nullptr) {
        QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
        // No size is given, so QSettings derives it from the highest index written. Index 0 alone
        // makes a list of one entry, the dictionaries tab.
        settings.beginWriteArray(QStringLiteral("End User"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("label"), QStringLiteral("Dictionaries"));
        settings.endArray();
        // Forces the entries into the INI file now; QSettings would otherwise write them at a
        // later moment of its own choosing.
        settings.sync();
        RegisterTagsValues(Hooks());
        // Comes before world.FilePod(), so the environment is already set when the pod file is
        // first asked for.
        if (env) AppPaths::SetPodEnv(env);
        podPath = world.Data(QStringLiteral("dictionaries.pod"));
        list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                             world.FilePod(QStringLiteral("Words"), podPath));
    }

    // False when the window does not start, has no current domain tab, holds no DictionariesTab at
    // the expected position or shows no pod. The helpers below use tab and domainTab without
    // checking them, so each test calls this inside QVERIFY first.
    bool Start() {
        // valid is a member rather than a local because the window is given its address; it lives
        // as long as the window does.
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        tab = domainTab ? qobject_cast<DictionariesTab*>(domainTab->SubTab(kDictionariesPosition))
                        : nullptr;
        pod = tab ? tab->GetCurrentPod() : nullptr;
        return pod != nullptr;
    }
    // As on a switch to the tab: both trees are read again.
    void Activate() { domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex()); }
    // Closes the window (and so the pod).
    void Close() {
        // The raw pointers are cleared before the window goes, because the objects behind them go
        // with it. After this no helper that uses tab or domainTab may be called. Tests close the
        // window before ReopenFilePod() opens the same file again.
        tab = nullptr;
        pod = nullptr;
        domainTab = nullptr;
        window.reset();
    }

    QTreeWidget* Tree(bool isPublic) const {
        return tab->findChild<QTreeWidget*>(isPublic
                                                ? QStringLiteral("treeWidget_publicDictionaries")
                                                : QStringLiteral("treeWidget_privateDictionaries"));
    }
    // Column 1 holds the name and column 0 the value count, hence the search in column 1. Without
    // Qt::MatchRecursive only top-level items are looked at. Gives null when no item has the name,
    // and the first one when several do.
    QTreeWidgetItem* Item(bool isPublic, const QString& name) const {
        const auto found = Tree(isPublic)->findItems(name, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Selects the dictionary as the user would, making it the shown one.
    bool Select(bool isPublic, const QString& name) {
        QTreeWidgetItem* item = Item(isPublic, name);
        if (!item) return false;
        // Leaves the item as the only selected one in its tree, and makes setSelected() a real
        // change even when the item was selected before. The other tree's selection is not touched
        // here.
        Tree(isPublic)->clearSelection();
        // Reacting to the selection may open a modal dialog: a DATETIME dictionary asks for its
        // format inside this call. The driver that answers the dialog must therefore exist before
        // Select() is called.
        item->setSelected(true);
        return true;
    }
    // The name must be the objectName of an existing QLineEdit below the tab, as the lookup result
    // is used unchecked.
    QString Field(const char* name) const {
        return tab->findChild<QLineEdit*>(QLatin1String(name))->text();
    }
    QAction* TabAction(const char* name) const {
        return tab->findChild<QAction*>(QLatin1String(name));
    }
    // Searches below the values view, where the actions on single values live; actions on whole
    // dictionaries are reached through TabAction().
    QAction* ViewAction(const char* name) const {
        return tab->ValuesView()->findChild<QAction*>(QLatin1String(name));
    }
    // The texts the values view shows, sorted.
    QStringList Shown() const {
        // Uses CellText(), so the result follows the display format and the filter: with the
        // format "yyyy" a date in 2024 comes out as "2024". StoredTexts() is the counterpart that
        // reads the pod itself.
        QStringList texts;
        for (const Value* v : tab->ValuesView()->Values())
            texts.append(tab->ValuesView()->CellText(*v));
        // Sorted as text, not by value, so "12" comes before "2". Expected lists in the tests must
        // be written in that order.
        texts.sort();
        return texts;
    }
    void SelectAllValues() { ViewAction("actionSelect_All")->trigger(); }
    void SelectValueRow(int row) {
        ValuesTreeView* view = tab->ValuesView();
        // Rows come as the view asks for them; the first batch holds these few.
        if (view->model()->canFetchMore(QModelIndex())) view->model()->fetchMore(QModelIndex());
        // Replaces any earlier selection with this one row. The row counts in the view's own
        // order, so a test that needs a certain value has to find out its row first.
        view->selectionModel()->select(
            view->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The order of the members matters: window is declared after world, list and valid, so it is
    // destroyed before them and the fixture is still there while the window shuts down.
    ShellFixture world;
    QString podPath;
    QString list;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    // These three do not own what they point to. They are null until Start() and again after
    // Close().
    DomainTab* domainTab = nullptr;
    DictionariesTab* tab = nullptr;
    Pod* pod = nullptr;
};

// The texts of a dictionary's values, sorted (DATETIME in the default format).
QStringList StoredTexts(Pod& pod, VorletID id) {
    // Reads through a handle fetched from the pod by id, not through the tab, so a test can
    // compare what is stored with what is shown. The handle is released on return.
    auto dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(
        pod.GetVorlet(id, VorletTypes::Tag, TagSubtypes::DictionaryValues));
    QStringList texts;
    // A marker text instead of an empty list, so that a dictionary that is absent, or is not of
    // this kind, cannot pass for one that exists and has no values.
    if (!dictionary) return {QStringLiteral("<missing>")};
    std::vector<std::unique_ptr<Value>> values;
    dictionary->GetValues(values, nullptr);
    for (const auto& v : values) {
        // The fixed default format makes the texts independent of the format picked in the tab,
        // and lets them be compared with inputs such as "2024-03-01T10:00:00".
        texts.append(QString::fromStdString(v->Type() == DataType::DATETIME
                                                ? v->ToDateText(kDefaultDateTimeFormat)
                                                : v->ToText(nullptr)));
    }
    texts.sort();
    return texts;
}

// The trees keep the id as user data of column 0. A null item, or one without such data, gives 0.
VorletID ItemId(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toULongLong() : 0;
}

// Opens the file through a second, independent Pod, so what a test reads afterwards comes from the
// file and not from the window's pod. Gives null when the file cannot be opened; otherwise the
// caller owns the pod.
std::unique_ptr<Pod> ReopenFilePod(const QString& path) {
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = path.toStdString();
    auto pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, nullptr);
    if (!pod->Open()) return nullptr;
    return pod;
}

// Answers every dialog of type T that shows, one step per dialog in order; a dialog after the
// last step is rejected.
template <typename T>
class DialogSequence {
public:
    // Must be created before the action that opens the dialogs. A modal dialog blocks the
    // triggering call but runs its own event loop, which still delivers this timer, so the dialogs
    // can be answered from inside that call.
    explicit DialogSequence(std::vector<std::function<void(T*)>> steps)
        : steps(steps.begin(), steps.end()) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // A dialog that stays open after its step, for example because it refused the input,
            // is not answered a second time. last is a QPointer and turns null when its dialog is
            // destroyed, so a later dialog that happens to get the same address still counts as
            // new.
            if (!dialog || dialog == last) return;
            last = dialog;
            ++seen;
            if (this->steps.empty()) {
                // Ends a chain of dialogs in which each accepted one is followed by another;
                // without it the triggering call would wait for an answer for good.
                dialog->reject();
                return;
            }
            auto step = this->steps.front();
            // Removed before it runs, so the queue already stands at the next step whatever the
            // step itself sets off.
            this->steps.pop_front();
            step(dialog);
        });
        timer.start();
    }
    // Counts the rejected dialogs too: two steps followed by one rejected dialog give 3.
    int seen = 0;

private:
    std::deque<std::function<void(T*)>> steps;
    QPointer<T> last;
    QTimer timer;
};

// The sources "file" and "cancel" change nothing here: the dialog is left with the import choice
// it opens with, which the tests expect to ask for a file. The two differ only in what the file
// dialog answerer returns.
void AnswerCreate(CreateDictionaryDlg* d, const QString& name, const QString& type,
                  const QString& source) {
    d->findChild<QLineEdit*>(QStringLiteral("nameLineEdit"))->setText(name);
    d->findChild<QComboBox*>(QStringLiteral("typeComboBox"))->setCurrentText(type);
    if (source == QLatin1String("none"))
        d->findChild<QGroupBox*>(QStringLiteral("groupBox_import"))->setChecked(false);
    if (source == QLatin1String("clipboard"))
        d->findChild<QRadioButton*>(QStringLiteral("radioButton_clipboard"))->setChecked(true);
    // Clicks the button instead of calling accept(), so whatever is connected to the button runs
    // as it does for a user.
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
}

void AnswerFormat(DateTimeFormatDlg* d, const QString& format) {
    d->findChild<QLineEdit*>(QStringLiteral("lineEdit_format"))->setText(format);
    d->accept();
}

// Replaces the whole text, including a name the dialog proposes.
void AnswerText(GetStringDlg* d, const QString& text) {
    d->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(text);
    d->accept();
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot with a _data partner once per
// row. Tests that need a window build their own DictionariesWorld, so pods and trees are not
// shared between them.
class DictionariesTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row. The clipboard belongs to the whole application, so
    // the text of one row would otherwise still be there for the next.
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void programRegistersTheTab() {
        ShellFixture world;
        // Emptied first, so an entry for 119 found below can only come from
        // RegisterHigherFolders().
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        // count() is asked first because operator[] on a missing key would itself create the
        // entry; the second half then checks that the entry is not an empty one.
        QVERIFY(Hooks().subTabs.count(119) == 1 && Hooks().subTabs[119]);
    }

    // Opening the pod turns on the values actions; Transform only with the transform dialogs.
    void openingAPodEnablesTheValuesActions_data() {
        QTest::addColumn<bool>("transformHook");
        QTest::newRow("with the transform dialogs") << true;
        QTest::newRow("without them") << false;
    }
    void openingAPodEnablesTheValuesActions() {
        QFETCH(bool, transformHook);
        DictionariesWorld w;
        if (transformHook) {
            // Set before Start(), since the state of the action is settled when the pod opens.
            // Only the presence of the hook matters here; its body is a stub that reports a
            // cancelled dialog.
            Hooks().transformValues = [](QWidget*, ShellHooks::TransformKind, const QString&,
                                         const std::vector<Value*>&,
                                         std::function<Value(const Value&)>*) { return false; };
        }
        QVERIFY(w.Start());
        QVERIFY(w.ViewAction("actionDelete_Values")->isEnabled());
        QVERIFY(w.ViewAction("actionUpdate_Values")->isEnabled());
        QCOMPARE(w.ViewAction("actionTransform_Values")->isEnabled(), transformHook);
        QCOMPARE(w.tab->toolTip(),
                 QStringLiteral("Display 'Dictionary' Vorlets for the currently selected Pod."));
    }

    void createDictionary_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");  // file, cancel (the file dialog), clipboard, none
        QTest::addColumn<QByteArray>("text");
        // In sorted order, as StoredTexts() returns them. The size of this list is also the count
        // expected in the tree.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("box");  // empty: no box
        // In a file import a comma does not split the line, blanks around a value are cut off, and
        // the empty line is skipped without counting as refused: four lines give 3 saved and 0
        // refused.
        QTest::newRow("strings, CRLF, an empty line, blanks, a comma")
            << "STRING"
            << "file" << QByteArray("kiwi\r\n\r\napple, red\r\n  pear  \r\n")
            << QStringList{"apple, red", "kiwi", "pear"} << "3 values saved.";
        // A refused line does not stop the import: "two" is counted and the 3 after it is still
        // stored.
        QTest::newRow("integers with a typo")
            << "INTEGER"
            << "file" << QByteArray("1\ntwo\n3\n") << QStringList{"1", "3"}
            << "2 values saved, 1 refused.";
        QTest::newRow("a date in another format")
            << "DATETIME"
            << "file" << QByteArray("2024-03-01T10:00:00\n01/03/2024\n")
            << QStringList{"2024-03-01T10:00:00"} << "1 values saved, 1 refused.";
        // 4001 bytes is the first length beyond the limit. The line also has no line end, so the
        // row shows that the last line is still looked at.
        QTest::newRow("a line over 4000 bytes")
            << "STRING"
            << "file" << QByteArray("ok\n" + QByteArray(4001, 'x')) << QStringList{"ok"}
            << "1 values saved, 1 refused.";
        // The message counts lines and the tree counts distinct values: both lines are reported as
        // saved, yet the tree is expected to show 1.
        QTest::newRow("a repeated line adds a reference")
            << "STRING"
            << "file" << QByteArray("a\na\n") << QStringList{"a"} << "2 values saved.";
        // These types hold no data: no line can be stored.
        QTest::newRow("CHAR lines") << "CHAR"
                                    << "file" << QByteArray("a\nb\n") << QStringList{}
                                    << "0 values saved, 2 refused.";
        QTest::newRow("FORMULA lines") << "FORMULA"
                                       << "file" << QByteArray("=1+1\n") << QStringList{}
                                       << "0 values saved, 1 refused.";
        // Cancelling the file dialog does not undo the creation. The dictionary exists, has no
        // values, and the result box still appears.
        QTest::newRow("file dialog cancelled")
            << "STRING"
            << "cancel" << QByteArray() << QStringList{} << "0 values saved.";
        // Clipboard lines are kept as they are: split at LF only, blanks kept; the CR of a
        // CRLF clipboard ends its line, a lone CR is text.
        QTest::newRow("clipboard, blanks kept")
            << "STRING"
            << "clipboard" << QByteArray(" pear\napple \n") << QStringList{" pear", "apple "}
            << "2 values saved.";
        QTest::newRow("clipboard, CRLF line ends")
            << "STRING"
            << "clipboard" << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"}
            << "2 values saved.";
        QTest::newRow("clipboard, a lone CR is text")
            << "STRING"
            << "clipboard" << QByteArray("b\rc\n") << QStringList{"b\rc"}
            << "1 values saved.";
        // Because the blank is kept, " 8" is not an integer. The same line in a file would lose
        // its blank before the check.
        QTest::newRow("clipboard, a number with a blank is refused")
            << "INTEGER"
            << "clipboard" << QByteArray("7\r\n 8\n") << QStringList{"7"}
            << "1 values saved, 1 refused.";
        // Empty lines are skipped here as well, and again are not counted as refused; the last
        // word needs no line end.
        QTest::newRow("clipboard, an empty line between two words")
            << "STRING"
            << "clipboard" << QByteArray("one\n\ntwo") << QStringList{"one", "two"}
            << "2 values saved.";
        // The file is written with this text but must not be read, so an import that happened
        // anyway would show up as a stored value.
        QTest::newRow("no import") << "STRING"
                                   << "none" << QByteArray("unused") << QStringList{} << QString();
    }
    void createDictionary() {
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, stored);
        QFETCH(QString, box);
        DictionariesWorld w;
        QVERIFY(w.Start());
        const QString file = w.world.Write(QStringLiteral("words.csv"), text);
        if (source == QLatin1String("clipboard"))
            QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        QStringList fileDialogs;
        // The answerer runs inside trigger() below and uses these locals by reference. It records
        // caption, folder and filter of each request for the later comparison, and an empty list
        // stands for a cancelled dialog.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            fileDialogs.append(request.caption + QLatin1Char('|') + request.folder +
                               QLatin1Char('|') + request.filter);
            return source == QLatin1String("file") ? QStringList{file} : QStringList{};
        });
        // Queued in advance, because the box opens and must be answered before trigger() returns.
        if (!box.isEmpty()) w.world.boxes.Answer(QMessageBox::Ok);
        // Created before the trigger for the same reason: trigger() does not return until the
        // dialog has been closed.
        TypedModalDriver<CreateDictionaryDlg> create([&](CreateDictionaryDlg* d) {
            AnswerCreate(d, QStringLiteral("Fruit"), type, source);
        });
        w.TabAction("actionCreateDictionary")->trigger();
        QVERIFY(create.Done());

        // A cancelled file dialog was still opened, so both sources expect exactly one request;
        // the clipboard and "none" expect no request.
        const bool asksFile = source == QLatin1String("file") || source == QLatin1String("cancel");
        QCOMPARE(fileDialogs,
                 asksFile
                     ? QStringList{"Import Dictionary from a CSV file.|/home|CSV files (*.csv)"}
                     : QStringList{});
        if (box.isEmpty()) {
            QVERIFY(w.world.boxes.Seen().empty());
        } else {
            QCOMPARE(w.world.boxes.Titles(), QStringList{"Dictionary: Fruit"});
            QCOMPARE(w.world.boxes.Seen()[0].text, box);
        }
        // Looked up without Activate(): the tab has to add the new dictionary to the private tree
        // on its own.
        QTreeWidgetItem* item = w.Item(false, QStringLiteral("Fruit"));
        QVERIFY(item);
        // An empty dictionary shows a blank count, not "0".
        QCOMPARE(item->text(0), stored.isEmpty() ? QString() : QString::number(stored.size()));
        QCOMPARE(StoredTexts(*w.pod, ItemId(item)), stored);
        // The class is read from the id alone, so no handle is needed to tell a private dictionary
        // from a public one.
        QCOMPARE(Pod::GetVorletClass(ItemId(item)), uint8_t(VorletClasses::Private));
    }

    void cancelledCreateMakesNothing() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        TypedModalDriver<CreateDictionaryDlg> create([](CreateDictionaryDlg* d) { d->reject(); });
        w.TabAction("actionCreateDictionary")->trigger();
        QVERIFY(create.Done());
        QCOMPARE(w.Tree(false)->topLevelItemCount(), 0);
    }

    void treesListBothClassesSortedWithCounts() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        // Zebra is made before Apple, so the order found below cannot simply be the order of
        // creation.
        QVERIFY(
            MakeDictionary(*w.pod, VorletClasses::Public, "Zebra", DataType::STRING, {"a", "b"}));
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Public, "Apple", DataType::STRING, {}));
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Private, "Mine", DataType::INTEGER,
                               {"1", "2", "3"}));
        w.Activate();
        QTreeWidget* publicTree = w.Tree(true);
        QCOMPARE(publicTree->topLevelItemCount(), 2);
        QCOMPARE(publicTree->topLevelItem(0)->text(1), QStringLiteral("Apple"));
        QCOMPARE(publicTree->topLevelItem(0)->text(0), QString());
        QCOMPARE(publicTree->topLevelItem(1)->text(0), QStringLiteral("2"));
        QCOMPARE(w.Tree(false)->topLevelItemCount(), 1);
        QCOMPARE(w.Item(false, "Mine")->text(0), QStringLiteral("3"));
        QVERIFY(w.Select(false, "Mine"));
        QCOMPARE(w.Field("lineEdit_valueType"), QStringLiteral("INTEGER"));
        QCOMPARE(w.Field("lineEdit_valueCount"), QStringLiteral("3"));
        QCOMPARE(w.Shown(), (QStringList{"1", "2", "3"}));
        // Any row would do; only the number of selected rows is checked.
        w.SelectValueRow(1);
        QCOMPARE(w.Field("lineEdit_selectedCount"), QStringLiteral("1"));
    }

    void filters_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("negate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {"1", "12", "2", "3", "40", "5"};
        QTest::newRow("greater than") << "INTEGER"
                                      << "Greater than" << false << "10" << QStringList{"12", "40"};
        // The repeated 2 in the list must not make the stored 2 appear twice.
        QTest::newRow("IN with a repeat")
            << "INTEGER"
            << "IN" << false << "1,2,2,3" << QStringList{"1", "2", "3"};
        // The exact complement of the first row: of 1, 2, 3, 5, 12 and 40, the values 12 and 40
        // drop out.
        QTest::newRow("not greater than")
            << "INTEGER"
            << "Greater than" << true << "10" << QStringList{"1", "2", "3", "5"};
        QTest::newRow("a word for a number matches nothing")
            << "INTEGER"
            << "Equals" << false << "ten" << QStringList{};
        // One bad entry refuses the whole list, so even the 1, which is stored, is not shown.
        QTest::newRow("a word in IN matches nothing") << "INTEGER"
                                                      << "IN" << false << "1,x" << QStringList{};
        // Empty text is treated as a bad number and not as the absence of a filter.
        QTest::newRow("empty text for a number matches nothing")
            << "INTEGER"
            << "Less than" << false << "" << QStringList{};
        QTest::newRow("contains") << "STRING"
                                  << "Contains" << false << "apple"
                                  << QStringList{"apple", "pineapple"};
        // Only "pineapple" both begins with p and ends with e: "pear" fails at the end and "apple"
        // at the start.
        QTest::newRow("regular expression")
            << "STRING"
            << "Match Regular Expression" << false << "^p.*e$" << QStringList{"pineapple"};
        // "Kiwi" comes first because the sort is case-sensitive and puts capitals before small
        // letters.
        QTest::newRow("not contains")
            << "STRING"
            << "Contains" << true << "apple" << QStringList{"Kiwi", "pear"};
    }
    void filters() {
        QFETCH(QString, type);
        QFETCH(QString, op);
        QFETCH(bool, negate);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        DictionariesWorld w;
        QVERIFY(w.Start());
        const bool integers = type == QLatin1String("INTEGER");
        QVERIFY(MakeDictionary(
            *w.pod, VorletClasses::Private, "Things",
            integers ? DataType::INTEGER : DataType::STRING,
            integers ? std::vector<std::string>{"1", "2", "3", "5", "12", "40"}
                     : std::vector<std::string>{"apple", "pineapple", "pear", "Kiwi"}));
        w.Activate();
        QVERIFY(w.Select(false, "Things"));
        // Comparison, Not and text are set while the filter is still off, so ticking the filter
        // box at the end applies the complete condition.
        w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"))
            ->setCurrentText(op);
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_Not"))->setChecked(negate);
        QTest::keyClicks(w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue")), text);
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_filter"))->setChecked(true);
        QCOMPARE(w.Shown(), shown);
        QCOMPARE(w.Field("lineEdit_valueCount"), QString::number(shown.size()));
        // A text that is not a value of the type is named in the status bar, beside the type.
        const QString status = w.tab->Controls()->statusMessage->text();
        // In the INTEGER rows an empty result occurs only where the text was refused, so it serves
        // as the sign of a refusal. A new INTEGER row with a valid text that matches nothing would
        // need a column of its own for this.
        const bool refused = integers && (shown.isEmpty());
        // isHidden() tells whether the label itself was hidden and does not depend on its window
        // being on screen, as isVisible() would.
        QVERIFY2(!refused || (status.contains(QStringLiteral("INTEGER")) &&
                              !w.tab->Controls()->statusMessage->isHidden()),
                 qPrintable(status));
        // The filter off shows every value again and takes the refusal back.
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_filter"))->setChecked(false);
        if (refused) QVERIFY(w.tab->Controls()->statusMessage->isHidden());
        // All of the values made above: six integers or four strings.
        QCOMPARE(w.Field("lineEdit_valueCount"),
                 integers ? QStringLiteral("6") : QStringLiteral("4"));
    }

    void selectingADateTimeDictionaryAsksForItsFormatEachTime() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Private, "Days", DataType::DATETIME,
                               {"2024-03-01T10:00:00", "2023-12-31T23:59:59"}));
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Private, "Words", DataType::STRING, {"x"}));
        w.Activate();
        {
            // The inner block ends this driver's life before the second one is made, so the two
            // cannot compete for the same dialog.
            TypedModalDriver<DateTimeFormatDlg> ask([](DateTimeFormatDlg* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Set DATETIME format:"));
                AnswerFormat(d, QStringLiteral("yyyy"));
            });
            QVERIFY(w.Select(false, "Days"));
            QVERIFY(ask.Done());
        }
        // The stored dates are untouched; only their display is cut to the year, 2024-03-01 to
        // "2024" and 2023-12-31 to "2023".
        QCOMPARE(w.Shown(), (QStringList{"2023", "2024"}));
        QVERIFY(w.Select(false, "Words"));
        // Leaving the DATETIME dictionary drops its format, which is why coming back has to ask
        // again.
        QVERIFY(w.tab->DateTimeFormat().isEmpty());
        TypedModalDriver<DateTimeFormatDlg> again(
            [](DateTimeFormatDlg* d) { AnswerFormat(d, QStringLiteral("MM")); });
        QVERIFY(w.Select(false, "Days"));
        QVERIFY(again.Done());
        // The months of the same two dates, which shows that the second answer is used and not the
        // remembered "yyyy".
        QCOMPARE(w.Shown(), (QStringList{"03", "12"}));
    }

    // Two values added, one deleted: the tree, the fields and the stored dictionary follow.
    void addValuesThenDeleteOne() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        const VorletID id =
            MakeDictionary(*w.pod, VorletClasses::Private, "Sizes", DataType::INTEGER, {});
        QVERIFY(id);
        w.Activate();
        // First pass, with no dictionary selected: the action must stop at a message box, and no
        // value dialog is prepared for.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.TabAction("actionAddValues")->trigger();
        QCOMPARE(w.world.boxes.Seen().at(0).title, QStringLiteral("Add Values"));
        QCOMPARE(w.world.boxes.Seen().at(0).text, QStringLiteral("Nothing selected."));
        QVERIFY(w.Select(false, "Sizes"));

        auto enter = [](const QString& text) {
            // The text is captured by value, because the returned step runs later, when the
            // argument of enter() is already gone.
            return [text](CreateValueDlg* d) {
                d->LineEdit()->setText(text);
                d->accept();
            };
        };
        // "nine" is refused by the dialog itself, which stays open for the next answer.
        auto refusedThenNine = [](CreateValueDlg* d) {
            d->LineEdit()->setText(QStringLiteral("nine"));
            d->accept();
            d->LineEdit()->setText(QStringLiteral("9"));
            d->accept();
        };
        // Forgets the "Add Values" box of the first pass, so that the titles checked below belong
        // to the second one. The new answer is for the box raised by "nine".
        w.world.boxes.Clear();
        w.world.boxes.Answer(QMessageBox::Ok);
        DialogSequence<CreateValueDlg> values({enter("7"), refusedThenNine});
        w.TabAction("actionAddValues")->trigger();
        // Each accepted dialog is followed by another: 7, then the one that took "nine" and "9",
        // then a third that finds no step left and is rejected, which ends the adding.
        QCOMPARE(values.seen, 3);
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Create Value"});
        QCOMPARE(w.Item(false, "Sizes")->text(0), QStringLiteral("2"));
        QCOMPARE(w.Field("lineEdit_valueCount"), QStringLiteral("2"));
        QCOMPARE(w.Shown(), (QStringList{"7", "9"}));

        // The order of the values in the view is not assumed: the test looks where 7 landed, so
        // that the deletion leaves 9.
        const int row =
            w.tab->ValuesView()->CellText(*w.tab->ValuesView()->Values()[0]) == QLatin1String("7")
                ? 0
                : 1;
        w.SelectValueRow(row);
        w.ViewAction("actionDelete_Values")->trigger();
        QCOMPARE(w.Item(false, "Sizes")->text(0), QStringLiteral("1"));
        QCOMPARE(w.Field("lineEdit_valueCount"), QStringLiteral("1"));
        QCOMPARE(w.Shown(), QStringList{"9"});

        // Closes the window's pod first, so the check that follows reads what really reached the
        // file.
        w.Close();
        std::unique_ptr<Pod> reopened = ReopenFilePod(w.podPath);
        QVERIFY(reopened);
        QCOMPARE(StoredTexts(*reopened, id), QStringList{"9"});
    }

    void clonePublicGivesPrivateWithTheSameValues() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Public, "Colours", DataType::STRING,
                               {"red", "blue"}));
        w.Activate();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.TabAction("actionClonePublicDictionary")->trigger();
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Clone"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));

        QVERIFY(w.Select(true, "Colours"));
        TypedModalDriver<GetStringDlg> name([](GetStringDlg* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Clone Dictionary"));
            // The dialog proposes the name of the source dictionary, which AnswerText() then
            // overwrites.
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->text(),
                     QStringLiteral("Colours"));
            AnswerText(d, QStringLiteral("My colours"));
        });
        w.TabAction("actionClonePublicDictionary")->trigger();
        QVERIFY(name.Done());
        QTreeWidgetItem* clone = w.Item(false, "My colours");
        QVERIFY(clone);
        QCOMPARE(clone->text(0), QStringLiteral("2"));
        QCOMPARE(Pod::GetVorletClass(ItemId(clone)), uint8_t(VorletClasses::Private));
        QCOMPARE(StoredTexts(*w.pod, ItemId(clone)), (QStringList{"blue", "red"}));
        // The source must keep both its values; cloning copies them and does not move them.
        QCOMPARE(StoredTexts(*w.pod, ItemId(w.Item(true, "Colours"))),
                 (QStringList{"blue", "red"}));

        w.world.boxes.Clear();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.world.boxes.Answer(QMessageBox::Ok);
        // "Colours" is still selected in the public tree, so this action gets past the check for a
        // selection and reaches the box for the missing feature.
        w.TabAction("actionClonePublicDictionaryTo")->trigger();
        // Makes sure the private action meets an empty selection and so gives the other message.
        w.Tree(false)->clearSelection();
        w.TabAction("actionClonePrivateDictionaryTo")->trigger();
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Clone to", "Clone to"}));
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("This feature has not yet been implemented."));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Nothing selected."));
    }

    // The shown dictionary's handle goes before the deletion: none is left open, nothing is
    // written once the deletion is over, and the pod reopens whole without it.
    void deleteTheShownDictionary() {
        // Declared before the world that uses it, so it is destroyed after the window and the pod.
        // It is here for its count of writes.
        FaultEnv env;
        DictionariesWorld w(&env);
        QVERIFY(w.Start());
        const VorletID old =
            MakeDictionary(*w.pod, VorletClasses::Private, "Old", DataType::STRING, {"x", "y"});
        // A second dictionary, to show that the deletion takes only the selected one.
        const VorletID keep =
            MakeDictionary(*w.pod, VorletClasses::Private, "Keep", DataType::STRING, {"k"});
        QVERIFY(old && keep);
        w.Activate();
        QVERIFY(w.Select(false, "Old"));
        QVERIFY(w.tab->ShownDictionary());
        // A change the shown handle has not written yet.
        Value more = Value::FromText("z", DataType::STRING);
        // Gives the shown handle something still to write. If that handle outlived the deletion,
        // it could later write data for a dictionary that no longer exists.
        QVERIFY(w.tab->ShownDictionary()->AddValue(&more, false));

        w.world.boxes.Answer(QMessageBox::Yes);
        w.TabAction("actionDeleteDictionary")->trigger();
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Delete"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Delete all selected items?"));
        QVERIFY(!w.tab->ShownDictionary());
        std::vector<VorletRecord> cached;
        // The pod's cache must not hold the deleted id either, in addition to HasVorlet() denying
        // it.
        w.pod->GetCachedVorlets(cached);
        for (const VorletRecord& record : cached) QVERIFY(record.id != old);
        QVERIFY(!w.pod->HasVorlet(old));
        QVERIFY(!w.Item(false, "Old"));
        QVERIFY(w.Item(false, "Keep"));
        QVERIFY(w.Field("lineEdit_valueType").isEmpty());
        QVERIFY(w.tab->ValuesView()->Values().empty());

        // Taken once the deletion is over. The refresh and the event loop below give leftover
        // handles and queued work a chance to write, and the count must stay the same.
        const long writes = env.writes.load();
        w.Activate();
        QCoreApplication::processEvents();
        QCOMPARE(env.writes.load(), writes);

        w.Close();
        std::unique_ptr<Pod> reopened = ReopenFilePod(w.podPath);
        QVERIFY(reopened);
        IntegrityReport report;
        // Checks the structure of the whole file; the two lines after it check that the right
        // dictionary is gone and the other still has its value.
        QVERIFY(reopened->CheckIntegrity(&report));
        QVERIFY(!reopened->HasVorlet(old));
        QCOMPARE(StoredTexts(*reopened, keep), QStringList{"k"});
    }

    void deleteAnsweredNoKeepsTheDictionary() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        const VorletID id =
            MakeDictionary(*w.pod, VorletClasses::Private, "Old", DataType::STRING, {"x"});
        w.Activate();
        QVERIFY(w.Select(false, "Old"));
        w.world.boxes.Answer(QMessageBox::No);
        w.TabAction("actionDeleteDictionary")->trigger();
        QVERIFY(w.pod->HasVorlet(id));
        // Answering No must also leave the shown handle open, since that handle is given up only
        // for a real deletion.
        QVERIFY(w.tab->ShownDictionary());
    }

    void transformDateTimes() {
        DictionariesWorld w;
        // Starts with a kind other than the expected one, so the comparison below fails if the
        // hook is not called.
        ShellHooks::TransformKind seenKind = ShellHooks::TransformKind::Strings;
        QString seenTitle;
        size_t seenCount = 0;
        // Stands in for the transform dialogs: it notes what it was asked and hands back a
        // function. It is set before Start() because the action is only enabled when a hook
        // exists, and it uses the locals above by reference.
        Hooks().transformValues = [&](QWidget*, ShellHooks::TransformKind kind,
                                      const QString& title, const std::vector<Value*>& values,
                                      std::function<Value(const Value&)>* transform) {
            seenKind = kind;
            seenTitle = title;
            seenCount = values.size();
            *transform = [](const Value& v) {
                // Adds 24 * 60 * 60 * 1000 = 86400000 milliseconds, one day. 2023-12-31T23:59:59
                // becomes 2024-01-01T23:59:59, which crosses a year, and 2024-03-01T10:00:00
                // becomes 2024-03-02T10:00:00.
                return Value::FromInt64(v.ToInt64() + 86400000, DataType::DATETIME);
            };
            return true;
        };
        QVERIFY(w.Start());
        const VorletID id =
            MakeDictionary(*w.pod, VorletClasses::Private, "Days", DataType::DATETIME,
                           {"2024-03-01T10:00:00", "2023-12-31T23:59:59"});
        w.Activate();
        {
            TypedModalDriver<DateTimeFormatDlg> ask([](DateTimeFormatDlg* d) {
                // With the default format the view shows the same texts that StoredTexts() gives,
                // so one expected list serves both checks below.
                AnswerFormat(d, QString::fromLatin1(kDefaultDateTimeFormat));
            });
            QVERIFY(w.Select(false, "Days"));
            QVERIFY(ask.Done());
        }
        w.SelectAllValues();
        w.world.boxes.Answer(QMessageBox::Ok);
        w.ViewAction("actionTransform_Values")->trigger();
        QCOMPARE(seenKind, ShellHooks::TransformKind::DateTimes);
        QCOMPARE(seenTitle, QStringLiteral("Transform DATETIME values in Dictionary: Days"));
        QCOMPARE(seenCount, size_t(2));
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Transform"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("2 values transformed."));
        const QStringList moved = {"2024-01-01T23:59:59", "2024-03-02T10:00:00"};
        QCOMPARE(w.Shown(), moved);
        // Still 2: the moved values replace the old ones and are not added beside them.
        QCOMPARE(w.Item(false, "Days")->text(0), QStringLiteral("2"));
        QCOMPARE(StoredTexts(*w.pod, id), moved);
    }

    void transformStringsIsNotBuilt() {
        DictionariesWorld w;
        QString seenTitle;
        Hooks().transformValues = [&](QWidget*, ShellHooks::TransformKind kind,
                                      const QString& title, const std::vector<Value*>&,
                                      std::function<Value(const Value&)>*) {
            seenTitle = title;
            // Accepts for strings but leaves the transform function unset, which is the case this
            // test is about.
            return kind == ShellHooks::TransformKind::Strings;
        };
        QVERIFY(w.Start());
        const VorletID id =
            MakeDictionary(*w.pod, VorletClasses::Private, "Words", DataType::STRING, {"a", "b"});
        w.Activate();
        QVERIFY(w.Select(false, "Words"));
        w.world.boxes.Answer(QMessageBox::Ok);
        // Selecting a dictionary does not select its values, so the action stops before it calls
        // the hook.
        w.ViewAction("actionTransform_Values")->trigger();
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Transform"});
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));

        w.world.boxes.Clear();
        w.SelectAllValues();
        // Two answers, for the two boxes that follow each other: the notice about the missing
        // feature and then the result with a count of 0.
        w.world.boxes.Answer(QMessageBox::Ok);
        w.world.boxes.Answer(QMessageBox::Ok);
        w.ViewAction("actionTransform_Values")->trigger();
        QCOMPARE(seenTitle, QStringLiteral("Transform STRING values in Dictionary: Words"));
        QCOMPARE(w.world.boxes.Titles(), (QStringList{"Transform", "Transform"}));
        QCOMPARE(w.world.boxes.Seen()[0].text,
                 QStringLiteral("This feature has not yet been implemented."));
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("0 values transformed."));
        QCOMPARE(StoredTexts(*w.pod, id), (QStringList{"a", "b"}));
    }

    void valuesViewCreateDictionaryReloadsThePrivateTreeOnce() {
        DictionariesWorld w;
        QVERIFY(w.Start());
        QVERIFY(MakeDictionary(*w.pod, VorletClasses::Public, "Source", DataType::STRING,
                               {"a", "b", "c"}));
        w.Activate();
        QVERIFY(w.Select(true, "Source"));
        w.SelectAllValues();
        // Clearing a QTreeWidget resets its model, so the resets count the reloads of the private
        // tree. The spy is made after Activate() and Select(), whose own reloads would otherwise
        // be counted too.
        QSignalSpy reloads(w.Tree(false)->model(), &QAbstractItemModel::modelReset);
        TypedModalDriver<GetStringDlg> name(
            [](GetStringDlg* d) { AnswerText(d, QStringLiteral("Made")); });
        w.world.boxes.Answer(QMessageBox::Ok);
        w.ViewAction("actionCreate_Dictionary")->trigger();
        QVERIFY(name.Done());
        QCOMPARE(w.world.boxes.Titles(), QStringList{"Dictionary: Made"});
        // Exactly one: none would leave the new dictionary out of the tree, and two would mean
        // that the same change is handled twice.
        QCOMPARE(reloads.count(), 1);
        QTreeWidgetItem* made = w.Item(false, "Made");
        QVERIFY(made);
        QCOMPARE(StoredTexts(*w.pod, ItemId(made)), (QStringList{"a", "b", "c"}));
    }
};

VB_APP_TEST(DictionariesTabTest)
#include "DictionariesTabTest.moc"
