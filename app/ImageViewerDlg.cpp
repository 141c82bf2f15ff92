/*
 * Stores the borrowed slot and owner pointers beside its own copy of the rows and sets the window
 * title.
 */
#include "app/ImageViewerDlg.h"

ImageViewerDlg::ImageViewerDlg(Domain** currentDomainSlot, QWidget* owner,
                               const std::vector<VorletRecord>& rows, QWidget* parent)
    : QDialog(parent), currentDomainSlot(currentDomainSlot), owner(owner), rows(rows) {
    setWindowTitle(QStringLiteral("Image Viewer"));
}

ImageViewerDlg::~ImageViewerDlg() = default;
