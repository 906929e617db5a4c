// Map start and fast restart on a served match: what the connected clients are told, which
// slots stay, the server id, and the map state after each.

#include <gtest/gtest.h>

#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_server.h"

#include <string>
#include <vector>

#include "client/cl_main.h"
#include "collision/cm_load.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "net/net_peer.h"
#include "net/net_test_peer.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"
#include "server/sv_archive.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_maplist.h"
#include "server/sv_match_fixture.h"
#include "server/sv_match_end.h"
#include "server/sv_spawn.h"
#include "online/platform/zq_memory.h"

namespace {

using svtest::Cmd;
using svtest::MatchTest;
using svtest::Move;
using svtest::Player;

constexpr const char* kMap = "mp_floor";

std::string OobText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end()).c_str();
}

class SpawnTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    // The map's zone is loaded, with the floor as its collision asset, found by its path as a
    // spawn looks it up.
    BeginZone(2, kMap, 0);
    static CollisionMap s_map;
    s_map = svtest::FloorMap()->map;
    s_map.name = "maps/mp/mp_floor.d3dbsp";
    XAssetHeader header = &s_map;
    DB_AddXAsset(ASSET_TYPE_COL_MAP_MP, &header);
    Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "", "war");
    // A spawn publishes the map's place in the map list, which the lists' files make.
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "war dm");
    MapList_Reset();
  }
  void TearDown() override {
    MapList_Reset();
    MatchTest::TearDown();
  }

  // A main frame passes: restarts are counted per frame.
  static void NextFrame() {
    Sys_Sleep(2);
    Com_ResetFrameTimes();
  }

  // The client answers a map change as it would: with the new game state, then a move.
  void Rejoin(Player* p) {
    // The main frame lets the server thread read packets again.
    g_sv.runFlag = 1;
    p->reader.ReadLoopback();
    ASSERT_EQ(p->slot->state, CS_CONNECTED);
    p->reader.gameState.received = false;
    SV_SendClientGameState(p->slot);
    for (int i = 0; i < 200 && !p->reader.gameState.received; i++) {
      while (p->slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p->slot);
      p->reader.ReadLoopback();
    }
    ASSERT_TRUE(p->reader.gameState.received);
    p->client.serverId = static_cast<int>(g_svServerId & 0xFF);
    Acknowledge(p);
    Send(p, {svtest::Text(p->slot->lastClientCommand + 1, std::string("cp ") + DB_GetImagePackChecksums()),
             Move({Cmd(g_svs.time)})});
    ASSERT_EQ(p->slot->state, CS_ACTIVE);
  }

  static bool ReceivedOob(Player& p, const std::string& text) {
    p.reader.ReadLoopback();
    for (const auto& bytes : p.reader.oob) {
      if (OobText(bytes) == text) return true;
    }
    return false;
  }
};

TEST(SpawnNames, AMapNameIsCleaned) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"maps/mp/mp_floor.d3dbsp", "mp_floor"},
      {"MAPS/MP/Mp_Floor.D3DBSP", "mp_floor"},
      {"mp_floor", "mp_floor"},
      {"a%b", "a_b"},
      {"bsp", "bsp"},
  };
  for (const Case& c : cases) {
    char out[64];
    SV_CleanMapName(c.in, out, sizeof(out));
    EXPECT_STREQ(out, c.out) << c.in;
  }
  const std::string longName(80, 'q');
  char out[64];
  SV_CleanMapName(longName.c_str(), out, sizeof(out));
  EXPECT_EQ(std::string(out), std::string(63, 'q'));
}

TEST_F(SpawnTest, ASpawnReconnectsTheClientsAndDropsTheBots) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  GameEntity* bot = SV_AddBot("Bot");
  ASSERT_NE(bot, nullptr);
  ServerClient* botSlot = &g_svs.clients[bot->s.number];
  ASSERT_GE(botSlot->state, CS_CONNECTED);
  const uint32_t before = g_svServerId;
  const int32_t time = g_svs.time;
  SV_SpawnServer(kMap, true, false, false);
  EXPECT_TRUE(ReceivedOob(p, "loadingnewmap\nmp_floor\nwar"));
  EXPECT_EQ(botSlot->state, CS_ZOMBIE) << "bots are kicked, humans asked again";
  EXPECT_EQ(p.slot->state, CS_CONNECTED);
  EXPECT_EQ(g_svServerId & 0x0F, before & 0x0F);
  EXPECT_NE(g_svServerId & 0xF0, before & 0xF0);
  EXPECT_EQ(g_sv.state, SS_GAME);
  EXPECT_EQ(g_svs.time, time + 150) << "three settle ticks";
  EXPECT_STREQ(Dvar_GetStringByHash(SV_DVAR_MAP_NAME), kMap);
  EXPECT_STREQ(Dvar_GetStringByHash(SV_DVAR_MAP_RESTART), "map_restart");
  char id[16];
  SV_GetConfigstring(SV_CONFIGSTRING_SERVER_ID, id, sizeof(id));
  EXPECT_EQ(std::string(id), std::to_string(g_svServerId));
  EXPECT_EQ(g_svs.nextArchivedSnapshotFrames, 0) << "the archive starts again";
  Rejoin(&p);
  // The high nibble counts spawns and skips 0 when it wraps.
  g_svServerId = 0xF5;
  NextFrame();
  SV_SpawnServer(kMap, true, false, false);
  EXPECT_EQ(g_svServerId, 0x15u);
}

