// The image list, image viewer and slide show on a FILE pod (object content is read back
// through later handles): thumbnails of PNG, JPEG and SVG at the four sizes, turns both
// ways, fetching in portions, the bounded cache found by ID, untrusted content (a declared
// size beyond the limit, another subtype, a deleted object, bytes that are no picture, reads
// cut at the content limit), the slide show's navigation and the properties dialog's bound.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "ModalDriver.h"
#include "PictureObjects.h"
#include "TagHookDoubles.h"
#include "support/TempFolder.h"
#include "ui/queries/results/ImageListView.h"
#include "ui/queries/results/ImageViewerDlg.h"
#include "ui/queries/results/SlideShowDlg.h"
#include "ui/queries/results/VorletPropertiesDlg.h"

namespace {

// Declares a size of 10 x 10, which differs from the 200 x 200 it is drawn into, so the tests can
// tell that the declared size is not used.
const QByteArray kSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<rect width=\"10\" height=\"10\" fill=\"blue\"/></svg>");

// JPEG is lossy, so a colour read back may differ slightly from the one filled in; compare it
// through Near and not for equality.
QByteArray Jpeg(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return EncodePicture(image, "JPEG");
}

// Left half red, right half blue, so a turn shows which way it went.
QByteArray HalvesPng(int width, int height) {
    // For a width of 40, columns 0 to 19 become red and 20 to 39 stay blue. Scaling can blend the
    // colours at the border, so tests should sample away from the middle.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, Qt::red);
    return EncodePicture(image, "PNG");
}

// Each channel may differ by up to 23, which allows for JPEG loss and scaling: a red of 232 still
// matches 255, while 231 differs by 24 and does not.
bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// Members are built in declaration order: the folder before the domain whose pod file lies in it,
// and the domain before the slot that points to it. Destruction runs the other way, so the pod is
// gone before its folder and the tag hooks go last.
class World {
public:
    TagHookDoubles tagHooks;
    World() : domain(FilePodDomain(folder.File("images.vb"))), slot(domain.get()) {}
    Pod& P() const { return *domain->GetPod(); }
    // Stores the bytes as a file object and reads its record back. The bytes are not checked, so a
    // test can store something that is no picture, or a real picture under another subtype.
    VorletRecord Image(const QByteArray& bytes, const std::string& name = "", uint16_t format = 0,
                       uint16_t subtype = FileSubtypes::Image) {
        VorletRecord r;
        P().GetVorletRecord(MakeFileObject(P(), subtype, bytes, name, format), r);
        return r;
    }

    TempFolder folder;
    std::unique_ptr<Domain> domain;
    Domain* slot = nullptr;
};

// Gives null if the viewer has no list of that name; the callers use the result unchecked.
ImageListView* ListOf(ImageViewerDlg& viewer) {
    return viewer.findChild<ImageListView*>(QStringLiteral("listView_Images"));
}

// The row's index, fetching portions until it is handed to the view.
QModelIndex IndexOf(ImageListView* view, int row) {
    // The model has an index just for rows it has handed over, so a row further down needs
    // fetching first. With portions of 100, row 250 takes three fetches. A row past the end stops
    // when nothing more can be fetched, and then gives an invalid index.
    ImageListModel* model = view->Model();
    while (model->rowCount() <= row && model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    return model->index(row, 0);
}

// Asks for the decoration as a painting view would, so the call makes and caches the thumbnail if
// there is none. Without a picture the role holds no value and the result is a null pixmap.
QPixmap ThumbnailOf(ImageListView* view, int row) {
    return IndexOf(view, row).data(Qt::DecorationRole).value<QPixmap>();
}

void Select(ImageListView* view, std::initializer_list<int> rows) {
    // Cleared first because the Select flag adds to the selection, so exactly the given rows end
    // up selected.
    view->selectionModel()->clearSelection();
    for (int r : rows) view->selectionModel()->select(IndexOf(view, r), QItemSelectionModel::Select);
}

// Runs the action's handler before returning. An action that opens a modal dialog therefore blocks
// here until that dialog is closed. The name must exist, since the pointer is not checked.
void Trigger(QWidget* dialog, const char* action) {
    dialog->findChild<QAction*>(QString::fromUtf8(action))->trigger();
}

QString SlideText(SlideShowDlg* show) {
    return show->findChild<QLabel*>(QStringLiteral("label_XofY"))->text();
}

// A label without a picture gives a null pixmap, which is how the tests recognise a slide that
// shows none.
QPixmap SlidePicture(SlideShowDlg* show) {
    return show->findChild<QLabel*>(QStringLiteral("label_Image"))->pixmap(Qt::ReturnByValue);
}

}  // namespace

