#pragma once
// The list of a pod's logs. It takes file drops in principle but refuses every one: there
// is nothing yet to do with a dropped file.

#include <QStringList>
#include <QTreeWidget>

class LogInstanceTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                      Qt::DropAction action) override;
};
