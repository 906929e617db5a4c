// The engine's own client against the real listen server in this process over loopback: the
// handshake, the game state, the client game's start, user commands that walk the player, the
// snapshots that show where it went, and a disconnect that ends the slot on the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "cgame/cg_globals.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_connect.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "collision/cm_builder.h"
#include "core/config/script_client_data.h"
#include "database/db_transient_sync.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "server/sv_commands.h"
#include "server/sv_match_fixture.h"
#include "support/level_effect_tables.h"

namespace {

constexpr int kTickMsec = 50;

class ClientMatchTest : public svtest::MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    q7test::RegisterLevelEffectTables(&levelEffects_);
    CL_InitClient();
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    memset(&g_clCGameTime[0], 0, sizeof(g_clCGameTime[0]));
    memset(&g_clFlags, 0, sizeof(g_clFlags));
    g_clFlags.screenUpdateEnabled = 1;  // as the client's start-up leaves it
    CL_InitLocalClient(0);
    g_clRuntime.realtime = 1000;
    // The level's constant-string lists, empty: both ends read the same table.
    ScriptClientData_Shutdown();
    ScriptClientData_InitFromTable(nullptr);
    static const char* const kShortNames[NCS_ASSET_CATEGORY_COUNT] = {
        "mdl", "mat", "rmb", "veh", "vfx", "loc", "snd", "sbx", "snl", "shk", "mnu", "tag",
        "hic", "nps", "mic", "sel", "wep", "att", "hnt", "anm", "fxt", "acl", "lui", "lsr"};
    for (int c = 0; c < NCS_ASSET_CATEGORY_COUNT; c++) {
      names_.push_back(std::string("ncs_") + kShortNames[c] + "_level");
      NetConstStringList list = {names_.back().c_str(), static_cast<uint32_t>(c), 0, 0, nullptr};
      XAssetHeader header = &list;
      DB_AddXAsset(ASSET_TYPE_NETCONSTSTRINGS, &header);
    }
    try {
      ComErrorJumpPoint jumpPoint;
      NetConstStrings_Load(nullptr);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << Com_GetErrorText();
      Com_ResetErrorState();
    }
    const char* dir = getenv("Q7_RECORD_CORPUS");
    if (dir && *dir) recordDir_ = dir;
  }
  void TearDown() override {
    // A test that ends in the match leaves it as a player does: the client game goes, and with it
    // the effect passes its last frame queued (left queued, they would hold the next test's
    // physics back for good).
    if (g_clLocal[0].connectionState != CA_DISCONNECTED) {
      CL_SetLocalServerRunning(false);
      CL_DisconnectLocalClient(0);
    }
    NetConstStrings_Reset();
    ScriptClientData_Shutdown();
    MatchTest::TearDown();
  }

  // Writes a received sequenced message in the form the server-message fuzz target reads:
  // its mode byte (decode first, the state, Huffman or inflate), then the body.
  void Record(const uint8_t* data, int length, int state) {
    // The message number, then the acknowledgement word with the inflate bit.
    if (recordDir_.empty() || length < 8) return;
    const uint32_t word = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                          static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
    const uint8_t mode = static_cast<uint8_t>(2 | (state >= CA_PRIMED ? 1 : 0) | ((word & 0x80000000u) ? 4 : 0));
    std::filesystem::create_directories(recordDir_);
    char name[64];
    snprintf(name, sizeof(name), "/message_%03d", recorded_++);
    std::ofstream out(recordDir_ + name, std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(data + 8), length - 8);
  }

  // One 50 ms frame of both ends: the server reads and ticks, the client reads and runs.
  void Frame() {
    SV_WaitAndReadPackets();
    SV_RunTick();
    static uint8_t buffer[0x10000];
    NetMsg msg;
    NetAdr from;
    MSG_Init(&msg, buffer, sizeof(buffer));
    // What the server sent waits in the line for the frames of delay it was given.
    while (NET_GetClientLoopPacket(0, &from, &msg)) {
      inFlight_.push_back({frames_ + serverDelayFrames_, from, std::vector<uint8_t>(buffer, buffer + msg.cursize)});
      MSG_Init(&msg, buffer, sizeof(buffer));
    }
    frames_++;
    while (!inFlight_.empty() && inFlight_.front().deliverAt < frames_) {
      const InFlight packet = inFlight_.front();
      inFlight_.pop_front();
      memcpy(buffer, packet.bytes.data(), packet.bytes.size());
      MSG_Init(&msg, buffer, sizeof(buffer));
      msg.cursize = static_cast<int>(packet.bytes.size());
      NetAdr packetFrom = packet.from;
      const int32_t sequence = g_clConn[0].serverMessageSequence;
      const int state = g_clLocal[0].connectionState;
      CL_PacketEvent(0, &packetFrom, &msg, 0);
      // A message the client took, whole again when it came in fragments.
      if (g_clConn[0].serverMessageSequence != sequence) Record(buffer, msg.cursize, state);
    }
    CL_RunClientFrame(kTickMsec, kTickMsec * 0.001f);
    clock_ += kTickMsec;
    g_clInput[0].frameTime = clock_;
    CL_RunLocalClientFrame(0);
    Dvar_ClearModifiedFlags(DVAR_USERINFO);
    // The screen update runs the client game's frame, which builds and sends the command.
    CL_UpdateScreen();
  }

  bool RunUntil(int state, int frames) {
    for (int i = 0; i < frames && g_clLocal[0].connectionState != state; i++) {
      if (!CheckedFrame()) return false;
    }
    return g_clLocal[0].connectionState == state;
  }

  // A frame that reports an error instead of unwinding the test.
  bool CheckedFrame() {
    try {
      ComErrorJumpPoint jumpPoint;
      Frame();
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "error in state " << g_clLocal[0].connectionState << ": " << Com_GetErrorText();
      Com_ResetErrorState();
      return false;
    }
    return true;
  }

  struct InFlight {
    int deliverAt;
    NetAdr from;
    std::vector<uint8_t> bytes;
  };
  std::deque<InFlight> inFlight_;
  int frames_ = 0;
  int serverDelayFrames_ = 0;  // how many frames the server's messages take to arrive
  uint32_t clock_ = 1000;  // the frame time the input buttons are measured against
  std::deque<std::string> names_;
  std::string recordDir_;
  q7test::LevelEffectTables levelEffects_;
  int recorded_ = 0;
};

