/*
 * Ties the life of one log object and its table model to the view, replacing the model on each
 * load.
 */
#include "app/tabs/LogMessageTreeView.h"

#include "app/shell/Domain.h"
#include "app/tabs/LogMessageModel.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"

LogMessageTreeView::LogMessageTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("LogMessageTreeView"));
    resize(400, 300);
}

LogMessageTreeView::~LogMessageTreeView() {
    // The view must let go of the model before it is deleted.
    setModel(nullptr);
    messageModel.reset();
    loaded.reset();
}

void LogMessageTreeView::LoadLog(Domain* domain, VorletID logId) {
    setModel(nullptr);
    messageModel.reset();
    if (domain && domain->GetPod()) {
        loaded = domain->GetPod()->GetVorlet(logId, 0, 0);
        if (loaded) cache.clear();
    }
    messageModel = std::make_unique<LogMessageModel>(this);
    setModel(messageModel.get());
}

void LogMessageTreeView::ClearMessages() {
    if (messageModel) messageModel->onClearModel();
}

QString LogMessageTreeView::CachedText(size_t row) {
    // Row 4 on an empty cache makes five slots; the text is returned by value, so later growth
    // cannot invalidate it.
    if (cache.size() < row + 1) cache.resize(row + 1);
    return cache[row];
}
