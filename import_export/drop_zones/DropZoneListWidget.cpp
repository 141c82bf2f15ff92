/*
 * Feeds drops on the zone list to the tab set as owner. Qt calls dropMimeData with the row of the
 * drop indicator; it gathers the local paths, reads Shift through CurrentModifiers and calls the
 * tab's DropFilesOnZone. The modifier source is one process-wide query shared by every instance.
 */
#include "import_export/drop_zones/DropZoneListWidget.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QAbstractItemDelegate>
#include <string>
#include <vector>

#include "import_export/drop_zones/CreateTab.h"

namespace {

DropZoneListWidget::ModifierQuery& Query() {
    static DropZoneListWidget::ModifierQuery query;
    return query;
}

// Without an installed query this asks the window system for the present key state, since a drag
// from another program may deliver no key events to this one.
Qt::KeyboardModifiers CurrentModifiers() {
    return Query() ? Query()() : QGuiApplication::queryKeyboardModifiers();
}

}  // namespace

DropZoneListWidget::DropZoneListWidget(QWidget* parent) : QListWidget(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("DropZoneListWidget"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("DropZoneListWidget"));
}

void DropZoneListWidget::SetModifierQuery(ModifierQuery query) { Query() = std::move(query); }

QSize DropZoneListWidget::ZoneItemSize(QListWidgetItem* zoneItem) const {
    constexpr int kZoneItemHeight = 25;
    const int width = itemDelegate()->sizeHint(viewOptions(), indexFromItem(zoneItem)).width();
    return QSize(width, kZoneItemHeight);
}

QStringList DropZoneListWidget::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

bool DropZoneListWidget::dropMimeData(int index, const QMimeData* data, Qt::DropAction) {
    // With three zones, index 3 (below the last) gives item(2) and index 1 gives item(0).
    if (index <= 0 || !data || !owner) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        const QString local = url.toLocalFile();
        // A remote URL has no local path: the import would read the working folder instead.
        if (!local.isEmpty()) paths.push_back(local.toStdString());
    }
    if (paths.empty()) return false;
    const bool shiftUp = !(CurrentModifiers() & Qt::ShiftModifier);
    owner->DropFilesOnZone(item(index - 1), std::move(paths), shiftUp);
    return false;
}
