#pragma once
// Lists query templates (stored table queries carrying the template tag, whose value is the
// template's name) so that the user picks the ones to clone onto the selected tables. The
// dialog only lists the ids it is given and returns the picked ones.

#include <QDialog>
#include <vector>

#include "engine/values/VorletId.h"

class Pod;
class QListWidget;

class AttachQueryFromTemplateDlg : public QDialog {
    Q_OBJECT
public:
    // One item per id that carries the template tag, in the given order; a null pod lists
    // nothing. The pod is only read.
    AttachQueryFromTemplateDlg(Pod* pod, const std::vector<VorletID>& templateIds, QWidget* parent = nullptr);

    // The ids of the selected items in selection order; empty when none is selected.
    std::vector<VorletID> GetSelectedTemplates() const;

private:
    QListWidget* listWidget_templates = nullptr;
};
