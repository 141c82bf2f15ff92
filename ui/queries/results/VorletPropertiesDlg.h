#pragma once
// The properties of the objects of a list, one at a time: a navigator chooses the current
// object; the dialog shows its ID, size, class, type-dependent rows, attributes and tags,
// adds and removes tags, finds other objects with the same tag values (in the caller's
// group or the whole pod), and shows the content as text, picture or hexadecimal dump.
// The caller keeps the rows alive while the dialog runs. Tag changes are written when the
// current handle goes (another row, or the dialog's end). GUI thread only.

#include <QDialog>
#include <memory>
#include <utility>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"

class ContentBlockSource;
class Domain;
class Pod;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class NoResourceTextDocument;
class Value;

namespace Vorlet {
class Vorlet;
}

class VorletPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // Tag rows carry their tag id, value ordinal (value-less rows: none) and the value they
    // show (a SharedValue: Find searches with it, never with its shorter text) under these roles.
    static constexpr int kOrdinalRole = Qt::UserRole;
    static constexpr int kTagIdRole = Qt::UserRole + 1;
    static constexpr int kValueRole = Qt::UserRole + 2;

    VorletPropertiesDlg(Domain** currentDomainSlot, QWidget* owner, std::vector<VorletRecord>* rows,
                        const std::vector<VorletID>& group, QWidget* parent = nullptr);
    ~VorletPropertiesDlg() override;

    // Loads the current object's content (as a dump with asHex, else in its own form);
    // false when nothing was shown.
    bool ShowContent(bool asHex);
    // The dump reads through source, so a test can count the blocks read.
    bool ShowContentFrom(ContentBlockSource& source, const ObjectTableEntry& entry, uint16_t fileFormat,
                         bool asHex);
    void ShowHexDump(uint64_t totalBlocks, const QByteArray& data);
    void SelectFoundItem(const QString& text, int k);
    Vorlet::Vorlet* CurrentVorlet() const { return current.get(); }
    NoResourceTextDocument* ContentDocument() const { return contentDocument; }

public Q_SLOTS:
    void on_pushButton_AddTags_clicked();
    void on_pushButton_DataStreamStats_clicked();
    void on_pushButton_Children_clicked();
    void on_pushButton_RemoveTag_clicked();
    void on_pushButton_Find_clicked();
    void on_pushButton_DisplayHex_clicked();
    void on_pushButton_ResetColor_clicked();
    void on_prevButton_clicked();
    void on_nextButton_clicked();
    void on_actionMoreLess_clicked();
    void on_actionFind_Vorlets_triggered();
    void on_actionFind_All_Vorlets_triggered();
    void on_comboBox_VorletName_activated();
    void on_pushButton_Back_clicked();
    void on_pushButton_Next_clicked();
    void on_itemSlider_valueChanged(int index);
    void OnTagsItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onTagsItemSelectionChanged();

private:
    struct TagSearch {
        uint64_t tagId = 0;
        std::unique_ptr<Value> value;
    };

    void BuildForm();
    void ShowVorletDetails();
    void FillAttributes();
    void FillTagsTree();
    void FindBySelectedTags(bool wholePod);
    void FindByItems(const std::vector<QTreeWidgetItem*>& items, bool wholePod);
    bool SearchOf(QTreeWidgetItem* item, TagSearch* out) const;
    void FindByTagValue(uint64_t tagId, Value* value, const std::vector<VorletID>& excluded, bool wholePod);
    void FindByTagValues(const std::vector<TagSearch>& list, const std::vector<VorletID>& excluded, bool wholePod);
    // True, after a warning box naming the medium's reason, when a tag search did not read.
    bool RefuseUnreadTags(const Platform::Status& unread);
    void ShowFound(std::vector<VorletID> found, const std::vector<VorletID>& excluded, bool wholePod,
                   const QString& what, const QString& none);
    void ShowFoundCount();
    void ClearContent();

    Domain** domainSlot;
    QWidget* owner;
    Pod* pod = nullptr;
    std::vector<VorletRecord>* rows;
    std::vector<VorletID> group;
    bool groupSorted = false;
    int objectCount = 0;
    int position = 0;
    std::unique_ptr<Vorlet::Vorlet> current;

    bool expanded = true;
    bool hexToggle = true;
    Qt::GlobalColor highlight = Qt::red;
    int foundCount = 0;
    int foundPosition = 0;

    QLineEdit* lineEdit_Count = nullptr;
    QComboBox* comboBox_VorletName = nullptr;
    QPushButton* pushButton_Back = nullptr;
    QSlider* itemSlider = nullptr;
    QLabel* label_item = nullptr;
    QPushButton* pushButton_Next = nullptr;
    QPushButton* pushButton_Children = nullptr;
    QPushButton* pushButton_DataStreamStats = nullptr;
    QLineEdit* idLineEdit = nullptr;
    QLineEdit* sizeInBytesLineEdit = nullptr;
    QLineEdit* vorletClassLineEdit = nullptr;
    QLineEdit* vorletTypeLineEdit = nullptr;
    QLabel* rowALabel = nullptr;
    QLineEdit* rowALineEdit = nullptr;
    QLabel* rowBLabel = nullptr;
    QLineEdit* rowBLineEdit = nullptr;
    QTreeWidget* treeWidget_VorletAttributes = nullptr;
    QTreeWidget* treeWidget_Tags = nullptr;
    QPushButton* pushButton_AddTags = nullptr;
    QPushButton* pushButton_RemoveTag = nullptr;
    QLineEdit* lineEditTagCount = nullptr;
    QAction* actionFind_Vorlets = nullptr;
    QAction* actionFind_All_Vorlets = nullptr;
    QGroupBox* groupBox_Content = nullptr;
    QTextBrowser* textBrowser = nullptr;
    NoResourceTextDocument* contentDocument = nullptr;
    QLabel* label_Content = nullptr;
    QLabel* label_ContentNote = nullptr;
    QPushButton* pushButton_Find = nullptr;
    QLineEdit* lineEdit_search = nullptr;
    QPushButton* prevButton = nullptr;
    QSlider* findSlider = nullptr;
    QLabel* label_findCount = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* pushButton_ResetColor = nullptr;
    QPushButton* pushButton_DisplayHex = nullptr;
    QPushButton* pushButton_MoreLess = nullptr;
};
