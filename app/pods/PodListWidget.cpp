/*
 * Implements dragging pods by name between item views. A left press stores its position, a later
 * mouse move past the start distance runs a drag carrying the current item's text, and the
 * receiving view checks the source widget before it takes the drop. The list adds the text as a
 * new item, while the tree passes its first line to a handler. Enter, move and drop events go
 * through the same source check, so what the cursor promises matches what the drop does.
 */
#include "app/pods/PodListWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "app/shell/DomainTab.h"

namespace {

// Used by mimeTypes() and dropMimeData(). RunDrag sets plain text alone, so the drags started here
// do not carry this format.
const QString kVorletDataType = QStringLiteral("application/x-vorletdata");

// The domain tab a widget lives in, or null.
const DomainTab* OwningDomainTab(const QWidget* widget) {
    // The search starts at the widget itself and climbs the parent chain.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* tab = qobject_cast<const DomainTab*>(w)) return tab;
    }
    return nullptr;
}

// Distance is horizontal plus vertical: with a start distance of 10, a move of 6 right and 4 down
// starts a drag. The item test also guards the callers, which read currentItem() after a true
// result.
bool DragStarts(QMouseEvent* event, const QPoint& start, bool hasCurrentItem) {
    return (event->buttons() & Qt::LeftButton) &&
           (event->pos() - start).manhattanLength() >= QApplication::startDragDistance() && hasCurrentItem;
}

// The drag's result is not used: the item stays where it was.
void RunDrag(QWidget* source, const QString& text) {
    // The drag takes ownership of the data, and Qt disposes of the drag object itself, so neither
    // is deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

template <typename Event>
void AcceptIf(bool accepted, Event* event) {
    if (!accepted) return;
    // The action is set before accept() so that a move is reported whatever action the source
    // proposed. A refused event is left as it arrived.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

}  // namespace

PodListWidget::PodListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("PodListWidget"));
    resize(400, 300);
    setToolTip(QStringLiteral("List of Pods in the current domain"));
    setAcceptDrops(true);
}

bool PodListWidget::AcceptsDragFrom(const QObject* source) const {
    return source && source != this && qobject_cast<const PodListWidget*>(source);
}

bool PodListWidget::DropFrom(const QObject* source, const QMimeData* data) {
    if (!AcceptsDragFrom(source) || !data) return false;
    // The whole text becomes one item, line breaks included.
    addItem(new QListWidgetItem(data->text()));
    return true;
}

QStringList PodListWidget::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), kVorletDataType};
}

Qt::DropActions PodListWidget::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool PodListWidget::dropMimeData(int, const QMimeData* data, Qt::DropAction) {
    // dropEvent() below does not call the base class, so a drop on this widget does not come
    // through here.
    return data && data->hasFormat(kVorletDataType);
}

void PodListWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragStartPosition = event->pos();
    QListWidget::mousePressEvent(event);
}

void PodListWidget::mouseMoveEvent(QMouseEvent* event) {
    if (DragStarts(event, dragStartPosition, currentItem() != nullptr)) RunDrag(this, currentItem()->text());
    QListWidget::mouseMoveEvent(event);
}

void PodListWidget::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void PodListWidget::dragMoveEvent(QDragMoveEvent* event) {
    AcceptIf(AcceptsDragFrom(event->source()), event);
}

void PodListWidget::dropEvent(QDropEvent* event) {
    AcceptIf(DropFrom(event->source(), event->mimeData()), event);
}

PodTreeWidget::PodTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("PodTreeWidget"));
    resize(400, 300);
    setAcceptDrops(true);
}

bool PodTreeWidget::AcceptsDragFrom(const QObject* source) const {
    if (!source || source == this) return false;
    const QWidget* widget = nullptr;
    if (auto* list = qobject_cast<const PodListWidget*>(source)) widget = list;
    if (auto* tree = qobject_cast<const PodTreeWidget*>(source)) widget = tree;
    if (!widget) return false;
    const DomainTab* own = OwningDomainTab(this);
    // Without the test of own, two widgets outside any domain tab would match as null == null.
    return own && OwningDomainTab(widget) == own;
}

bool PodTreeWidget::DropFrom(const QObject* source, const QMimeData* data) {
    if (!AcceptsDragFrom(source) || !data) return false;
    // A pod item's text has several lines with the name first: "Main\nType: ..." yields "Main".
    // Empty parts are kept so that a text starting with a line break yields an empty name, not its
    // second line.
    const QString name = data->text().split(QLatin1Char('\n'), Qt::KeepEmptyParts).value(0);
    if (podDropped) podDropped(name, this);
    return true;
}

void PodTreeWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragStartPosition = event->pos();
    QTreeWidget::mousePressEvent(event);
}

void PodTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    if (DragStarts(event, dragStartPosition, currentItem() != nullptr)) RunDrag(this, currentItem()->text(0));
    QTreeWidget::mouseMoveEvent(event);
}

void PodTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void PodTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    AcceptIf(AcceptsDragFrom(event->source()), event);
}

void PodTreeWidget::dropEvent(QDropEvent* event) {
    AcceptIf(DropFrom(event->source(), event->mimeData()), event);
}
