#pragma once
// The modal dialog in which the user defines an object query, in create mode (no record
// given: a new query object is stored on OK) or edit mode (the caller's record and its
// stored query object are updated on OK). GUI thread only; opened while the current domain
// has a pod.

#include <QDialog>

#include "engine/values/VorletId.h"

class Domain;
class QueryInfo;

class CreateQueryDlg : public QDialog {
    Q_OBJECT
public:
    // currentDomainSlot: the caller's slot of the current domain (its pod is taken once).
    // queryInfo: null to create a query; otherwise the record to edit, changed in place on
    // OK and borrowed for the dialog's life.
    CreateQueryDlg(Domain** currentDomainSlot, QueryInfo* queryInfo, QWidget* parent = nullptr);
    ~CreateQueryDlg() override;

    // After acceptance: the ID of the query object stored (create) or rewritten (edit);
    // 0 before, and when nothing was stored.
    VorletID SavedQueryId() const { return savedQueryId; }

private:
    VorletID savedQueryId = 0;
};
