/*
 * Offers URL lists and copy or move drops to Qt's item view, then turns each drop down.
 */
#include "app/tabs/LogInstanceTreeWidget.h"

#include <QMimeData>
#include <QUrl>

QStringList LogInstanceTreeWidget::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions LogInstanceTreeWidget::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool LogInstanceTreeWidget::dropMimeData(QTreeWidgetItem*, int, const QMimeData* data,
                                         Qt::DropAction) {
    QStringList paths;
    if (data) {
        for (const QUrl& url : data->urls()) paths.append(url.toLocalFile());
    }
    // False tells Qt the drop was not handled.
    return false;
}
