/*
 * Captures the pod's and the zone's names at construction, so that later activity lines need no
 * access to the pod, and delivers each line over a connection made for that one emit.
 */
#include "import_export/file_import/ZoneActivityThread.h"

#include "app/shell/BrowserTab.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"

ZoneActivityThread::ZoneActivityThread(BrowserTab* owner, Pod* pod, const QString& zoneName)
    : ProgressThread(owner),
      podName(pod && pod->Header() ? QString::fromStdString(pod->Header()->PodName()) : QString()),
      zoneName(zoneName) {}

void ZoneActivityThread::AddActivity(const QString& text) {
    BrowserTab* owner = Owner();
    // The owner may offer no such slot: then the line goes nowhere, and nothing is said.
    if (!owner || owner->metaObject()->indexOfSlot("onAddItemToActivityList(QString,QString,QString)") < 0) return;
    const QMetaObject::Connection c =
        connect(this, SIGNAL(addItemToActivityListSignal(QString, QString, QString)), owner,
                SLOT(onAddItemToActivityList(QString, QString, QString)));
    Q_EMIT addItemToActivityListSignal(podName, zoneName, text);
    // A connection left in place would make the next call deliver its line twice.
    disconnect(c);
}
