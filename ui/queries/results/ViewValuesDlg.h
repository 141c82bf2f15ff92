#pragma once
// Stand-in for the values viewer of the tags subsystem, with its constructor: shows which
// values object it was opened for. The real dialog replaces this file.

#include <QDialog>
#include <QString>

#include "engine/values/VorletId.h"

class Domain;

class ViewValuesDlg : public QDialog {
    Q_OBJECT
public:
    ViewValuesDlg(Domain** domainSlot, VorletID valuesId, VorletID linksId, bool fromTable, bool showKeys,
                  QWidget* parent = nullptr);
    void SetNameText(const QString& name);

private:
    class QLabel* label = nullptr;
};
