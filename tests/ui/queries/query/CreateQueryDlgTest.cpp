// The object query dialog driven as a user would on a memory pod of generated objects: the
// controls to the definition and back, OK's refusals and a refused store, the Tags tab, and
// the live count folded into one find.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/Domain.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "TagHookDoubles.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ModalDriver.h"
#include "support/TempFolder.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/queries/query/QueryInfo.h"
#include "ui/queries/query/QueryPod.h"

namespace {

// Drives the object query dialog through its named widgets and compares the outcome in the
// QueryInfo record, in the pod's objects and tags, and in the message boxes. A test builds a
// QueryWorld, which opens a pod and fills it with generated objects, and hands the dialog the
// address of the world's Domain pointer. MappingCases is a table of settings that are made,
// accepted and opened again from the record. Where finds are counted or stores refused, a
// ScriptedPod goes between dialog and pod. Box answers and modal drivers must be ready before the
// click that needs them.
constexpr uint32_t kRankTag = 0x90001;
constexpr uint32_t kWordTag = 0x90002;
// A full tag ID carries the data type above bit 32 and the tag number below it. The type is
// widened to 64 bits first, because shifting a narrower integer by 32 is undefined.
constexpr uint64_t kRankTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankTag;
constexpr uint64_t kWordTagId = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | kWordTag;
// As a maximum size this stands for no upper bound; the dialog stores it when the maximum is not
// checked.
constexpr uint64_t kAllOnes = ~0ULL;
constexpr uint16_t kPublicFormat = 0x7101;
constexpr uint16_t kPrivateFormat = 0x7102;

// Adds one record per call. Two calls with the same ID and different extensions give one format
// with two records, which the trees must list once.
bool AddImageFormat(Pod& pod, uint16_t id, const char* extension, const char* description, bool isPublic) {
    FormatRecord record;
    record.formatId = id;
    record.fileKind = FileSubtypes::Image;
    record.SetExtension(extension);
    record.SetDescription(description);
    return pod.AddFormat(record, isPublic);
}

enum class PodKind { Memory, File };

// A pod of a few hundred objects of several types, store classes, sizes and tags, reached
// through a Domain as the query tab reaches it. What stores a query definition runs on a
// file pod.
class QueryWorld {
public:
    // Declared first, so it is constructed before the pod and destroyed after it.
    TagHookDoubles tagHooks;
    // If the pod does not open, the constructor returns early and pod() gives null.
    explicit QueryWorld(PodKind kind = PodKind::File) {
        PodDescription description;
        // For a memory pod the description stays at its defaults.
        if (kind == PodKind::File) {
            description.kind = PodStorageKinds::File;
            description.path = folder.File("query.pod");
            description.blockCount = 20000;
        }
        auto made = std::make_unique<Pod>(description, 0, 0, 1);
        if (!made->Open()) return;
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Mem"), QString(), nullptr,
                                          nullptr, std::move(made));
        // The dialogs take a Domain**, and this member is the pointer they are given the address
        // of.
        current = domain.get();
        Pod& p = *pod();
        // The definitions go in before the loop below sets values of these two tags.
        p.AddTagDefinition(".test.rank", kRankTagId, true);
        p.AddTagDefinition(".test.word", kWordTagId, true);
        // A public Image format with two extensions (two records of one id) and a private one.
        AddImageFormat(p, kPublicFormat, "jpg", "Test JPEG", true);
        // Same ID as the line above with another extension: the second record of one format.
        AddImageFormat(p, kPublicFormat, "jpeg", "Test JPEG", true);
        AddImageFormat(p, kPrivateFormat, "tst", "Test private format", false);
        const char* words[] = {"alpha", "beta", "gamma"};
        for (int i = 0; i < 300; ++i) {
            Vorlet::VorletSpec spec;
            // Every fourth object is Public: 75 of the 300 indexes, the other 225 Private.
            spec.vorletClass = i % 4 == 0 ? VorletClasses::Public : VorletClasses::Private;
            // The type goes by i % 3: images, documents and links, a hundred indexes each.
            switch (i % 3) {
            case 0: spec.type = VorletTypes::File, spec.subtype = FileSubtypes::Image; break;
            case 1: spec.type = VorletTypes::File, spec.subtype = FileSubtypes::Document; break;
            default: spec.type = VorletTypes::Link, spec.subtype = LinkSubtypes::Link; break;
            }
            std::unique_ptr<Vorlet::Vorlet> object;
            if (spec.type == VorletTypes::File) {
                object = std::make_unique<Vorlet::FileVorlet>(spec);
                // A file object is put together in steps: it gets its tag list, is added to the
                // pod, and only then is opened for writing so that its size can be set. An object
                // that fails a step is passed over.
                object->AdoptTags(p.Tags()->NewTagList(0));
                if (!p.AddVorlet(object.get(), true, false, true)) continue;
                if (!object->Open(Vorlet::Vorlet::kReadWrite, 0)) continue;
                // Sizes grow with the index and are never zero: index 0 gives 1 byte, index 3
                // gives 3001.
                object->SetSizeInBytes(static_cast<uint64_t>(i) * 1000 + 1);
            } else {
                object = p.CreateVorlet(spec);
            }
            if (!object) continue;
            // Every fifth index carries a rank from 0 to 6; index 10 gets 10 % 7 = 3.
            if (i % 5 == 0) {
                Value rank = Value::FromInt64(i % 7, DataType::INTEGER);
                p.SetTagValue(object->Id(), kRankTag, &rank);
            }
            if (i % 2 == 0) {
                // The word uses the same i % 3 as the type, so "alpha" falls on images, "beta" on
                // documents and "gamma" on links. Index 4 is a document with "beta"; odd indexes
                // have no word.
                Value word = Value::FromText(words[i % 3], DataType::STRING);
                p.SetTagValue(object->Id(), kWordTag, &word);
            }
            ++objects;
        }
    }
    Pod* pod() const { return domain ? domain->GetPod() : nullptr; }

    // A stored query object, its definition written, as the tab keeps them.
    VorletID StoreQuery(QueryInfo& info) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Trigger;
        spec.subtype = TriggerSubtypes::QueryDefinition;
        std::unique_ptr<Vorlet::Vorlet> made = pod()->CreateVorlet(spec);
        if (!made) return 0;
        // The new ID goes into the caller's record, so a dialog opened on that record edits this
        // object.
        info.definition.queryObject = made->Id();
        return made->Id();
    }

    // Counts straight on the pod, past the dialog, to give tests a figure to compare FoundCount
    // with. The search takes pointers to non-const definitions, so it works on a copy.
    uint64_t Find(const QueryDefinition& d) {
        std::vector<VorletRecord> rows;
        QueryDefinition copy = d;
        return pod()->FindVorlets({&copy}, rows);
    }

    // Declared before the domain, so the pod is destroyed first and the folder that holds its file
    // after it.
    TempFolder folder;
    std::unique_ptr<Domain> domain;
    Domain* current = nullptr;
    int objects = 0;
};

// The pod wrapper of the tests: counts finds, refuses stores or writes on request.
class ScriptedPod : public QueryPod {
public:
    using QueryPod::QueryPod;
    // Counts first and then forwards, so the dialog still gets real results.
    uint64_t FindVorlets(const std::vector<QueryDefinition*>& definitions, std::vector<VorletRecord>& out) override {
        ++finds;
        return QueryPod::FindVorlets(definitions, out);
    }
    // A refusal never reaches the pod, so no object comes into being.
    bool AddVorlet(Vorlet::Vorlet* handle) override { return refuseAdd ? false : QueryPod::AddVorlet(handle); }
    // Refusing here lets the query object be added but not its definition, which makes a store
    // that stops halfway.
    bool WriteDefinition(QueryInfo& info, VorletID id) override {
        return refuseWrite ? false : QueryPod::WriteDefinition(info, id);
    }
    int finds = 0;
    bool refuseAdd = false;
    bool refuseWrite = false;
};

// Finds by object name and type, and a base class will do: asking for QAbstractButton finds push
// buttons, check boxes and radio buttons. Null when nothing fits, and most callers use the result
// unchecked, so a renamed widget stops the test run.
template <typename T>
T* Find(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QLatin1String(name));
}

QTreeWidget* Tree(QWidget* dialog, const char* name) { return Find<QTreeWidget>(dialog, name); }

// The item at a path of texts from the top level; null when any step is missing.
QTreeWidgetItem* Item(QTreeWidget* tree, const QStringList& path) {
    // Null stands for the level above the top-level items, so the first text is looked up among
    // those and later texts among children. An empty path therefore returns null.
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        // The search stops at the first item with the text, so of two equal siblings the upper one
        // counts.
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == text) next = candidate;
        }
        if (!next) return nullptr;
        item = next;
    }
    return item;
}

