#pragma once
// Stand-in for the attach-tags pane of the tags subsystem, with its constructor and the call
// that points it at a results view: an empty group box. The real pane replaces this file.

#include <QGroupBox>

class Domain;
class ResultsListTreeView;

class AttachTagsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit AttachTagsGroupBox(QWidget* parent = nullptr);
    ~AttachTagsGroupBox() override;

    // The objects chosen in view are the ones tags would be attached to; both are borrowed.
    void SetResultsView(Domain* domain, ResultsListTreeView* view);

    Domain* CurrentDomain() const { return domain; }
    ResultsListTreeView* ResultsView() const { return view; }

private:
    Domain* domain = nullptr;
    ResultsListTreeView* view = nullptr;
};