// The tests drive the real dialogs through their named child widgets and actions, on objects
// stored in World's pod. Where just the number of rows matters, the records carry made-up IDs with
// nothing stored behind them, which works as long as nothing asks for their thumbnails.
class ImageViewerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thumbnailsAtEverySize_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QSize>("icon");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<QColor>("colour");
        // PNG 800 x 400 (2:1), JPEG 1024 x 768 (4:3), SVG drawn into 200 x 200.
        const QSize icons[] = {{200, 150}, {300, 225}, {400, 300}, {600, 450}};
        // Each picture is fitted into the icon with its proportions kept. At 200 x 150 the 2:1 PNG
        // is bound by the width and becomes 200 x 100, the square SVG is bound by the height and
        // becomes 150 x 150, and the 4:3 JPEG fills the icon.
        const QSize png[] = {{200, 100}, {300, 150}, {400, 200}, {600, 300}};
        const QSize svg[] = {{150, 150}, {225, 225}, {300, 300}, {450, 450}};
        for (int v = 0; v < 4; ++v) {
            // A grid cell leaves 3 pixels beside and 2 below the icon, so 200 x 150 sits in a cell
            // of 203 x 152.
            const QSize grid(icons[v].width() + 3, icons[v].height() + 2);
            QTest::addRow("png %d", v) << "png" << v << icons[v] << grid << png[v] << QColor(Qt::green);
            QTest::addRow("jpeg %d", v) << "jpeg" << v << icons[v] << grid << icons[v] << QColor(Qt::red);
            QTest::addRow("svg %d", v) << "svg" << v << icons[v] << grid << svg[v] << QColor(Qt::blue);
        }
    }
    void thumbnailsAtEverySize() {
        QFETCH(QString, kind);
        QFETCH(int, slider);
        QFETCH(QSize, icon);
        QFETCH(QSize, grid);
        QFETCH(QSize, thumbnail);
        QFETCH(QColor, colour);
        World w;
        VorletRecord row = kind == "png"    ? w.Image(Png(800, 400, Qt::green), "picture")
                           : kind == "jpeg" ? w.Image(Jpeg(1024, 768, Qt::red), "picture")
                                            : w.Image(kSvg, "picture", VorletContent::kSvgFormat);
        ImageViewerDlg viewer(&w.slot, nullptr, {row});
        ImageListView* list = ListOf(viewer);
        // Makes a thumbnail at the starting size, so that the cache holds something the size
        // change can discard.
        QVERIFY(!ThumbnailOf(list, 0).isNull());
        QCOMPARE(list->CachedCount(), size_t{1});
        viewer.findChild<QSlider*>(QStringLiteral("horizontalSlider_ImageSize"))->setValue(slider);
        QCOMPARE(list->iconSize(), icon);
        QCOMPARE(list->gridSize(), grid);
        // Every size change makes the thumbnails anew.
        QCOMPARE(list->CachedCount(), slider == 0 ? size_t{1} : size_t{0});
        const QPixmap made = ThumbnailOf(list, 0);
        QCOMPARE(made.size(), thumbnail);
        // Samples the centre, away from the edges.
        QVERIFY(Near(made.toImage().pixelColor(made.width() / 2, made.height() / 2), colour));
        QCOMPARE(IndexOf(list, 0).data(Qt::DisplayRole).toString(), QStringLiteral("picture"));
        // The hint is the icon size and not the larger grid size.
        QCOMPARE(IndexOf(list, 0).data(Qt::SizeHintRole).toSize(), icon);

        // Releasing the slider on the value last applied keeps the thumbnails.
        viewer.on_horizontalSlider_ImageSize_valueChanged(slider);
        QCOMPARE(list->CachedCount(), size_t{1});
    }

    void turnsOfTheSelectedThumbnails_data() {
        QTest::addColumn<QString>("turns");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("bottomRight");
        // The thumbnail is 200 x 100, red on the left.
        QTest::newRow("right") << "R" << QSize(100, 200) << QColor(Qt::red) << QColor(Qt::blue);
        QTest::newRow("left") << "L" << QSize(100, 200) << QColor(Qt::blue) << QColor(Qt::red);
        QTest::newRow("right then left") << "RL" << QSize(200, 100) << QColor(Qt::red) << QColor(Qt::blue);
        QTest::newRow("left then right") << "LR" << QSize(200, 100) << QColor(Qt::red) << QColor(Qt::blue);
        // Two turns add up to 180 degrees: the size is as before, but the colours have changed
        // sides. This tells them apart from turns that were lost.
        QTest::newRow("twice right") << "RR" << QSize(200, 100) << QColor(Qt::blue) << QColor(Qt::red);
    }
    void turnsOfTheSelectedThumbnails() {
        QFETCH(QString, turns);
        QFETCH(QSize, size);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, bottomRight);
        World w;
        // Two equal pictures, the second being the control for the row that is not selected. The
        // 40 x 20 source is scaled up to 200 x 100.
        ImageViewerDlg viewer(&w.slot, nullptr, {w.Image(HalvesPng(40, 20)), w.Image(HalvesPng(40, 20))});
        ImageListView* list = ListOf(viewer);
        Select(list, {0});
        // The test has not asked for a thumbnail yet at this point, so a turn must also work on a
        // row whose thumbnail it has to make itself.
        for (QChar turn : turns)
            Trigger(&viewer, turn == 'R' ? "actionRotate_Image_Right" : "actionRotate_Image_Left");
        const QImage turned = ThumbnailOf(list, 0).toImage();
        QCOMPARE(turned.size(), size);
        // Samples two pixels in from the corners, well away from the border between the halves,
        // where scaling mixes the colours.
        QVERIFY(Near(turned.pixelColor(2, 2), topLeft));
        QVERIFY(Near(turned.pixelColor(turned.width() - 3, turned.height() - 3), bottomRight));
        // Only the selected row turns; a new size discards every turn.
        QCOMPARE(ThumbnailOf(list, 1).size(), QSize(200, 100));
        viewer.findChild<QSlider*>(QStringLiteral("horizontalSlider_ImageSize"))->setValue(1);
        // The 2:1 picture lies flat again at 300 x 150; with the turn kept it would be taller than
        // wide.
        QCOMPARE(ThumbnailOf(list, 0).size(), QSize(300, 150));
    }

    void rowsWithoutAPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("declares 60,000 x 60,000") << "huge";
        QTest::newRow("declares 10,001 x 10,001") << "over";
        QTest::newRow("text subtype") << "text";
        QTest::newRow("not a picture") << "junk";
        QTest::newRow("empty") << "empty";
        QTest::newRow("deleted") << "deleted";
    }
    void rowsWithoutAPicture() {
        QFETCH(QString, kind);
        World w;
        // The text case holds a valid PNG under another subtype, so the missing thumbnail is due
        // to the subtype alone. The other stored kinds fail because of their bytes.
        VorletRecord row = kind == "huge"    ? w.Image(HugePngHeader(60000), "huge.png")
                           : kind == "over"  ? w.Image(HugePngHeader(10001), "huge.png")
                           : kind == "text"  ? w.Image(Png(40, 30), "huge.png", 0, FileSubtypes::Text)
                           : kind == "junk"  ? w.Image("not a picture", "huge.png")
                           : kind == "empty" ? w.Image(QByteArray(), "huge.png")
                                             : w.Image(Png(40, 30), "huge.png");
        QVERIFY(row.id != 0);
        // Deleted after the record was taken, so the viewer is given a row whose object no longer
        // exists.
        if (kind == "deleted") QVERIFY(w.P().DeleteVorlet(row.id, false));
        ImageViewerDlg viewer(&w.slot, nullptr, {row});
        ImageListView* list = ListOf(viewer);
        const QModelIndex index = IndexOf(list, 0);
        // The deleted row's text is left unchecked here, but its tool tip must still match
        // whatever text it shows.
        if (kind != "deleted") QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("huge.png"));
        QCOMPARE(index.data(Qt::ToolTipRole), index.data(Qt::DisplayRole));
        // The role gives no value at all, which is not the same as a null pixmap.
        QVERIFY(!index.data(Qt::DecorationRole).isValid());
        // Nothing is cached, so the object is read again at the next paint.
        QCOMPARE(list->CachedCount(), size_t{0});
        // Counts the rows given to the viewer, whether or not a picture could be made from them.
        QCOMPARE(viewer.findChild<QLabel*>(QStringLiteral("label_ImageCount"))->text(),
                 QStringLiteral("Image count:  1"));

        Select(list, {0});
        Trigger(&viewer, "actionShow_Image");
        SlideShowDlg* show = viewer.LatestSlideShow();
        QVERIFY(show);
        QCOMPARE(SlideText(show), QStringLiteral("1  of  1"));
        // Expects a picture for the text kind and none for the others. The slide show decodes that
        // object's valid PNG, although the list refused it for its subtype.
        QVERIFY(SlidePicture(show).isNull() == (kind != "text"));
    }

    void namesAndRoles() {
        World w;
        ImageViewerDlg viewer(&w.slot, nullptr, {w.Image(Png(4, 4), "named"), w.Image(Png(4, 4))});
        ImageListView* list = ListOf(viewer);
        QCOMPARE(IndexOf(list, 0).data(Qt::DisplayRole).toString(), QStringLiteral("named"));
        QCOMPARE(IndexOf(list, 1).data(Qt::DisplayRole).toString(), QStringLiteral("<No Name>"));
        QCOMPARE(IndexOf(list, 0).data(Qt::TextAlignmentRole).toInt(), int{Qt::AlignHCenter | Qt::AlignBottom});
        QCOMPARE(IndexOf(list, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        QVERIFY(!IndexOf(list, 0).data(Qt::EditRole).isValid());
        // Row 5 lies beyond the two rows, so the index is invalid and the model must answer with
        // no value.
        QVERIFY(!list->Model()->data(list->Model()->index(5, 0), Qt::DisplayRole).isValid());
    }

    void rowsAreHandedOverInPortions() {
        World w;
        // No objects are stored for these IDs, which works because the test asks for row counts
        // and not for names or thumbnails.
        std::vector<VorletRecord> rows(250);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].id = 0x1000 + i;
        ImageListView view;
        view.SetImages(&w.P(), &rows, 200, 150);
        QSignalSpy spy(view.Model(), &ImageListModel::numberPopulatedSignal);
        // Setting the images hands over nothing by itself; the rows appear with the first fetch.
        QCOMPARE(view.Model()->rowCount(), 0);
        std::vector<int> portions;
        while (view.Model()->canFetchMore(QModelIndex())) {
            view.Model()->fetchMore(QModelIndex());
            // Takes the signal out of the spy each time, so every fetch is matched with its own
            // report. The 250 rows come as 100, 100 and 50.
            portions.push_back(spy.takeFirst().at(0).toInt());
        }
        QCOMPARE(portions, (std::vector<int>{100, 100, 50}));
        QCOMPARE(view.Model()->rowCount(), 250);
        // The list is flat: a row used as a parent has no rows below it.
        QCOMPARE(view.Model()->rowCount(view.Model()->index(0, 0)), 0);
        // New rows start again from none handed over.
        rows.resize(30);
        // The view holds the address of the vector, so it must be told again after the vector has
        // changed; otherwise its counts would describe the old rows.
        view.SetImages(&w.P(), &rows, 200, 150);
        QCOMPARE(view.Model()->rowCount(), 0);
        view.Model()->fetchMore(QModelIndex());
        QCOMPARE(spy.takeFirst().at(0).toInt(), 30);
    }

    void theCacheIsBoundedAndFoundById() {
        World w;
        std::vector<VorletRecord> rows;
        // Equal pictures give thumbnails of equal cost, so the limit can be stated as a number of
        // thumbnails.
        for (int i = 0; i < 5; ++i) rows.push_back(w.Image(Png(40, 30)));
        ImageListView view;
        view.SetImages(&w.P(), &rows, 200, 150);
        QPixmap* first = view.GetThumbnail(rows[0]);
        QVERIFY(first);
        // Taken while exactly one thumbnail is cached, so this is the cost of one.
        const int64_t one = view.CachedBytes();
        QVERIFY(one > 0);
        view.SetCacheLimit(3 * one);
        // Row 0 is already cached, and rows 1 and 2 fill the limit. Row 3 then pushes out row 0,
        // and row 4 pushes out row 1, which leaves 2, 3 and 4.
        for (const VorletRecord& row : rows) QVERIFY(view.GetThumbnail(row));
        QCOMPARE(view.CachedCount(), size_t{3});
        QVERIFY(view.CachedBytes() <= 3 * one);

        // A cached thumbnail comes from the cache, with its object gone; an evicted one is
        // read again and, with its object gone, is none.
        QVERIFY(w.P().DeleteVorlet(rows[4].id, false));
        QVERIFY(w.P().DeleteVorlet(rows[0].id, false));
        QVERIFY(view.GetThumbnail(rows[4]));
        QVERIFY(!view.GetThumbnail(rows[0]));
        // Using one keeps it: rows 2 and 4 stay when 1 is made again.
        QVERIFY(view.GetThumbnail(rows[2]));
        QVERIFY(view.GetThumbnail(rows[1]));
        // With the object gone, the next lookup of row 2 can succeed only from the cache.
        QVERIFY(w.P().DeleteVorlet(rows[2].id, false));
        QVERIFY(view.GetThumbnail(rows[2]));
        QVERIFY(view.GetThumbnail(rows[4]));
        QCOMPARE(view.CachedCount(), size_t{3});
    }

    void picturesAreReadUpToTheLimit() {
        // The content past the limit is never read; what was read still decodes.
        CountingSource source(Png(4, 4));
        QByteArray bytes;
        // Declares ten blocks of 4096 bytes more than the limit, so reading by the declared size
        // would show in both the block count and the byte count.
        const uint64_t size = VorletContent::kContentReadLimit + 10 * 4096;
        QVERIFY(VorletContent::ReadPictureBytes(source, EntryOf(VorletTypes::File, FileSubtypes::Image, size), &bytes));
        QCOMPARE(source.blocksRead, VorletContent::kContentReadLimit / 4096);
        QCOMPARE(static_cast<uint64_t>(bytes.size()), VorletContent::kContentReadLimit);
        QImage image;
        // The tiny PNG takes up just the start of the bytes; the decoder stops at the picture's
        // end and is not disturbed by what follows.
        QCOMPARE(VorletContent::LoadImage(bytes, false, &image), VorletContent::PictureResult::Loaded);
        QCOMPARE(image.size(), QSize(4, 4));
    }

    void collectRows() {
        World w;
        ImageViewerDlg viewer(&w.slot, nullptr, {w.Image(Png(4, 4)), w.Image(Png(4, 4)), w.Image(Png(4, 4))});
        ImageListView* list = ListOf(viewer);
        QCOMPARE(viewer.findChild<TestAttachTagsPane*>(QStringLiteral("groupBox_Tags"))->ImageView(), list);
        std::vector<VorletRecord> out;
        // The flag chooses between the selected rows (false) and all rows (true). An empty
        // selection is a success with no rows, not a failure.
        QVERIFY(list->CollectRows(&out, false));
        QVERIFY(out.empty());
        Select(list, {2, 0});
        QVERIFY(list->CollectRows(&out, false));
        QCOMPARE(out.size(), size_t{2});
        // Emptied so that the count of 3 comes from the next call alone.
        out.clear();
        QVERIFY(list->CollectRows(&out, true));
        QCOMPARE(out.size(), size_t{3});
        QCOMPARE(out[1].id, (*list->Rows())[1].id);
    }

    void viewerForm() {
        World w;
        ImageViewerDlg viewer(&w.slot, nullptr, {w.Image(Png(4, 4)), w.Image(Png(4, 4)), w.Image(Png(4, 4))});
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Image Viewer"));
        QCOMPARE(viewer.findChild<QLabel*>(QStringLiteral("label_ImageCount"))->text(),
                 QStringLiteral("Image count:  3"));
        ImageListView* list = ListOf(viewer);
        // With this policy the context menu is made from the widget's own actions, so the order
        // checked below is the order in the menu.
        QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList texts;
        for (QAction* action : list->actions()) texts << action->text();
        QCOMPARE(texts, (QStringList{"Slide Show...", "Rotate Image (Left)", "Rotate Image (Right)", "Properties..."}));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->viewMode(), QListView::IconMode);

        auto* pane = viewer.findChild<TestAttachTagsPane*>(QStringLiteral("groupBox_Tags"));
        auto* box = viewer.findChild<QCheckBox*>(QStringLiteral("checkBox_ShowAttachTagsPane"));
        // The viewer is not shown in this test, so isVisible() would be false either way.
        // isVisibleTo() tells whether the pane would appear together with the viewer.
        QVERIFY(!pane->isVisibleTo(&viewer) && !pane->isEnabled() && !box->isChecked());
        box->setChecked(true);
        QVERIFY(pane->isVisibleTo(&viewer) && pane->isEnabled());
        box->setChecked(false);
        QVERIFY(!pane->isVisibleTo(&viewer) && !pane->isEnabled());

        // A viewer without images must open as well and count 0.
        ImageViewerDlg empty(&w.slot, nullptr, {});
        QCOMPARE(empty.findChild<QLabel*>(QStringLiteral("label_ImageCount"))->text(),
                 QStringLiteral("Image count:  0"));
    }

    void slideShowBackAndNext() {
        World w;
        // The second image has no name: the show calls it "Image 2" after its position counted
        // from 1, whereas the list would show "<No Name>".
        std::vector<VorletRecord> rows{w.Image(Png(40, 30, Qt::red), "one"), w.Image(Png(40, 30, Qt::green)),
                                       w.Image(kSvg, "three", VorletContent::kSvgFormat)};
        ImageViewerDlg viewer(&w.slot, nullptr, rows);
        ImageListView* list = ListOf(viewer);
        Select(list, {0, 1, 2});
        Trigger(&viewer, "actionShow_Image");
        SlideShowDlg* show = viewer.LatestSlideShow();
        // Already visible when the trigger returns, so the show does not block the viewer.
        QVERIFY(show && show->isVisible());
        auto* combo = show->findChild<QComboBox*>(QStringLiteral("comboBox_ImageName"));
        QStringList names;
        for (int i = 0; i < combo->count(); ++i) names << combo->itemText(i);
        QCOMPARE(names, (QStringList{"one", "Image 2", "three"}));
        QCOMPARE(SlideText(show), QStringLiteral("1  of  3"));
        QCOMPARE(SlidePicture(show).toImage().pixelColor(5, 5), QColor(Qt::red));

        auto* back = show->findChild<QPushButton*>(QStringLiteral("pushButton_Back"));
        auto* next = show->findChild<QPushButton*>(QStringLiteral("pushButton_Next"));
        struct Step {
            QPushButton* button;
            const char* text;
            int combo;
        };
        // Back on the first image and Next on the last do nothing, so the show does not wrap
        // around. The combo box follows the buttons, with an index one lower than the number
        // shown.
        const Step steps[] = {{back, "1  of  3", 0}, {next, "2  of  3", 1}, {next, "3  of  3", 2},
                              {next, "3  of  3", 2}, {back, "2  of  3", 1}, {back, "1  of  3", 0}};
        for (const Step& step : steps) {
            step.button->click();
            QCOMPARE(SlideText(show), QString::fromUtf8(step.text));
            QCOMPARE(combo->currentIndex(), step.combo);
        }
        next->click();
        QCOMPARE(SlidePicture(show).toImage().pixelColor(5, 5), QColor(Qt::green));
        combo->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which a combo box sends for a user's choice, so
        // the signal is emitted by hand.
        Q_EMIT combo->activated(2);
        QCOMPARE(SlideText(show), QStringLiteral("3  of  3"));
        // The SVG declares 10 x 10 but is drawn into 200 x 200, as for the thumbnails.
        QCOMPARE(SlidePicture(show).size(), QSize(200, 200));
        QCOMPARE(SlidePicture(show).toImage().pixelColor(100, 100), QColor(Qt::blue));

        // Activating a thumbnail opens a second show of that one image; the first stays open.
        Q_EMIT list->activated(IndexOf(list, 1));
        SlideShowDlg* one = viewer.LatestSlideShow();
        QVERIFY(one != show);
        QVERIFY(show->isVisible() && one->isVisible());
        QCOMPARE(SlideText(one), QStringLiteral("1  of  1"));
        one->findChild<QPushButton*>(QStringLiteral("pushButton_Next"))->click();
        one->findChild<QPushButton*>(QStringLiteral("pushButton_Back"))->click();
        QCOMPARE(SlideText(one), QStringLiteral("1  of  1"));
        QCOMPARE(one->CurrentIndex(), 0);

        // Nothing selected: an empty show.
        list->selectionModel()->clearSelection();
        Trigger(&viewer, "actionShow_Image");
        // An empty show has no current image to number, so its label keeps the form's placeholder
        // text.
        QCOMPARE(viewer.LatestSlideShow()->ImageCount(), 0);
        QCOMPARE(SlideText(viewer.LatestSlideShow()), QStringLiteral("X of Y"));
    }

    void propertiesReceiveAtMostTenThousandRows() {
        World w;
        std::vector<VorletRecord> rows(12000);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].id = 0x1000 + i;
        // Just the first row has a real object, so its name can show that the cut keeps the
        // beginning of the list.
        rows[0] = w.Image(Png(4, 4), "first");
        ImageViewerDlg viewer(&w.slot, nullptr, rows);
        ImageListView* list = ListOf(viewer);
        // Called for its effect: selectAll reaches the rows handed over so far, and at 100 per
        // portion all 12,000 take 120 fetches.
        IndexOf(list, 11999);
        list->selectAll();
        QString count, name;
        // Has to exist before the action is triggered, because the properties dialog is modal and
        // the trigger does not return until the driver closes it. The strings are filled by
        // reference and so are declared before it.
        TypedModalDriver<VorletPropertiesDlg> driver([&](VorletPropertiesDlg* d) {
            count = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Count"))->text();
            name = d->findChild<QComboBox*>(QStringLiteral("comboBox_VorletName"))->itemText(0);
            d->accept();
        });
        Trigger(&viewer, "actionProperties");
        // Makes sure the dialog did appear; without it, the failure would show as empty strings
        // below.
        QVERIFY(driver.Done());
        QCOMPARE(count, QStringLiteral("10000"));
        QCOMPARE(name, QStringLiteral("first"));
    }
};

// The moc output is included below because the test class with its Q_OBJECT is defined in this
// source file.
VB_APP_TEST(ImageViewerTest)
#include "ImageViewerTest.moc"