// A missing item fails the test, but QVERIFY2 returns only from this helper and the caller runs
// on.
void Check(QWidget* dialog, const char* tree, const QStringList& path, Qt::CheckState state = Qt::Checked) {
    QTreeWidgetItem* item = Item(Tree(dialog, tree), path);
    QVERIFY2(item, qPrintable(path.join('/')));
    item->setCheckState(0, state);
}

void Click(QWidget* dialog, const char* name) { QTest::mouseClick(Find<QAbstractButton>(dialog, name), Qt::LeftButton); }

void PressOk(QWidget* dialog) { Click(dialog, "okButton"); }

// Picks an entry of a combo as the user's activation does.
void Activate(QWidget* dialog, const char* name, const QString& text) {
    // In Qt setCurrentIndex does not emit activated, which is kept for a user's choice, so the
    // signal is sent by hand. A text the combo lacks gives index -1 and clears the choice.
    auto* combo = Find<QComboBox>(dialog, name);
    const int index = combo->findText(text);
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void Type(QWidget* dialog, const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(dialog, name);
    // Emptied first, so the field ends up with just the typed text. Keys are sent one by one,
    // which lets the field refuse single characters.
    edit->clear();
    QTest::keyClicks(edit, text);
}

// The labels are asked from the pod's own names, so the paths used in these tests follow the texts
// the trees show.
QString TypeName(Pod& pod, uint16_t type) { return QString::fromStdString(pod.Names().TypeName(type)); }
QString SubtypeName(Pod& pod, uint16_t type, uint16_t subtype) {
    return QString::fromStdString(pod.Names().SubtypeName(type, subtype));
}
QString ClassName(Pod& pod, VorletClass c) { return QString::fromStdString(pod.Names().ClassName(c)); }

// Order counts: the same entries in another order are not equal. The fourth field of TypeInfo is
// not compared.
bool SameTypes(const std::vector<TypeInfo>& a, const std::vector<TypeInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].subtype != b[i].subtype || a[i].third != b[i].third) return false;
    }
    return true;
}

// Every stored criterion; the query-object link is not a criterion.
bool SameDefinition(const QueryDefinition& a, const QueryDefinition& b) {
    // Slots are compared by position, so a tag that moved from the second slot to the first is a
    // difference.
    for (size_t i = 0; i < QueryDefinition::kMandatorySlots; ++i) {
        if (a.mandatoryTags[i] != b.mandatoryTags[i] || a.mandatoryMin[i] != b.mandatoryMin[i] ||
            a.mandatoryMax[i] != b.mandatoryMax[i]) {
            return false;
        }
    }
    return a.classes == b.classes && SameTypes(a.includeTypes, b.includeTypes) &&
           SameTypes(a.excludeTypes, b.excludeTypes) && a.includeAttributes == b.includeAttributes &&
           a.excludeAttributes == b.excludeAttributes && a.includeAny == b.includeAny &&
           a.excludeAny == b.excludeAny && a.minTagCount == b.minTagCount && a.maxTagCount == b.maxTagCount &&
           a.minSize == b.minSize && a.maxSize == b.maxSize && a.createdFrom == b.createdFrom &&
           a.createdTo == b.createdTo && a.modifiedFrom == b.modifiedFrom && a.modifiedTo == b.modifiedTo &&
           a.accessedFrom == b.accessedFrom && a.accessedTo == b.accessedTo && a.searchLimit == b.searchLimit;
}

// Opens the record in edit mode, lets a step act, presses OK: true when the dialog closed
// as accepted.
bool EditAndAccept(QueryWorld& world, QueryInfo& info, const std::function<void(CreateQueryDlg*)>& step = {}) {
    // Shown without exec, so the step and the OK click run in line and the result can be read
    // right after.
    CreateQueryDlg dialog(&world.current, &info, nullptr);
    dialog.show();
    // A check that fails inside the step leaves only the step, and OK is still pressed. Callers
    // therefore look at currentTestFailed afterwards.
    if (step) step(&dialog);
    PressOk(&dialog);
    // Both are asked, since a refused OK leaves the dialog on the screen.
    return dialog.result() == QDialog::Accepted && !dialog.isVisible();
}

// One row of the round-trip test. act sets the controls, expect checks what the first OK stored,
// expectShown looks at the reopened dialog and expectReopened at what its OK stores. The last two
// may be empty, and the test checks for that before calling them.
struct MappingCase {
    const char* name;
    std::function<void(CreateQueryDlg*, Pod&)> act;
    std::function<void(const QueryDefinition&)> expect;
    // What accepting the reopened query unchanged stores; empty: the same definition.
    std::function<void(const QueryDefinition&)> expectReopened;
    // Checks of the controls of the reopened dialog.
    std::function<void(CreateQueryDlg*, Pod&)> expectShown;
};

// third stays 0 unless a format or a list kind is meant.
TypeInfo Entry(uint16_t type, uint16_t subtype, uint16_t third = 0) { return TypeInfo{type, subtype, third, 0}; }

