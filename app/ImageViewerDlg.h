#pragma once
// A grid of thumbnails of image objects whose size the user picks with a four-step slider;
// from the grid's context menu the user opens slide shows of the selected images, turns
// thumbnails a quarter turn either way, and opens the object properties dialog. The caller
// runs it with exec() and deletes it; slide shows are modeless children that go with it.
// GUI thread only.

#include <QDialog>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"

class Domain;
class QModelIndex;

class ImageViewerDlg : public QDialog {
    Q_OBJECT
public:
    // currentDomainSlot and owner are borrowed and handed on to the properties dialog; rows
    // are copied.
    ImageViewerDlg(Domain** currentDomainSlot, QWidget* owner, const std::vector<VorletRecord>& rows,
                   QWidget* parent = nullptr);
    ~ImageViewerDlg() override;

private:
    Domain** currentDomainSlot;
    QWidget* owner;
    std::vector<VorletRecord> rows;
};
