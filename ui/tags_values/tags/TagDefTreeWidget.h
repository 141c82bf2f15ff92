#pragma once
// The private tag definitions of the tags tab. Local files dropped on it go to the tab as
// tag-definition files; items dragged out carry the program's own MIME type, and a drop of
// them changes nothing.

#include <QStringList>
#include <QTreeWidget>

class TagsTab;

class TagDefTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TagDefTreeWidget(QWidget* parent = nullptr);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data, Qt::DropAction action) override;
    Qt::DropActions supportedDropActions() const override;

    // The tab that receives dropped files; set before any drop (borrowed).
    TagsTab* ownerTab = nullptr;

    // The 32-bit number each dragged item writes into the payload.
    static constexpr qint32 kDragMark = 111;
};
