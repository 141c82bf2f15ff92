#pragma once
// The message table of the logs tab: holds the loaded log object, its model and the cache
// of message texts the model shows.

#include <QString>
#include <QTreeView>
#include <memory>
#include <vector>

#include "engine/values/VorletId.h"

class Domain;
class LogMessageModel;
namespace Vorlet {
class Vorlet;
}

class LogMessageTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit LogMessageTreeView(QWidget* parent = nullptr);
    ~LogMessageTreeView() override;

    // Opens the log of that ID from the domain's pod (no kind check) and shows it in a new
    // model; a log that cannot be opened still gets the (empty) table.
    void LoadLog(Domain* domain, VorletID logId);
    // Empties the current model (no rows, no columns); nothing without one.
    void ClearMessages();

    LogMessageModel* Model() const { return messageModel.get(); }
    // The cached text of a row, growing the cache with empty slots to reach it.
    QString CachedText(size_t row);

private:
    std::unique_ptr<Vorlet::Vorlet> loaded;
    std::unique_ptr<LogMessageModel> messageModel;
    std::vector<QString> cache;
};