// Built once and kept for the whole run. The data function and the test both index into it, so a
// row number means the same case in both.
const std::vector<MappingCase>& MappingCases() {
    static const std::vector<MappingCase> cases = {
        {"classes in tree order, Public and System",
         [](CreateQueryDlg* d, Pod& p) {
             // Public is checked already, because the test starts from a record with that class.
             // One more tick gives two classes.
             Check(d, "treeWidget_VorletClasses", {ClassName(p, VorletClasses::System)});
         },
         [](const QueryDefinition& q) { QCOMPARE(q.classes, (std::vector<VorletClass>{0, 3})); },
         {}, {}},
        {"classes in tree order, Private and Public",
         [](CreateQueryDlg* d, Pod& p) {
             // Ticked second but listed first in the result, since the stored order is that of the
             // tree: Private (1) stands above Public (0).
             Check(d, "treeWidget_VorletClasses", {ClassName(p, VorletClasses::Private)});
         },
         [](const QueryDefinition& q) { QCOMPARE(q.classes, (std::vector<VorletClass>{1, 0})); },
         {}, {}},
        {"type and subtype in pre-order, reopened as the subtype only",
         [](CreateQueryDlg* d, Pod& p) {
             // Parent and child are both ticked, so the two entries are stored, the parent ahead
             // of its child.
             Check(d, "treeWidget_IncludeVorletTypes", {TypeName(p, VorletTypes::File)});
             Check(d, "treeWidget_IncludeVorletTypes",
                   {TypeName(p, VorletTypes::File), SubtypeName(p, VorletTypes::File, FileSubtypes::Image)});
         },
         [](const QueryDefinition& q) {
             QVERIFY(SameTypes(q.includeTypes, {Entry(VorletTypes::File, 0),
                                                Entry(VorletTypes::File, FileSubtypes::Image)}));
         },
         [](const QueryDefinition& q) {
             // The reopened tree shows the parent as partially checked, and such an item adds no
             // entry of its own. Accepting without a change therefore leaves the subtype alone.
             QVERIFY(SameTypes(q.includeTypes, {Entry(VorletTypes::File, FileSubtypes::Image)}));
         },
         [](CreateQueryDlg* d, Pod& p) {
             QTreeWidget* tree = Tree(d, "treeWidget_IncludeVorletTypes");
             QCOMPARE(Item(tree, {TypeName(p, VorletTypes::File)})->checkState(0), Qt::PartiallyChecked);
             QCOMPARE(Item(tree, {TypeName(p, VorletTypes::File), SubtypeName(p, VorletTypes::File, FileSubtypes::Image)})
                          ->checkState(0),
                      Qt::Checked);
         }},
        {"any format of a file subtype, excluded",
         [](CreateQueryDlg* d, Pod& p) {
             Check(d, "treeWidget_ExcludeVorletTypes",
                   {TypeName(p, VorletTypes::File), SubtypeName(p, VorletTypes::File, FileSubtypes::Image),
                    QStringLiteral("Any with a Format")});
         },
         [](const QueryDefinition& q) {
             // 0xFFFF in the third field stands for "Any with a Format". The partially checked
             // items above it add nothing.
             QVERIFY(SameTypes(q.excludeTypes, {Entry(VorletTypes::File, FileSubtypes::Image, 0xFFFF)}));
             // Ticks in the exclude tree must not turn up among the included types.
             QVERIFY(q.includeTypes.empty());
         },
         {},
         [](CreateQueryDlg* d, Pod& p) {
             QTreeWidget* tree = Tree(d, "treeWidget_ExcludeVorletTypes");
             const QString image = SubtypeName(p, VorletTypes::File, FileSubtypes::Image);
             QCOMPARE(Item(tree, {TypeName(p, VorletTypes::File), image})->checkState(0), Qt::PartiallyChecked);
             QCOMPARE(Item(tree, {TypeName(p, VorletTypes::File), image, QStringLiteral("Any with a Format")})
                          ->checkState(0),
                      Qt::Checked);
         }},
        {"one format of a file subtype",
         [](CreateQueryDlg* d, Pod& p) {
             Check(d, "treeWidget_IncludeVorletTypes",
                   {TypeName(p, VorletTypes::File), SubtypeName(p, VorletTypes::File, FileSubtypes::Image),
                    QStringLiteral("Test private format")});
         },
         [](const QueryDefinition& q) {
             // For a single format the third field is the format's ID.
             QVERIFY(SameTypes(q.includeTypes, {Entry(VorletTypes::File, FileSubtypes::Image, kPrivateFormat)}));
         },
         {}, {}},
        {"any subtype of a set and a list kind",
         [](CreateQueryDlg* d, Pod& p) {
             Check(d, "treeWidget_IncludeVorletTypes", {TypeName(p, VorletTypes::Set), QStringLiteral("Any Subtype")});
             Check(d, "treeWidget_IncludeVorletTypes",
                   {TypeName(p, VorletTypes::Set), SubtypeName(p, VorletTypes::Set, SetSubtypes::RecordList),
                    QString::fromStdString(p.Names().ListKindName(VorletListKinds::QueryList))});
         },
         [](const QueryDefinition& q) {
             // "Any Subtype" is stored as 0xFFFF in the subtype field, and a list kind goes into
             // the third field, where a file subtype has its format.
             QVERIFY(SameTypes(q.includeTypes, {Entry(VorletTypes::Set, 0xFFFF),
                                                Entry(VorletTypes::Set, SetSubtypes::RecordList,
                                                      VorletListKinds::QueryList)}));
         },
         {}, {}},
        {"attributes with ANY included and EVERY excluded",
         [](CreateQueryDlg* d, Pod& p) {
             Check(d, "treeWidget_IncludeAttributes",
                   {QString::fromStdString(p.Names().AttributeName(VorletAttributes::Appendable))});
             Check(d, "treeWidget_IncludeAttributes",
                   {QString::fromStdString(p.Names().AttributeName(VorletAttributes::Bootable))});
             Check(d, "treeWidget_ExcludeAttributes",
                   {QString::fromStdString(p.Names().AttributeName(VorletAttributes::Composite))});
             // Only the include side is switched to ANY. The exclude side keeps its starting
             // choice, which is stored as 0.
             Find<QRadioButton>(d, "radioButton_IncludeAnyCheckedAttributes")->setChecked(true);
         },
         [](const QueryDefinition& q) {
             // Two ticks become one value with both bits set.
             QCOMPARE(q.includeAttributes, VorletAttributes::Appendable | VorletAttributes::Bootable);
             QCOMPARE(q.includeAny, 1u);
             QCOMPARE(q.excludeAttributes, VorletAttributes::Composite);
             QCOMPARE(q.excludeAny, 0u);
         },
         {}, {}},
        {"From with both ends, After, and From 0 to 500 stored as Before",
         [](CreateQueryDlg* d, Pod&) {
             Click(d, "checkBox_Created");
             // The combo is left alone, so this row works as From, with both fields in use.
             Type(d, "lineEdit_CreatedEvent1", QStringLiteral("0"));
             Type(d, "lineEdit_CreatedEvent2", QStringLiteral("500"));
             Click(d, "checkBox_Modified");
             Type(d, "lineEdit_ModifiedEvent1", QStringLiteral("7"));
             Type(d, "lineEdit_ModifiedEvent2", QStringLiteral("90"));
             Click(d, "checkBox_Accessed");
             Activate(d, "comboBox_AccessedType", QStringLiteral("After"));
             // This is 2^48 - 1, a fifteen-digit number that must come back without loss of
             // digits.
             Type(d, "lineEdit_AccessedEvent1", QStringLiteral("281474976710655"));
         },
         [](const QueryDefinition& q) {
             QCOMPARE(q.createdFrom, 0u);
             QCOMPARE(q.createdTo, 500u);
             QCOMPARE(q.modifiedFrom, 7u);
             QCOMPARE(q.modifiedTo, 90u);
             QCOMPARE(q.accessedFrom, 281474976710655u);
             // After sets only the lower bound; 0 as the upper one means there is none.
             QCOMPARE(q.accessedTo, 0u);
         },
         {},
         [](CreateQueryDlg* d, Pod&) {
             // A lower bound of 0 is the same as none, so 0 to 500 cannot be told from Before 500.
             // The reopened row takes the second form: 500 moves to the first field and the second
             // is hidden.
             QCOMPARE(Find<QComboBox>(d, "comboBox_CreatedType")->currentText(), QStringLiteral("Before"));
             QCOMPARE(Find<QLineEdit>(d, "lineEdit_CreatedEvent1")->text(), QStringLiteral("500"));
             QVERIFY(Find<QLineEdit>(d, "lineEdit_CreatedEvent2")->isHidden());
             QCOMPARE(Find<QComboBox>(d, "comboBox_ModifiedType")->currentText(), QStringLiteral("From"));
         }},
        {"a checked From row of zeros stores no bound and reopens unchecked",
         [](CreateQueryDlg* d, Pod&) { Click(d, "checkBox_Created"); },
         [](const QueryDefinition& q) {
             // Zeros are how an absent bound is stored, so the record keeps no trace of the tick
             // and the row opens unchecked.
             QCOMPARE(q.createdFrom, 0u);
             QCOMPARE(q.createdTo, 0u);
         },
         {},
         [](CreateQueryDlg* d, Pod&) { QVERIFY(!Find<QCheckBox>(d, "checkBox_Created")->isChecked()); }},
        {"a minimum above the checked maximum raises the maximum",
         [](CreateQueryDlg* d, Pod&) {
             Click(d, "checkBox_minSize");
             Find<QSpinBox>(d, "spinBox_minSize")->setValue(5);
             Find<QComboBox>(d, "comboBox_minSizeUnits")->setCurrentText(QStringLiteral("MB"));
             Click(d, "checkBox_maxSize");
             Find<QSpinBox>(d, "spinBox_maxSize")->setValue(2);
             Find<QComboBox>(d, "comboBox_maxSizeUnits")->setCurrentText(QStringLiteral("KB"));
         },
         [](const QueryDefinition& q) {
             // 5 MB is 5 x 1,000,000 bytes, as the units are decimal. The maximum was set to 2 KB,
             // or 2000 bytes, which lies below it and is raised to the same 5,000,000.
             QCOMPARE(q.minSize, 5000000u);
             QCOMPARE(q.maxSize, 5000000u);
         },
         {},
         [](CreateQueryDlg* d, Pod&) {
             QCOMPARE(Find<QSpinBox>(d, "spinBox_maxSize")->value(), 5);
             QCOMPARE(Find<QComboBox>(d, "comboBox_maxSizeUnits")->currentText(), QStringLiteral("MB"));
         }},
        {"exabytes are held to 18",
         [](CreateQueryDlg* d, Pod&) {
             Click(d, "checkBox_minSize");
             // 25 EB would be 25 x 10^18 bytes, more than the roughly 18.4 x 10^18 a uint64_t can
             // hold, so 18 is the largest whole number of exabytes.
             Find<QSpinBox>(d, "spinBox_minSize")->setValue(25);
             Find<QComboBox>(d, "comboBox_minSizeUnits")->setCurrentText(QStringLiteral("EB"));
         },
         [](const QueryDefinition& q) {
             QCOMPARE(q.minSize, 18000000000000000000u);
             // The maximum was never checked, so it is stored as unbounded.
             QCOMPARE(q.maxSize, kAllOnes);
         },
         {},
         [](CreateQueryDlg* d, Pod&) { QCOMPARE(Find<QSpinBox>(d, "spinBox_minSize")->value(), 18); }},
        {"tag counts at 0 and 255 are no bounds",
         [](CreateQueryDlg* d, Pod&) {
             // Checked but left at 0, the lowest count there is.
             Click(d, "checkBox_minTagCount");
             Click(d, "checkBox_maxTagCount");
             Find<QSpinBox>(d, "spinBox_maxTagCount")->setValue(255);
         },
         [](const QueryDefinition& q) {
             QCOMPARE(q.minTagCount, 0);
             QCOMPARE(q.maxTagCount, 255);
         },
         {},
         [](CreateQueryDlg* d, Pod&) {
             // 0 to 255 is the full range of counts, so it reads the same as no bounds and both
             // boxes open unchecked.
             QVERIFY(!Find<QCheckBox>(d, "checkBox_minTagCount")->isChecked());
             QVERIFY(!Find<QCheckBox>(d, "checkBox_maxTagCount")->isChecked());
         }},
        {"tag counts as bounds",
         [](CreateQueryDlg* d, Pod&) {
             Click(d, "checkBox_minTagCount");
             Find<QSpinBox>(d, "spinBox_minTagCount")->setValue(10);
             Click(d, "checkBox_maxTagCount");
             // The order of these steps matters: a spin box pulls a value into its range, and by
             // now that range starts at 10.
             Find<QSpinBox>(d, "spinBox_maxTagCount")->setValue(3);
         },
         [](const QueryDefinition& q) {
             QCOMPARE(q.minTagCount, 10);
             QCOMPARE(q.maxTagCount, 10);  // the minimum is the lowest the maximum can show
         },
         {}, {}},
        {"no limit is stored as all ones",
         [](CreateQueryDlg* d, Pod&) { Find<QRadioButton>(d, "radioButton_noSearchLimit")->setChecked(true); },
         [](const QueryDefinition& q) { QCOMPARE(q.searchLimit, 0xFFFFFFFFu); },
         {},
         [](CreateQueryDlg* d, Pod&) {
             // 0xFFFFFFFF in the record selects the no-limit button again, and the field shows it
             // as -1.
             QVERIFY(Find<QRadioButton>(d, "radioButton_noSearchLimit")->isChecked());
             QCOMPARE(Find<QLineEdit>(d, "lineEdit_searchLimit")->text(), QStringLiteral("-1"));
         }},
        {"a specified limit",
         [](CreateQueryDlg* d, Pod&) {
             // The button comes before the typing because choosing it can write to the field
             // itself, as limitButtonsSetTheField shows.
             Find<QRadioButton>(d, "radioButton_specifiedSearchLimit")->setChecked(true);
             Type(d, "lineEdit_searchLimit", QStringLiteral("250"));
         },
         [](const QueryDefinition& q) { QCOMPARE(q.searchLimit, 250u); },
         {},
         [](CreateQueryDlg* d, Pod&) {
             QCOMPARE(Find<QLineEdit>(d, "lineEdit_searchLimit")->text(), QStringLiteral("250"));
         }},
        {"the second mandatory tag only",
         [](CreateQueryDlg* d, Pod&) {
             Find<QGroupBox>(d, "groupBox_mandatoryTags")->setChecked(true);
             // Only the second slot is used. It must stay there and not move up into the empty
             // first slot.
             Find<QComboBox>(d, "comboBox_tag2")->setCurrentText(QStringLiteral(".test.rank"));
             Find<QSpinBox>(d, "spinBox_minTag2")->setValue(2);
             Find<QSpinBox>(d, "spinBox_maxTag2")->setValue(4);
         },
         [](const QueryDefinition& q) {
             QCOMPARE(q.mandatoryTags[0], 0u);
             // A slot holds the bare tag number, without the data type that kRankTagId carries in
             // its upper half.
             QCOMPARE(q.mandatoryTags[1], kRankTag);
             QCOMPARE(q.mandatoryMin[1], 2);
             QCOMPARE(q.mandatoryMax[1], 4);
             QCOMPARE(q.mandatoryTags[2], 0u);
         },
         {},
         [](CreateQueryDlg* d, Pod&) {
             QVERIFY(Find<QGroupBox>(d, "groupBox_mandatoryTags")->isChecked());
             QCOMPARE(Find<QComboBox>(d, "comboBox_tag2")->currentText(), QStringLiteral(".test.rank"));
         }},
    };
    return cases;
}

}  // namespace

