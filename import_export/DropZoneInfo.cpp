/*
 * Builds a parentless drop zone from a name and default settings.
 */
#include "import_export/DropZoneInfo.h"

DropZoneInfo::DropZoneInfo(const QString& zoneName) : QWidget(nullptr), name(zoneName) {}

DropZoneInfo::~DropZoneInfo() = default;
