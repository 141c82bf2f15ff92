#pragma once
// The members of a set, one row per member (ID, type, subtype, name), paged 1000 at a time
// through a SetMemberModel, sortable by each column, with actions to view, inspect and
// check the selected members. In the sets tab, activating a member set shows its members.
// The view owns its rows and their names. GUI thread only.

#include <QString>
#include <QTreeView>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/queries/sets/SetMemberModel.h"

class Domain;
class DomainTab;
class Pod;
class QAction;
class SetsTab;

class SetMemberTreeView : public QTreeView {
    Q_OBJECT
public:
    // Above this many selected rows only the first ones reach the properties dialog.
    static constexpr int kMaxPropertiesRows = 10000;

    explicit SetMemberTreeView(QWidget* parent = nullptr);
    ~SetMemberTreeView() override;

    // With domain and rows, takes the rows over (their names too; the caller keeps only its
    // emptied vector); rows null keeps the current ones. Rebuilds the model in any case.
    void SetRows(Domain* domain, DomainTab* owner, SetsTab* tab, std::vector<SetMemberRow>* rows);
    const std::vector<SetMemberRow>& Rows() const { return rows; }
    SetMemberModel* Model() const { return memberModel.get(); }
    // The slot of the view's domain, as the properties dialog takes it.
    Domain** DomainSlot() { return &domain; }

    QString TypeText(uint16_t type);
    QString SubtypeText(uint16_t type, uint16_t subtype);

public Q_SLOTS:
    void onActivated(const QModelIndex& index);
    void on_actionSelect_All_triggered();
    void on_actionView_Selected_triggered();
    void on_actionProperties_triggered();
    void on_actionCheck_Integrity_triggered();
    void on_actionRemove_triggered();
    void on_actionSave_to_List_triggered();
    void onColumnClicked(int column, Qt::SortOrder order);

private:
    QAction* MakeAction(const char* name, const char* text, const char* toolTip);
    // The selected rows' indexes in selection order.
    std::vector<int> SelectedRows() const;

    std::vector<SetMemberRow> rows;
    Domain* domain = nullptr;
    Pod* pod = nullptr;
    DomainTab* owner = nullptr;
    SetsTab* tab = nullptr;
    std::unique_ptr<SetMemberModel> memberModel;
    bool menuInstalled = false;
    std::vector<VorletID> idList;
    const QString nothingSelected = QStringLiteral("Nothing Selected.");
    std::unordered_map<uint16_t, QString> typeNames;
    std::array<std::unordered_map<uint16_t, QString>, 16> subtypeNames;

    QAction* actionSelect_All = nullptr;
    QAction* actionRemove = nullptr;
    QAction* actionProperties = nullptr;
    QAction* actionView_Selected = nullptr;
    QAction* actionSave_to_List = nullptr;
    QAction* actionCheck_Integrity = nullptr;
};
