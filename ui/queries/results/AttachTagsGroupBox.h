#pragma once
// Stand-in for the attach-tags pane of the tags subsystem, with its constructor and the call
// that points it at a results view: an empty group box. The real pane replaces this file.

#include <QGroupBox>

class Domain;
class ImageListView;
class ResultsListTreeView;

class AttachTagsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit AttachTagsGroupBox(QWidget* parent = nullptr);
    ~AttachTagsGroupBox() override;

    // The objects chosen in view are the ones tags would be attached to; both are borrowed.
    void SetResultsView(Domain* domain, ResultsListTreeView* view);
    // The same for the images of an image list (ImageListView::CollectRows).
    void SetImageListView(Domain* domain, ImageListView* view);

    Domain* CurrentDomain() const { return domain; }
    ResultsListTreeView* ResultsView() const { return view; }
    ImageListView* ImageView() const { return imageView; }

private:
    Domain* domain = nullptr;
    ResultsListTreeView* view = nullptr;
    ImageListView* imageView = nullptr;
};
