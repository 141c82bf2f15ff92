#pragma once
// The create tab's list of drop zones: takes files and folders dragged from the desktop
// ("text/uri-list") and hands a drop's local paths, with the Shift state, to the tab.

#include <QListWidget>
#include <QStringList>
#include <functional>

class CreateTab;

class DropZoneListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DropZoneListWidget(QWidget* parent = nullptr);

    void SetOwner(CreateTab* tab) { owner = tab; }

    // The keyboard modifiers read at a drop; by default the real keyboard's (offscreen: none).
    using ModifierQuery = std::function<Qt::KeyboardModifiers()>;
    // Installs (or, with an empty function, removes) the query. GUI thread only.
    static void SetModifierQuery(ModifierQuery query);

    QStringList mimeTypes() const override;
    // The item's natural width and the zone rows' height of 25.
    QSize ZoneItemSize(QListWidgetItem* item) const;

protected:
    // index: the row of the drop indicator. The zone is the item above it, so a drop on
    // an item's lower half or below the last item reaches that item, and one above the first
    // item reaches none. Never reports the drop as accepted, so no source deletes anything.
    bool dropMimeData(int index, const QMimeData* data, Qt::DropAction action) override;

private:
    CreateTab* owner = nullptr;
};
