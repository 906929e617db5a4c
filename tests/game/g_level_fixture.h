#pragma once
// A level started from an entity string of the test's own: an empty collision world that
// carries the text, the script memory reset, and the game and physics settings registered.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/dobj_local.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "physics/phys_world.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Scratch_Init(), true);
    (void)ready;
    SL_ResetForTest();
    DObj_ForgetDefaultDuplicatesForTest();
    // Setting texts live in script strings: the settings start again with them.
    Dvar_Shutdown();
    Dvar_Init();
    Phys_RegisterSettings();
    Scr_ResetVmForTest();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;  // the script strings were reset under them
    SV_InitConfigstrings();
    Phys_Init();
    // The level start builds the mantle animations from the loaded zones.
    db.Start();
    RegisterLevelAssets();
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(true);
    BG_ShutdownMantleAnims();
    db.Stop();
    G_SetEntityHandlers(nullptr);
    CM_ClearCollisionMap(&map);
  }
  // The empty collision world with the text as its entity string, installed.
  void UseEntityString(const std::string& text) {
    entityText = text;
    map = *CM_GetCollisionMap();
    ents = {};
    ents.name = "maps/mp/mp_test.d3dbsp";
    ents.entityString = entityText.c_str();
    ents.length = static_cast<uint32_t>(entityText.size() + 1);
    map.mapEnts = &ents;
    uint32_t checksum = 0;
    CM_InstallMap(&map, &checksum);
  }
  void StartLevel(const std::string& text = "{\nkey \"classname\" \"worldspawn\"\n}\n", int time = 1000,
                  uint32_t seed = 7) {
    UseEntityString(text);
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(time, seed, false, true, false);
  }
  TestAssetDatabase db;
  std::string entityText;
  CollisionMap map;
  MapEntities ents;
};
