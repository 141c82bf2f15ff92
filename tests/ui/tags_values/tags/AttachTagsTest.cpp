// The attach-tags pane: tag lists made and extended, rows attached to a results list or an
// image list, and the shared model's ownership of its values.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/common/GetStringDlg.h"
#include "app/shell/Domain.h"
#include "AppTests.h"
#include "ModalDriver.h"
#include "TagsWorld.h"
#include "ui/queries/results/ImageListView.h"
#include "ui/queries/results/ResultsListModel.h"
#include "ui/queries/results/ResultsListTreeView.h"
#include "ui/tags_values/tags/AddTagDlg.h"
#include "ui/tags_values/tags/AttachTagsGroupBox.h"
#include "ui/tags_values/tags/TagsModel.h"
#include "ui/tags_values/tags/TagsTreeView.h"

namespace {

constexpr uint64_t kWordKey = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 0x70001;
constexpr uint64_t kRankKey = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | 0x70003;

// The world of the tags tab, with a results list of n objects in a pane.
struct PaneWorld {
    explicit PaneWorld(int objects) {
        if (!w.Start()) return;
        w.pod->AddTagDefinition(".test.word", kWordKey, true);
        w.pod->AddTagDefinition(".test.rank", kRankKey, true);
        for (int i = 0; i < objects; ++i) {
            VorletRecord record;
            w.pod->GetVorletRecord(w.Object({}), record);
            rows.push_back(record);
        }
        columns.push_back(ResultColumn{"ID", true, ResultColumn::Id});
        view.SetResults(nullptr, Domain(), &rows, &columns);
        view.resize(600, 300);
    }
    ::Domain* Domain() const { return w.domainTab->CurrentDomain(); }

