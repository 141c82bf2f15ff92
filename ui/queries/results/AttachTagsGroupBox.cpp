/*
 * Stores pointers to a domain and a results or image view; both setters write the same domain, so
 * the later call wins.
 */
#include "ui/queries/results/AttachTagsGroupBox.h"

AttachTagsGroupBox::AttachTagsGroupBox(QWidget* parent) : QGroupBox(parent) {}

AttachTagsGroupBox::~AttachTagsGroupBox() = default;

void AttachTagsGroupBox::SetResultsView(Domain* newDomain, ResultsListTreeView* newView) {
    domain = newDomain;
    view = newView;
}

void AttachTagsGroupBox::SetImageListView(Domain* newDomain, ImageListView* newView) {
    domain = newDomain;
    imageView = newView;
}
