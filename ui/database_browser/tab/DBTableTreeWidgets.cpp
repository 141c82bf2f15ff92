/*
 * Gives two tree widgets a common drag and drop. A drag out writes a type code for each item; a
 * drop is first tested for that payload and otherwise searched for local files, which go to the
 * handler the owner has set. The two derived classes add only a form name and their code.
 */
#include "ui/database_browser/tab/DBTableTreeWidgets.h"

#include <QDataStream>
#include <QMimeData>
#include <QUrl>

const QString TableDropTreeWidget::kUriListType = QStringLiteral("text/uri-list");
const QString TableDropTreeWidget::kPayloadType = QStringLiteral("application/x-vorletdata");

QStringList LocalFilePaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.append(path);
    }
    return paths;
}

TableDropTreeWidget::TableDropTreeWidget(QWidget* parent, const QString& formName, qint32 payloadCode)
    : QTreeWidget(parent), payloadCode(payloadCode) {
    if (objectName().isEmpty()) setObjectName(formName);
    resize(400, 300);
    setWindowTitle(formName);
}

// Qt's item views turn away a drag that offers none of these types before dropMimeData is reached.
QStringList TableDropTreeWidget::mimeTypes() const { return {kUriListType, kPayloadType}; }

Qt::DropActions TableDropTreeWidget::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

QMimeData* TableDropTreeWidget::mimeData(const QList<QTreeWidgetItem*> items) const {
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // Only the number of items and their kind travel: three items of code 119 make three qint32
    // values, 12 bytes.
    for (int i = 0; i < items.size(); ++i) stream << payloadCode;
    auto* data = new QMimeData;
    data->setData(kPayloadType, payload);
    return data;
}

bool TableDropTreeWidget::dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data, Qt::DropAction) {
    if (!data) return false;
    // Items of the program's own trees: taken, and nothing changes.
    if (data->hasFormat(kPayloadType)) return true;
    const QStringList files = LocalFilePaths(data->urls());
    if (dropHandler && !files.isEmpty()) dropHandler(parent, files);
    return false;
}

DBTableDefTreeWidget::DBTableDefTreeWidget(QWidget* parent)
    : TableDropTreeWidget(parent, QStringLiteral("DBTableDefTreeWidget"), kPayloadCode) {}

DBTableTreeWidget::DBTableTreeWidget(QWidget* parent)
    : TableDropTreeWidget(parent, QStringLiteral("DBTableTreeWidget"), kPayloadCode) {
    headerItem()->setText(0, QStringLiteral("1"));
}
