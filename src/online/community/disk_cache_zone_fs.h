#pragma once
// Zone files from the patch cache: a layer over the zone back-end that opens "<zone>.ff" from
// cache 1 (kind DCKIND_LIVE) before the disk, so a downloaded zone replaces the shipped one.

#include "core/files/db_filesys.h"

constexpr int DISKCACHE_ZONE_FILE_COUNT = 4;  // zones read from the cache at once

// Puts the layer over the active back-end (once; later calls keep it).
void DiskCache_InstallZoneFileSys();
// Tests: the layer over a given back-end.
DB_FileSysInterface* DiskCache_ZoneFileSysOver(DB_FileSysInterface* lower);