    // A new tag list named name, made through "+" and shown.
    bool CreateList(AttachTagsGroupBox& pane, const QString& name) {
        TypedModalDriver<GetStringDlg> driver([name](GetStringDlg* d) {
            d->LineEdit()->setText(name);
            d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        pane.findChild<QPushButton*>(QStringLiteral("pushButton_Create"))->click();
        // The lists come in the pod's order, so the new one is chosen by its name.
        auto* lists = pane.findChild<QComboBox*>(QStringLiteral("comboBox_TagLists"));
        lists->setCurrentIndex(lists->findText(name));
        return driver.Done();
    }
    // Adds entries through More Tags..., each {tag name, value}.
    bool AddToList(AttachTagsGroupBox& pane, const std::vector<std::pair<QString, QString>>& entries) {
        TypedModalDriver<AddTagDlg> driver([&entries](AddTagDlg* d) {
            auto* tags = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_AvailableTags"));
            for (const auto& entry : entries) {
                tags->clearSelection();
                tags->findItems(entry.first, Qt::MatchExactly, 0).first()->setSelected(true);
                d->findChild<QLineEdit*>(QStringLiteral("valueLineEdit"))->setText(entry.second);
                d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            }
            d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        pane.findChild<QPushButton*>(QStringLiteral("pushButton_MoreTags"))->click();
        return driver.Done();
    }

    TagsWorld w;
    std::vector<VorletRecord> rows;
    std::vector<ResultColumn> columns;
    ResultsListTreeView view;
};

QStringList Rows(QAbstractItemModel* model) {
    QStringList texts;
    for (int row = 0; model && row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString() + "=" + model->index(row, 1).data().toString();
    return texts;
}

void SelectRows(QAbstractItemView* view, const std::vector<int>& rows) {
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<std::string> WordsOf(Pod& pod, VorletID id) {
    std::vector<std::string> words;
    std::vector<std::unique_ptr<ValueList>> tags;
    pod.GetVorletTags(id, tags);
    for (const auto& tag : tags) {
        if (static_cast<uint32_t>(tag->id) != static_cast<uint32_t>(kWordKey)) continue;
        for (const auto& v : tag->values) words.push_back(v->ToText(nullptr));
    }
    return words;
}

}  // namespace

class AttachTagsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "Create Tag List", then two entries through "More Tags...": both shown and stored; an
    // entry the list already holds changes nothing.
    void tagListsGrow() {
        PaneWorld p(0);
        QVERIFY(p.w.pod);
        AttachTagsGroupBox pane;
        pane.SetResultsView(p.Domain(), &p.view);
        QVERIFY(p.CreateList(pane, QStringLiteral("Trip")));
        auto* lists = pane.findChild<QComboBox*>(QStringLiteral("comboBox_TagLists"));
        QCOMPARE(lists->count(), 1);
        QCOMPARE(lists->itemText(0), QStringLiteral("Trip"));
        QVERIFY(p.AddToList(pane, {{".test.word", "alpha"}, {".test.rank", "7"}}));
        auto* tree = pane.findChild<TagsTreeView*>(QStringLiteral("treeView_Tags"));
        QCOMPARE(Rows(tree->model()), (QStringList{".test.word=alpha", ".test.rank=7"}));
        QCOMPARE(tree->model(), p.Domain()->TagsModel());

        QVERIFY(p.AddToList(pane, {{".test.word", "alpha"}}));
        QCOMPARE(Rows(tree->model()), (QStringList{".test.word=alpha", ".test.rank=7"}));

        // Stored: a second list shown in between, then the first one again from the pod.
        QVERIFY(p.CreateList(pane, QStringLiteral("Other")));
        QCOMPARE(lists->count(), 2);
        // A list holding only its name shows no rows; the first one is read again from the pod.
        QVERIFY(Rows(tree->model()).isEmpty());
        lists->setCurrentIndex(lists->findText(QStringLiteral("Trip")));
        QCOMPARE(Rows(tree->model()), (QStringList{".test.word=alpha", ".test.rank=7"}));
    }

    // Three rows, one with an empty value, onto four selected results rows: 8 tags, the empty
    // row counted in the question, every target row read again; "All items" reaches the rows
    // not selected; no target says so.
    void attachToResults() {
        PaneWorld p(5);
        QVERIFY(p.w.pod);
        p.w.world.boxes.Clear();
        AttachTagsGroupBox pane;
        pane.SetResultsView(p.Domain(), &p.view);
        QVERIFY(p.CreateList(pane, QStringLiteral("Words")));
        QVERIFY(p.AddToList(pane, {{".test.word", "alpha"}, {".test.rank", "3"}}));
        auto* model = qobject_cast<TagsModel*>(p.Domain()->TagsModel());
        model->BeginReset();
        model->AddRow(".test.word", kWordKey, std::make_unique<Value>(Value::FromText("", DataType::STRING)));
        model->EndReset();
        auto* tree = pane.findChild<TagsTreeView*>(QStringLiteral("treeView_Tags"));
        QCOMPARE(tree->model()->rowCount(), 3);
        auto* attach = pane.findChild<QPushButton*>(QStringLiteral("pushButton_AttachTags"));

        // No tag row chosen.
        p.w.world.boxes.Answer(QMessageBox::Ok);
        attach->click();
        QCOMPARE(p.w.world.boxes.Seen().back().text, QStringLiteral("Nothing selected."));

        SelectRows(tree, {0, 1, 2});
        SelectRows(&p.view, {0, 1, 2, 3});
        std::vector<int> countsBefore;
        for (const VorletRecord& row : p.rows) countsBefore.push_back(row.tagCount);
        p.w.world.boxes.Answer(QMessageBox::Yes);
        attach->click();
        const SeenBox question = p.w.world.boxes.Seen().back();
        QCOMPARE(question.title, QStringLiteral("Add Tags"));
        QVERIFY2(question.text.startsWith(QStringLiteral("Attach the 3 selected tag(s) to the 4 vorlet(s)?")),
                 qPrintable(question.text));
        QVERIFY2(question.text.contains(QStringLiteral("1 selected tag(s) without a value")), qPrintable(question.text));
        for (int i = 0; i < 4; ++i) QCOMPARE(WordsOf(*p.w.pod, p.rows[i].id), std::vector<std::string>{"alpha"});
        QVERIFY(WordsOf(*p.w.pod, p.rows[4].id).empty());
        // Every target row was read again: its tag count went up by two.
        for (int i = 0; i < 4; ++i) QCOMPARE(int(p.rows[i].tagCount), countsBefore[i] + 2);
        QCOMPARE(int(p.rows[4].tagCount), countsBefore[4]);

        pane.findChild<QRadioButton*>(QStringLiteral("radioButton_AllPages"))->setChecked(true);
        SelectRows(tree, {0});
        p.w.world.boxes.Answer(QMessageBox::Yes);
        attach->click();
        QCOMPARE(WordsOf(*p.w.pod, p.rows[4].id), std::vector<std::string>{"alpha"});

        // No target.
        std::vector<VorletRecord> none;
        p.view.SetResults(nullptr, p.Domain(), &none, &p.columns);
        pane.findChild<QRadioButton*>(QStringLiteral("radioButton_SelectedItems"))->setChecked(true);
        p.w.world.boxes.Clear();
        p.w.world.boxes.Answer(QMessageBox::Ok);
        p.w.world.boxes.Answer(QMessageBox::Ok);
        attach->click();
        // The results list says it first, then the pane.
        QCOMPARE(p.w.world.boxes.Titles(), (QStringList{"Attach Tags", "Attach Tags"}));
        QCOMPARE(p.w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
        QCOMPARE(p.w.world.boxes.Seen()[1].text, QStringLiteral("No Vorlets match the selection."));
        QCOMPARE(p.w.world.boxes.Unanswered(), 0);
    }

    // From an image list: the chosen images get the tags.
    void attachToImages() {
        PaneWorld p(3);
        QVERIFY(p.w.pod);
        ImageListView images;
        images.SetImages(p.w.pod, &p.rows, 32, 32);
        AttachTagsGroupBox pane;
        pane.SetImageListView(p.Domain(), &images);
        QVERIFY(p.CreateList(pane, QStringLiteral("Pictures")));
        QVERIFY(p.AddToList(pane, {{".test.word", "sunset"}}));
        SelectRows(pane.findChild<TagsTreeView*>(QStringLiteral("treeView_Tags")), {0});
        // The list fetches its rows as they are needed.
        ImageListModel* imageModel = images.Model();
        while (imageModel->rowCount() <= 2 && imageModel->canFetchMore(QModelIndex())) imageModel->fetchMore(QModelIndex());
        images.selectionModel()->select(imageModel->index(2, 0), QItemSelectionModel::Select);
        p.w.world.boxes.Answer(QMessageBox::Yes);
        pane.findChild<QPushButton*>(QStringLiteral("pushButton_AttachTags"))->click();
        QCOMPARE(WordsOf(*p.w.pod, p.rows[2].id), std::vector<std::string>{"sunset"});
        QVERIFY(WordsOf(*p.w.pod, p.rows[0].id).empty());
    }

    // The model owns its values: three lists shown in turn leave nothing behind.
    void modelOwnsItsRows() {
        PaneWorld p(0);
        QVERIFY(p.w.pod);
        AttachTagsGroupBox pane;
        pane.SetResultsView(p.Domain(), &p.view);
        for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
            QVERIFY(p.CreateList(pane, name));
            QVERIFY(p.AddToList(pane, {{".test.word", name}, {".test.rank", "1"}}));
        }
        auto* lists = pane.findChild<QComboBox*>(QStringLiteral("comboBox_TagLists"));
        auto* model = p.Domain()->TagsModel();
        for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
            lists->setCurrentIndex(lists->findText(name));
            QCOMPARE(Rows(model), (QStringList{".test.word=" + name, ".test.rank=1"}));
        }
        auto* tags = qobject_cast<TagsModel*>(model);
        QCOMPARE(tags->TagKeyAt(1), kRankKey);
        QCOMPARE(tags->TagKeyAt(2), uint64_t{0});
        QCOMPARE(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }
};

VB_APP_TEST(AttachTagsTest)
#include "AttachTagsTest.moc"
