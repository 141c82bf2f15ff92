#pragma once
// Item views that let the user drag a pod by its name: the pod list of a domain tab (and of the
// pod chooser) and the two change trees of the sync tab, where a dropped pod chooses that side.
// A drag carries only the item's text, never a pod or domain handle.

#include <QListWidget>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

class QMimeData;

class PodListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit PodListWidget(QWidget* parent = nullptr);

    // Drags come only from another pod list of this program; a drag from this list itself,
    // from any other widget or from another program (null) is refused.
    bool AcceptsDragFrom(const QObject* source) const;
    // The drop itself: appends a plain item (no domain handle) with the dropped text when the
    // source is accepted; false, and the list unchanged, otherwise.
    bool DropFrom(const QObject* source, const QMimeData* data);

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    // True for data in the program's own format; the list stays as it is.
    bool dropMimeData(int index, const QMimeData* data, Qt::DropAction action) override;
    // Where the last left-button press was; (0, 0) before the first.
    QPoint DragStartPosition() const { return dragStartPosition; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPoint dragStartPosition;
};

class PodTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    // Called with the first line of the dropped text and the tree it was dropped on.
    using PodDropHandler = std::function<void(const QString& podName, PodTreeWidget* tree)>;

    explicit PodTreeWidget(QWidget* parent = nullptr);

    // Set by the tab that owns the tree once its form is built; without one a drop calls nothing.
    void SetPodDropHandler(PodDropHandler handler) { podDropped = std::move(handler); }

    // The pod trees' drop rule. The owning tab finds a dropped pod by its name within its own
    // domain, so a drag is accepted only from a pod list or pod tree of the same domain tab,
    // other than this tree. Refused: another domain tab's list (its name could pick a different
    // pod of this domain), this tree itself, widgets of other kinds, other programs (null).
    bool AcceptsDragFrom(const QObject* source) const;
    // The drop itself: hands the first line of the text to the drop handler when accepted.
    bool DropFrom(const QObject* source, const QMimeData* data);
    QPoint DragStartPosition() const { return dragStartPosition; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PodDropHandler podDropped;
    QPoint dragStartPosition;
};
