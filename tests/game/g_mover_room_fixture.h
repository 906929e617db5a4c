#pragma once
// The movers' test map as zonetool builds it from its content (a box room with a lift, a door
// and a rotating platform as script brush models), a level started on it with scripts
// assembled by the test and the game's script mover methods, players that connect, spawn and
// move through their commands, and frames of 50 ms.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "collision/cm_load.h"
#include "database/db_zone_files.h"
#include "database/zone/zone_container_writer.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_scr_fields.h"
#include "game/g_script_level_fixture.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_stringlist.h"
#include "server/server.h"

class MoverRoomTest : public ScriptLevelTest {
 protected:
  static constexpr const char* kRoom = "maps/mp/mp_testmovers.d3dbsp";
  static constexpr uint16_t kRoomZoneSlot = 40;
  // The test builtin "deleteent" frees its self, as the entity method "delete" does.
  static constexpr uint32_t kDeleteEnt = 0x8001;
  // Method ids of the script movers.
  static constexpr uint32_t kMoveTo = 0x82aa, kMoveX = 0x82ab, kMoveY = 0x82ac, kMoveZ = 0x82ad, kRotateTo = 0x82b1,
                            kRotateYaw = 0x82b3, kSetCanRadiusDamage = 0x82bd, kPhysicsStop = 0x84d9,
                            kPhysicsLaunch = 0x8272, kSolid = 0x82ba, kMoveGravity = 0x82ae;

  void SetUp() override {
    ScriptLevelTest::SetUp();
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    g_svs.clientCount = SV_MAX_CLIENTS;
    const std::string manifest = std::string(Q7_SOURCE_DIR) + "/content/zones/mp_testmovers.txt";
    const std::string out = (folder_.dir / "mp_testmovers.ff").string();
    std::string log;
    ASSERT_EQ(folder_.Run("build " + manifest + " -o " + out + " --compression zlib", &log), 0) << log;
    roomZone_ = zonetest::ReadFileBytes(out);
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(kRoomZoneSlot, "mp_testmovers", 0)];
    zone->data = roomZone_.data();
    zone->dataSize = roomZone_.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
    uint32_t checksum = 0;
    CM_LoadMap(kRoom, &checksum);
    ASSERT_GE(CM_GetCollisionMap()->inlineModelCount, 4u) << "the world and the three brush models";
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    CM_ClearCollisionMap(const_cast<CollisionMap*>(CM_GetCollisionMap()));
    ScriptLevelTest::TearDown();
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
  }

  // Loads the source's functions with the mover methods and "deleteent", then starts the level
  // on the room.
  void Start(const std::string& source, std::initializer_list<const char*> functions) {
    GScr_RegisterMoverMethods();
    for (uint16_t id : MoverMethodIds()) {
      extraBuiltins_.push_back({id, reinterpret_cast<BuiltinHandler>(Scr_GetBuiltinMethod(id))});
    }
    extraBuiltins_.push_back({kDeleteEnt, reinterpret_cast<BuiltinHandler>(&DeleteSelf)});
    StartWith(source, functions);
    time_ = G_GetLevel()->time;
  }
  static std::vector<uint16_t> MoverMethodIds() {
    return {kMoveTo, kMoveX, kMoveY, kMoveZ, kRotateTo, kRotateYaw, kSetCanRadiusDamage, kPhysicsStop,
            kPhysicsLaunch, kSolid, kMoveGravity};
  }
  static void DeleteSelf(uint32_t entref, uint32_t) {
    if (GameEntity* ent = Scr_GetEntitySelf(entref)) G_ReleaseEntity(ent);
  }

  GameEntity* Named(const char* targetname) {
    const uint32_t name = SL_FindString(targetname);
    for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
      GameEntity* e = &G_GetEntities()[n];
      if (e->inUse && name && e->targetname == name) return e;
    }
    ADD_FAILURE() << "no entity named " << targetname;
    return &G_GetEntities()[ENTITYNUM_NONE];
  }

  // Runs file t's function as a thread on the entity, with the arguments the pusher gives.
  void RunOn(GameEntity* ent, const char* function, uint32_t argCount = 0) {
    Scr_RemoveObjectRef(Scr_StartEntityThread(ent, handles.at(function), argCount));
    Scr_ClearOutParams();
  }

  // A connected client that spawned at the point, facing along +x.
  GameEntity* Player(int n, float x, float y, float z) {
    g_svs.clients[n].state = CS_CONNECTED;
    g_svs.clients[n].netchan.remoteAddress.type = NA_BOT;
    std::strcpy(g_svs.clients[n].userinfo, "\\name\\Rider");
    EXPECT_EQ(ClientConnect(n, 0), nullptr);
    ClientBeginPlay(n);
    GameEntity* ent = &G_GetEntities()[n];
    ent->client->sessionstate = G_SESSION_PLAYING;
    const float origin[3] = {x, y, z}, angles[3] = {0, 0, 0};
    G_InstallGameContext();
    ClientSpawn(ent, origin, angles);
    G_RemoveGameContext();
    players_.push_back(ent);
    return ent;
  }

  // One server frame: the level frame, then each player's command up to its time.
  void Frame(int forward = 0) {
    time_ += 50;
    G_RunLevelFrame(time_);
    for (GameEntity* ent : players_) {
      GameClient* client = ent->client;
      UserCmd cmd{};
      cmd.serverTime = time_;
      cmd.forwardmove = static_cast<int8_t>(forward);
      client->oldCmd = client->cmd;
      client->cmd = cmd;
      G_InstallGameContext();
      ClientProcessUserCmd(ent, &cmd);
      G_RemoveGameContext();
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Threads woken by the last frame's notifies run at the next frame's start: now.
  static void Flush() { G_RunDueScriptThreads(); }

  zonefiles::ZoneFolder folder_;
  std::vector<uint8_t> roomZone_;
  std::vector<GameEntity*> players_;
  int32_t time_ = 0;
};

// A thread on its entity parameter that prints the notify's name and its arguments at every
// notify of that name; kinds has a letter per argument: 'e' prints an entity's number, any
// other the value.
inline std::string NotifyPrinter(const char* function, const char* notify, const std::string& kinds = "") {
  std::string s = std::string("function ") + function + "\n  CreateLocalFromParam e\n";
  for (size_t i = 0; i < kinds.size(); i++) s += "  CreateLocal a" + std::to_string(i) + "\n";
  s += "  CheckParamsEnd\nagain:\n  PushString \"" + std::string(notify) + "\"\n  PushLocal e\n  WaitTill\n";
  for (size_t i = 0; i < kinds.size(); i++) s += "  SetLocalOrClear a" + std::to_string(i) + "\n";
  s += "  PopToFrame\n";
  for (size_t i = kinds.size(); i-- > 0;) {
    s += "  PushLocal a" + std::to_string(i) + "\n";
    if (kinds[i] == 'e') s += "  CallBuiltinMethod0 entnum\n";
  }
  s += "  PushString \"" + std::string(notify) + "\"\n  CallBuiltin " + std::to_string(kinds.size() + 1) +
       " print\n  Pop\n  LoopBack again\n";
  return s;
}
