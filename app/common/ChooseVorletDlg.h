#pragma once
// Lists the public and private objects of one type and subtype of a pod by name and lets
// the user pick one or more of them.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/values/VorletId.h"

class Pod;
class QListWidget;

class ChooseVorletDlg : public QDialog {
    Q_OBJECT
public:
    // Public objects first, then private ones, each in the pod's order, leaving out the
    // excluded IDs; a null pod leaves the list empty. The pod is only read here.
    ChooseVorletDlg(Pod* pod, int type, int subtype, const QString& title,
                    const std::vector<VorletID>& excluded, QWidget* parent = nullptr);

    // The IDs of the selected items in selection order; empty when none is selected.
    std::vector<VorletID> GetSelectedIDs() const;

    QListWidget* List() const { return list; }

private:
    QListWidget* list = nullptr;
};