// The slots ending in _data supply the rows for the test of the same name. Each test builds its
// own QueryWorld, so stored queries and changed tags do not carry over, and sets up its own
// BoxScript for the message boxes.
class CreateQueryDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsToDefinitionAndBack_data();
    void controlsToDefinitionAndBack();
    void editingKeepsWhatTheControlsCannotShow_data();
    void editingKeepsWhatTheControlsCannotShow();
    void okRefusesNameThenClasses_data();
    void okRefusesNameThenClasses();
    void refusedStoreKeepsTheDialogOpen_data();
    void refusedStoreKeepsTheDialogOpen();
    void createStoresTheQueryAndItsTags();
    void changesWithinASecondGiveOneFind();
    void nameAndLimitStartNoCount();
    void editedTagValueReplacesTheQueryObjectsValue();
    void cloneAndDeleteTags();
    void typedTagValuesAreReadWhole();
    void numberFieldsRefuseText_data();
    void numberFieldsRefuseText();
    void limitButtonsSetTheField();
    void eventRowsEnableAndHide();
    void fileSubtypesListTheirFormatsOnce();
    void editWithoutQueryObjectStoresNothing();
};

// Each row: settings made in create mode land in the definition; reopened in edit mode
// they show again, and accepting unchanged stores the same (or the documented reading).
void CreateQueryDlgTest::controlsToDefinitionAndBack_data() {
    QTest::addColumn<int>("row");
    // A row carries only its index. The functions of a case are looked up in the test, so they
    // need not pass through Qt's test data.
    for (size_t i = 0; i < MappingCases().size(); ++i) QTest::newRow(MappingCases()[i].name) << static_cast<int>(i);
}

void CreateQueryDlgTest::controlsToDefinitionAndBack() {
    QFETCH(int, row);
    const MappingCase& c = MappingCases()[static_cast<size_t>(row)];
    QueryWorld world;
    QVERIFY(world.pod());
    BoxScript boxes;
    QueryInfo info(QStringLiteral("q"));
    // A class has to be present from the start, because OK refuses a query without one.
    info.definition.classes = {VorletClasses::Public};
    QVERIFY(world.StoreQuery(info) != 0);
    QVERIFY(EditAndAccept(world, info, [&](CreateQueryDlg* d) {
        c.act(d, *world.pod());
    }));
    // Failures inside act do not end this test by themselves, since they happen in a nested
    // function. Going on would only add misleading follow-up failures.
    if (QTest::currentTestFailed()) return;
    c.expect(info.definition);
    if (QTest::currentTestFailed()) return;
    // Copied before the second dialog, whose OK writes into the same record.
    const QueryDefinition first = info.definition;

    // This pass only looks at the controls. Whatever the record holds afterwards comes from
    // reading back what was shown.
    QVERIFY(EditAndAccept(world, info, [&](CreateQueryDlg* d) {
        if (c.expectShown) c.expectShown(d, *world.pod());
    }));
    if (QTest::currentTestFailed()) return;
    if (c.expectReopened) {
        c.expectReopened(info.definition);
    } else {
        QVERIFY(SameDefinition(info.definition, first));
    }
    // The whole round trip must run without a single message box.
    QCOMPARE(boxes.Seen().size(), size_t{0});
}

// Opening and accepting a stored query changes nothing, even where the controls show a
// rounded size or the mandatory tags; changing a size control stores what it shows.
void CreateQueryDlgTest::editingKeepsWhatTheControlsCannotShow_data() {
    QTest::addColumn<uint64_t>("minSize");
    QTest::addColumn<uint64_t>("maxSize");
    QTest::addColumn<int>("minSpin");
    QTest::addColumn<QString>("minUnit");
    QTest::addColumn<uint64_t>("minAfterEdit");  // after the minimum spin box gains one
    // 1500 bytes show as 1 KB, because only whole units fit the spin box. Left alone, 1500 is
    // kept; one step up gives 2 KB, stored as 2000.
    QTest::newRow("1,500 bytes shows as 1 KB") << uint64_t{1500} << kAllOnes << 1 << "KB" << uint64_t{2000};
    // The last figure is not used for this row, as the test leaves out the edit when the spin box
    // stands at 999.
    QTest::newRow("999 bytes shows exactly") << uint64_t{999} << kAllOnes << 999 << "Bytes" << uint64_t{999};
    // Here the maximum has no exact whole-unit form either. It must survive an edit that touches
    // only the minimum.
    QTest::newRow("a rounded maximum") << uint64_t{1000} << uint64_t{2500001} << 1 << "KB" << uint64_t{2000};
    QTest::newRow("1,000,000 bytes and 999,999,999 of maximum")
        << uint64_t{1000000} << uint64_t{999999999} << 1 << "MB" << uint64_t{2000000};
}

