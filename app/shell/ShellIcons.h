#pragma once
// The compiled-in icons of object kinds, pod fill levels and sub-tab positions.

#include <QIcon>
#include <QString>
#include <cstdint>

struct VorletRecord;

// Registers the resource bundle of the icons; call once before the first icon is used.
void InitShellResources();

// The resource file of each icon (":/VorletBrowser/Resources/..."), for tests.
QString VorletTypeIconPath(uint16_t type, uint16_t subtype, uint16_t setKind);
QString PodFillIconPath(uint8_t percent);
QString SubTabIconPath(int position);

QIcon VorletTypeIcon(uint16_t type, uint16_t subtype, uint16_t setKind);
QIcon VorletRecordIcon(const VorletRecord& record);
QIcon PodFillIcon(uint8_t percent);
QIcon SubTabIcon(int position);
