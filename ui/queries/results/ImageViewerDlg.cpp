/*
 * Shows a set of pictures as thumbnails, with slide show, rotation, properties and a tags pane
 * working from one list. The dialog copies the caller's rows and lends its copy to the list view,
 * so row numbers from the view index straight into it. Slider moves go through ApplyImageSize,
 * which hands the rows over again at the new size. The slide show and properties actions turn
 * selected row numbers into records and open further dialogs. The constructor builds the widgets,
 * sets their starting states and connects the slots last, so that setup triggers none of the
 * dialog's slots.
 */
#include "ui/queries/results/ImageViewerDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <memory>

#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "ui/queries/results/ImageListView.h"
#include "ui/queries/results/SlideShowDlg.h"
#include "ui/queries/results/VorletPropertiesDlg.h"

namespace {

// The name must match the middle part of an on_..._triggered slot for connectSlotsByName to
// connect it. Without a tip, QAction derives the tool tip from its text.
QAction* MakeAction(QObject* parent, const char* name, const char* text, const char* tip = nullptr) {
    auto* action = new QAction(QString::fromUtf8(text), parent);
    action->setObjectName(QString::fromUtf8(name));
    if (tip) action->setToolTip(QString::fromUtf8(tip));
    return action;
}

}  // namespace

ImageViewerDlg::ImageViewerDlg(Domain** currentDomainSlot, QWidget* owner,
                               const std::vector<VorletRecord>& rows, QWidget* parent)
    : QDialog(parent), currentDomainSlot(currentDomainSlot), owner(owner), rows(rows) {
    BuildForm();
    for (QAction* action : {actionShow_Image, actionRotate_Image_Left, actionRotate_Image_Right, actionProperties})
        listView_Images->addAction(action);
    listView_Images->setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // screenAt gives null when the pointer is on no screen. With 1920 by 1040 available the dialog
    // becomes 1440 by 780; with no screen at all the size from BuildForm stays.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        resize(qRound(available.width() * 0.75), qRound(available.height() * 0.75));
    }

    // These sizes last only when there are no rows, because ApplyImageSize then returns at once;
    // otherwise it replaces them.
    listView_Images->setIconSize(QSize(200, 150));
    listView_Images->setGridSize(QSize(220, 180));
    checkBox_ShowAttachTagsPane->setChecked(false);
    groupBox_Tags->hide();
    groupBox_Tags->setEnabled(false);

    // The constructor parameter hides the member of the same name, hence this->. The IDs of the
    // whole set are collected once, for the properties dialog.
    group.reserve(this->rows.size());
    for (const VorletRecord& row : this->rows) group.push_back(row.id);
    ApplyImageSize();
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    groupBox_Tags->SetImageListView(currentDomainSlot ? *currentDomainSlot : nullptr, listView_Images);
    label_ImageCount->setText(QStringLiteral("Image count:  %1").arg(this->rows.size()));
    QMetaObject::connectSlotsByName(this);
}

ImageViewerDlg::~ImageViewerDlg() = default;

