#pragma once
// Plain stand-ins behind the shell's tag hooks (add tags, tag delegate, attach-tags pane), so
// that the tests of the folders below the tags folder drive their hosts without it:
//  - TestAddTagDlg: a defined tag and one value typed as text, read strictly as the tag's
//    type (a refused text keeps the dialog open with a box titled "Add Tag");
//  - TestTagDelegate: in the value column an editable combo box of the row tag's stored
//    values; typing calls the owner's ResetUpdate and picking an entry its UpdateFoundCount
//    (when it has them); a text that does not read as the tag's type leaves the cell as it
//    was and is named in a box "Tag Value" once the edit has closed;
//  - TestAttachTagsPane: remembers what its host pointed it at.

#include <QDialog>
#include <QItemDelegate>
#include <memory>
#include <vector>

#include "app/shell/ShellHooks.h"
#include "engine/values/ValueList.h"

class QComboBox;
class QLineEdit;

class TestAddTagDlg : public QDialog {
    Q_OBJECT
public:
    explicit TestAddTagDlg(Pod* pod, QWidget* parent = nullptr);
    std::vector<std::unique_ptr<ValueList>>& Results() { return results; }
    void done(int result) override;

private:
    QComboBox* comboBox_Tag = nullptr;
    QLineEdit* lineEdit_Value = nullptr;
    std::vector<std::unique_ptr<ValueList>> results;
};

class TestTagDelegate : public QItemDelegate {
    Q_OBJECT
public:
    TestTagDelegate(QWidget* owner, Pod* pod, int valueColumn, QTableWidget* table);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QWidget* owner;
    Pod* pod;
    int valueColumn;
    QTableWidget* table;
};

class TestAttachTagsPane : public AttachTagsPane {
    Q_OBJECT
public:
    using AttachTagsPane::AttachTagsPane;
    void SetResultsView(Domain* d, ResultsListTreeView* view) override {
        domain = d;
        resultsView = view;
    }
    void SetImageListView(Domain* d, ImageListView* view) override {
        domain = d;
        imageView = view;
    }
    Domain* CurrentDomain() const { return domain; }
    ResultsListTreeView* ResultsView() const { return resultsView; }
    ImageListView* ImageView() const { return imageView; }

private:
    Domain* domain = nullptr;
    ResultsListTreeView* resultsView = nullptr;
    ImageListView* imageView = nullptr;
};

// Sets the three hooks to the stand-ins above.
void RegisterTagHookDoubles(ShellHooks& hooks);

// The stand-ins for the life of a scope; the three hooks are cleared after it.
class TagHookDoubles {
public:
    TagHookDoubles() { RegisterTagHookDoubles(Hooks()); }
    ~TagHookDoubles() {
        Hooks().addTags = nullptr;
        Hooks().makeTagDelegate = nullptr;
        Hooks().makeAttachTagsPane = nullptr;
    }
    TagHookDoubles(const TagHookDoubles&) = delete;
    TagHookDoubles& operator=(const TagHookDoubles&) = delete;
};
