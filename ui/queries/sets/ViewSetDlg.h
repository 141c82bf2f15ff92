#pragma once
// The members of one set in a dialog of their own; no OK or Cancel, the user closes it.

#include <QDialog>
#include <string>
#include <vector>

#include "ui/queries/sets/SetMemberModel.h"

class Domain;
class DomainTab;
class QLineEdit;
class SetMemberTreeView;

class ViewSetDlg : public QDialog {
    Q_OBJECT
public:
    // members (optional) are taken over by the list, names included.
    ViewSetDlg(Domain** domainSlot, DomainTab* owner, const std::string& setName,
               std::vector<SetMemberRow>* members, QWidget* parent = nullptr);
    SetMemberTreeView* View() const { return treeView_SetItems; }

private:
    SetMemberTreeView* treeView_SetItems = nullptr;
    QLineEdit* lineEdit_Members = nullptr;
};
