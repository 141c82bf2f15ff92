#pragma once
// A worker of one drop zone: a ProgressThread that also writes lines to its owner's
// activity list, each under the pod's and the zone's names.

#include <QString>

#include "app/shell/ProgressThread.h"

class Pod;

class ZoneActivityThread : public ProgressThread {
    Q_OBJECT
public:
    // Call on the GUI thread; the pod's name is read now.
    ZoneActivityThread(BrowserTab* owner, Pod* pod, const QString& zoneName);

Q_SIGNALS:
    // pod name, zone name, text: one line of the owner's activity list.
    void addItemToActivityListSignal(QString podName, QString zoneName, QString text);
    void updatePodListItemSignal();

protected:
    // Sends the line to the owner's onAddItemToActivityList slot.
    void AddActivity(const QString& text);

private:
    QString podName;
    QString zoneName;
};
