#pragma once
// A headless match for the server tests: a level on a flat floor and the clients that connect
// to it over loopback, spawn, walk with their user commands and read what the server sends
// them back with the message readers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream.h"
#include "database/db_test_support.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_level_local.h"
#include "net/net_const_strings.h"
#include "net/net_peer.h"
#include "net/net_test_peer.h"
#include "online/community/content_version.h"
#include "online/platform/online_net.h"
#include "physics/phys_world.h"
#include "playerdata/player_data.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "server/sv_connectionless.h"
#include "server/sv_game.h"
#include "server/sv_gamestate.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"
#include "server/sv_spawn.h"
#include "server/sv_test_client.h"
#include "server/sv_test_snapshots.h"

namespace svtest {

constexpr int32_t kMatchStartTime = 10000;

inline CmMapBuilder* FloorMap() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-8192, -8192, -16, 8192, 8192, 0);
    b->Build();
    // The level reads the entity text in its own form.
    static const char kWorld[] = "{\nkey \"classname\" \"worldspawn\"\n}\n";
    b->mapEnts.entityString = kWorld;
    b->mapEnts.length = sizeof(kWorld);
    return b;
  }();
  return builder;
}

// One player of the match: the test client with the reader of what the server sends it.
struct Player {
  Player(const NetAdr& adr, int qport) : client(adr, qport), reader(adr, qport) {}
  TestClient client;
  SnapshotReader reader;
  ServerClient* slot = nullptr;
  std::map<int32_t, std::string> commandTexts;  // by reliable sequence, for the command key
};

class MatchTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The main thread's slot is written before the database thread starts reading the slots.
    static const bool s_mainThread = (CmInitOnce(), Phys_Startup(), true);
    (void)s_mainThread;
    DatabaseTest::SetUp();
    Com_EnterErrorJumpPoint();
    BeginZone(1, "code_pre_gfx_mp", 0x1);
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    RegisterLevelAssets();
    SV_ForgetContentChecksum();
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    Com_InitDvars();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Phys_RegisterSettings();
    SV_Init();
    Scr_ResetVmForTest();
    std::memset(&g_svs, 0, sizeof(g_svs));
    std::memset(&g_sv, 0, sizeof(g_sv));
    SV_InitClientSlots();
    // No constant strings are loaded: no configstring holds a constant.
    NetConstStrings_Reset();
    SV_InitConfigstrings();
    SV_SetMigrationForTest(false, 0);
    g_sv.state = SS_GAME;
    g_sv.runFlag = 1;
    g_svs.time = kMatchStartTime;
    g_sv.targetTime = kMatchStartTime;
    g_sv.checksumFeed = 0x5EED1234;
    g_svServerId = 0x21;
    Phys_Init();
    CmInstall(FloorMap());
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(kMatchStartTime, seed_, false, true, false);
    // As a map start ends: the settings the level registered are in the configstrings before any
    // client connects.
    SV_FinishSpawn();
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(true);
    BG_ShutdownMantleAnims();
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    Com_LeaveErrorJumpPoint();
    DatabaseTest::TearDown();
  }

  static std::string ConnectLine(int qport, uint32_t challenge, const char* extra = "") {
    char text[512];
    snprintf(text, sizeof(text),
             "connect \"%s\" \"\\protocol\\%d\\checksum\\%d\\statver\\0 0\\qport\\%d\\challenge\\%u\\name\\Walker%s\"",
             kPlayerId, static_cast<int32_t>(Content_GetVersionStamp()), SV_GetContentChecksum(), qport, challenge,
             extra);
    return text;
  }

  // A client on another machine: its replies go to the sockets, so the handshake takes the
  // challenge from the server's table; it enters the world with its first move.
  void ConnectRemote(Player* p, const char* extra) {
    p->client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
    uint32_t challenge = 0;
    for (const ServerChallenge& c : g_svs.challenges) {
      if (NET_CompareAdr(c.adr, p->client.adr())) challenge = c.challenge;
    }
    p->client.Request(ConnectLine(p->client.qport(), challenge, extra));
    p->slot = SV_FindClientByAdrAndQport(p->client.adr(), p->client.qport());
    ASSERT_NE(p->slot, nullptr);
    p->slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
    SV_SendClientGameState(p->slot);
    while (p->slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p->slot);
    p->client.serverId = static_cast<int>(g_svServerId & 0xFF);
    Enter(p);
  }

  // Through the handshake to the game state, read by the player's own reader.
  void Connect(Player* p) {
    p->client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
    p->reader.ReadLoopback();
    ASSERT_FALSE(p->reader.oob.empty());
    NetMsg fields;
    MSG_InitReadOnly(&fields, p->reader.oob.back().data(), static_cast<int>(p->reader.oob.back().size()));
    MSG_BeginReading(&fields);
    ASSERT_STREQ(MSG_ReadString(&fields), "challengeResponse");
    const uint32_t challenge = static_cast<uint32_t>(MSG_ReadLong(&fields));
    p->client.Request(ConnectLine(p->client.qport(), challenge));
    p->reader.ReadLoopback();
    p->slot = SV_FindClientByAdrAndQport(p->client.adr(), p->client.qport());
    ASSERT_NE(p->slot, nullptr);
    p->slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
    SV_SendClientGameState(p->slot);
    // The game state may come in fragments, one per tick.
    for (int i = 0; i < 200 && !p->reader.gameState.received; i++) {
      while (p->slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p->slot);
      p->reader.ReadLoopback();
    }
    ASSERT_TRUE(p->reader.gameState.received);
    p->client.serverId = static_cast<int>(g_svServerId & 0xFF);
    Acknowledge(p);
  }

  void Acknowledge(Player* p) {
    for (size_t i = p->commandTexts.size(); i < p->reader.commands.size(); i++) {
      p->commandTexts[static_cast<int32_t>(p->commandTexts.size()) + 1] = p->reader.commands[i];
    }
    p->client.messageAck = p->reader.MessageAck();
    p->client.reliableAck = p->reader.reliableSequence;
  }

  std::string AckedText(const Player* p) const {
    auto it = p->commandTexts.find(p->client.reliableAck);
    return it == p->commandTexts.end() ? "" : it->second;
  }

  static UserCmd Base(int clientNum) {
    UserCmd base;
    MSG_UserCmdFromPlayerState(SV_GetClientPlayerState(clientNum), &base);
    return base;
  }

  void Send(Player* p, const std::vector<svtest::ClientOp>& ops) {
    const std::string acked = AckedText(p);
    p->client.Send(ops, Base(SV_ClientNumFor(p->slot)), acked.c_str());
  }

  // Content checks and the first move: the client enters the world.
  void Enter(Player* p) {
    Send(p, {Text(1, std::string("cp ") + DB_GetImagePackChecksums()), Move({Cmd(g_svs.time)})});
    ASSERT_EQ(p->slot->state, CS_ACTIVE);
  }

  // The game type would spawn the player; here the test does, at the origin facing +x.
  static void Spawn(int clientNum, const float* origin) {
    GameEntity* ent = &G_GetEntities()[clientNum];
    ent->client->sessionstate = G_SESSION_PLAYING;
    const float angles[3] = {0, 0, 0};
    G_InstallGameContext();
    ClientSpawn(ent, origin, angles);
    G_RemoveGameContext();
  }

  // One tick, then every player reads what came.
  void Tick(std::vector<Player*> players) {
    SV_RunTick();
    for (Player* p : players) {
      p->reader.ReadLoopback();
      Acknowledge(p);
    }
  }

  // The player's move and one tick; a long message, which goes in fragments one a tick, is read
  // whole before the next tick builds a snapshot again.
  void MoveTickAndReadWhole(Player* p) {
    Send(p, {svtest::Move({svtest::Cmd(g_svs.time)})});
    Tick({p});
    while (p->slot->netchan.unsentFragments) {
      SV_Netchan_TransmitNextFragment(p->slot);
      p->reader.ReadLoopback();
    }
    Acknowledge(p);
  }

  uint32_t seed_ = 7;
};

inline UserCmd Walk(int32_t time) {
  UserCmd cmd = Cmd(time);
  cmd.forwardmove = 127;
  return cmd;
}

}  // namespace svtest
