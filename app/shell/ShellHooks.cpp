/*
 * Holds the program's one hook table and chooses the attach-tags pane.
 */
#include "app/shell/ShellHooks.h"

ShellHooks& Hooks() {
    // Built at the first call, so it is ready whatever order static objects start in.
    static ShellHooks hooks;
    return hooks;
}

namespace {

class EmptyAttachTagsPane : public AttachTagsPane {
public:
    using AttachTagsPane::AttachTagsPane;
    void SetResultsView(Domain*, ResultsListTreeView*) override {}
    void SetImageListView(Domain*, ImageListView*) override {}
};

}  // namespace

AttachTagsPane* MakeAttachTagsPane(QWidget* parent) {
    if (Hooks().makeAttachTagsPane) {
        // A hook that answers null also falls through to the empty pane.
        if (AttachTagsPane* pane = Hooks().makeAttachTagsPane(parent)) return pane;
    }
    return new EmptyAttachTagsPane(parent);
}