TEST_F(ClientMatchTest, TheEngineClientConnectsWalksAndLeaves) {
  // The map start's server id, as its configstring.
  SV_SetConfigstring(3, std::to_string(g_svServerId).c_str());
  CL_SetLocalServerRunning(true);
  CL_ConnectToLocalServer("mp_test", "war");
  EXPECT_TRUE(CL_IsMapLoadPending()) << "the client game's frame waits for the level";
  const bool active = RunUntil(CA_ACTIVE, 200);
  ASSERT_TRUE(active) << "state " << g_clLocal[0].connectionState;
  EXPECT_FALSE(CL_IsMapLoadPending()) << "the started client game runs its frames";
  ServerClient* slot = SV_FindClientByAdrAndQport(svtest::LoopbackAdr(), static_cast<int>(g_clConn[0].qport));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->state, CS_ACTIVE);
  const int clientNum = static_cast<int>(g_clConn[0].clientNum);
  EXPECT_EQ(SV_ClientNumFor(slot), clientNum);
  EXPECT_EQ(g_clConfigstrings[0].serverId, static_cast<int>(g_svServerId)) << "the game state's server id";

  const float origin[3] = {0, 0, 0};
  Spawn(clientNum, origin);
  PlayerState replay = G_GetClient(clientNum)->ps;
  UserCmd lastCmd = G_GetClient(clientNum)->cmd;
  int replayedUpTo = CL_LatestUserCmdNumber(0);
  std::map<int32_t, std::array<float, 3>> replayed;
  CL_ButtonPress(&g_clInput[0].buttons[CLB_FORWARD], 'w', g_clInput[0].frameTime);
  int compared = 0;
  for (int frame = 0; frame < 30; frame++) {
    ASSERT_TRUE(CheckedFrame());
    // The client's own commands through the same movement, on a copy.
    for (int n = replayedUpTo + 1; n <= CL_LatestUserCmdNumber(0); n++) {
      UserCmd cmd;
      ASSERT_TRUE(CL_GetUserCmd(0, n, &cmd));
      if (cmd.serverTime <= replay.commandTime) continue;
      PlayerMoveState pm;
      memset(&pm, 0, sizeof(pm));
      pm.ps = &replay;
      pm.cmd = cmd;
      pm.oldcmd = lastCmd;
      pm.tracemask = MASK_PLAYER_ALIVE;
      pm.gameModule = GAME_MODULE_GAME;
      replay.speed = 190;
      G_InstallGameContext();
      BG_PlayerMove(&pm);
      G_RemoveGameContext();
      lastCmd = cmd;
      replayed[replay.commandTime] = {replay.origin[0], replay.origin[1], replay.origin[2]};
    }
    replayedUpTo = CL_LatestUserCmdNumber(0);
    const ClientSnapshot& snap = g_clSnap[0].snap;
    auto it = replayed.find(snap.ps.commandTime);
    if (snap.valid && it != replayed.end()) {
      for (int i = 0; i < 3; i++) EXPECT_EQ(snap.ps.origin[i], it->second[i]) << "frame " << frame << " axis " << i;
      compared++;
    }
  }
  EXPECT_GT(compared, 20) << "the snapshots show the replayed positions";
  EXPECT_GT(g_clSnap[0].snap.ps.origin[0], 100.0f) << "walked along +x";
  EXPECT_NEAR(g_clSnap[0].snap.ps.origin[1], 0.0f, 0.01f);
  EXPECT_EQ(g_clSnap[0].snap.ps.clientNum, clientNum);

  // "disconnect" on the console: the server is told and frees the player.
  CL_SetLocalServerRunning(false);
  CL_DisconnectLocalClient(0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
  SV_WaitAndReadPackets();
  EXPECT_NE(slot->state, CS_ACTIVE) << "the server dropped the slot";
}

