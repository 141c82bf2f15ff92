#pragma once
// Attaches tag values to many objects at once: the user picks a tag list (a system object of
// type Tag, subtype Tag List), selects some of its rows and attaches them to the selected or
// to all objects of the results list or image list the pane serves. GUI thread only.

#include <QString>
#include <cstdint>
#include <vector>

#include "app/shell/ShellHooks.h"
#include "engine/storage/ObjectTableEntry.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TagsTreeView;

class AttachTagsGroupBox : public AttachTagsPane {
    Q_OBJECT
public:
    explicit AttachTagsGroupBox(QWidget* parent = nullptr);

    // Point the pane at its target list (borrowed) and reload the tag lists of the domain.
    void SetResultsView(Domain* domain, ResultsListTreeView* view) override;
    void SetImageListView(Domain* domain, ImageListView* view) override;
    // The pod's tag lists into the combo box, the last listed first.
    void LoadTagLists();
    // After a Yes to "Add Tags", each selected tag row with a value goes to every target;
    // answers the tags attached (targets x lists), 0 when nothing was attached.
    uint64_t AttachSelectedTags(std::vector<VorletRecord>& targets);

public Q_SLOTS:
    void OnTagListIndexChanged(int index);
    void on_pushButton_Create_clicked();
    void on_pushButton_MoreTags_clicked();
    void on_pushButton_AttachTags_clicked();

private:
    void BuildForm();
    Pod* CurrentPod() const;
    std::vector<int> SelectedTagRows() const;

    Domain* domain = nullptr;
    ResultsListTreeView* resultsView = nullptr;
    ImageListView* imageView = nullptr;
    VorletID shownList = 0;

    QLabel* label_4 = nullptr;
    QComboBox* comboBox_TagLists = nullptr;
    QPushButton* pushButton_Create = nullptr;
    TagsTreeView* treeView_Tags = nullptr;
    QPushButton* pushButton_MoreTags = nullptr;
    QGroupBox* groupBox_ApplySelectedTags = nullptr;
    QRadioButton* radioButton_SelectedItems = nullptr;
    QRadioButton* radioButton_AllPages = nullptr;
    QPushButton* pushButton_AttachTags = nullptr;
};