void CreateQueryDlgTest::editingKeepsWhatTheControlsCannotShow() {
    QFETCH(uint64_t, minSize);
    QFETCH(uint64_t, maxSize);
    QFETCH(int, minSpin);
    QFETCH(QString, minUnit);
    QFETCH(uint64_t, minAfterEdit);
    QueryWorld world;
    BoxScript boxes;
    QueryInfo info(QStringLiteral("sized"));
    info.definition.classes = {VorletClasses::Private};
    info.definition.minSize = minSize;
    info.definition.maxSize = maxSize;
    // The first and third slots are filled and the second is left empty, so the dialog has to show
    // the tags by slot and not in a run.
    info.SetMandatoryTag(0, kWordTag, 1, 3);
    info.SetMandatoryTag(2, kRankTag, 2, 2);
    QVERIFY(world.StoreQuery(info) != 0);
    // What both dialogs are measured against. SameDefinition leaves out the query object's ID.
    const QueryDefinition stored = info.definition;

    QVERIFY(EditAndAccept(world, info, [&](CreateQueryDlg* d) {
        QCOMPARE(Find<QSpinBox>(d, "spinBox_minSize")->value(), minSpin);
        QCOMPARE(Find<QComboBox>(d, "comboBox_minSizeUnits")->currentText(), minUnit);
        QVERIFY(Find<QGroupBox>(d, "groupBox_mandatoryTags")->isChecked());
        QCOMPARE(Find<QComboBox>(d, "comboBox_tag1")->currentText(), QStringLiteral(".test.word"));
        QCOMPARE(Find<QSpinBox>(d, "spinBox_maxTag1")->value(), 3);
        QCOMPARE(Find<QComboBox>(d, "comboBox_tag3")->currentText(), QStringLiteral(".test.rank"));
    }));
    // OK without an edit must write the exact byte counts back, not the rounded ones on the
    // screen: 1500 stays 1500 and does not become 1000.
    QVERIFY(SameDefinition(info.definition, stored));

    if (minSpin < 999) {
        QVERIFY(EditAndAccept(world, info, [](CreateQueryDlg* d) {
            auto* spin = Find<QSpinBox>(d, "spinBox_minSize");
            // One step on the spin box counts as a change of the minimum, so from here the shown
            // value is what gets stored.
            spin->setValue(spin->value() + 1);
        }));
        QCOMPARE(info.definition.minSize, minAfterEdit);
        // The untouched maximum keeps its exact bytes, such as 2500001, although the minimum
        // beside it was changed.
        QCOMPARE(info.definition.maxSize, maxSize);
    }
}

void CreateQueryDlgTest::okRefusesNameThenClasses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withClass");
    QTest::addColumn<QString>("text");
    // Both faults at once show which check comes first: only the name is complained about.
    QTest::newRow("no name and no class: the name first") << QString() << false << "Must specify a query name.";
    QTest::newRow("no name") << QString() << true << "Must specify a query name.";
    QTest::newRow("no class") << "Found" << false << "Must specify at least one Vorlet Class.";
}

void CreateQueryDlgTest::okRefusesNameThenClasses() {
    QFETCH(QString, name);
    QFETCH(bool, withClass);
    QFETCH(QString, text);
    QueryWorld world(PodKind::Memory);
    BoxScript boxes;
    // The warning is modal and PressOk returns only after it closes, so the answer is arranged
    // beforehand.
    boxes.AnswerAllWithFirstButton();
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    dialog.show();
    Type(&dialog, "lineEdit_QueryName", name);
    if (withClass) Check(&dialog, "treeWidget_VorletClasses", {ClassName(*world.pod(), VorletClasses::Private)});
    // This tick has nothing to do with the refusal. It is there to show at the end that a refused
    // OK does not reset the other controls.
    Find<QTreeWidget>(&dialog, "treeWidget_IncludeVorletTypes")->topLevelItem(1)->setCheckState(0, Qt::Checked);
    PressOk(&dialog);
    QCOMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Create Query"));
    QCOMPARE(boxes.Seen()[0].text, text);
    QVERIFY(dialog.isVisible());
    // 0 is the value for nothing saved.
    QCOMPARE(dialog.SavedQueryId(), VorletID{0});
    // The entries stay as they were.
    QCOMPARE(Find<QLineEdit>(&dialog, "lineEdit_QueryName")->text(), name);
    QCOMPARE(Find<QTreeWidget>(&dialog, "treeWidget_IncludeVorletTypes")->topLevelItem(1)->checkState(0), Qt::Checked);
}

// A refused store or write is reported and the dialog stays open; the next OK stores once,
// and cancelling after a half-done store leaves no query object behind.
void CreateQueryDlgTest::refusedStoreKeepsTheDialogOpen_data() {
    // refuseAdd picks the step that fails, the adding of the object or the writing of its
    // definition. retry picks what the user does next.
    QTest::addColumn<bool>("refuseAdd");
    QTest::addColumn<bool>("retry");
    QTest::newRow("store refused, then OK again") << true << true;
    QTest::newRow("write refused, then OK again") << false << true;
    QTest::newRow("store refused, then Cancel") << true << false;
    QTest::newRow("write refused, then Cancel") << false << false;
}

void CreateQueryDlgTest::refusedStoreKeepsTheDialogOpen() {
    QFETCH(bool, refuseAdd);
    QFETCH(bool, retry);
    QueryWorld world;
    Pod& pod = *world.pod();
    BoxScript boxes;
    boxes.AnswerAllWithFirstButton();
    // The final checks compare with this count, so they do not depend on which query objects the
    // pod held before.
    std::vector<VorletRecord> before;
    pod.ListVorlets(VorletClasses::Private, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition, before);

    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    auto wrapper = std::make_unique<ScriptedPod>(&pod);
    // The dialog takes over the wrapper in UsePodAccess. This pointer is kept to change the
    // switches later and is good only as long as the dialog holds on to the wrapper.
    ScriptedPod* scripted = wrapper.get();
    scripted->refuseAdd = refuseAdd;
    // Exactly one of the two steps is refused per row.
    scripted->refuseWrite = !refuseAdd;
    dialog.UsePodAccess(std::move(wrapper));
    dialog.show();
    Type(&dialog, "lineEdit_QueryName", QStringLiteral("Images"));
    Check(&dialog, "treeWidget_VorletClasses", {ClassName(pod, VorletClasses::Private)});
    PressOk(&dialog);
    QCOMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Create Query"));
    QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Could not store the query."));
    QVERIFY(dialog.isVisible());
    // Also holds when only the write was refused: an object whose definition is missing is not
    // reported as a saved query.
    QCOMPARE(dialog.SavedQueryId(), VorletID{0});

    std::vector<VorletRecord> after;
    if (retry) {
        scripted->refuseAdd = false;
        scripted->refuseWrite = false;
        PressOk(&dialog);
        // Still the one box from the first attempt, so the second OK raised none.
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.SavedQueryId() != 0);
        pod.ListVorlets(VorletClasses::Private, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition, after);
        // One more and not two: after a refused write the object of the first attempt must not
        // remain beside a second one.
        QCOMPARE(after.size(), before.size() + 1);
    } else {
        Click(&dialog, "cancelButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        pod.ListVorlets(VorletClasses::Private, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition, after);
        // After Cancel the count is back where it began, so an object added before the refused
        // write has to be removed again.
        QCOMPARE(after.size(), before.size());
    }
}

// Create mode: OK names and stores the new query object with the tags added before, and
// writes the definition; the query found through it is narrowed by those tags.
void CreateQueryDlgTest::createStoresTheQueryAndItsTags() {
    QueryWorld world;
    Pod& pod = *world.pod();
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    dialog.show();
    Type(&dialog, "lineEdit_QueryName", QStringLiteral("Words"));
    Check(&dialog, "treeWidget_VorletClasses", {ClassName(pod, VorletClasses::Private)});
    // Both classes that the generated objects use are included, so the count starts out wide and
    // there is something to narrow.
    Check(&dialog, "treeWidget_VorletClasses", {ClassName(pod, VorletClasses::Public)});

    // Has to exist before the click below, which does not return until the chooser has been
    // closed.
    TypedModalDriver<TestAddTagDlg> addTag([](TestAddTagDlg* d) {
        Find<QComboBox>(d, "comboBox_Tag")->setCurrentText(QStringLiteral(".test.word"));
        Type(d, "lineEdit_Value", QStringLiteral("beta"));
        PressOk(d);
    });
    Click(&dialog, "pushButton_AddTags");
    QVERIFY(addTag.Done());
    auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("beta"));
    // A new query object has no ID yet, so its tags do not narrow the count.
    QueryDefinition everything;
    everything.classes = {VorletClasses::Private, VorletClasses::Public};
    // Compared with a search that has the same classes and no query object.
    QCOMPARE(dialog.FoundCount(), world.Find(everything));

    PressOk(&dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const VorletID id = dialog.SavedQueryId();
    QVERIFY(id != 0);
    std::unique_ptr<Vorlet::Vorlet> stored = pod.GetVorlet(id, VorletTypes::Trigger, TriggerSubtypes::QueryDefinition);
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->GetName()), QStringLiteral("Words"));
    std::vector<std::unique_ptr<ValueList>> tags;
    const uint32_t word = kWordTag;
    // Asks for this one tag only, so the size check below does not depend on other tags the object
    // may carry.
    stored->GetTags(tags, &word);
    QCOMPARE(tags.size(), size_t{1});
    QCOMPARE(QString::fromStdString(tags[0]->values.at(0)->ToText(nullptr)), QStringLiteral("beta"));
    // The handle is given up before another dialog opens on the same object.
    stored.reset();

    // Made by hand with name, classes and ID only, so the tag row seen below can come from nowhere
    // but the stored object.
    QueryInfo reopened(QStringLiteral("Words"));
    reopened.definition.classes = everything.classes;
    reopened.definition.queryObject = id;
    CreateQueryDlg edit(&world.current, &reopened, nullptr);
    QCOMPARE(Find<QTableWidget>(&edit, "tableWidget_Tags")->rowCount(), 1);
    QueryDefinition narrowed = everything;
    narrowed.queryObject = id;
    // Must be strictly smaller: "beta" was given only to indexes with i % 6 == 4, which is 50 of
    // the 300.
    QVERIFY(edit.FoundCount() < dialog.FoundCount());
    QCOMPARE(edit.FoundCount(), world.Find(narrowed));
}