// A room of 512 by 512 units and 200 high, walls and ceiling 16 thick, its floor at height 0;
// installed once the level has read the floor map's entities.
CmMapBuilder* BoxRoom() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-272, -272, -16, 272, 272, 0);
    b->AddBox(-272, -272, 200, 272, 272, 216);
    b->AddBox(256, -272, 0, 272, 272, 200);
    b->AddBox(-272, -272, 0, -256, 272, 200);
    b->AddBox(-272, 256, 0, 272, 272, 200);
    b->AddBox(-272, -272, 0, 272, -256, 200);
    b->Build();
    return b;
  }();
  return builder;
}

// The client game's prediction in the same match: a player who walks, strafes into the walls of
// a box room and jumps. With every snapshot the client replays the commands the server has not
// acknowledged yet; where the replay reaches the command time it had predicted up to before,
// the player stands within 0.1 of where it was predicted: client and server move alike.
TEST_F(ClientMatchTest, ThePredictedPlayerStaysWhereTheServerMovesHim) {
  CmInstall(BoxRoom());
  serverDelayFrames_ = 3;  // 150 ms: the client runs commands the server has not acknowledged
  SV_SetConfigstring(3, std::to_string(g_svServerId).c_str());
  CL_SetLocalServerRunning(true);
  CL_ConnectToLocalServer("mp_test", "war");
  ASSERT_TRUE(RunUntil(CA_ACTIVE, 200)) << "state " << g_clLocal[0].connectionState;
  const int clientNum = static_cast<int>(g_clConn[0].clientNum);
  const float origin[3] = {0, 0, 0};
  Spawn(clientNum, origin);
  const CgPredictionState* predict = CG_GetPredictionState(0);
  const PlayerState* predicted = CG_PredictedPlayerState(0);
  InputButton* buttons = g_clInput[0].buttons;
  CL_ButtonPress(&buttons[CLB_FORWARD], 'w', g_clInput[0].frameTime);
  int compared = 0, misses = predict->misses;
  float highest = 0.0f, farthest = 0.0f, rightmost = 0.0f;
  for (int frame = 0; frame < 160; frame++) {
    if (frame == 60) CL_ButtonPress(&buttons[CLB_MOVERIGHT], 'd', g_clInput[0].frameTime);
    if (frame == 100) CL_ButtonRelease(&buttons[CLB_FORWARD], 'w', g_clInput[0].frameTime);
    if (frame % 16 == 8) CL_ButtonPress(&buttons[CLB_STAND], ' ', g_clInput[0].frameTime);
    if (frame % 16 == 12) CL_ButtonRelease(&buttons[CLB_STAND], ' ', g_clInput[0].frameTime);
    ASSERT_TRUE(CheckedFrame());
    if (predict->misses != misses) {
      misses = predict->misses;
      compared++;
      EXPECT_LE(predict->lastMiss, CG_PREDICTION_ERROR_MIN) << "frame " << frame;
    }
    highest = std::max(highest, predicted->origin[2]);
    farthest = std::max(farthest, predicted->origin[0]);
    rightmost = std::min(rightmost, predicted->origin[1]);  // facing +x, right is -y
  }
  EXPECT_GT(compared, 60) << "a comparison with nearly every snapshot";
  EXPECT_GT(highest, 20.0f) << "the player jumped";
  EXPECT_GT(farthest, 200.0f) << "the player reached the far wall";
  EXPECT_LT(farthest, 256.0f) << "and stopped at it";
  EXPECT_LT(rightmost, -200.0f) << "the strafe reached the side wall";
  EXPECT_GT(rightmost, -256.0f) << "and stopped at it";
  CL_SetLocalServerRunning(false);
  CL_DisconnectLocalClient(0);
}