TEST_F(SpawnTest, ASpawnMergesTheModelsOfTheLevelsPatch) {
  // The patch brings one inline model after room for the level's own.
  const CollisionMap* floor = &svtest::FloorMap()->map;
  const uint32_t own = floor->inlineModelCount;
  ASSERT_GT(own, 0u);
  std::vector<InlineModel> models(own + 1, InlineModel{});
  models[own] = floor->inlineModels[0];
  models[own].bounds.centre[0] += 64.0f;
  TestAsset asset(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/patch_mp_floor.mapents");
  auto* addon = reinterpret_cast<AddonMapEntities*>(asset.bytes);
  addon->inlineModelCount = own + 1;
  addon->inlineModels = models.data();
  XAssetHeader slot = asset.header();
  DB_AddXAsset(ASSET_TYPE_ADDON_MAP_ENTS, &slot);
  SV_SpawnServer(kMap, true, false, false);
  ASSERT_NE(CM_GetAddonMapEnts(), nullptr);
  EXPECT_EQ(CM_GetCollisionMap()->inlineModelCount, own + 1);
  EXPECT_TRUE(CM_IsValidInlineModel(own));
  Bounds added;
  CM_GetInlineModelBounds(own, &added);
  EXPECT_EQ(added.centre[0], floor->inlineModels[0].bounds.centre[0] + 64.0f);
}

TEST_F(SpawnTest, AFastRestartKeepsTheClients) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&p);
  for (int i = 0; i < 30; i++) Tick({&p});
  const uint32_t id = g_svServerId;
  p.reader.oob.clear();
  NextFrame();
  SV_FastRestart(false, false);
  EXPECT_TRUE(ReceivedOob(p, "fastrestart"));
  EXPECT_EQ(p.slot->state, CS_ACTIVE) << "an active client re-enters at once";
  EXPECT_EQ(std::string(p.slot->reliableCommands[p.slot->reliableSequence & 127].text), "v");
  EXPECT_EQ(g_svServerId, (id & 0xF0) | ((id + 1) & 0x0F));
  EXPECT_EQ(g_sv.state, SS_GAME);
  EXPECT_EQ(g_sv.restarting, 0u);
  EXPECT_EQ(g_svs.nextArchivedSnapshotFrames, 0);
  // A second restart within the same main frame does nothing.
  SV_FastRestart(false, false);
  EXPECT_EQ(g_svServerId, (id & 0xF0) | ((id + 1) & 0x0F));
  // Two requests before one frame are one restart.
  NextFrame();
  SV_RequestFastRestart();
  SV_RequestFastRestart();
  EXPECT_TRUE(SV_CheckFastRestart());
  EXPECT_FALSE(SV_CheckFastRestart());
  EXPECT_EQ(g_svServerId, (id & 0xF0) | ((id + 2) & 0x0F));
  // Sixteen restarts bring the low nibble round.
  for (int i = 0; i < 14; i++) {
    NextFrame();
    SV_FastRestart(false, false);
  }
  EXPECT_EQ(g_svServerId, id);
  // The client goes on under the restarted game.
  p.client.serverId = static_cast<int>(g_svServerId & 0xFF);
  for (int i = 0; i < 5; i++) {
    Send(&p, {Move({Cmd(g_svs.time)})});
    Tick({&p});
  }
  EXPECT_EQ(p.reader.errors, 0);
  EXPECT_EQ(p.slot->state, CS_ACTIVE);
}

