#pragma once
// One picture at a time from a list of objects, chosen by a combo box of their names, a
// slider and back and next buttons. A picture is read (at most 64 MiB of content) only when
// it is shown; SVG is rendered, other data decoded unless it declares more than 10,000
// pixels a side. Made with new by the image viewer and shown modelessly. GUI thread only.

#include <QDialog>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class Pod;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

class SlideShowDlg : public QDialog {
    Q_OBJECT
public:
    // pod is borrowed and must outlive the dialog; rows are copied.
    SlideShowDlg(Pod* pod, const std::vector<VorletRecord>& rows, QWidget* parent = nullptr);
    ~SlideShowDlg() override;

    void FillImageNames();
    void ShowCurrentImage();

    int CurrentIndex() const { return current; }
    int ImageCount() const { return imageCount; }

public Q_SLOTS:
    void on_comboBox_ImageName_activated();
    void on_pushButton_Back_clicked();
    void on_pushButton_Next_clicked();
    void on_horizontalSlider_XofY_valueChanged(int value);

private:
    void BuildForm();

    std::vector<VorletRecord> rows;
    int imageCount = 0;
    int current = 0;
    Pod* pod = nullptr;

    QGroupBox* groupBox_Image = nullptr;
    QComboBox* comboBox_ImageName = nullptr;
    QLabel* label_Image = nullptr;
    QPushButton* pushButton_Back = nullptr;
    QSlider* horizontalSlider_XofY = nullptr;
    QLabel* label_XofY = nullptr;
    QPushButton* pushButton_Next = nullptr;
};