// The transient synchronisation in the client's frames: an item of a list that the server
// gave is reported once it is ready, in a reliable binary command that starts with the byte
// 97, and the server's binary list update (first byte 98) reaches the lists through the client
// game's server commands; its new item is reported in turn. The list is the first-person arms
// (category 4: a 3-bit count, 11-bit items sent as item - 1), whose items the stand-in costume
// tables give no model, so they are ready at once.
TEST_F(ClientMatchTest, ClientFramesReportReadyTransientItemsAndTakeTheServersListUpdates) {
  SV_SetConfigstring(3, std::to_string(g_svServerId).c_str());
  CL_SetLocalServerRunning(true);
  CL_ConnectToLocalServer("mp_test", "war");
  ASSERT_TRUE(RunUntil(CA_ACTIVE, 200)) << "state " << g_clLocal[0].connectionState;
  ServerClient* slot = SV_FindClientByAdrAndQport(svtest::LoopbackAdr(), static_cast<int>(g_clConn[0].qport));
  ASSERT_NE(slot, nullptr);
  constexpr int kArms = 4;
  auto writeArms = [](NetMsg* msg, uint32_t item) {
    MSG_WriteBits(msg, 1, 3);
    MSG_WriteBits(msg, item - 1, 11);
  };
  // The transient part of a connect response: nothing pending, lists 0 to 2 empty, arms 5.
  uint8_t response[64] = {};
  NetMsg m;
  MSG_Init(&m, response, sizeof(response));
  MSG_WriteBit(&m, 1);
  MSG_WriteBits(&m, 0, 18);
  for (int c = 0; c < 3; c++) MSG_WriteBits(&m, 0, 5);
  writeArms(&m, 5);
  NetMsg read;
  MSG_InitReadOnly(&read, response, m.cursize);
  MSG_BeginReading(&read);
  TransientSyncLists lists;
  ASSERT_TRUE(DB_ReadTransientSyncLists(0, &read, &lists, false));
  DB_ApplyTransientSyncLists(0, &lists, false);

  // The report of one arms item, as the reliable binary command carries it: 1, the length,
  // then the message.
  auto reported = [&](uint32_t item) {
    for (int32_t n = 1; n <= g_clConn[0].reliableSequence; n++) {
      const uint8_t* c = reinterpret_cast<const uint8_t*>(g_clConn[0].reliableCommands[n % CL_MAX_RELIABLE_COMMANDS]);
      if (c[0] != 1) continue;
      NetMsg r;
      MSG_InitReadOnly(&r, c + 3, c[1] | (c[2] << 8));
      MSG_BeginReading(&r);
      if (MSG_ReadByte(&r) != DB_TRANSIENT_REPORT_COMMAND || MSG_ReadBits(&r, 4) != static_cast<uint32_t>(kArms)) continue;
      if (MSG_ReadBits(&r, 3) == 1 && MSG_ReadBits(&r, 11) == item - 1 && MSG_ReadBits(&r, 4) == 6) return true;
    }
    return false;
  };
  ASSERT_TRUE(CheckedFrame());
  EXPECT_TRUE(reported(5));
  EXPECT_EQ(DB_GetTransientSyncState()->lists[kArms].items[0], 5u | DB_TRANSIENT_ITEM_REPORTED);

  // The server's update: only the arms list, now item 9.
  uint8_t update[64] = {};
  MSG_Init(&m, update, sizeof(update));
  MSG_WriteByte(&m, DB_TRANSIENT_LIST_UPDATE_COMMAND);
  for (int c = 0; c < 6; c++) {
    MSG_WriteBit(&m, c == kArms);
    if (c == kArms) writeArms(&m, 9);
  }
  SV_SendBinaryServerCommand(slot, 1, update, m.cursize);
  for (int frame = 0; frame < 20 && !reported(9); frame++) ASSERT_TRUE(CheckedFrame());
  EXPECT_TRUE(reported(9)) << "the new item, reported once the update was taken";
  const TransientItemList& arms = DB_GetTransientSyncState()->lists[kArms];
  ASSERT_EQ(arms.count, 1);
  EXPECT_EQ(arms.items[0], 9u | DB_TRANSIENT_ITEM_REPORTED);
  DB_EndTransientSync(0);
}

}  // namespace
