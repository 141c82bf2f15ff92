/*
 * Handles drag and drop for a tree of tag definitions. Dragged items produce a payload in a
 * private format, which a drop recognises and absorbs without inserting anything. Other drops are
 * searched for local files, whose paths go to ownerTab.
 */
#include "ui/tags_values/tags/TagDefTreeWidget.h"

#include <QDataStream>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include "ui/tags_values/tags/TagsTab.h"

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kVorletData = QStringLiteral("application/x-vorletdata");

}  // namespace

TagDefTreeWidget::TagDefTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("TagDefTreeWidget"));
    resize(400, 300);
    if (header()->objectName().isEmpty()) setWindowTitle(QStringLiteral("TagDefTreeWidget"));
}

QStringList TagDefTreeWidget::mimeTypes() const { return {kUriList, kVorletData}; }

QMimeData* TagDefTreeWidget::mimeData(const QList<QTreeWidgetItem*> items) const {
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The payload tells how many items were dragged, not which: three items give three 32-bit
    // marks, 12 bytes.
    for (int i = 0; i < items.size(); ++i) stream << kDragMark;
    auto* data = new QMimeData();
    data->setData(kVorletData, payload);
    return data;
}

bool TagDefTreeWidget::dropMimeData(QTreeWidgetItem*, int, const QMimeData* data, Qt::DropAction) {
    if (!data) return false;
    // Tested before the URLs, so the tree's own items never reach the file path.
    if (data->hasFormat(kVorletData)) {
        (void)data->data(kVorletData);
        return true;
    }
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        // Only files of this machine can be read; anything else is passed over.
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    // Called even when no local file was found, so the tab must accept an empty list. The false
    // result reports that the tree took in no items itself.
    if (ownerTab) ownerTab->DefineTagsFromFiles(paths);
    return false;
}

Qt::DropActions TagDefTreeWidget::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }
