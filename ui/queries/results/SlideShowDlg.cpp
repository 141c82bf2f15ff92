/*
 * Shows the pictures of a list of objects, one at a time. The slider drives the display: the combo
 * box and the two buttons set current and then move the slider, whose slot calls ShowCurrentImage
 * to read and decode that object's bytes through VorletContent. The slider counts from 1, while
 * current, the combo index and rows count from 0, so slider value 3 stands for rows[2]. The
 * constructor must build the widgets, connect the slots and fill the names in that order.
 */
#include "ui/queries/results/SlideShowDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/Value.h"
#include "ui/queries/results/VorletContent.h"

SlideShowDlg::SlideShowDlg(Pod* pod, const std::vector<VorletRecord>& rows, QWidget* parent)
    : QDialog(parent), rows(rows), pod(pod) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // Matches slots to widgets by object name, so BuildForm must have run. It comes before
    // FillImageNames because setting the slider range there is what shows the first picture.
    QMetaObject::connectSlotsByName(this);
    FillImageNames();
}

SlideShowDlg::~SlideShowDlg() = default;

void SlideShowDlg::BuildForm() {
    setObjectName(QStringLiteral("SlideShowDlg"));
    setWindowTitle(QStringLiteral("SlideShowDlg"));
    resize(894, 682);
    auto* outer = new QVBoxLayout(this);

    groupBox_Image = new QGroupBox(QStringLiteral("Image"), this);
    groupBox_Image->setObjectName(QStringLiteral("groupBox_Image"));
    groupBox_Image->setEnabled(true);
    QSizePolicy groupPolicy = groupBox_Image->sizePolicy();
    groupPolicy.setHorizontalStretch(1);
    groupBox_Image->setSizePolicy(groupPolicy);
    auto* inner = new QVBoxLayout(groupBox_Image);

    comboBox_ImageName = new QComboBox(groupBox_Image);
    comboBox_ImageName->setObjectName(QStringLiteral("comboBox_ImageName"));
    inner->addWidget(comboBox_ImageName);

    label_Image = new QLabel(groupBox_Image);
    label_Image->setObjectName(QStringLiteral("label_Image"));
    // Ignored on both axes keeps a large picture's size hint from stretching the dialog; the label
    // takes whatever room the layout leaves.
    QSizePolicy imagePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imagePolicy.setVerticalStretch(1);
    label_Image->setSizePolicy(imagePolicy);
    label_Image->setAutoFillBackground(false);
    inner->addWidget(label_Image);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    pushButton_Back = new QPushButton(QStringLiteral("<"), groupBox_Image);
    pushButton_Back->setObjectName(QStringLiteral("pushButton_Back"));
    pushButton_Back->setFixedWidth(30);
    bottom->addWidget(pushButton_Back);
    horizontalSlider_XofY = new QSlider(Qt::Horizontal, groupBox_Image);
    horizontalSlider_XofY->setObjectName(QStringLiteral("horizontalSlider_XofY"));
    bottom->addWidget(horizontalSlider_XofY);
    label_XofY = new QLabel(QStringLiteral("X of Y"), groupBox_Image);
    label_XofY->setObjectName(QStringLiteral("label_XofY"));
    bottom->addWidget(label_XofY);
    pushButton_Next = new QPushButton(QStringLiteral(">"), groupBox_Image);
    pushButton_Next->setObjectName(QStringLiteral("pushButton_Next"));
    pushButton_Next->setFixedWidth(30);
    bottom->addWidget(pushButton_Next);
    bottom->addStretch();
    inner->addLayout(bottom);

    outer->addWidget(groupBox_Image);
}

void SlideShowDlg::FillImageNames() {
    imageCount = static_cast<int>(rows.size());
    const uint32_t nameTag = Vorlet::kNameTagNumber;
    for (int i = 0; i < imageCount; ++i) {
        const VorletRecord& row = rows[static_cast<size_t>(i)];
        QString text = QStringLiteral("Image %1").arg(i + 1);
        if (pod) {
            std::unique_ptr<Vorlet::Vorlet> vorlet = pod->GetVorlet(row.id, 0, 0);
            if (vorlet) {
                const ObjectTableEntry entry = vorlet->Entry();
                // The name tag is read only when the entry has tags and its name flag set;
                // otherwise the third row, for instance, stays "Image 3".
                if (entry.tagCount != 0 && (entry.flags & kEntryHasNameFlag) != 0) {
                    if (std::unique_ptr<Value> name = pod->GetDefinedTagValue(row.id, nameTag))
                        text = QString::fromStdString(name->ToText(nullptr));
                }
            }
        }
        // Added even when the object cannot be had, which keeps combo index i on rows[i].
        comboBox_ImageName->addItem(text);
    }
    // Lifting the minimum moves the slider from its default 0 to 1 and so fires the slot that
    // shows row 0; imageCount must be set by then. With no rows the maximum pulls the range down
    // to 0, which the slot refuses.
    horizontalSlider_XofY->setMinimum(1);
    horizontalSlider_XofY->setMaximum(imageCount);
    horizontalSlider_XofY->setSingleStep(1);
    horizontalSlider_XofY->setValue(1);
}

void SlideShowDlg::ShowCurrentImage() {
    comboBox_ImageName->setCurrentIndex(current);
    label_XofY->setText(QStringLiteral("%1  of  %2").arg(current + 1).arg(imageCount));
    // Cleared first, so a missing object or a failed read or decode leaves the label blank instead
    // of showing the previous picture.
    label_Image->clear();
    if (!pod || current < 0 || current >= imageCount) return;
    std::unique_ptr<Vorlet::Vorlet> vorlet = pod->GetVorlet(rows[static_cast<size_t>(current)].id, 0, 0);
    if (!vorlet) return;
    QByteArray bytes;
    bool svg = false;
    if (!VorletContent::ReadPictureBytes(*vorlet, &bytes, &svg)) return;
    // The bytes are already copied out, so the object is let go before decoding.
    vorlet.reset();
    QPixmap picture;
    if (VorletContent::LoadPicture(bytes, svg, &picture) != VorletContent::PictureResult::Loaded) return;
    label_Image->setPixmap(picture);
    label_Image->setScaledContents(true);
    label_Image->show();
}

// The activated signal comes from user choices alone, so setCurrentIndex in ShowCurrentImage does
// not loop back here.
void SlideShowDlg::on_comboBox_ImageName_activated() {
    current = comboBox_ImageName->currentIndex();
    horizontalSlider_XofY->setValue(current + 1);
}

void SlideShowDlg::on_pushButton_Back_clicked() {
    if (current <= 0) return;
    --current;
    horizontalSlider_XofY->setValue(current + 1);
}

void SlideShowDlg::on_pushButton_Next_clicked() {
    if (current >= imageCount - 1) return;
    ++current;
    horizontalSlider_XofY->setValue(current + 1);
}

void SlideShowDlg::on_horizontalSlider_XofY_valueChanged(int value) {
    if (value < 1 || value > imageCount) return;
    current = value - 1;
    ShowCurrentImage();
}
