#pragma once
// Tests of the project's own zones as the build writes them into the game folder: the database
// reads them from there, after the main thread, the hunk and the parser are ready.

#include <string>

#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_mapzones.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "support/folder_filesys.h"

class GameZonesTest : public DatabaseTest {
 protected:
  zonefiles::GameFolderFileSys gameFs{std::string(Q7_GAME_DIR) + "/zone"};

  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Hunk_Init(), true);
    (void)ready;
    Com_InitParse();
    DatabaseTest::SetUp();
    DB_ActiveFileSys = &gameFs;
  }
  // The two code zones every start loads first, for good.
  static void LoadCodeZones() {
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(requests, 2, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
  // Waits for what is still loading and unloads every zone.
  void TearDown() override {
    DB_WaitForZoneLoads();
    DB_UnloadAllZones();
    DatabaseTest::TearDown();
  }
};
