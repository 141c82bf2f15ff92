#pragma once
// "Available Tags": the user picks a tag definition of the pod, types a value or takes one
// the tag already has, and presses Add; each press collects one entry, Done closes. The
// dialog changes nothing in the pod; its caller takes the entries over after exec.

#include <QDialog>
#include <memory>
#include <vector>

#include "engine/values/ValueList.h"

class Pod;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class AddTagDlg : public QDialog {
    Q_OBJECT
public:
    // pod may be null (an empty list). Every caller passes no parent.
    explicit AddTagDlg(Pod* pod, QWidget* parent = nullptr);
    ~AddTagDlg() override;

    // Accepted (Add) collects one entry and keeps the dialog open; any other result closes.
    void done(int result) override;

    // One list per Add, in order: the tag key, the tag's name, one value read strictly as
    // the tag's type. The caller moves them out after exec.
    std::vector<std::unique_ptr<ValueList>> addedTags;
    int addedCount = 0;

    // The most values a tag may have for them to be offered in the combo box.
    static constexpr size_t kMaxOfferedValues = 1000;

public Q_SLOTS:
    void onTagsItemSelectionChanged();
    void onValuesIndexChanged(int index);
    void onValueChanged();

private:
    void BuildForm();
    void FillTagList();

    Pod* pod;
    QLabel* label = nullptr;
    QTreeWidget* treeWidget_AvailableTags = nullptr;
    QLabel* valueLabel = nullptr;
    QLineEdit* valueLineEdit = nullptr;
    QComboBox* valuesComboBox = nullptr;
    QPushButton* okButton = nullptr;
    QLabel* countLabel = nullptr;
    QLineEdit* countLineEdit = nullptr;
    QPushButton* cancelButton = nullptr;
};
