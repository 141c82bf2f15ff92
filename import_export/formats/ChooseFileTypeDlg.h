#pragma once
// Shows the File categories of a pod with their defined formats as a tree of check boxes and
// answers the one item the user checked, for classifying File objects. Each item's data
// (Qt::UserRole) is a TypeInfo packed into 64 bits: type File in bits 0-15, the category in
// bits 16-31, the stored format id in bits 32-47 (0 for a category item).

#include <QDialog>
#include <cstdint>

class Pod;
class QTreeWidget;

class ChooseFileTypeDlg : public QDialog {
    Q_OBJECT
public:
    // pod may be null: the tree then stays empty. The pod is only read while constructing.
    explicit ChooseFileTypeDlg(Pod* pod, QWidget* parent = nullptr);

    // On Accepted exactly one item must be checked, else an information box and the dialog
    // stays open.
    void done(int result) override;

    // The data of the first checked item in tree order; 0 when none is checked.
    uint64_t GetSelectedFormat() const;

    QTreeWidget* Tree() const { return treeWidget_FileTypes; }

private:
    void FillTree(Pod& pod);

    QTreeWidget* treeWidget_FileTypes = nullptr;
};