void CreateQueryDlgTest::changesWithinASecondGiveOneFind() {
    QueryWorld world(PodKind::Memory);
    Pod& pod = *world.pod();
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    auto wrapper = std::make_unique<ScriptedPod>(&pod);
    ScriptedPod* counting = wrapper.get();
    dialog.UsePodAccess(std::move(wrapper));
    dialog.show();
    // Opening the dialog shows no count yet; the line fills only after a change.
    QVERIFY(Find<QLineEdit>(&dialog, "lineEdit_QueryFoundCount")->text().isEmpty());

    // Three groups of changes, 200 ms apart, each well inside the delay that the one before
    // started.
    Check(&dialog, "treeWidget_VorletClasses", {ClassName(pod, VorletClasses::Private)});
    QTest::qWait(200);
    Check(&dialog, "treeWidget_IncludeVorletTypes", {TypeName(pod, VorletTypes::File)});
    QTest::qWait(200);
    Click(&dialog, "checkBox_minTagCount");
    Find<QSpinBox>(&dialog, "spinBox_minTagCount")->setValue(1);
    QTest::qWait(700);
    // More than a second has passed since the first change but only about 700 ms since the last,
    // so zero finds shows that every change starts the delay anew.
    QCOMPARE(counting->finds, 0);
    QTRY_COMPARE_WITH_TIMEOUT(counting->finds, 1, 3000);
    // Long enough for another delay to run out, so a second find left over from an earlier change
    // would show up here.
    QTest::qWait(1200);
    QCOMPARE(counting->finds, 1);

    QueryDefinition same;
    same.classes = {VorletClasses::Private};
    // The same criteria written by hand; a ticked type without a subtype is stored with subtype 0.
    same.includeTypes = {Entry(VorletTypes::File, 0)};
    same.minTagCount = 1;
    const uint64_t expected = world.Find(same);
    QVERIFY(expected > 0);
    QCOMPARE(dialog.FoundCount(), expected);
    auto* line = Find<QLineEdit>(&dialog, "lineEdit_QueryFoundCount");
    // %L1 puts in the number with the locale's digit grouping, so the expected text follows the
    // locale of the run.
    QCOMPARE(line->text(), QStringLiteral("  %L1  Vorlets found  ").arg(static_cast<qulonglong>(expected)));
    QCOMPARE(line->styleSheet(), QStringLiteral("QLineEdit { background-color : lightgreen; color : black; }"));
}

void CreateQueryDlgTest::nameAndLimitStartNoCount() {
    QueryWorld world(PodKind::Memory);
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    auto wrapper = std::make_unique<ScriptedPod>(world.pod());
    ScriptedPod* counting = wrapper.get();
    dialog.UsePodAccess(std::move(wrapper));
    dialog.show();
    Type(&dialog, "lineEdit_QueryName", QStringLiteral("Quiet"));
    // Neither the name nor the limit changes which objects match, so setting them must not start
    // the delay.
    Find<QRadioButton>(&dialog, "radioButton_specifiedSearchLimit")->setChecked(true);
    Type(&dialog, "lineEdit_searchLimit", QStringLiteral("12"));
    // Longer than the delay of one second, so a count that had been started would have run by now.
    QTest::qWait(1300);
    QCOMPARE(counting->finds, 0);
}

// A value edited in the table replaces the row's value on the query object, so the table
// shows what the query uses.
void CreateQueryDlgTest::editedTagValueReplacesTheQueryObjectsValue() {
    QueryWorld world;
    Pod& pod = *world.pod();
    BoxScript boxes;
    QueryInfo info(QStringLiteral("Tagged"));
    info.definition.classes = {VorletClasses::Private, VorletClasses::Public};
    const VorletID id = world.StoreQuery(info);
    {
        // In a block of its own, so the handle is gone before the dialog opens the same object.
        std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
        ValueList words(&kWordTagId);
        words.values.push_back(std::make_unique<Value>(Value::FromText("alpha", DataType::STRING)));
        QCOMPARE(query->AddTag(&words, true), 1u);
    }
    CreateQueryDlg dialog(&world.current, &info, nullptr);
    auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
    QCOMPARE(table->rowCount(), 1);
    // Only the end is compared, as the cell may show something in front of the tag's name.
    QVERIFY(table->item(0, 0)->text().endsWith(QStringLiteral(".test.word")));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("alpha"));
    QueryDefinition alpha = info.definition;
    QCOMPARE(dialog.FoundCount(), world.Find(alpha));

    // Changing an item's text makes the table report the change at once. OK is never pressed in
    // this test, so the object is updated by the edit itself.
    table->item(0, 1)->setText(QStringLiteral("gamma"));
    std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
    std::vector<std::unique_ptr<ValueList>> tags;
    const uint32_t word = kWordTag;
    query->GetTags(tags, &word);
    QCOMPARE(tags.size(), size_t{1});
    // One value and not two: "gamma" took the place of "alpha" and was not added beside it.
    QCOMPARE(tags[0]->values.size(), size_t{1});
    QCOMPARE(QString::fromStdString(tags[0]->values[0]->ToText(nullptr)), QStringLiteral("gamma"));
}

void CreateQueryDlgTest::cloneAndDeleteTags() {
    QueryWorld world;
    Pod& pod = *world.pod();
    BoxScript boxes;
    QueryInfo info(QStringLiteral("Ranks"));
    info.definition.classes = {VorletClasses::Private};
    const VorletID id = world.StoreQuery(info);
    {
        std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
        // Four values of one tag on one object. The table gives each value its own row, hence the
        // four rows expected below.
        for (int64_t r : {1, 2, 3, 4}) {
            ValueList rank(&kRankTagId);
            rank.values.push_back(std::make_unique<Value>(Value::FromInt64(r, DataType::INTEGER)));
            QCOMPARE(query->AddTag(&rank, true), 1u);
        }
    }
    CreateQueryDlg dialog(&world.current, &info, nullptr);
    auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
    QCOMPARE(table->rowCount(), 4);

    // Nothing selected.
    boxes.AnswerAllWithFirstButton();
    // Nothing is selected yet, so both actions only show their box and the table stays as it is.
    Find<QAction>(&dialog, "actionClone_Tags")->trigger();
    Find<QAction>(&dialog, "actionDelete_Tags")->trigger();
    QCOMPARE(boxes.Titles(), (QStringList{QStringLiteral("Clone Tags"), QStringLiteral("Delete Tags")}));
    QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Nothing Selected."));
    boxes.Clear();

    // Two cells of one row ask once; "42" becomes the integer 42.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    // Two cells in the same row are selected, to show that Clone works by row and not by cell.
    table->item(0, 0)->setSelected(true);
    table->item(0, 1)->setSelected(true);
    int prompts = 0;
    TypedModalDriver<QDialog> clone([&prompts](QDialog* d) {
        ++prompts;
        auto* edit = d->findChild<QLineEdit*>();
        edit->setText(QStringLiteral("42"));
        d->accept();
    });
    Find<QAction>(&dialog, "actionClone_Tags")->trigger();
    QVERIFY(clone.Done());
    QCOMPARE(prompts, 1);
    QCOMPARE(table->rowCount(), 5);
    // The clone is appended, so it is found at index 4, behind the four rows from before.
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("42"));

    // Rows 1 and 3 (values 2 and 4) go, from the table and from the object.
    table->clearSelection();
    // Rows 1 and 3 are not neighbours. Once row 1 is gone, the old row 3 sits at index 2, so a
    // deletion that went by stale indexes would hit the wrong row.
    table->item(1, 1)->setSelected(true);
    table->item(3, 1)->setSelected(true);
    boxes.Answer(QMessageBox::Yes);
    Find<QAction>(&dialog, "actionDelete_Tags")->trigger();
    QStringList shown;
    for (int r = 0; r < table->rowCount(); ++r) shown << table->item(r, 1)->text();
    // The rows that stay keep their order, with the clone still last.
    QCOMPARE(shown, (QStringList{"1", "3", "42"}));
    std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
    std::vector<std::unique_ptr<ValueList>> tags;
    const uint32_t rank = kRankTag;
    query->GetTags(tags, &rank);
    // The object keeps a single list for the tag, which holds the three remaining values.
    QCOMPARE(tags.size(), size_t{1});
    QStringList carried;
    for (const auto& v : tags[0]->values) carried << QString::fromStdString(v->ToText(nullptr));
    // Sorted because the order of values on the object is not what is being checked.
    carried.sort();
    QCOMPARE(carried.join(","), QStringLiteral("1,3,42"));
}

