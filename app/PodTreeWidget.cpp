/*
 * Moves a pod name between widgets as plain text by drag and drop. A left press records where it
 * began, and a move far enough from there starts the drag. The enter, move and drop handlers put
 * the same question to the sync tab, and an accepted drop hands the name to that tab.
 */
#include "app/PodTreeWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "app/SyncTab.h"

PodTreeWidget::PodTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("PodTreeWidget"));
    resize(400, 300);
    setAcceptDrops(true);
}

void PodTreeWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragStartPosition = event->pos();
    QTreeWidget::mousePressEvent(event);
}

void PodTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    // Below the platform's drag distance a press stays a click: with a distance of 10, a move by 6
    // and 4 starts a drag, one by 5 and 4 does not.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - dragStartPosition).manhattanLength() >= QApplication::startDragDistance() &&
        currentItem()) {
        auto* mime = new QMimeData;
        mime->setText(currentItem()->text(0));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    }
    QTreeWidget::mouseMoveEvent(event);
}

bool PodTreeWidget::Accepts(const QDropEvent* event) const {
    return syncTab && syncTab->AcceptsPodDrop(event->source(), this);
}

void PodTreeWidget::AcceptOrIgnore(QDragMoveEvent* event) {
    if (Accepts(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PodTreeWidget::dragEnterEvent(QDragEnterEvent* event) { AcceptOrIgnore(event); }

void PodTreeWidget::dragMoveEvent(QDragMoveEvent* event) { AcceptOrIgnore(event); }

void PodTreeWidget::dropEvent(QDropEvent* event) {
    if (!Accepts(event)) {
        event->ignore();
        return;
    }
    // Only the first line of the dropped text is taken as the name; an empty text gives an empty
    // name.
    const QString podName = event->mimeData()->text().split(QLatin1Char('\n')).value(0);
    syncTab->OnPodDropped(podName, this);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
