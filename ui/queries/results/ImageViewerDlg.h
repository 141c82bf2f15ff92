#pragma once
// A grid of thumbnails of image objects whose size the user picks with a four-step slider;
// from the grid's context menu the user opens slide shows of the selected images, turns
// thumbnails a quarter turn either way, and opens the object properties dialog; a check box
// shows the attach-tags pane. The caller runs it with exec() and deletes it; slide shows are
// modeless children that go with it. GUI thread only.

#include <QDialog>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"

class AttachTagsPane;
class Domain;
class ImageListView;
class Pod;
class QAction;
class QCheckBox;
class QLabel;
class QModelIndex;
class QSlider;
class QSplitter;
class SlideShowDlg;

class ImageViewerDlg : public QDialog {
    Q_OBJECT
public:
    // The properties dialog receives at most this many rows.
    static constexpr size_t kMaxPropertiesRows = 10000;

    // currentDomainSlot and owner are borrowed and handed on to the properties dialog; rows
    // are copied.
    ImageViewerDlg(Domain** currentDomainSlot, QWidget* owner, const std::vector<VorletRecord>& rows,
                   QWidget* parent = nullptr);
    ~ImageViewerDlg() override;

    // Sets the icon and grid size from the size slider and makes the thumbnails anew.
    void ApplyImageSize();

    // The slide show opened last, or null; it belongs to this dialog.
    SlideShowDlg* LatestSlideShow() const { return latestSlideShow; }

public Q_SLOTS:
    void on_listView_Images_activated(const QModelIndex& index);
    void on_actionShow_Image_triggered();
    void on_actionProperties_triggered();
    void on_actionRotate_Image_Left_triggered();
    void on_actionRotate_Image_Right_triggered();
    void on_horizontalSlider_ImageSize_valueChanged(int value);
    void on_checkBox_ShowAttachTagsPane_stateChanged();

private:
    void BuildForm();
    Pod* CurrentPod() const;
    std::vector<VorletRecord> SelectedRecords(size_t most) const;
    void OpenSlideShow(const std::vector<VorletRecord>& shown);

    Domain** currentDomainSlot;
    QWidget* owner;
    std::vector<VorletRecord> rows;
    std::vector<VorletID> group;
    int iconWidth = 200;
    int iconHeight = 150;
    int lastSliderValue = 0;
    SlideShowDlg* latestSlideShow = nullptr;

    QSplitter* splitter = nullptr;
    ImageListView* listView_Images = nullptr;
    AttachTagsPane* groupBox_Tags = nullptr;
    QLabel* label_ImageCount = nullptr;
    QLabel* label = nullptr;
    QSlider* horizontalSlider_ImageSize = nullptr;
    QLabel* label_Size = nullptr;
    QCheckBox* checkBox_ShowAttachTagsPane = nullptr;
    QAction* actionShow_Image = nullptr;
    QAction* actionRotate_Image_Left = nullptr;
    QAction* actionRotate_Image_Right = nullptr;
    QAction* actionProperties = nullptr;
    QAction* actionTags = nullptr;
    QAction* actionClear_All_Tags = nullptr;
    QAction* actionRemove_Tags = nullptr;
};