void ImageViewerDlg::BuildForm() {
    setObjectName(QStringLiteral("ImageViewerDlg"));
    setWindowTitle(QStringLiteral("Image Viewer"));
    resize(987, 679);
    auto* outer = new QVBoxLayout(this);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    listView_Images = new ImageListView(splitter);
    listView_Images->setObjectName(QStringLiteral("listView_Images"));
    listView_Images->setToolTip(QStringLiteral("Images"));
    listView_Images->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView_Images->setViewMode(QListView::IconMode);
    listView_Images->setResizeMode(QListView::Adjust);
    groupBox_Tags = MakeAttachTagsPane(splitter);
    groupBox_Tags->setObjectName(QStringLiteral("groupBox_Tags"));
    groupBox_Tags->setTitle(QStringLiteral("Attach Tags"));
    groupBox_Tags->setToolTip(QStringLiteral("Attach tags to the selected images"));
    // Adding them in this order makes the list index 0 and the pane index 1, which the
    // constructor's stretch factors of 4 and 1 rely on.
    splitter->addWidget(listView_Images);
    splitter->addWidget(groupBox_Tags);
    outer->addWidget(splitter);

    auto* bottom = new QHBoxLayout();
    label_ImageCount = new QLabel(QStringLiteral("Image count:  "), this);
    label_ImageCount->setObjectName(QStringLiteral("label_ImageCount"));
    label_ImageCount->setToolTip(QStringLiteral("Number of images displayed"));
    label_ImageCount->setMinimumWidth(150);
    bottom->addWidget(label_ImageCount);
    bottom->addStretch();
    const QString sizeTip = QStringLiteral("Change the size of each image");
    label = new QLabel(QStringLiteral("Smaller"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(sizeTip);
    bottom->addWidget(label);
    horizontalSlider_ImageSize = new QSlider(Qt::Horizontal, this);
    horizontalSlider_ImageSize->setObjectName(QStringLiteral("horizontalSlider_ImageSize"));
    horizontalSlider_ImageSize->setToolTip(sizeTip);
    // The four positions are the cases of the switch in ApplyImageSize; a wider range needs new
    // cases there.
    horizontalSlider_ImageSize->setRange(0, 3);
    horizontalSlider_ImageSize->setPageStep(1);
    horizontalSlider_ImageSize->setValue(0);
    // Without tracking, a drag reports its value only on release, so the thumbnails are not
    // rebuilt for each position passed on the way.
    horizontalSlider_ImageSize->setTracking(false);
    horizontalSlider_ImageSize->setTickPosition(QSlider::TicksBothSides);
    horizontalSlider_ImageSize->setTickInterval(1);
    horizontalSlider_ImageSize->setMinimumWidth(90);
    horizontalSlider_ImageSize->setMaximumWidth(120);
    bottom->addWidget(horizontalSlider_ImageSize);
    label_Size = new QLabel(QStringLiteral("Larger"), this);
    label_Size->setObjectName(QStringLiteral("label_Size"));
    label_Size->setToolTip(sizeTip);
    bottom->addWidget(label_Size);
    bottom->addStretch();
    checkBox_ShowAttachTagsPane = new QCheckBox(QStringLiteral("Show \"Attach Tags\" pane"), this);
    checkBox_ShowAttachTagsPane->setObjectName(QStringLiteral("checkBox_ShowAttachTagsPane"));
    checkBox_ShowAttachTagsPane->setToolTip(QStringLiteral("Show a list of tags that can be attached to images"));
    bottom->addWidget(checkBox_ShowAttachTagsPane);
    outer->addLayout(bottom);

    actionShow_Image = MakeAction(this, "actionShow_Image", "Slide Show...", "Display all the selected images one by one");
    actionRotate_Image_Left = MakeAction(this, "actionRotate_Image_Left", "Rotate Image (Left)",
                                         "Rotate Image 90 degrees counterclockwise");
    actionRotate_Image_Right =
        MakeAction(this, "actionRotate_Image_Right", "Rotate Image (Right)", "Rotate image 90 degrees clockwise");
    actionProperties = MakeAction(this, "actionProperties", "Properties...",
                                  "Get detailed information about the selected image(s)");
    actionTags = MakeAction(this, "actionTags", "Tags...", "Tags");
    actionClear_All_Tags = MakeAction(this, "actionClear_All_Tags", "Clear All Tags");
    actionRemove_Tags = MakeAction(this, "actionRemove_Tags", "Remove Tags");
}

// Reads through the slot on each call, so the answer follows a change of the current domain. A
// null slot or a null domain gives null.
Pod* ImageViewerDlg::CurrentPod() const {
    Domain* domain = currentDomainSlot ? *currentDomainSlot : nullptr;
    return domain ? domain->GetPod() : nullptr;
}

// Position 1 gives icons of 300 by 225 in grid cells of 303 by 227. SetImages empties the
// thumbnail cache, so each call means decoding the visible pictures again. With no rows it is not
// called, and the list view stays without a model.
void ImageViewerDlg::ApplyImageSize() {
    if (rows.empty()) return;
    const int v = horizontalSlider_ImageSize->value();
    lastSliderValue = v;
    switch (v) {
    case 0: iconWidth = 200; iconHeight = 150; break;
    case 1: iconWidth = 300; iconHeight = 225; break;
    case 2: iconWidth = 400; iconHeight = 300; break;
    case 3: iconWidth = 600; iconHeight = 450; break;
    default: break;
    }
    listView_Images->setIconSize(QSize(iconWidth, iconHeight));
    listView_Images->setGridSize(QSize(iconWidth + 3, iconHeight + 2));
    listView_Images->setViewMode(QListView::IconMode);
    listView_Images->setResizeMode(QListView::Adjust);
    listView_Images->SetImages(CurrentPod(), &rows, iconWidth, iconHeight);
}

// With five rows selected and a limit of three, the first three in selection order are returned.
// The index needs no test here because SelectedRows has checked it against this same vector.
std::vector<VorletRecord> ImageViewerDlg::SelectedRecords(size_t most) const {
    std::vector<VorletRecord> out;
    for (int row : listView_Images->SelectedRows()) {
        if (out.size() >= most) break;
        out.push_back(rows[static_cast<size_t>(row)]);
    }
    return out;
}

// show() returns at once, unlike the exec() used for the properties, so several slide shows can be
// open beside the viewer; latestSlideShow refers to the newest one.
void ImageViewerDlg::OpenSlideShow(const std::vector<VorletRecord>& shown) {
    auto* show = new SlideShowDlg(CurrentPod(), shown, this);
    show->show();
    show->raise();
    show->activateWindow();
    latestSlideShow = show;
}

void ImageViewerDlg::on_listView_Images_activated(const QModelIndex& index) {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows.size()) return;
    OpenSlideShow({rows[static_cast<size_t>(index.row())]});
}

// A row is selected at most once, so a limit of rows.size() cuts nothing off.
void ImageViewerDlg::on_actionShow_Image_triggered() {
    OpenSlideShow(SelectedRecords(rows.size()));
}

void ImageViewerDlg::on_actionProperties_triggered() {
    // Passed to the dialog by address, so it has to outlive the run; exec() blocks until the
    // dialog closes, which keeps this local alive long enough.
    std::vector<VorletRecord> selected = SelectedRecords(kMaxPropertiesRows);
    auto dialog = std::make_unique<VorletPropertiesDlg>(currentDomainSlot, owner, &selected, group, this);
    dialog->exec();
}

void ImageViewerDlg::on_actionRotate_Image_Left_triggered() {
    listView_Images->RotateSelected(false);
}

void ImageViewerDlg::on_actionRotate_Image_Right_triggered() {
    listView_Images->RotateSelected(true);
}

// A position already applied is dropped, since applying it again would empty the cache and decode
// the pictures for the same size.
void ImageViewerDlg::on_horizontalSlider_ImageSize_valueChanged(int value) {
    if (value == lastSliderValue) return;
    ApplyImageSize();
}

// Visibility and the enabled state move together, matching the hidden and disabled pane that the
// constructor pairs with an unchecked box.
void ImageViewerDlg::on_checkBox_ShowAttachTagsPane_stateChanged() {
    const bool checked = checkBox_ShowAttachTagsPane->isChecked();
    groupBox_Tags->setVisible(checked);
    groupBox_Tags->setEnabled(checked);
}
