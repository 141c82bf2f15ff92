#pragma once
// The definitions tree and the tables tree of the databases tab: files dropped from the
// desktop go to the tab as local paths; items dragged out carry the program's own MIME type,
// which names only the kind of tree they came from. GUI thread only.

#include <QStringList>
#include <QTreeWidget>
#include <functional>

// Where a drop of files goes: the item dropped on (null: the empty area) and the paths.
using TreeFileDropHandler = std::function<void(QTreeWidgetItem* target, const QStringList& files)>;

// The local paths of the URLs, in order; URLs that are not local files are left out (an
// empty path would read as "no file" further on).
QStringList LocalFilePaths(const QList<QUrl>& urls);

class TableDropTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    static const QString kUriListType;
    static const QString kPayloadType;

    void SetDropHandler(TreeFileDropHandler handler) { dropHandler = std::move(handler); }

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;

protected:
    // payloadCode: the number each dragged item adds to the payload.
    TableDropTreeWidget(QWidget* parent, const QString& formName, qint32 payloadCode);
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data, Qt::DropAction action) override;

private:
    qint32 payloadCode;
    TreeFileDropHandler dropHandler;
};

class DBTableDefTreeWidget : public TableDropTreeWidget {
    Q_OBJECT
public:
    static constexpr qint32 kPayloadCode = 209;
    explicit DBTableDefTreeWidget(QWidget* parent = nullptr);
};

class DBTableTreeWidget : public TableDropTreeWidget {
    Q_OBJECT
public:
    static constexpr qint32 kPayloadCode = 119;
    explicit DBTableTreeWidget(QWidget* parent = nullptr);
};