// The game state and the commands carry the spawn toggle: a spawn flips it, a fast restart
// (which flips the snapshots' restart bit) keeps it, so that the client still takes the
// restart's commands as its game state's.
TEST_F(SpawnTest, TheSpawnToggleFlipsAtASpawnAndNotAtAFastRestart) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&p);
  const int toggle = p.reader.gameState.spawnToggle;
  ASSERT_GE(toggle, 0);
  const int32_t restartBit = g_svs.snapFlagBits & SNAPFLAG_SERVERCOUNT;
  NextFrame();
  SV_FastRestart(false, false);
  EXPECT_NE(g_svs.snapFlagBits & SNAPFLAG_SERVERCOUNT, restartBit) << "the snapshots tell the restart";
  for (int i = 0; i < 3; i++) Tick({&p});
  ASSERT_FALSE(p.reader.commands.empty());
  EXPECT_EQ(p.reader.commands.back(), "v");
  EXPECT_EQ(p.reader.commandSpawnToggle, toggle) << "the restart's commands belong to the game state held";
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&p);
  EXPECT_EQ(p.reader.gameState.spawnToggle, toggle ^ 1);
  for (int i = 0; i < 3; i++) Tick({&p});
  EXPECT_EQ(p.reader.commandSpawnToggle, toggle ^ 1);
}

// The restart's settle ticks run before the game takes the slots back: no frame of theirs
// (every blank game client is client 0) reaches the clients.
TEST_F(SpawnTest, AFastRestartKeepsTwoClientsInTheWorld) {
  Player host(svtest::LoopbackAdr(), 5);
  Connect(&host);
  Enter(&host);
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&host);
  Player remote(svtest::RemoteAdr(4, 28963), 13);
  ConnectRemote(&remote, "");
  for (int i = 0; i < 5; i++) Tick({&host});
  NextFrame();
  SV_FastRestart(false, false);
  host.client.serverId = remote.client.serverId = static_cast<int>(g_svServerId & 0xFF);
  for (int i = 0; i < 5; i++) {
    Send(&host, {Move({Cmd(g_svs.time)})});
    Send(&remote, {Move({Cmd(g_svs.time)})});
    Tick({&host});
  }
  EXPECT_EQ(host.slot->state, CS_ACTIVE);
  EXPECT_EQ(remote.slot->state, CS_ACTIVE);
  EXPECT_EQ(host.reader.errors, 0);
  const svtest::ClientFrame* f = host.reader.Latest();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->clients.size(), 2u) << "both players, each under its own number";
}

// A system-link session without a lobby party: a remote player's party configstring carries
// the peer address of its own registry entry, at the connect and again at every restart.
class PartyWordsTest : public SpawnTest {
 protected:
  void SetUp() override {
    SpawnTest::SetUp();
    Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", kMap);
    SV_SpawnServer(kMap, true, false, false);
    g_sv.runFlag = 1;  // the main frame after the spawn
    NET_StopPeerNetwork();
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    Live_SetSystemLink(true);
    Session_Create(Session_GetGameSession(), 0, 33, 0, SV_MAX_CLIENTS);
  }
  void TearDown() override {
    Session_Reset(Session_GetGameSession());
    Live_SetSystemLink(false);
    NET_StopPeerNetwork();
    SpawnTest::TearDown();
  }
  static std::string PartyWords(int clientNum) {
    char text[512];
    SV_GetConfigstring(SV_CONFIGSTRING_PARTY + clientNum, text, sizeof(text));
    return text;
  }
  // Player id, the peer address of 127.0.0.1 at the port as 80 digits, NAT type, "0", the
  // connect's player id.
  static std::string ExpectedWords(uint16_t port) {
    uint32_t words[10] = {};
    std::memcpy(words, nettest::PeerAddressBytes(nettest::kLocalhost, port).data(), QV_PEER_ADDRESS_SIZE);
    std::string hex;
    for (uint32_t w : words) {
      char digits[9];
      snprintf(digits, sizeof(digits), "%08x", w);
      hex += digits;
    }
    return std::string("00000000000000a7 ") + hex + " 2 0 " + svtest::kPlayerId;
  }
  static constexpr const char* kJoin = "\\xuid\\00000000000000a7\\natType\\2";
};

TEST_F(PartyWordsTest, ARemotePlayerWithoutAPartyKeepsItsPeerInformationThroughAFastRestart) {
  nettest::UdpPeer machine;
  Player remote(nettest::RegisterPeer(machine, 0x5E55), 13);
  ConnectRemote(&remote, kJoin);
  ASSERT_EQ(remote.slot->state, CS_ACTIVE);
  const int clientNum = SV_ClientNumFor(remote.slot);
  EXPECT_EQ(PartyWords(clientNum), ExpectedWords(machine.port));
  NextFrame();
  SV_FastRestart(false, false);
  EXPECT_EQ(remote.slot->state, CS_ACTIVE);
  EXPECT_EQ(PartyWords(clientNum), ExpectedWords(machine.port));
}

