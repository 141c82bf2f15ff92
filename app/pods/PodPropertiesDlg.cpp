/*
 * Builds a plain-text report about one pod and shows it in a text browser. The constructor lays
 * out the dialog and calls ReportText, which reads the pod's header, space figures, object counts
 * and extent lists in turn and appends one labelled line per figure. The text is a snapshot: the
 * dialog keeps no pointer to the pod and does not refresh.
 */
#include "app/pods/PodPropertiesDlg.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/pods/PodFigures.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/PodHeader.h"

namespace {

// Turns block counts into the byte figures of SpaceLine: 25 blocks print as 102400 bytes, with the
// locale's digit grouping.
constexpr qulonglong kBlockBytes = 4096;

// The arrays are indexed 0 small, 1 medium, 2 large, the order of ids in ReadExtentFigures and of
// the lines in ReportText. fragments is the sum over the three.
struct ExtentFigures {
    uint64_t fragments = 0;
    uint64_t blocks[3] = {};
    uint64_t lists[3] = {};
};

// All zero for a pod without space objects.
ExtentFigures ReadExtentFigures(Pod& pod) {
    ExtentFigures figures;
    const VorletID ids[3] = {MountTable::kSmallExtentListId, MountTable::kMediumExtentListId,
                             MountTable::kLargeExtentListId};
    for (int k = 0; k < 3; ++k) {
        auto* list = dynamic_cast<Vorlet::ExtentListVorlet*>(pod.SystemObject(ids[k]));
        // An object that is absent or of another type leaves its figures at zero, and the loop
        // goes on with the next size.
        if (!list) continue;
        // AddStatistics fills 32-bit counters. They start at zero for each list, so one size's
        // figures do not run into the next, and the sum is kept in 64 bits.
        uint32_t blocks = 0, runs = 0, usedSlots = 0;
        list->AddStatistics(blocks, runs, usedSlots);
        figures.fragments += runs;
        figures.blocks[k] = blocks;
        figures.lists[k] = usedSlots;
    }
    return figures;
}

// %L2 and %L3 group the digits by the default locale. The count is widened to 64 bits before the
// multiplication, so large pods do not overflow.
QString SpaceLine(const char* label, uint64_t blocks) {
    return QStringLiteral("%1:  %L2  (%L3 bytes)\n")
        .arg(QLatin1String(label))
        .arg(static_cast<qulonglong>(blocks))
        .arg(static_cast<qulonglong>(blocks) * kBlockBytes);
}

QString CountLine(const char* label, uint64_t count) {
    return QStringLiteral("%1:  %L2\n").arg(QLatin1String(label)).arg(static_cast<qulonglong>(count));
}

}  // namespace

PodPropertiesDlg::PodPropertiesDlg(Pod* pod, const QString& path, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PodPropertiesDlg"));
    setWindowTitle(QStringLiteral("Properties"));
    setToolTip(QStringLiteral("Properties of the selected Pod"));
    resize(497, 375);
    auto* layout = new QVBoxLayout(this);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    layout->addWidget(textBrowser);
    if (pod) textBrowser->setPlainText(ReportText(*pod, path));
}

// A pod without a header is still reported: its name is empty and its search limit 0, while the
// other figures come from the pod itself.
QString PodPropertiesDlg::ReportText(Pod& pod, const QString& path) {
    const PodHeader* header = pod.Header();
    QString text = QStringLiteral("Properties for Pod: '%1'\n\n")
                       .arg(header ? QString::fromStdString(header->PodName()) : QString());
    text += QStringLiteral("Path: %1\n\n").arg(path);

    const SpaceFigures space = ReadSpaceFigures(pod);
    text += SpaceLine("Total Blocks", space.total);
    text += SpaceLine("Free Blocks", space.free);
    text += SpaceLine("Used Blocks", space.used);
    text += SpaceLine("Reserved Blocks", space.reserved);
    text += SpaceLine("Disposable Blocks", space.disposable);

    // The argument selects which count is returned, and the label beside it tells which one that
    // is: 5 is the total.
    text += QLatin1Char('\n') + CountLine("Total Vorlets", pod.GetVorletCount(5));
    text += CountLine("Public Vorlets", pod.GetVorletCount(0));
    text += CountLine("Private Vorlets", pod.GetVorletCount(1));
    text += CountLine("Semi-Private Vorlets", pod.GetVorletCount(2));
    text += CountLine("System Vorlets", pod.GetVorletCount(4));

    const ExtentFigures extents = ReadExtentFigures(pod);
    text += QLatin1Char('\n') + CountLine("Total Fragments", extents.fragments);
    text += CountLine("Small Fragment Blocks", extents.blocks[0]);
    text += CountLine("Small Fragment Lists", extents.lists[0]);
    text += CountLine("Medium Fragment Blocks", extents.blocks[1]);
    text += CountLine("Medium Fragment Lists", extents.lists[1]);
    text += CountLine("Large Fragment Blocks", extents.blocks[2]);
    text += CountLine("Large Fragment Lists", extents.lists[2]);

    text += QLatin1Char('\n') +
            CountLine("Default Search Limit", header ? header->SearchLimit() : 0u);
    return text;
}
