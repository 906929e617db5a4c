#pragma once
// The database started over the zones the build writes, with the engine's permanent zones
// loaded, once: the default assets and the shared data.

#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "support/folder_filesys.h"

inline void BenchStartDatabase() {
  static const bool ready = [] {
    static zonefiles::GameFolderFileSys fileSys{Q7_ZONE_DIR};
    Sys_InitMainThread();
    Scratch_Init();
    VMem_Init();
    DB_InitThread();
    DB_ActiveFileSys = &fileSys;
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"common_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(requests, 3, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
    return true;
  }();
  (void)ready;
}
