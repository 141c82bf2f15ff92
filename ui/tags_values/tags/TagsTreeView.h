#pragma once
// The rows of one tag list (a system object of type Tag, subtype Tag List) in the shared
// TagsModel of a domain tab. GUI thread only.

#include <QTreeView>

class Domain;
class QAction;
class TagsModel;
namespace Vorlet {
class Vorlet;
}

class TagsTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TagsTreeView(QWidget* parent = nullptr);

    // Shows the domain's TagsModel; when list carries tags, the model's rows become one per
    // value of each of its tags but the name tag (the list is only read). Without tags the
    // rows shown before stay.
    void ShowTagList(Domain* domain, Vorlet::Vorlet* list);
    TagsModel* Model() const { return tagsModel; }

public Q_SLOTS:
    void on_actionRemove_Tags_triggered();
    void on_actionClear_All_Tags_triggered();

private:
    TagsModel* tagsModel = nullptr;
    QAction* actionClear_All_Tags = nullptr;
    QAction* actionRemove_Tags = nullptr;
};
