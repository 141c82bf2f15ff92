#pragma once
// One drop zone in memory: its name, its settings and the ID of its stored object. A
// QWidget without parent so that it can travel as a QObject in list-item data. GUI thread
// only: an import or a test-object run copies what it needs when it starts.

#include <QMetaType>
#include <QString>
#include <QWidget>

#include "engine/objects/FileImportDefinition.h"
#include "engine/values/VorletId.h"

class Pod;

class DropZoneInfo : public QWidget {
    Q_OBJECT
public:
    // The name and a settings record with its defaults.
    explicit DropZoneInfo(const QString& name);
    ~DropZoneInfo() override;

    const QString& Name() const { return name; }
    void SetName(const QString& newName) { name = newName; }

    FileImportDefinition& Settings() { return settings; }
    const FileImportDefinition& Settings() const { return settings; }

    // The stored drop-zone object; 0 until the zone is loaded from or stored into one.
    VorletID Id() const { return id; }
    void SetId(VorletID newId) { id = newId; }

    // Reads the settings from the drop-zone object id, and its tags (all but the name tag,
    // in the object's order) as the tag lists. False without a pod, when no drop-zone object
    // has that ID or its stored settings are damaged; the zone is then unchanged.
    bool Load(Pod* pod, VorletID objectId);
    // Writes the settings (not the tags: the caller attaches those) into object id. False
    // without a pod, when the object is not a drop zone, or when the settings hold more
    // types than the stored form has room for (the object is then unchanged).
    bool Store(Pod* pod, VorletID objectId);

    // "Drop Zone:  <name>\n<description>", the zone list item's tooltip.
    QString ToolTip(Pod* pod) const;

private:
    QString name;
    FileImportDefinition settings;
    VorletID id = 0;
};

Q_DECLARE_METATYPE(DropZoneInfo*)
