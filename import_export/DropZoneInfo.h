#pragma once
// One drop zone in memory: its name, its settings and the ID of its stored object. A
// QWidget without parent so that it can travel as a QObject in list-item data.

#include <QMetaType>
#include <QString>
#include <QWidget>

#include "engine/objects/FileImportDefinition.h"
#include "engine/values/VorletId.h"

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

private:
    QString name;
    FileImportDefinition settings;
    VorletID id = 0;
};

Q_DECLARE_METATYPE(DropZoneInfo*)