namespace {

// The rank values the query object carries, sorted.
QString Ranks(Pod& pod, VorletID id) {
    // Opens a new handle on every call, so the result is what the pod holds at that moment.
    std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
    std::vector<std::unique_ptr<ValueList>> tags;
    const uint32_t rank = kRankTag;
    query->GetTags(tags, &rank);
    QStringList carried;
    for (const auto& list : tags)
        for (const auto& v : list->values) carried << QString::fromStdString(v->ToText(nullptr));
    // This sorts texts, not numbers, so 10 comes before 2. The expected strings "10,2" and
    // "10,2,5" below rely on that.
    carried.sort();
    return carried.join(",");
}

}  // namespace

// A rank typed into a cell, a clone or Add Tags reads whole as an INTEGER: a typo is
// refused by a box naming the text and the type and changes neither the table nor the
// query object.
void CreateQueryDlgTest::typedTagValuesAreReadWhole() {
    QueryWorld world;
    Pod& pod = *world.pod();
    BoxScript boxes;
    QueryInfo info(QStringLiteral("Ranks"));
    info.definition.classes = {VorletClasses::Private};
    const VorletID id = world.StoreQuery(info);
    {
        std::unique_ptr<Vorlet::Vorlet> query = pod.GetVorlet(id, 0, 0);
        for (int64_t r : {1, 2}) {
            ValueList rank(&kRankTagId);
            rank.values.push_back(std::make_unique<Value>(Value::FromInt64(r, DataType::INTEGER)));
            QCOMPARE(query->AddTag(&rank, true), 1u);
        }
    }
    CreateQueryDlg dialog(&world.current, &info, nullptr);
    dialog.show();
    auto* table = Find<QTableWidget>(&dialog, "tableWidget_Tags");
    QCOMPARE(table->rowCount(), 2);
    // %1 takes the text exactly as typed, so the box must quote it unchanged, blanks included.
    const QString notInteger = QStringLiteral("\"%1\" is not a valid INTEGER.");

    // Through the cell editor: refused, the cell as it was.
    auto typeIntoCell = [&](int row, const QString& text) {
        table->setCurrentCell(row, 1);
        table->editItem(table->item(row, 1));
        // The cell's editor is a combo box set on the cell. The cast gives null if no such editor
        // opened, and the false returned then fails the QVERIFY around the call.
        auto* combo = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(row, 1)));
        if (!combo) return false;
        combo->setEditText(text);
        QTest::keyClick(combo, Qt::Key_Return);
        // Enter commits through a queued call; then the closed editor goes.
        QCoreApplication::processEvents();
        // processEvents does not by itself deliver the deletion of objects released with
        // deleteLater, so those events are sent here. Otherwise the old editor could still sit on
        // the cell at the next call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    boxes.Answer(QMessageBox::Ok);
    QVERIFY(typeIntoCell(0, QStringLiteral("abc")));
    // Waits for the box, because the editor commits through a queued call and not within the key
    // press.
    QTRY_COMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Tag Value"));
    QCOMPARE(boxes.Seen()[0].text, notInteger.arg("abc"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1"));
    // The object is read as well as the cell, since a refused text must change neither.
    QCOMPARE(Ranks(pod, id), QStringLiteral("1,2"));
    boxes.Clear();

    // A cell's text changed other than through the editor: refused, shown again.
    boxes.Answer(QMessageBox::Ok);
    // Skips the editor, so the check has to sit where the table reports a changed item. The dialog
    // answers within this call, and no waiting is needed.
    table->item(0, 1)->setText(QStringLiteral("12x"));
    QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Tag Value")});
    QCOMPARE(boxes.Seen()[0].text, notInteger.arg("12x"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1"));
    QCOMPARE(Ranks(pod, id), QStringLiteral("1,2"));
    boxes.Clear();

    // A whole number replaces the row's value.
    QVERIFY(typeIntoCell(0, QStringLiteral("10")));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("10"));
    // The 1 was replaced by 10 and the 2 is untouched; in text order that reads "10,2".
    QCOMPARE(Ranks(pod, id), QStringLiteral("10,2"));

    // Clone: the typed text refused, no row added.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->clearSelection();
    table->item(1, 1)->setSelected(true);
    TypedModalDriver<QDialog> clone([](QDialog* d) {
        // Text that starts with a digit: reading only the leading 2 would let it pass, so the
        // whole text has to be a number.
        d->findChild<QLineEdit*>()->setText(QStringLiteral("2x"));
        d->accept();
    });
    boxes.Answer(QMessageBox::Ok);
    Find<QAction>(&dialog, "actionClone_Tags")->trigger();
    QVERIFY(clone.Done());
    QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Clone Tag")});
    QCOMPARE(boxes.Seen()[0].text, notInteger.arg("2x"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(Ranks(pod, id), QStringLiteral("10,2"));
    boxes.Clear();

    // Add Tags: the typo keeps the chooser open; the whole number then goes in.
    bool stayedOpen = false;
    TypedModalDriver<TestAddTagDlg> addTag([&](TestAddTagDlg* d) {
        auto* tag = Find<QComboBox>(d, "comboBox_Tag");
        tag->setCurrentIndex(tag->findText(QStringLiteral(".test.rank")));
        // The trailing blank is the typo here. Blanks are not trimmed, so "5 " is not a valid
        // INTEGER.
        Type(d, "lineEdit_Value", QStringLiteral("5 "));
        PressOk(d);
        // Taken right after the refused OK, because the second OK closes the chooser.
        stayedOpen = d->isVisible();
        Type(d, "lineEdit_Value", QStringLiteral("5"));
        PressOk(d);
    });
    boxes.Answer(QMessageBox::Ok);
    Click(&dialog, "pushButton_AddTags");
    QVERIFY(addTag.Done());
    QVERIFY(stayedOpen);
    QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Add Tag")});
    QCOMPARE(boxes.Seen()[0].text, notInteger.arg("5 "));
    QCOMPARE(table->rowCount(), 3);
    // Only the corrected 5 was added, and the refused "5 " left nothing behind.
    QCOMPARE(Ranks(pod, id), QStringLiteral("10,2,5"));
}

// Event and limit fields take numbers only, so a typo cannot open a range.
void CreateQueryDlgTest::numberFieldsRefuseText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("event: letters dropped") << "lineEdit_CreatedEvent1" << "12a3" << "123";
    QTest::newRow("event: no sign") << "lineEdit_ModifiedEvent2" << "-5" << "5";
    // 21 digits are typed and 19 are kept. Any number of 19 digits fits a uint64_t, while one of
    // 20 digits may not.
    QTest::newRow("event: at most 19 digits") << "lineEdit_AccessedEvent1" << "123456789012345678901"
                                              << "1234567890123456789";
    QTest::newRow("limit: letters dropped") << "lineEdit_searchLimit" << "2x50" << "250";
    // The minus sign and the 1 are taken, but the 5 is refused because -1 is the only negative
    // entry allowed.
    QTest::newRow("limit: -1 only as a whole") << "lineEdit_searchLimit" << "-15" << "-1";
}

void CreateQueryDlgTest::numberFieldsRefuseText() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QueryWorld world(PodKind::Memory);
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(field);
    // Event fields are disabled until the check box of their row is ticked, and a disabled field
    // takes no keys. Enabling it directly lets one test serve all the fields.
    edit->setEnabled(true);
    edit->clear();
    // Typed key by key, because setText would go past the check the field makes on what a user
    // enters.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void CreateQueryDlgTest::limitButtonsSetTheField() {
    QueryWorld world(PodKind::Memory);
    BoxScript boxes;
    boxes.AnswerAllWithFirstButton();
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    dialog.show();
    auto* limit = Find<QLineEdit>(&dialog, "lineEdit_searchLimit");
    // A new query starts with the default limit, and the field shows its number.
    QVERIFY(Find<QRadioButton>(&dialog, "radioButton_defaultSearchLimit")->isChecked());
    QCOMPARE(limit->text(), QStringLiteral("10000000"));
    Click(&dialog, "radioButton_specifiedSearchLimit");
    // Coming from the default, the specified choice starts at 0.
    QCOMPARE(limit->text(), QStringLiteral("0"));
    Click(&dialog, "radioButton_noSearchLimit");
    QCOMPARE(limit->text(), QStringLiteral("-1"));
    Click(&dialog, "radioButton_specifiedSearchLimit");
    // Coming from no limit, the same button leaves the -1 in place. What the field shows thus
    // depends on the choice before.
    QCOMPARE(limit->text(), QStringLiteral("-1"));
    // Raises a modal notice, which the answer set at the top of the test closes.
    Click(&dialog, "radioButton_ShowSecureVorlets");
    QCOMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Security"));
    QCOMPARE(boxes.Seen()[0].text, QStringLiteral("This feature has not yet been implemented"));
}

void CreateQueryDlgTest::eventRowsEnableAndHide() {
    QueryWorld world(PodKind::Memory);
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    dialog.show();
    const char* row[] = {"comboBox_CreatedType", "lineEdit_CreatedEvent1", "pushButton_CreatedMarker1",
                         "label_CreatedTo", "lineEdit_CreatedEvent2", "pushButton_CreatedMarker2"};
    // The second argument puts the widget's name in the failure message, as the loop alone would
    // not tell which one was wrong.
    for (const char* name : row) QVERIFY2(!Find<QWidget>(&dialog, name)->isEnabled(), name);
    Click(&dialog, "checkBox_Created");
    for (const char* name : row) QVERIFY2(Find<QWidget>(&dialog, name)->isEnabled(), name);
    Activate(&dialog, "comboBox_CreatedType", QStringLiteral("Before"));
    // Before needs one bound only, so the second field goes together with its label and marker
    // button.
    for (const char* name : {"label_CreatedTo", "lineEdit_CreatedEvent2", "pushButton_CreatedMarker2"}) {
        // isHidden tells whether the widget itself was hidden. isVisible would also be false for a
        // widget on a page that is not showing.
        QVERIFY2(Find<QWidget>(&dialog, name)->isHidden(), name);
    }
    Activate(&dialog, "comboBox_CreatedType", QStringLiteral("From"));
    QVERIFY(!Find<QWidget>(&dialog, "lineEdit_CreatedEvent2")->isHidden());
    QVERIFY(Find<QWidget>(&dialog, "lineEdit_CreatedEvent2")->isEnabled());
    Click(&dialog, "checkBox_Created");
    // Unticking the row disables the whole of it again, the second field included, although that
    // one was hidden and shown in between.
    for (const char* name : row) QVERIFY2(!Find<QWidget>(&dialog, name)->isEnabled(), name);

    // Check All on a types tree checks the types and no subtype.
    Find<QAction>(&dialog, "actionCheckAllIncludeTypes")->trigger();
    QTreeWidget* types = Tree(&dialog, "treeWidget_IncludeVorletTypes");
    int checkedTypes = 0;
    int checkedBelow = 0;
    for (QTreeWidgetItemIterator it(types); *it; ++it) {
        // Partially checked items are passed over too, so only full ticks are counted.
        if ((*it)->checkState(0) != Qt::Checked) continue;
        ((*it)->parent() ? checkedBelow : checkedTypes)++;
    }
    QCOMPARE(checkedTypes, types->topLevelItemCount());
    QCOMPARE(checkedBelow, 0);
    // A subtype is ticked first, so that Uncheck All has something to clear below the top level.
    Check(&dialog, "treeWidget_IncludeVorletTypes",
          {TypeName(*world.pod(), VorletTypes::File), SubtypeName(*world.pod(), VorletTypes::File, FileSubtypes::Image)});
    Find<QAction>(&dialog, "actionUncheckAllIncludeTypes")->trigger();
    for (QTreeWidgetItemIterator it(types); *it; ++it) QCOMPARE((*it)->checkState(0), Qt::Unchecked);
}

// Under each File subtype: the two "Any" items first, then public formats before private
// ones, a format of several records once; only the Vorlet List subtype of Set has kinds.
void CreateQueryDlgTest::fileSubtypesListTheirFormatsOnce() {
    QueryWorld world(PodKind::Memory);
    Pod& pod = *world.pod();
    BoxScript boxes;
    CreateQueryDlg dialog(&world.current, nullptr, nullptr);
    // Both trees are walked with the same checks, since each of them is filled with types,
    // subtypes and formats.
    for (const char* name : {"treeWidget_IncludeVorletTypes", "treeWidget_ExcludeVorletTypes"}) {
        QTreeWidget* tree = Tree(&dialog, name);
        QTreeWidgetItem* image = Item(tree, {TypeName(pod, VorletTypes::File),
                                             SubtypeName(pod, VorletTypes::File, FileSubtypes::Image)});
        QVERIFY(image);
        QStringList children;
        for (int i = 0; i < image->childCount(); ++i) children << image->child(i)->text(0);
        QCOMPARE(children.mid(0, 2), (QStringList{"Any with a Format", "Any without a Format"}));
        // The world adds this format twice, as jpg and as jpeg, under one ID; the tree must merge
        // the two.
        QCOMPARE(children.count(QStringLiteral("Test JPEG")), 1);
        // indexOf gives -1 for a missing text. The count above has shown that the first is there,
        // and if the second were missing the comparison would fail.
        QVERIFY(children.indexOf(QStringLiteral("Test JPEG")) < children.indexOf(QStringLiteral("Test private format")));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* type = tree->topLevelItem(i);
            if (type->childCount() == 0) continue;  // a type without a subtype list
            QCOMPARE(type->child(0)->text(0), QStringLiteral("Any Subtype"));
            for (int j = 0; j < type->childCount(); ++j) {
                // The item's number holds the type in the low 16 bits and the subtype in the next
                // 16.
                const auto packed = type->child(j)->data(0, Qt::UserRole).toULongLong();
                const bool listKinds = (packed & 0xFFFF) == VorletTypes::Set && ((packed >> 16) & 0xFFFF) == 1;
                const bool formats = (packed & 0xFFFF) == VorletTypes::File && ((packed >> 16) & 0xFFFF) != 0;
                // Holds in both directions: the subtypes named above must have children, and the
                // others must have none.
                QCOMPARE(type->child(j)->childCount() > 0, listKinds || formats);
            }
        }
    }
}

// A query whose object the pod does not hold: an empty tags table, Add Tags does nothing,
// and OK takes the new criteria into the record without storing anything.
void CreateQueryDlgTest::editWithoutQueryObjectStoresNothing() {
    QueryWorld world;
    BoxScript boxes;
    QueryInfo info(QStringLiteral("Orphan"));
    info.definition.classes = {VorletClasses::Private};
    info.definition.queryObject = 0x1234;
    // The world is on a file pod, yet the ID in the record belongs to no object there, so there is
    // nothing to read tags from or write to.
    QVERIFY(EditAndAccept(world, info, [](CreateQueryDlg* d) {
        QCOMPARE(Find<QTableWidget>(d, "tableWidget_Tags")->rowCount(), 0);
        // No driver is set up for this click, so a chooser that did open would wait here for
        // input.
        Click(d, "pushButton_AddTags");  // no dialog comes
        Type(d, "lineEdit_QueryName", QStringLiteral("Renamed"));
        Click(d, "checkBox_minTagCount");
        Find<QSpinBox>(d, "spinBox_minTagCount")->setValue(2);
    }));
    // The caller's record is updated although nothing was stored: accepting always carries name
    // and criteria back into it.
    QCOMPARE(info.name, QStringLiteral("Renamed"));
    QCOMPARE(info.definition.minTagCount, 2);
    // The absent object is passed over quietly, without a warning box at opening, at Add Tags or
    // at OK.
    QCOMPARE(boxes.Seen().size(), size_t{0});
}

VB_APP_TEST(CreateQueryDlgTest)
#include "CreateQueryDlgTest.moc"
