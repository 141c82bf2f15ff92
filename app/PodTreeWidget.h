#pragma once
// A change tree of the sync tab: drags a pod name out by its first column, and takes a pod
// name dropped on it as the pod for its side.

#include <QPoint>
#include <QTreeWidget>

class SyncTab;

class PodTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit PodTreeWidget(QWidget* parent);

    // The tab that owns the tree; a tree without one accepts no drop.
    void SetSyncTab(SyncTab* tab) { syncTab = tab; }
    SyncTab* GetSyncTab() const { return syncTab; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Enter and move: one test.
    void AcceptOrIgnore(QDragMoveEvent* event);
    bool Accepts(const QDropEvent* event) const;

    SyncTab* syncTab = nullptr;
    QPoint dragStartPosition;
};
