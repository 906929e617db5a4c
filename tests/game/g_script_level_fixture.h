#pragma once
// A level on an empty world whose scripts are assembled by the test: threads listen on
// entities, and the level start runs the loaded program.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "anim/dobj_local.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "game/g_client.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_scr_fields.h"
#include "game/g_spawn.h"
#include "game/script/gsc_callbacks.h"
#include "physics/phys_world.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"

// A thread on its entity parameter that prints its word at every notify of that name.
inline std::string Listener(const char* function, const char* notify, const char* word) {
  return std::string("function ") + function + "\n  CreateLocalFromParam e\n  CheckParamsEnd\nagain:\n  PushString \"" +
         notify + "\"\n  PushLocal e\n  WaitTill\n  PopToFrame\n  PushString \"" + word +
         "\"\n  CallBuiltin1 print\n  Pop\n  LoopBack again\n";
}

// A thread on its entity that prints the n values of every notify of that name, for good.
inline std::string Recorder(const char* function, const char* notify, int n) {
  std::string s = std::string("function ") + function + "\n  CreateLocalFromParam e\n";
  for (int i = 0; i < n; i++) s += "  CreateLocal v" + std::to_string(i) + "\n";
  s += "  CheckParamsEnd\nagain:\n";
  s += std::string("  PushString \"") + notify + "\"\n  PushLocal e\n  WaitTill\n";
  for (int i = 0; i < n; i++) s += "  SetLocalOrClear v" + std::to_string(i) + "\n";
  s += "  PopToFrame\n";
  if (n == 0) s += "  PushString \"-\"\n  CallBuiltin1 print\n  Pop\n";
  for (int first = 0; first < n; first += 5) {
    const int count = std::min(5, n - first);
    for (int i = first + count - 1; i >= first; i--) s += "  PushLocal v" + std::to_string(i) + "\n";
    s += "  CallBuiltin" + std::to_string(count) + " print\n  Pop\n";
  }
  s += "  LoopBack again\n";
  return s;
}

class ScriptLevelTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    // The script strings were reset under the shared empty duplicate record of model instances.
    DObj_ForgetDefaultDuplicatesForTest();
    static const bool ready = (Scratch_Init(), Phys_Startup(), true);
    (void)ready;
    Dvar_Shutdown();
    Dvar_Init();
    Phys_RegisterSettings();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    Phys_Init();
    map = *CM_GetCollisionMap();
    ents = {};
    ents.entityString = kWorld;
    ents.length = static_cast<uint32_t>(std::strlen(kWorld) + 1);
    map.mapEnts = &ents;
    uint32_t checksum = 0;
    CM_InstallMap(&map, &checksum);
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    // The level's script handles name the program freed below; the engine drops them with it.
    GScr_ClearLevelHandles();
    G_SetEntityCallbackHandle(0);
    G_SetScriptStructHandles(0, 0);
    BG_ShutdownMantleAnims();
    CM_ClearCollisionMap(&map);
    ScriptProgramTest::TearDown();
  }
  // Loads the functions of file "t" with the hit location table given, then starts the level
  // (which starts the VM).
  void StartWith(const std::string& source, std::initializer_list<const char*> functions,
                 const std::string& hitLocationTable = ContentHitLocationTable()) {
    RegisterMantleAnims();
    Load("file t\n" + source, {{HITLOC_TABLE_FILE, hitLocationTable},
                                {BULLET_PEN_TABLE_FILE, ContentInfoFile("bullet_penetration_mp")}});
    for (const char* f : functions) handles[f] = Handle("t", f);
    Scr_EndLoadScripts();
    loading_ = false;
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(1000, 1, false, true, false);
  }
  void Listen(const char* function, GameEntity* ent) {
    Scr_AddEntityNum(ent->s.number, 0);
    Scr_ExecThread(handles.at(function), 1);
    Scr_ClearOutParams();
  }
  static constexpr const char* kWorld = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  CollisionMap map;
  MapEntities ents;
  std::map<std::string, uint32_t> handles;
};

// The same level with the server's client slots cleared, and players that connect to it.
class ServerLevelTest : public ScriptLevelTest {
 protected:
  void SetUp() override {
    ScriptLevelTest::SetUp();
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    g_svs.clientCount = SV_MAX_CLIENTS;
  }
  void TearDown() override {
    ScriptLevelTest::TearDown();
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
  }
  // A player in the world, connected to the server (the level must have started).
  GameEntity* Connected(int n, const char* name = "Walker") {
    g_svs.clients[n].state = CS_ACTIVE;
    g_svs.clients[n].netchan.remoteAddress.type = NA_IP;
    std::snprintf(g_svs.clients[n].userinfo, sizeof(g_svs.clients[n].userinfo), "\\name\\%s", name);
    EXPECT_EQ(ClientConnect(n, 0), nullptr);
    ClientBeginPlay(n);
    GameEntity* ent = &G_GetEntities()[n];
    ent->client->connected = G_CONNECTION_CONNECTED;
    return ent;
  }
};