// The handshake makes the remote player a member of the active session in its slot; the same
// player connecting again from another machine is given that slot back.
TEST_F(PartyWordsTest, TheHandshakeRegistersTheRemotePlayerAsASessionMember) {
  nettest::UdpPeer machine;
  Player remote(nettest::RegisterPeer(machine, 0x5E55), 13);
  ConnectRemote(&remote, kJoin);
  ASSERT_EQ(remote.slot->state, CS_ACTIVE);
  const int clientNum = SV_ClientNumFor(remote.slot);
  const SessionData* game = Session_GetGameSession();
  EXPECT_EQ(Session_GetMemberXuid(game, clientNum), 0xa7u);
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xa7), clientNum);
  EXPECT_EQ(Session_GetMemberValue(game, clientNum), 3u) << "a member the server added";
  EXPECT_EQ(Session_GetMemberAdrIndex(game, clientNum), remote.slot->netchan.remoteAddress.registryIndex);
  EXPECT_EQ(Session_CountMembers(game), 1);

  nettest::UdpPeer other;
  Player again(nettest::RegisterPeer(other, 0x5E56), 14);
  ConnectRemote(&again, kJoin);
  EXPECT_EQ(again.slot, &g_svs.clients[clientNum]) << "the slot of its session member";
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xa7), clientNum);
}

// A spawn publishes the session's match id as two groups of eight hex digits, low word first.
TEST_F(PartyWordsTest, ASpawnPublishesTheMatchIdLowWordFirst) {
  Session_SetMatchId(Session_GetGameSession(), 0x1122334455667788ull);
  Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", kMap);
  SV_SpawnServer(kMap, true, false, false);
  char text[64];
  SV_GetConfigstring(SV_CONFIGSTRING_SESSION_ID, text, sizeof(text));
  EXPECT_STREQ(text, "5566778811223344");
}

// A remote address that has no registry entry any more (or never had one) has no peer
// information: the restart drops its player with "EXE_TRANSMITERROR" and goes on.
TEST_F(PartyWordsTest, ARestartDropsAPlayerWhoseAddressLeftTheRegistry) {
  const struct {
    const char* name;
    uint32_t registryIndex;  // 0: the entry is released instead
  } cases[] = {{"released entry", 0}, {"never resolved", NET_UNRESOLVED_REGISTRY_INDEX}, {"beyond the registry", 200}};
  Player host(svtest::LoopbackAdr(), 5);
  Connect(&host);
  Enter(&host);
  int qport = 13;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::UdpPeer machine;
    Player remote(nettest::RegisterPeer(machine, 0x5E55), qport++);
    ConnectRemote(&remote, kJoin);
    ASSERT_EQ(remote.slot->state, CS_ACTIVE);
    if (c.registryIndex) {
      remote.slot->netchan.remoteAddress.registryIndex = c.registryIndex;
    } else {
      NET_ReleaseAdr(remote.slot->netchan.remoteAddress);
    }
    const size_t heard = host.reader.commands.size();
    NextFrame();
    SV_FastRestart(false, false);
    EXPECT_EQ(remote.slot->state, CS_ZOMBIE);
    EXPECT_EQ(host.slot->state, CS_ACTIVE);
    host.client.serverId = static_cast<int>(g_svServerId & 0xFF);
    Send(&host, {Move({Cmd(g_svs.time)})});
    Tick({&host});
    bool told = false;
    for (size_t i = heard; i < host.reader.commands.size(); i++) {
      told |= host.reader.commands[i].find("EXE_TRANSMITERROR") != std::string::npos;
    }
    EXPECT_TRUE(told) << "the others hear why the player left";
  }
}

TEST_F(SpawnTest, AFastRestartWithAnotherGameTypeIsASpawn) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", kMap);
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&p);
  const uint32_t id = g_svServerId;
  p.reader.oob.clear();
  Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "", "dm");
  NextFrame();
  SV_FastRestart(false, false);
  EXPECT_FALSE(ReceivedOob(p, "fastrestart"));
  EXPECT_TRUE(ReceivedOob(p, "loadingnewmap\nmp_floor\ndm"));
  EXPECT_NE(g_svServerId & 0xF0, id & 0xF0);
  EXPECT_EQ(p.slot->state, CS_CONNECTED);
}

TEST_F(SpawnTest, ARestartMidHandshakeLetsTheClientFinish) {
  Player host(svtest::LoopbackAdr(), 5);
  Connect(&host);
  Enter(&host);
  SV_SpawnServer(kMap, true, false, false);
  Rejoin(&host);
  // A client on another machine has connected but not yet asked for the game state.
  Player late(svtest::RemoteAdr(4, 28963), 13);
  late.client.Request(std::string("getchallenge 0 \"") + svtest::kPlayerId + "\"");
  uint32_t challenge = 0;
  for (const ServerChallenge& c : g_svs.challenges) {
    if (NET_CompareAdr(c.adr, late.client.adr())) challenge = c.challenge;
  }
  late.client.Request(ConnectLine(late.client.qport(), challenge));
  late.slot = SV_FindClientByAdrAndQport(late.client.adr(), late.client.qport());
  ASSERT_NE(late.slot, nullptr);
  ASSERT_EQ(late.slot->state, CS_CONNECTED);
  NextFrame();
  SV_FastRestart(false, false);
  EXPECT_EQ(late.slot->state, CS_CONNECTED) << "asked again by the game, still connecting";
  late.slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
  SV_SendClientGameState(late.slot);
  while (late.slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(late.slot);
  late.client.serverId = static_cast<int>(g_svServerId & 0xFF);
  Enter(&late);
  EXPECT_EQ(late.slot->state, CS_ACTIVE);
}

TEST_F(SpawnTest, AShutdownTellsTheClientsAndClearsTheServer) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  const size_t snapshots = p.reader.snapshotMessages.size();
  static int s_matchEnds;
  s_matchEnds = 0;
  SV_SetMatchEndHook([] { s_matchEnds++; });
  SV_MatchEnd();
  SV_SetMatchEndHook(nullptr);
  EXPECT_EQ(MatchEndedFlag, 1) << "the game ended the match";
  EXPECT_EQ(s_matchEnds, 1) << "and the online layer heard of it";
  SV_Shutdown("EXE_SERVERKILLED");
  EXPECT_EQ(MatchEndedFlag, 0) << "the killed server's match is over";
  EXPECT_FALSE(Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING));
  EXPECT_EQ(g_sv.state, SS_DEAD);
  EXPECT_EQ(g_svs.clientCount, 0);
  EXPECT_FALSE(G_LevelIsRunning());
  p.reader.ReadLoopback();
  EXPECT_GT(p.reader.snapshotMessages.size(), snapshots) << "a last snapshot went out";
  EXPECT_EQ(p.reader.errors, 0);
  // Without a running server there is nothing to shut down again.
  SV_Shutdown("EXE_SERVERKILLED");
}

// The client of this process knows its own server runs from the map start on, and learns it is
// gone from the shutdown, which an error's recovery and the quit reach without the client's kill;
// the platform's game server lives as long.
TEST_F(SpawnTest, TheOwnClientKnowsItsServerRunsFromTheMapStartToTheShutdown) {
  CL_SetLocalServerRunning(false);
  QZSteam_SetLoggedOnForTest(true);
  Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", kMap);
  SV_SpawnServer(kMap, true, false, false);
  EXPECT_TRUE(CL_IsLocalServerRunning());
  EXPECT_TRUE(QZSteamServer_Exists());
  SV_Shutdown("EXE_SERVERKILLED");
  EXPECT_FALSE(CL_IsLocalServerRunning());
  EXPECT_FALSE(QZSteamServer_Exists()) << "the platform's game server is shut down";
  QZSteam_SetLoggedOnForTest(false);
}

// Outside online play and system link a shutdown resets the game session; in system link the
// lobby keeps it.
TEST_F(SpawnTest, AShutdownResetsTheGameSessionOnlyOutsideSystemLink) {
  const struct {
    const char* name;
    bool systemLink;
    bool kept;
  } cases[] = {{"offline", false, false}, {"system link", true, true}};
  SessionData* game = Session_GetGameSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", kMap);
    SV_SpawnServer(kMap, true, false, false);
    Live_SetSystemLink(c.systemLink);
    Session_Create(game, 0, 33, 0, SV_MAX_CLIENTS);
    NetAdr local{};
    local.type = NA_LOOPBACK;
    ASSERT_TRUE(Session_AddMember(0, game, 0xA7, false, 0, SESSION_MEMBER_VALUE_SERVER, nullptr, local));
    SV_Shutdown("EXE_SERVERKILLED");
    EXPECT_EQ(Live_IsGameSessionActive(), c.kept);
    EXPECT_EQ(Session_IsMemberRegistered(game, 0), c.kept);
    Session_ResetAll();
    Live_SetSystemLink(false);
  }
}

}  // namespace
