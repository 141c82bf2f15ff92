// The image viewer's first screen: 1,000 JPEG objects of 1024 x 768 in a warm FILE pod,
// shown in a 1280 x 960 viewer at the smallest size, beside a plain QImageReader loop that
// reads the same pictures from files and scales them to the icon size (goal: at most 1.5x
// the loop's time). The pod and files live in a scratch folder removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Domain.h"
#include "app/shell/ShellIcons.h"
#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/ImageListView.h"
#include "ui/queries/results/ImageViewerDlg.h"

namespace {

constexpr int kImages = 1000;

std::string ScratchFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-images-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

struct World {
    std::unique_ptr<Domain> domain;
    Domain* current = nullptr;
    std::vector<VorletRecord> rows;
    std::vector<QString> files;  // the same pictures, row by row
    int shown = 0;               // thumbnails of the first screen
};

World& TheWorld() {
    static World world;
    return world;
}

// A different picture for every index, so no two objects decode alike.
QByteArray MakeJpeg(int index) {
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 200, 220));
    QPainter painter(&image);
    for (int k = 0; k < 12; ++k) {
        const int x = (index * 131 + k * 89) % 900, y = (index * 71 + k * 53) % 650;
        painter.fillRect(x, y, 120, 110, QColor::fromHsv((index + k * 29) % 360, 255, 160));
    }
    painter.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

bool MakeWorld() {
    World& w = TheWorld();
    const std::string folder = ScratchFolder();
    if (folder.empty()) return false;
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = folder + "/images.vb";
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    if (!pod->Open()) return false;
    for (int i = 0; i < kImages; ++i) {
        const QByteArray jpeg = MakeJpeg(i);
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::File;
        spec.subtype = FileSubtypes::Image;
        auto v = std::make_unique<Vorlet::FileVorlet>(spec);
        if (!pod->AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return false;
        const uint32_t blocks = static_cast<uint32_t>((jpeg.size() + 4095) / 4096);
        QByteArray padded = jpeg;
        padded.resize(static_cast<int>(blocks * 4096));
        if (v->WriteBlocks(0, blocks, padded.constData()) != blocks ||
            !v->SetSizeInBytes(static_cast<uint64_t>(jpeg.size())))
            return false;
        const VorletID id = v->Id();
        v.reset();
        VorletRecord record;
        if (!pod->GetVorletRecord(id, record)) return false;
        w.rows.push_back(record);
        const QString path = QString::fromStdString(folder + "/image" + std::to_string(i) + ".jpg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) return false;
        w.files.push_back(path);
    }
    w.domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Bench"), QString(), nullptr,
                                        nullptr, std::move(pod));
    w.current = w.domain.get();
    return true;
}

// The viewer opened and painted once: every thumbnail on its first screen is made.
int ShowFirstScreen() {
    World& w = TheWorld();
    ImageViewerDlg viewer(&w.current, nullptr, w.rows);
    viewer.resize(1280, 960);
    viewer.show();
    QApplication::processEvents();
    QPixmap screen = viewer.grab();
    benchmark::DoNotOptimize(screen);
    return static_cast<int>(viewer.findChild<ImageListView*>(QStringLiteral("listView_Images"))->CachedCount());
}

void BM_ViewerFirstScreen(benchmark::State& state) {
    int made = 0;
    for (auto _ : state) made = ShowFirstScreen();
    if (made == 0 || made != TheWorld().shown) state.SkipWithError("no thumbnails on the first screen");
    state.counters["thumbnails"] = made;
}
BENCHMARK(BM_ViewerFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The floor: the same pictures read from files and scaled to the icon size, nothing else.
void BM_ReaderLoop(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        for (int i = 0; i < w.shown; ++i) {
            QImageReader reader(w.files[static_cast<size_t>(i)]);
            QImage thumbnail = reader.read().scaled(200, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(thumbnail);
        }
    }
    state.counters["thumbnails"] = w.shown;
}
BENCHMARK(BM_ReaderLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitShellResources();
    int status = 0;
    if (!MakeWorld()) {
        std::fprintf(stderr, "could not build the benchmark pod\n");
        status = 1;
    } else {
        TheWorld().shown = ShowFirstScreen();  // warm, and the count the loop reads
        std::printf("first screen: %d thumbnails of %d objects\n", TheWorld().shown, kImages);
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        reporter.AddPair("BM_ViewerFirstScreen", "BM_ReaderLoop");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatios();
        const double speed = reporter.Ratio("BM_ViewerFirstScreen", "BM_ReaderLoop");
        if (speed > 0)
            std::printf("first screen takes %.2fx the reader loop's time (goal <= 1.5x: %s)\n", 1.0 / speed,
                        1.0 / speed <= 1.5 ? "met" : "MISSED");
        benchmark::Shutdown();
    }
    TheWorld().domain.reset();
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    return status;
}
