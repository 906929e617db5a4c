// The server's transport: slots and settings, the frame's tick accounting, the connectionless
// handshake, client packets with their commands and moves, reliable server commands and the
// configstrings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bot/bot_names.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_server_stream.h"
#include "database/db_test_support.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "database/db_stream.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "online/community/content_version.h"
#include "net/net_test_peer.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_commands.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_configvalue.h"
#include "server/sv_connectionless.h"
#include "server/sv_game.h"
#include "server/sv_gamestate.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "support/player_data_defs.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"
#include "sv_test_client.h"
#include "support/expect_error.h"
#include "support/listen_server.h"
#include "online/platform/zq_memory.h"

namespace {

using svtest::Cmd;
using svtest::Fields;
using svtest::kPlayerId;
using svtest::Move;
using svtest::TestClient;
using svtest::Text;

// The server clock at the start of each test. Moves are dated from it, and the server refuses
// commands more than a second ahead of its clock.
constexpr int32_t kStartTime = 10000;

// The game's own client records: the game reads and writes them as it runs the clients.
GameClient* const s_gameClients = G_GetClient(0);

// The content checksum a connect must carry chains over the shared tables: one default
// table stands in for all of them.
class ServerTransportTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The initialiser of a local static runs once in the process, so the main thread is set up a
    // single time however many tests run. The comma expression only gives the static a value.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    // Paired with Com_LeaveErrorJumpPoint in TearDown; one without the other would carry the error
    // state into the next test.
    Com_EnterErrorJumpPoint();
    BeginZone(1, "code_pre_gfx_mp", 0x1);
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    // Has to follow the table's registration, so that the checksum is worked out from this table
    // and not kept from an earlier test.
    SV_ForgetContentChecksum();
    TestServer_InitSettings();
    // Settings outlive the tests that change them.
    for (uint32_t hash : {SV_DVAR_MAX_CLIENTS, SV_DVAR_PRIVATE_SLOTS, SV_DVAR_HOST_NAME}) {
      Dvar_SetFromReset(Dvar_FindByHash(hash), DVAR_SOURCE_INTERNAL);
    }
    q7test::TestRegisterPlayerDataDefs();
    TestServer_Start(kStartTime);
    // Clients send the low byte of this id with their messages. The test for old ids sends 0x11
    // instead, to play a client of another spawn.
    g_svServerId = 0x21;
    memset(s_gameClients, 0, sizeof(GameClient) * SV_MAX_CLIENTS);
    // A record that names another slot stands for a player watching someone else, which changes
    // how moves are budgeted, so each one starts with its own number.
    for (int i = 0; i < SV_MAX_CLIENTS; i++) s_gameClients[i].ps.clientNum = i;
    // The server gets the address and the stride of the client records and no entities, so it
    // reads player states straight from the array that the tests change.
    SV_LocateGameData(nullptr, 0, s_gameClients, sizeof(GameClient));
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
  }
  void TearDown() override {
    q7test::TestUnregisterPlayerDataDefs();
    // The handshake test switches the stream slots on; setting them up again keeps that from
    // reaching the next test.
    SV_StreamInit();
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    Com_LeaveErrorJumpPoint();
    DatabaseTest::TearDown();
  }

  // Carries matching values for each thing the connect compares, so a connect built from it is
  // refused only for what a test sets up. The extra text is appended directly behind the name, so
  // it has to begin with a backslash to open a new key.
  static std::string Userinfo(int qport, uint32_t challenge, const std::string& extra = "") {
    char text[512];
    snprintf(text, sizeof(text), "\\protocol\\%d\\checksum\\%d\\statver\\0 0\\qport\\%d\\challenge\\%u\\name\\Player%s",
             static_cast<int32_t>(Content_GetVersionStamp()), SV_GetContentChecksum(), qport, challenge, extra.c_str());
    return text;
  }
  // Only the matching version key, for userinfo lines that should pass the version check and fail
  // at a later one.
  static std::string Protocol() {
    return "\\protocol\\" + std::to_string(static_cast<int32_t>(Content_GetVersionStamp()));
  }
  static std::string ConnectLine(const std::string& userinfo, const char* id = kPlayerId) {
    return std::string("connect \"") + id + "\" \"" + userinfo + "\"";
  }

  // The challenge the server answers the client with.
  static uint32_t Challenge(TestClient& client, const char* id = kPlayerId) {
    client.Request(std::string("getchallenge 0 \"") + id + "\"");
    std::vector<std::vector<uint8_t>> replies = TestClient::Replies();
    // Exactly one reply is expected, so answers that an earlier request left unread also show up
    // here.
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty()) return 0;
    EXPECT_EQ(TestClient::ReplyText(replies[0]), "challengeResponse");
    // The number is a binary field behind the reply's text.
    NetMsg fields = TestClient::ReplyFields(replies[0]);
    return static_cast<uint32_t>(MSG_ReadLong(&fields));
  }

  // The command the server codes a client's first move against: its player state's.
  static UserCmd BaseOf(int clientNum) {
    // Moves are coded as differences from this command, so both sides have to begin with the same
    // one. It is read at the time of the call, after whatever the test changed in the player
    // state.
    UserCmd base;
    MSG_UserCmdFromPlayerState(&s_gameClients[clientNum].ps, &base);
    return base;
  }

  static ServerClient* Slot(const TestClient& client) {
    return SV_FindClientByAdrAndQport(client.adr(), client.qport());
  }

  // A local client through the whole handshake, its stats uploaded and its game state sent.
  ServerClient* Prime(TestClient& client) {
    // Challenge reads its own reply; the call below drains the answer to the connect, so that
    // later checks of the last reply do not see it.
    client.Request(ConnectLine(Userinfo(client.qport(), Challenge(client))));
    TestClient::Replies();
    ServerClient* slot = Slot(client);
    if (!slot) return nullptr;
    // Marks the whole stats upload as arrived, in place of sending it packet by packet.
    slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
    SV_SendClientGameState(slot);
    // The test client does not parse the game state, so it is handed the server id here. With a
    // wrong id its moves would be ignored as those of another spawn.
    client.serverId = static_cast<int>(g_svServerId & 0xFF);
    return slot;
  }

  // A primed client whose content checks and whose first move puts it in the world.
  ServerClient* Enter(TestClient& client) {
    ServerClient* slot = Prime(client);
    if (!slot) return nullptr;
    // The cp command is the content check and has to precede the move, since a move from an
    // unchecked client drops it. It uses up command sequence 1, so tests that enter a client this
    // way go on with 2.
    client.Send({Text(1, std::string("cp ") + DB_GetImagePackChecksums()), Move({Cmd(kStartTime)})},
                BaseOf(SV_ClientNumFor(slot)));
    EXPECT_EQ(slot->state, CS_ACTIVE);
    return slot;
  }
};

// ---- slots and settings ----

TEST_F(ServerTransportTest, SettingsTheHandshakeDependsOn) {
  EXPECT_EQ(Dvar_GetIntByHash(SV_DVAR_PROTOCOL), 58);
  EXPECT_STREQ(Dvar_GetStringByHash(SV_DVAR_HOST_NAME), "Zel4Host");
  EXPECT_EQ(Dvar_GetIntByHash(SV_DVAR_MAX_CLIENTS), 18);
  EXPECT_EQ(g_svs.clientCount, 18);
  EXPECT_EQ(g_svs.frameBackup, 8);
  // With integer division this holds for settings from 48 to 50; what counts is the resulting wait
  // of 20.
  EXPECT_EQ(1000 / Dvar_GetIntByHash(SV_DVAR_FRAME_RATE), 20) << "the server thread's turn wait";
  EXPECT_EQ(Dvar_GetIntByHash(SV_DVAR_MOVEMENT_BUDGET), 100);
  EXPECT_EQ(Dvar_GetIntByHash(SV_DVAR_RECONNECT_LIMIT), 3);
}

// Over IP the rate is held between 1000 and 90000 and is 25000 when the key is missing. A loopback
// client gets 99999 whatever it asks for, so a rate of 500 becomes 1000 in one case and 99999 in
// the other.
TEST_F(ServerTransportTest, RateFromTheUserinfo) {
  const struct {
    const char* userinfo;
    uint32_t type;
    int rate;
  } cases[] = {
      {"\\rate\\500", NA_IP, 1000},       {"\\rate\\100000", NA_IP, 90000}, {"\\name\\x", NA_IP, 25000},
      {"\\rate\\42000", NA_IP, 42000},    {"\\rate\\1000", NA_IP, 1000},    {"\\rate\\90000", NA_IP, 90000},
      {"\\rate\\500", NA_LOOPBACK, 99999}, {"", NA_LOOPBACK, 99999},
  };
  ServerClient* client = &g_svs.clients[2];
  for (const auto& c : cases) {
    I_strncpy(client->userinfo, c.userinfo, sizeof(client->userinfo));
    NET_SetAddressType(&client->netchan.remoteAddress, c.type);
    SV_UpdateClientRate(client);
    EXPECT_EQ(client->rate, c.rate) << c.userinfo << " type " << c.type;
  }
}

TEST_F(ServerTransportTest, RaisingAndLoweringTheSlotCountKeepsConnectedSlots) {
  g_svs.clients[0].state = CS_ACTIVE;
  g_svs.clients[5].state = CS_CONNECTED;
  strcpy(g_svs.clients[5].name, "five");
  // Four slots would cut off the client in slot 5, so the count goes back up to 5 + 1 = 6 and the
  // setting is rewritten to match.
  Dvar_SetIntByHash(SV_DVAR_MAX_CLIENTS, "", 4);
  SV_ChangeMaxClients();
  EXPECT_EQ(Dvar_GetIntByHash(SV_DVAR_MAX_CLIENTS), 6) << "raised back to the highest connected slot";
  EXPECT_EQ(g_svs.clientCount, 6);
  EXPECT_EQ(g_svs.clients[5].state, CS_CONNECTED);
  // Growing must carry over the contents of the slots, hence the checks of both states and the
  // name afterwards.
  Dvar_SetIntByHash(SV_DVAR_MAX_CLIENTS, "", 12);
  SV_ChangeMaxClients();
  EXPECT_EQ(g_svs.clientCount, 12);
  EXPECT_EQ(g_svs.clients[0].state, CS_ACTIVE);
  EXPECT_EQ(g_svs.clients[5].state, CS_CONNECTED);
  EXPECT_STREQ(g_svs.clients[5].name, "five");
}

// ---- the frame ----

TEST_F(ServerTransportTest, FrameTimeBecomesOwedTicks) {
  // A tick is 50 ms. Up to one tick ahead the whole frame counts; further ahead it is scaled by 50
  // / ahead, so 30 ms at 100 ahead count as 15 and 33 ms at 150 as 11. A frame that is not 0
  // counts at least 1: 10 ms at 5000 ahead round down to 0, become 1, and with a residual of 49
  // make a full tick.
  const struct {
    const char* label;
    int32_t residual;
    int32_t ahead;  // target time - server time before the frame
    int msec;
    int32_t targetMoved;
    int32_t residualAfter;
  } cases[] = {
      {"120 ms owes two ticks and leaves 20", 0, 0, 120, 100, 20},
      {"a caught-up thread takes 30 more on top of 20", 20, 0, 30, 50, 0},
      {"100 ahead: 30 ms count as 15", 20, 100, 30, 0, 35},
      {"150 ahead: 33 ms count as 11", 0, 150, 33, 0, 11},
      {"one tick ahead is not behind", 0, 50, 50, 50, 0},
      {"0 ms adds nothing even when behind", 40, 200, 0, 0, 40},
      {"a tiny share still counts 1", 49, 5000, 10, 50, 0},
  };
  for (const auto& c : cases) {
    // All three values are set again for each case, because the server thread runs the owed ticks
    // and moves the time on.
    g_svs.time = kStartTime;
    g_sv.targetTime = kStartTime + c.ahead;
    g_sv.timeResidual = c.residual;
    SV_Frame(c.msec);
    EXPECT_EQ(g_sv.targetTime - (kStartTime + c.ahead), c.targetMoved) << c.label;
    EXPECT_EQ(g_sv.timeResidual, c.residualAfter) << c.label;
    // Without this wait the thread could still be running ticks while the next case sets the
    // clock.
    SV_WaitForServerThread();
  }
}

TEST_F(ServerTransportTest, CountersAboutToWrapEndTheServer) {
  g_svs.time = 0x70000001;
  g_sv.targetTime = g_svs.time;
  Q7_EXPECT_COM_ERROR(SV_Frame(50), ERR_DROP, "EXE_SERVERRESTARTTIMEWRAP");
  g_svs.time = 0x70000000;
  g_sv.targetTime = g_svs.time;
  // Cleared so that nothing of the failed frame's 50 ms is added and the next 40 ms stay below a
  // tick.
  g_sv.timeResidual = 0;
  SV_Frame(40);  // owes nothing: no check
  g_svs.nextCachedSnapshotFrames = 0x7FFFFDFE;
  // The 40 ms left over and these 10 make a tick, so the checks run. The time stands exactly on
  // its limit and passes, which leaves the snapshot counter as the one to raise the error.
  Q7_EXPECT_COM_ERROR(SV_Frame(10), ERR_DROP, "EXE_SERVERRESTARTMISC\x1fnextCachedSnapshotFrames");
}

TEST_F(ServerTransportTest, ATickAdvancesTimeAndPublishesChangedServerInfo) {
  SV_WaitForServerThread();  // nothing pending: returns at once
  // Clears the marks left by SetUp, so that the tick below publishes because of the rename.
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Dvar_SetStringByHash(SV_DVAR_HOST_NAME, "", "Renamed");
  SV_RunTick();
  EXPECT_EQ(g_svs.time, kStartTime + 50);
  char info[1024];
  SV_GetConfigstring(SV_CONFIGSTRING_SERVER_INFO, info, sizeof(info));
  EXPECT_NE(strstr(info, "Renamed"), nullptr) << info;
  // Settings the clients share go into the key and value ranges.
  Dvar_RegisterString(0x5EC0DE01, "sv_sharedTestSetting", "one", DVAR_SYSTEMINFO);
  Dvar_SetStringByHash(0x5EC0DE01, "", "two");
  SV_RunTick();
  bool found = false;
  // Keys fill the first half of the range and values the second, so pair i is at KEYS + i and KEYS
  // + PAIRS + i. The test does not rely on which pair the setting gets, and looks for its value in
  // all of them.
  for (int i = 0; i < SV_SYSTEM_CONFIG_PAIRS && !found; i++) {
    char key[64];
    char value[64];
    SV_GetConfigstring(SV_CONFIGSTRING_SYSTEM_KEYS + i, key, sizeof(key));
    SV_GetConfigstring(SV_CONFIGSTRING_SYSTEM_KEYS + SV_SYSTEM_CONFIG_PAIRS + i, value, sizeof(value));
    found = !strcmp(value, "two") && key[0];
  }
  EXPECT_TRUE(found) << "the changed setting's value is published by the tick";
}

// ---- the handshake ----

TEST_F(ServerTransportTest, WholeHandshakeOverLoopback) {
  TestClient client(svtest::LoopbackAdr(), 777);
  const uint32_t challenge = Challenge(client);
  // XOR with the server time takes the time out again. What remains has 15 bits in each half, so
  // bits 31 and 15, the ones in the mask, must be clear.
  EXPECT_EQ((challenge ^ static_cast<uint32_t>(kStartTime)) & 0x80008000u, 0u)
      << "two 15-bit values, the first shifted by 16, over the server time";
  EXPECT_EQ(Challenge(client), challenge) << "the same address and id reuse their record";
  // The address is the same and only the id differs, so this shows that the id is part of what
  // identifies a record.
  Challenge(client, "0330000300000003");
  EXPECT_STREQ(g_svs.challenges[1].playerIdText, "0330000300000003") << "another id takes the oldest record";
  EXPECT_STREQ(g_svs.challenges[0].playerIdText, kPlayerId);

  // Switched on so that the connect response reports an active stream record.
  SV_StreamGetSlots()->enabled = true;
  // Asks for a rate of 5000 so that the check of the slot's rate proves a local client's wish is
  // passed over.
  client.Request(ConnectLine(Userinfo(777, challenge, "\\rate\\5000")));
  std::vector<std::vector<uint8_t>> replies = TestClient::Replies();
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(TestClient::ReplyText(replies[0]), "connectResponse");
  NetMsg fields = TestClient::ReplyFields(replies[0]);
  // The streamed sets: an active record, nobody to wait for, four empty lists.
  EXPECT_EQ(MSG_ReadBits(&fields, 1), 1u);
  // The fields are packed bits without names, so each must be read with its width and in order;
  // the chunk mask comes last.
  EXPECT_EQ(MSG_ReadBits(&fields, 18), 0u);
  for (const int bits : {5, 5, 5, 3}) EXPECT_EQ(MSG_ReadBits(&fields, bits), 0u);
  EXPECT_EQ(MSG_ReadBits(&fields, 31), q7test::TEST_PLAYERDATA_SYNC_CHUNKS) << "the chunks the definitions cover";
  ServerClient* slot = Slot(client);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot, &g_svs.clients[0]) << "a local client's search starts at 0";
  EXPECT_EQ(slot->state, CS_CONNECTED);
  EXPECT_EQ(slot->rate, SV_RATE_LOOPBACK);
  EXPECT_STREQ(slot->name, "Player");
  EXPECT_EQ(slot->playerId, 0x0110000100000001ull);
  EXPECT_EQ(slot->gamestateMessageNum, -1);
  EXPECT_EQ(slot->lastConnectTime, kStartTime);

  // A packet past the definitions' chunks is not taken (no answer); the last packet is 688 bytes.
  client.Request("stats", Fields().Short(777).Byte(SV_STAT_PACKET_COUNT - 1).Data(std::vector<uint8_t>(688, 9)).bytes);
  EXPECT_EQ(TestClient::Replies().size(), 0u);
  // The 20 chunks of 1240 bytes the definitions cover.
  uint32_t needed = q7test::TEST_PLAYERDATA_SYNC_CHUNKS;
  // Chunk number index is filled with index + 1, so that stored bytes can be traced to their
  // packet: the last byte of chunk 19, at 19 * 1240 + 1239, must be 20. Each answer is the mask of
  // chunks still missing, which loses one bit per packet.
  for (int index = 0; index < q7test::TEST_PLAYERDATA_SYNC_CHUNK_COUNT; index++) {
    const int length = 1240;
    client.Request("stats", Fields().Short(777).Byte(index).Data(std::vector<uint8_t>(length, index + 1)).bytes);
    replies = TestClient::Replies();
    ASSERT_EQ(replies.size(), 1u) << index;
    ASSERT_EQ(TestClient::ReplyText(replies[0]), "statResponse");
    needed &= ~(1u << index);
    NetMsg mask = TestClient::ReplyFields(replies[0]);
    EXPECT_EQ(MSG_ReadBits(&mask, 31), needed) << index;
  }
  EXPECT_EQ(slot->stats[0], 1);
  EXPECT_EQ(slot->stats[19 * 1240 + 1239], 20);
  EXPECT_EQ(slot->stats[18 * 1240], 19);
  EXPECT_NE(slot->stats[30 * 1240], 9) << "the packet past the chunks left nothing";

  client.Request("syncData", Fields().Short(777).bytes);
  EXPECT_EQ(TestClient::Replies().size(), 0u) << "a request without its 32-bit value is cut short";
  client.Request("syncData", Fields().Short(777).Long(0).bytes);
  replies = TestClient::Replies();
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(TestClient::ReplyText(replies[0]), "syncDataResponse");
  NetMsg pending = TestClient::ReplyFields(replies[0]);
  EXPECT_EQ(MSG_ReadBits(&pending, 18), 0u);

  // The game state, then the first move puts the client in the world.
  SV_SendClientGameState(slot);
  EXPECT_EQ(slot->state, CS_PRIMED);
  client.serverId = static_cast<int>(g_svServerId & 0xFF);
  client.Send({Text(1, "cp"), Move({Cmd(kStartTime + 20)})}, BaseOf(0));
  EXPECT_EQ(slot->state, CS_ACTIVE);
  EXPECT_EQ(slot->lastUsercmd.serverTime, kStartTime + 20);
  EXPECT_EQ(slot->lastClientCommand, 1);
  // Taking a packet from a local client puts this deadline at least 2000 ms past the server time.
  EXPECT_GE(g_svs.localPacketDeadline, kStartTime + 2000);
}

TEST_F(ServerTransportTest, StatPacketsTheServerDoesNotExpectAreIgnored) {
  TestClient client(svtest::LoopbackAdr(), 5);
  // A challenge of 0 is enough, because a loopback client is let in without a valid one; the
  // remote tests cover the check itself.
  client.Request(ConnectLine(Userinfo(5, 0)));
  TestClient::Replies();
  ServerClient* slot = Slot(client);
  ASSERT_NE(slot, nullptr);
  // Packets are numbered 0 to 30, so 31 is the first index out of range and 255 the largest a byte
  // can hold. The other two cases lack data: 1000 bytes in place of 1240, or nothing behind the
  // qport.
  const struct {
    const char* label;
    std::vector<uint8_t> fields;
  } cases[] = {
      {"index 31", Fields().Short(5).Byte(31).Data(std::vector<uint8_t>(1240, 9)).bytes},
      {"index 255", Fields().Short(5).Byte(255).Data(std::vector<uint8_t>(1240, 9)).bytes},
      {"cut short", Fields().Short(5).Byte(2).Data(std::vector<uint8_t>(1000, 9)).bytes},
      {"no index", Fields().Short(5).bytes},
  };
  for (const auto& c : cases) {
    client.Request("stats", c.fields);
    EXPECT_TRUE(TestClient::Replies().empty()) << c.label;
  }
  EXPECT_EQ(slot->statPacketsReceived, 0u);
  EXPECT_EQ(slot->stats[2 * 1240], 0) << "a packet cut short leaves the stats as they were";
  // An unknown qport finds no client.
  client.Request("stats", Fields().Short(6).Byte(0).Data(std::vector<uint8_t>(1240, 9)).bytes);
  EXPECT_EQ(slot->statPacketsReceived, 0u);
}

TEST_F(ServerTransportTest, ConnectRefusalsInTheirOrder) {
  // Where a case carries a second mismatch, the reply shows which check runs first: migration,
  // then version, then checksum, then stat version and stat format. The case for the other
  // version, for example, also has a wrong checksum, and the one for the checksum a wrong stat
  // version.
  const struct {
    const char* label;
    bool migrating;
    std::string userinfo;
    std::string reply;
  } cases[] = {
      {"a migration runs", true, Userinfo(5, 0), "error\nEXE_MIGRATION_IN_PROGRESS"},
      {"migration before version", true, "\\protocol\\57", "error\nEXE_MIGRATION_IN_PROGRESS"},
      {"other version", false, "\\protocol\\57\\checksum\\1", "error\nEXE_SERVER_IS_DIFFERENT_VER\x1f" "1.4\n"},
      {"other checksum", false,
       Protocol() + "\\checksum\\" + std::to_string(SV_GetContentChecksum() + 1) + "\\statver\\7 7",
       "error\nEXE_SERVER_IS_DIFFERENT_CHECKSUM"},
      {"other stat version", false,
       Protocol() + "\\checksum\\" + std::to_string(SV_GetContentChecksum()) + "\\statver\\7 0",
       "error\n\x1fStat version 7 does not match server stat version 0\n"},
      {"other stat format", false,
       Protocol() + "\\checksum\\" + std::to_string(SV_GetContentChecksum()) + "\\statver\\0 9",
       "error\n\x1fStat format checksum 9 does not match server format checksum 0\n"},
  };
  TestClient client(svtest::LoopbackAdr(), 5);
  for (const auto& c : cases) {
    SV_SetMigrationForTest(c.migrating, 0);
    client.Request(ConnectLine(c.userinfo));
    EXPECT_EQ(TestClient::LastReplyText(), c.reply) << c.label;
    EXPECT_EQ(Slot(client), nullptr) << c.label;
  }
  SV_SetMigrationForTest(false, 0);
}

TEST_F(ServerTransportTest, ReconnectsWithinThreeSecondsAreIgnored) {
  TestClient client(svtest::LoopbackAdr(), 5);
  client.Request(ConnectLine(Userinfo(5, 0)));
  ASSERT_EQ(TestClient::LastReplyText(), "connectResponse");
  ServerClient* slot = Slot(client);
  ASSERT_NE(slot, nullptr);
  g_svs.time += 2000;
  client.Request(ConnectLine(Userinfo(5, 0)));
  EXPECT_EQ(TestClient::LastReplyText(), "") << "ignored without a reply";
  EXPECT_EQ(slot->lastConnectTime, kStartTime);
  // 2000 + 1000 makes exactly 3000 ms since the accepted connect, which is already enough. The
  // ignored attempt did not restart the wait, or this one would come only 1000 ms after it.
  g_svs.time += 1000;
  client.Request(ConnectLine(Userinfo(5, 0)));
  EXPECT_EQ(TestClient::LastReplyText(), "connectResponse");
  EXPECT_EQ(slot->lastConnectTime, kStartTime + 3000);
  EXPECT_EQ(Slot(client), slot) << "the slot at that address is taken again";
}

TEST_F(ServerTransportTest, ConnectionlessCommandsReadIntoTheServerThreadsBuffers) {
  // The command line is cut at 1024 characters and at its line break; words are the
  // server tokenizer's.
  TestClient client(svtest::LoopbackAdr(), 5);
  // What follows the line break must not become part of the command, and the upper-case word must
  // still be recognised.
  client.Request("GETCHALLENGE 0 \"" + std::string(kPlayerId) + "\"\nconnect junk");
  EXPECT_EQ(TestClient::LastReplyText(), "challengeResponse") << "compared case-insensitively";
  // One word of 3000 characters, still 1024 long after the cut, matches no command and is passed
  // over in silence.
  client.Request(std::string(3000, 'x'));
  EXPECT_EQ(TestClient::LastReplyText(), "");
  client.Request("disconnect");
  EXPECT_EQ(TestClient::LastReplyText(), "") << "a farewell gets no answer";
}

TEST_F(ServerTransportTest, UnknownSequencedSendersAreToldToDisconnect) {
  TestClient stranger(svtest::LoopbackAdr(), 4242);
  // A message without operations still has a channel header, and its qport belongs to no slot.
  stranger.Send({});
  EXPECT_EQ(TestClient::LastReplyText(), "disconnect");
}

TEST_F(ServerTransportTest, BroadcastTypeAddressesMatchTheirOwnHostOnly) {
  // A match on host and qport moves the slot to the sender's port, so a client can go on after its
  // port changes. The host bytes have to be compared for this address type too, or a different
  // host with the same qport would take the slot over.
  ServerClient* slot = &g_svs.clients[3];
  slot->state = CS_ACTIVE;
  NET_SetAddressType(&slot->netchan.remoteAddress, NA_BROADCAST);
  const uint8_t host[4] = {10, 0, 0, 1};
  memcpy(slot->netchan.remoteAddress.ip, host, 4);
  slot->netchan.remoteAddress.port = 1000;
  slot->netchan.qport = 9;
  // Differs in the last host byte and in the port; the qport passed to the search is the slot's
  // own.
  NetAdr other = slot->netchan.remoteAddress;
  other.ip[3] = 2;
  other.port = 2000;
  EXPECT_EQ(SV_FindClientByAdrAndQport(other, 9), nullptr);
  EXPECT_EQ(slot->netchan.remoteAddress.port, 1000) << "another host cannot move the slot's port";
  NetAdr same = slot->netchan.remoteAddress;
  same.port = 3000;
  EXPECT_EQ(SV_FindClientByAdrAndQport(same, 9), slot);
  EXPECT_EQ(slot->netchan.remoteAddress.port, 3000);
}

TEST_F(ServerTransportTest, VoiceFailReachesTheNamedClientOnly) {
  TestClient listener(svtest::LoopbackAdr(), 5);
  ServerClient* target = Enter(listener);
  ASSERT_NE(target, nullptr);
  // Empties the replies of the handshake, so that the cases below see only voice answers.
  TestClient::Replies();
  // A remote sender in slot 4.
  ServerClient* sender = &g_svs.clients[4];
  sender->state = CS_ACTIVE;
  sender->netchan.remoteAddress = svtest::RemoteAdr(7, 100);
  sender->netchan.qport = 11;
  TestClient speaker(sender->netchan.remoteAddress, 11);
  // The request names its sender by qport and its target by slot. The answer goes to the target
  // and carries the sender's slot, 4 here. Target 18 is the first past the 18 slots, and slot 1
  // exists but is free.
  const struct {
    const char* label;
    int qport;
    int target;
    std::string reply;
  } cases[] = {
      {"known sender, active target", 11, 0, "voicefail 4"},
      {"unknown sender", 12, 0, ""},
      {"target out of range", 11, 18, ""},
      {"target slot not in the world", 11, 1, ""},
  };
  for (const auto& c : cases) {
    speaker.Request("icanthear", Fields().Short(c.qport).Byte(c.target).bytes);
    EXPECT_EQ(TestClient::LastReplyText(), c.reply) << c.label;
  }
}

TEST_F(ServerTransportTest, BotsJoinThroughTheConnect) {
  // With slot 0 taken, the two bots are expected in slots 1 and 2.
  g_svs.clients[0].state = CS_ACTIVE;  // the host
  NET_SetAddressType(&g_svs.clients[0].netchan.remoteAddress, NA_LOOPBACK);
  SV_BotForgetNames();
  SV_AddBot("Sarge");
  SV_AddBot("");
  const ServerClient* first = &g_svs.clients[1];
  const ServerClient* second = &g_svs.clients[2];
  ASSERT_EQ(first->state, CS_CONNECTED);
  EXPECT_EQ(first->clientKind, SV_CLIENT_KIND_BOT);
  EXPECT_STREQ(first->name, "Sarge");
  EXPECT_EQ(first->netchan.remoteAddress.type, static_cast<uint32_t>(NA_BOT));
  ASSERT_EQ(second->state, CS_CONNECTED);
  EXPECT_EQ(second->clientKind, SV_CLIENT_KIND_BOT);
  EXPECT_STREQ(second->name, BOT_FALLBACK_NAME) << "no names table is loaded";
  EXPECT_NE(first->netchan.qport, second->netchan.qport);
  // Bots get no server commands.
  SV_AddServerCommand(&g_svs.clients[1], 1, "e \"hi\"");
  EXPECT_EQ(first->reliableSequence, 0);
  // No free slot, no bot.
  for (ServerClient& slot : g_svs.clients) {
    if (slot.state == CS_FREE) slot.state = CS_ACTIVE;
  }
  EXPECT_EQ(SV_AddBot("Extra"), nullptr);
}

// ---- remote clients over UDP on 127.0.0.1 ----

class ServerRemoteTest : public ServerTransportTest {
 protected:
  void SetUp() override {
    ServerTransportTest::SetUp();
    // Stopped first in case the network is still running; the memory hooks have to be in place
    // before it starts and allocates.
    NET_StopPeerNetwork();
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
  }
  void TearDown() override {
    // The network goes down before the server state it was started on top of.
    NET_StopPeerNetwork();
    ServerTransportTest::TearDown();
  }
  NetAdr Register(const nettest::UdpPeer& peer, uint64_t id) { return nettest::RegisterPeer(peer, id); }
  // The text of the last datagram the peer got (without its length word and checksum).
  static std::string LastText(const nettest::UdpPeer& peer) {
    // Reads until nothing is waiting, at most 20 datagrams, and keeps the newest text, so an older
    // reply is not mistaken for the answer to the last request.
    std::string last;
    for (int i = 0; i < 20; i++) {
      bool got = false;
      std::vector<uint8_t> d = peer.Receive(&got);
      if (!got) break;
      if (d.size() < 8) continue;
      last = TestClient::ReplyText(std::vector<uint8_t>(d.begin() + 2, d.end() - 2));
    }
    return last;
  }
};

TEST_F(ServerRemoteTest, ChallengesAndSlotsOfRemoteClients) {
  Dvar_SetIntByHash(SV_DVAR_PRIVATE_SLOTS, "", 4);
  nettest::UdpPeer peer;
  TestClient client(Register(peer, 21), 31);
  // No challenge, then one of another id, then the right one.
  client.Request(ConnectLine(Userinfo(31, 12345)));
  EXPECT_EQ(LastText(peer), "error\nEXE_BAD_CHALLENGE");
  client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
  std::string text;
  uint32_t challenge = 0;
  // Read by hand and not through LastText, because the challenge sits in the fields behind the
  // text, which that helper does not return.
  for (int i = 0; i < 20; i++) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    std::vector<uint8_t> reply(d.begin() + 2, d.end() - 2);
    text = TestClient::ReplyText(reply);
    NetMsg fields = TestClient::ReplyFields(reply);
    challenge = static_cast<uint32_t>(MSG_ReadLong(&fields));
  }
  ASSERT_EQ(text, "challengeResponse");
  client.Request(ConnectLine(Userinfo(31, challenge), "0220000200000002"));
  EXPECT_EQ(LastText(peer), "error\nEXE_BAD_CHALLENGE") << "the challenge belongs to another id";
  client.Request(ConnectLine(Userinfo(31, challenge)));
  EXPECT_EQ(LastText(peer), "connectResponse");
  ServerClient* slot = Slot(client);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot, &g_svs.clients[4]) << "an uninvited remote client starts past the private slots";
  EXPECT_EQ(slot->rate, 25000);
  // The record is used: the same challenge does not let a second connect in.
  g_svs.time += 5000;
  // The 5000 ms put this attempt past the three seconds in which a reconnect is ignored, so it
  // does get an answer, and that answer is about the challenge.
  client.Request(ConnectLine(Userinfo(31, challenge)));
  EXPECT_EQ(LastText(peer), "error\nEXE_BAD_CHALLENGE");
}

TEST_F(ServerRemoteTest, AFullServerRefuses) {
  Dvar_SetIntByHash(SV_DVAR_MAX_CLIENTS, "", 3);
  SV_ChangeMaxClients();
  ASSERT_EQ(g_svs.clientCount, 3);
  g_svs.clients[1].state = CS_ACTIVE;
  g_svs.clients[2].state = CS_ACTIVE;
  NET_SetAddressType(&g_svs.clients[1].netchan.remoteAddress, NA_BOT);
  NET_SetAddressType(&g_svs.clients[2].netchan.remoteAddress, NA_BOT);
  // Gives the second bot another port, so that the two addresses are not equal.
  g_svs.clients[2].netchan.remoteAddress.port = 1;
  nettest::UdpPeer peer;
  TestClient client(Register(peer, 22), 8);
  uint32_t challenge = 0;
  {
    client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    ASSERT_TRUE(got);
    std::vector<uint8_t> reply(d.begin() + 2, d.end() - 2);
    NetMsg fields = TestClient::ReplyFields(reply);
    challenge = static_cast<uint32_t>(MSG_ReadLong(&fields));
  }
  client.Request(ConnectLine(Userinfo(8, challenge, "\\invited\\1")));
  EXPECT_EQ(LastText(peer), "error\nEXE_SERVERISFULL") << "slot 0 is kept for the host even for the invited";
  EXPECT_EQ(g_svs.clients[0].state, CS_FREE);
}

TEST_F(ServerRemoteTest, TheGameModuleMayRefuseAConnect) {
  // The password check belongs to the game and runs after the server's own checks, so the client
  // needs a valid challenge to get that far.
  Dvar_RegisterString(0xB552A254, "g_password", "", 0);
  Dvar_SetStringByHash(0xB552A254, "", "secret");
  nettest::UdpPeer peer;
  TestClient client(Register(peer, 23), 9);
  client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
  bool got = false;
  std::vector<uint8_t> d = peer.Receive(&got);
  ASSERT_TRUE(got);
  const std::vector<uint8_t> reply(d.begin() + 2, d.end() - 2);
  NetMsg fields = TestClient::ReplyFields(reply);
  const uint32_t challenge = static_cast<uint32_t>(MSG_ReadLong(&fields));
  client.Request(ConnectLine(Userinfo(9, challenge)));
  EXPECT_EQ(LastText(peer), "error\nGAME_INVALIDPASSWORD");
  // A slot had already been chosen when the game refused, so both the slot and its script object
  // have to be returned.
  for (int i = 0; i < g_svs.clientCount; i++) {
    EXPECT_EQ(g_svs.clients[i].state, CS_FREE) << i;
    EXPECT_EQ(g_svs.clients[i].scriptId, 0) << "the script object is given back";
  }
  // The setting outlives the test, and a password left in place would turn away clients of later
  // ones.
  Dvar_SetStringByHash(0xB552A254, "", "");
}

// ---- client packets ----

TEST_F(ServerTransportTest, AcknowledgementsOfWhatWasNeverSentAreRefused) {
  TestClient client(svtest::LoopbackAdr(), 5);
  ServerClient* slot = Enter(client);
  ASSERT_NE(slot, nullptr);
  // The two limits differ by one. Sequence 40 is the next message to go out, so 39 is the newest a
  // client can have seen, while reliable command 3 is already queued and may itself be
  // acknowledged.
  slot->reliableSequence = 3;
  slot->netchan.outgoingSequence = 40;
  const struct {
    const char* label;
    int32_t messageAck;
    int32_t reliableAck;
    bool taken;
  } cases[] = {
      {"both in range", 39, 3, true},
      {"a message not yet sent", 40, 3, false},
      {"a reliable command not yet queued", 39, 4, false},
      {"a negative message acknowledgement", -1, 3, false},
      {"a negative reliable acknowledgement", 39, INT32_MIN, false},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that a refused packet is seen to change nothing. That includes the
    // time of the last packet, which it must not refresh.
    slot->messageAcknowledge = 0;
    slot->reliableAcknowledge = 0;
    slot->lastPacketTime = 0;
    client.messageAck = c.messageAck;
    client.reliableAck = c.reliableAck;
    client.Send({});
    EXPECT_EQ(slot->messageAcknowledge, c.taken ? c.messageAck : 0) << c.label;
    EXPECT_EQ(slot->reliableAcknowledge, c.taken ? c.reliableAck : 0) << c.label;
    EXPECT_EQ(slot->lastPacketTime, c.taken ? g_svs.time : 0) << c.label;
  }
}

TEST_F(ServerTransportTest, ReliableClientCommandsBySequence) {
  TestClient client(svtest::LoopbackAdr(), 5);
  ServerClient* slot = Enter(client);
  ASSERT_NE(slot, nullptr);
  // Sequences up to the last are skipped, the next one runs.
  client.Send({Text(1, "automantle 1"), Text(2, "userinfo \\name\\Renamed")});
  // Enter already used sequence 1, so the first command is a repeat and only the second one is
  // new.
  EXPECT_STREQ(slot->name, "Renamed");
  EXPECT_EQ(slot->lastClientCommand, 2);
  client.Send({Text(2, "userinfo \\name\\Again")});
  EXPECT_STREQ(slot->name, "Renamed");
  // A gap drops the client.
  client.Send({Text(4, "userinfo \\name\\Lost")});
  // After 2 the server expects 3. Getting 4 means that a command is missing, and running it would
  // break the order, so the client is dropped and the name stays.
  EXPECT_EQ(slot->state, CS_ZOMBIE);
  EXPECT_STREQ(slot->name, "Renamed");
}

TEST_F(ServerTransportTest, AnOldServerIdRunsOnlyTheCommandsMarkedForIt) {
  TestClient client(svtest::LoopbackAdr(), 5);
  ServerClient* slot = Enter(client);
  ASSERT_NE(slot, nullptr);
  client.serverId = 0x11;  // another spawn
  client.Send({Text(2, "userinfo \\name\\Renamed"), Move({Cmd(kStartTime + 100)})}, BaseOf(0));
  EXPECT_STREQ(slot->name, "Player") << "userinfo is not run for an old server id";
  // The command counts as received although it was not run; otherwise sequence 3 below would look
  // like a gap.
  EXPECT_EQ(slot->lastClientCommand, 2);
  EXPECT_EQ(slot->lastUsercmd.serverTime, kStartTime) << "moves are not taken";
  client.Send({Text(3, "disconnect")});
  EXPECT_EQ(slot->state, CS_ZOMBIE) << "disconnect is";
}

TEST_F(ServerTransportTest, MalformedClientMessagesStopReading) {
  TestClient client(svtest::LoopbackAdr(), 5);
  ServerClient* slot = Enter(client);
  ASSERT_NE(slot, nullptr);
  // Three bad lengths: 1025 is one over the limit, 1500 claims far more than the three bytes that
  // follow, and 0x8001 is negative as a signed 16-bit number.
  svtest::ClientOp tooLong{svtest::ClientOp::BINARY};
  tooLong.sequence = 2;
  tooLong.bytes = std::vector<uint8_t>(1025, 'a');
  svtest::ClientOp lying{svtest::ClientOp::BINARY};
  lying.sequence = 2;
  lying.bytes = {'a', 1, 2};
  lying.binaryLength = 1500;
  svtest::ClientOp negative{svtest::ClientOp::BINARY};
  negative.sequence = 2;
  negative.bytes = {'a'};
  negative.binaryLength = 0x8001;
  for (const svtest::ClientOp& op : {tooLong, lying, negative}) {
    client.Send({op, Move({Cmd(kStartTime + 50)})}, BaseOf(0));
    EXPECT_EQ(slot->lastClientCommand, 1);
    EXPECT_EQ(slot->lastUsercmd.serverTime, kStartTime) << "nothing after the bad command runs";
    EXPECT_EQ(slot->state, CS_ACTIVE) << "and nobody is dropped for it";
  }
  // A binary message of exactly 1024 bytes is taken.
  svtest::ClientOp full{svtest::ClientOp::BINARY};
  full.sequence = 2;
  full.bytes = std::vector<uint8_t>(1024, 'a');
  client.Send({full});
  EXPECT_EQ(slot->lastClientCommand, 2);
  // A message that expands past 2048 bytes is dropped whole.
  client.DeliverDirect(
      client.Packet({Text(3, std::string(1000, 'x')), Text(4, std::string(1000, 'y')), Text(5, std::string(1000, 'z'))},
                    UserCmd{}));
  // Three texts of 1000 characters expand to more than 3000 bytes. The whole message is refused,
  // so not even command 3 runs, although it is next in order.
  EXPECT_EQ(slot->lastClientCommand, 2);
  // A message cut short runs what it holds and nothing past the cut.
  std::vector<uint8_t> packet = client.Packet({Text(3, "vdr"), Text(4, "vdr")}, UserCmd{});
  // Taking three bytes off the end spoils the second command and leaves the first one whole.
  packet.resize(packet.size() - 3);
  client.Deliver(packet);
  EXPECT_EQ(slot->lastClientCommand, 3);
  EXPECT_EQ(slot->state, CS_ACTIVE);
}

// ---- user commands ----

class ServerMoveTest : public ServerTransportTest {
 protected:
  void SetUp() override {
    ServerTransportTest::SetUp();
    slot_ = Enter(client_);
    ASSERT_NE(slot_, nullptr);
    ps_ = &s_gameClients[0].ps;
    // The budget rules follow a player that moves by itself; the game runs no level here, so
    // its clock is put past every command the tests send.
    ps_->pm_type = PM_TYPE_NORMAL;
    s_gameClients[0].sessionstate = 0;  // a spectator flies by the spectator rules
    G_GetLevel()->time = kStartTime + 100000;
    // The first move ran; the tick's budget starts again.
    SV_SendClientMessages();
  }
  // The server's view of the client's base command: its player state.
  UserCmd Base() const { return BaseOf(0); }
  // Count replaces the number of commands stated in the message, for tests that send a false one.
  void SendMove(std::vector<UserCmd> cmds, int count = -1) { client_.Send({Move(std::move(cmds), count)}, Base()); }
  // Head and tail only count up, and the index into the array is masked with 7, so their
  // difference is the number of commands waiting.
  int Queued() const { return slot_->cmdQueueTail - slot_->cmdQueueHead; }

  TestClient client_{svtest::LoopbackAdr(), 5};
  ServerClient* slot_ = nullptr;
  PlayerState* ps_ = nullptr;
};

TEST_F(ServerMoveTest, MovesWithABadCountAreIgnored) {
  for (int count : {0, 33}) {
    std::vector<UserCmd> cmds;
    // A move may hold 1 to 32 commands. For a stated count of 0 one command is still built, so
    // that there is something behind the false count.
    for (int i = 0; i < (count ? count : 1); i++) cmds.push_back(Cmd(kStartTime + 10 * (i + 1)));
    SendMove(cmds, count);
    EXPECT_EQ(slot_->lastUsercmd.serverTime, kStartTime) << count;
    EXPECT_EQ(slot_->state, CS_ACTIVE) << count;
  }
  SendMove({Cmd(kStartTime + 10)});
  EXPECT_EQ(slot_->lastUsercmd.serverTime, kStartTime + 10);
}

// A command dated past the server's clock by more than a second is refused as it arrives: it
// neither runs nor spends the budget, nor becomes the last command that later ones must pass.
TEST_F(ServerMoveTest, CommandsMoreThanASecondAheadOfTheServerAreRefused) {
  struct Row {
    int32_t lead;
    bool taken;
  };
  // The limit itself is allowed: 1000 ms ahead is taken and 1001 is not.
  for (const Row& row : {Row{1001, false}, Row{20001, false}, Row{1000, true}}) {
    SCOPED_TRACE(row.lead);
    // Both clocks go back for each row, so that a command of one row cannot make those of the next
    // look old.
    ps_->commandTime = kStartTime;
    slot_->lastUsercmd.serverTime = kStartTime;
    SV_SendClientMessages();
    SendMove({Cmd(kStartTime + row.lead)});
    EXPECT_EQ(slot_->lastUsercmd.serverTime, row.taken ? kStartTime + row.lead : kStartTime);
    // A taken command costs the time it covers, here 1000. That may exceed the budget of 100,
    // because the budget is tested before the command's time is added.
    EXPECT_EQ(slot_->budgetUsed, row.taken ? row.lead : 0);
    // A command of the present still runs after a refused one.
    SV_SendClientMessages();
    SendMove({Cmd(kStartTime + row.lead), Cmd(kStartTime + 16)});
    // After a refused command, the one at 16 is the newest and runs. After the taken lead of 1000
    // it is older than the last command and is dropped.
    EXPECT_EQ(slot_->lastUsercmd.serverTime, row.taken ? kStartTime + row.lead : kStartTime + 16);
  }
}

// A client that joins with commands of another server's clock still in its packet (32 of a
// server that had run 30 s, then one of this one's) enters the world with this clock's command,
// and its next commands run.
TEST_F(ServerTransportTest, AFirstMoveEntersTheWorldWithItsCommandOfTheServersClock) {
  TestClient client(svtest::LoopbackAdr(), 7);
  ServerClient* slot = Prime(client);
  ASSERT_NE(slot, nullptr);
  const int clientNum = SV_ClientNumFor(slot);
  std::vector<UserCmd> stale;
  // 31 commands, so that adding one of this server's clock makes exactly the 32 a move may hold.
  // The first is 30 s ahead, far beyond the second that is allowed.
  for (int i = 0; i < 31; i++) stale.push_back(Cmd(kStartTime + 30000 + 16 * i));
  client.Send({Text(1, std::string("cp ") + DB_GetImagePackChecksums()), Move(stale)}, BaseOf(clientNum));
  EXPECT_EQ(slot->state, CS_PRIMED) << "a move of only another clock's commands enters nothing";
  stale.push_back(Cmd(kStartTime + 16));
  // The content check went through with the message before, even though its move entered nothing,
  // so it is not sent again.
  client.Send({Move(stale)}, BaseOf(clientNum));
  ASSERT_EQ(slot->state, CS_ACTIVE);
  EXPECT_EQ(slot->lastUsercmd.serverTime, kStartTime + 16);
  // Set by hand as in ServerMoveTest, since this test uses the plain fixture: the budget applies
  // to a player that moves by itself, and the level clock is put past every command.
  s_gameClients[clientNum].ps.pm_type = PM_TYPE_NORMAL;
  G_GetLevel()->time = kStartTime + 100000;
  SV_SendClientMessages();
  client.Send({Move({Cmd(kStartTime + 32)})}, BaseOf(clientNum));
  EXPECT_EQ(slot->lastUsercmd.serverTime, kStartTime + 32) << "the next command runs at once";
}

TEST_F(ServerMoveTest, TheBudgetRunsTwoOfThreeAndQueuesTheThird) {
  ps_->commandTime = kStartTime;
  // Each command costs 60 ms. The amount used before each is 0, 60 and 120, so the third finds the
  // budget of 100 spent and waits.
  SendMove({Cmd(kStartTime + 60), Cmd(kStartTime + 120), Cmd(kStartTime + 180)});
  EXPECT_EQ(ps_->commandTime, kStartTime + 120) << "tested before the time is added: 0 and 60 are below 100";
  EXPECT_EQ(slot_->budgetUsed, 120);
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(slot_->view.word, 0u) << "the queue stopped at the budget in the same pass";
  SV_SendClientMessages();  // the tick's budget reset
  // No packet arrived in between; the pass itself runs what was left in the queue.
  SV_WaitAndReadPackets();
  EXPECT_EQ(ps_->commandTime, kStartTime + 180);
  EXPECT_EQ(Queued(), 0);
}

TEST_F(ServerMoveTest, MovesDuringAHostMigrationDoNotRun) {
  ps_->commandTime = kStartTime;
  SV_SetMigrationForTest(true, SV_MIGRATION_FLAG_REQUESTED);
  SendMove({Cmd(kStartTime + 60)});
  EXPECT_EQ(ps_->commandTime, kStartTime) << "the match is frozen while it is handed over";
  SV_SetMigrationForTest(false, 0);
  SV_SendClientMessages();
  SendMove({Cmd(kStartTime + 120)});
  EXPECT_EQ(ps_->commandTime, kStartTime + 120);
}

TEST_F(ServerMoveTest, SpectatorsHaveNoBudget) {
  ps_->commandTime = kStartTime;
  // A player state with a number other than its own slot, 0 here, marks the client as a spectator.
  ps_->clientNum = 3;  // watching another player
  SendMove({Cmd(kStartTime + 60), Cmd(kStartTime + 120), Cmd(kStartTime + 180)});
  EXPECT_EQ(ps_->commandTime, kStartTime + 180) << "the packet pass runs the queued one at once";
  EXPECT_EQ(Queued(), 0);
}

TEST_F(ServerMoveTest, TheQueueKeepsTheNewestEight) {
  ps_->commandTime = kStartTime;
  slot_->budgetUsed = 100;  // nothing runs at once
  std::vector<UserCmd> cmds;
  // Nine commands for eight places: the one at 10 is discarded and 20 to 90 stay.
  for (int i = 1; i <= 9; i++) cmds.push_back(Cmd(kStartTime + 10 * i));
  SendMove(cmds);
  EXPECT_EQ(Queued(), 8);
  EXPECT_EQ(slot_->cmdQueue[slot_->cmdQueueHead & 7].serverTime, kStartTime + 20) << "the oldest was discarded";
  // Repeats of queued commands and commands older than the last run are dropped.
  SendMove({Cmd(kStartTime + 50), Cmd(kStartTime + 90), Cmd(kStartTime + 100)});
  // 50 and 90 are in the queue already. Only 100 is new, and storing it pushes out the one at 20,
  // so the number stays 8.
  EXPECT_EQ(Queued(), 8);
  EXPECT_EQ(slot_->cmdQueue[(slot_->cmdQueueTail - 1) & 7].serverTime, kStartTime + 100);
  // Older than the last command, so it must not be stored behind newer ones.
  SendMove({Cmd(kStartTime - 5)});
  EXPECT_EQ(slot_->cmdQueue[(slot_->cmdQueueTail - 1) & 7].serverTime, kStartTime + 100);
}

uint64_t s_clockMs;
uint64_t ManualClock() { return s_clockMs; }

TEST_F(ServerMoveTest, AcknowledgedSnapshotsMeasureThePing) {
  Sys_SetTimeSourceForTest(ManualClock, 0.001);
  s_clockMs = 0;
  Sys_GetTimeMs();  // the clock's base
  // Lets acknowledgements up to 9 pass the check against messages never sent.
  slot_->netchan.outgoingSequence = 10;
  slot_->ping = 50;
  const int mask = g_svs.frameMask;
  // The cases run in order and share state: the last round trip stays 40 through those that
  // measure nothing. Eight frames are kept, so messages 4 and 12 share a slot, and an
  // acknowledgement of 4 finds the frame of 12 there.
  const struct {
    const char* label;
    bool again;            // the previous case's frame, acknowledged once more
    int32_t ack;
    int32_t frameMessage;  // the message the frame slot last held
    int32_t sentAgo;       // ms before the move arrives; -1: never sent
    int32_t pingBefore;
    int32_t pingAfter;
    int32_t roundTrip;     // the last round trip after the move
  } cases[] = {
      {"a frame acknowledged once: the round trip", false, 3, 3, 40, 50, 40, 40},
      {"the same frame again: nothing more", true, 3, 3, 40, 40, 40, 40},
      {"a slot holding another message: no ping", false, 4, 12, 70, 40, 40, 40},
      {"a slot never sent: no ping", false, 5, 5, -1, 40, 40, 40},
      {"a longer trip lets the ping grow by one", false, 6, 6, 300, 100, 101, 300},
      {"above the growth limit it stays", false, 7, 7, 300, 101, 101, 300},
  };
  for (const auto& c : cases) {
    ClientSnapshotFrame* frame = &slot_->frames[c.ack & mask];
    if (!c.again) {
      s_clockMs += 1000;
      frame->messageNum = c.frameMessage;
      // Counted back from the present, so 40 here gives a round trip of 40 ms; a sent time of 0
      // stands for never sent.
      frame->sentTime = c.sentAgo < 0 ? 0 : static_cast<int32_t>(s_clockMs) - c.sentAgo;
      // A value of -1 means not yet acknowledged. The repeated case leaves the field alone, so its
      // frame already has a time and is not measured again.
      frame->ackTime = -1;
    }
    slot_->ping = c.pingBefore;
    client_.messageAck = c.ack;
    // Dated 10 ms past the last command, so each case's move is new.
    SendMove({Cmd(slot_->lastUsercmd.serverTime + 10)});
    EXPECT_EQ(slot_->ping, c.pingAfter) << c.label;
    EXPECT_EQ(slot_->lastRoundTrip, c.roundTrip) << c.label;
  }
  EXPECT_EQ(slot_->roundTrips[3 & mask], 40);
  // The case for message 4 ran with the clock at 2000, and the three after it moved the clock on
  // to 5000, hence the 3000.
  EXPECT_EQ(slot_->frames[4 & mask].ackTime, static_cast<int32_t>(Sys_GetTimeMs()) - 3000)
      << "the acknowledgement time is kept even without a ping";
  // Gives the real clock back; later tests would otherwise run on one that stands still.
  Sys_SetTimeSourceForTest(nullptr, 0);
}

TEST_F(ServerMoveTest, AMoveBringsASlowSnapshotForward) {
  slot_->netchan.outgoingSequence = 10;
  slot_->snapshotIntervalMultiplier = 2;
  slot_->nextSnapshotTime = g_svs.time + 500;
  client_.messageAck = 3;
  SendMove({Cmd(kStartTime + 10)});
  // One interval of 50 ms times the multiplier 2 makes 100, sooner than the 500 that were set. The
  // acknowledged message also becomes the base of the next delta.
  EXPECT_EQ(slot_->nextSnapshotTime, g_svs.time + 100);
  EXPECT_EQ(slot_->deltaMessage, 3);
  SendMove({Cmd(kStartTime + 20)});
  EXPECT_EQ(slot_->ackRing[(slot_->ackCount - 1) & 31], 3u);
  EXPECT_NE(slot_->ackRing[(slot_->ackCount - 2) & 31], 3u) << "an acknowledgement is stored once";
  // Too many messages in flight: the snapshot keeps its time.
  slot_->nextSnapshotTime = g_svs.time + 500;
  // With 30 as the next message and 3 acknowledged, about 27 are under way, too many for the
  // snapshot to be sent early.
  slot_->netchan.outgoingSequence = 30;
  SendMove({Cmd(kStartTime + 30)});
  EXPECT_EQ(slot_->nextSnapshotTime, g_svs.time + 500);
}

TEST_F(ServerMoveTest, TooManyUnacknowledgedServerCommandsStopMoves) {
  // 128 unacknowledged commands are as many as the ring holds.
  slot_->reliableSequence = 128;
  slot_->reliableAcknowledge = 0;
  client_.reliableAck = 0;
  SendMove({Cmd(kStartTime + 10)});
  EXPECT_EQ(slot_->lastUsercmd.serverTime, kStartTime);
  EXPECT_EQ(slot_->reliableAcknowledge, 128) << "the packet level takes the sequence as acknowledged";
}

TEST_F(ServerMoveTest, AMoveBeforeTheContentCheckDropsTheClient) {
  TestClient other(svtest::LoopbackAdr(), 6);
  ServerClient* slot = &g_svs.clients[7];
  slot->state = CS_PRIMED;
  // Copying the entered client's channel gives slot 7 a working loopback connection. It then needs
  // a qport of its own, so that the search finds it and not slot 0, and an incoming sequence of 0,
  // so that the new client's first packet is not taken for an old one.
  slot->netchan = slot_->netchan;
  slot->netchan.qport = 6;
  slot->netchan.incomingSequence = 0;
  slot->pureState = SV_PURE_UNCHECKED;
  other.serverId = client_.serverId;
  other.Send({Move({Cmd(kStartTime + 10)})}, BaseOf(7));
  EXPECT_EQ(slot->state, CS_ZOMBIE);
}

// ---- reliable server commands ----

class ServerCommandTest : public ServerTransportTest {
 protected:
  void SetUp() override {
    ServerTransportTest::SetUp();
    client_ = &g_svs.clients[1];
    client_->state = CS_ACTIVE;
    NET_SetAddressType(&client_->netchan.remoteAddress, NA_LOOPBACK);
  }
  // Lists the commands not yet acknowledged, oldest first. The ring has 128 places, so sequence
  // 128 lies in place 0 and 129 would fall on place 1.
  std::vector<std::string> Pending() const {
    std::vector<std::string> texts;
    for (int s = client_->reliableAcknowledge + 1; s <= client_->reliableSequence; s++) {
      texts.push_back(client_->reliableCommands[s & 127].text);
    }
    return texts;
  }
  ServerClient* client_ = nullptr;
};

TEST_F(ServerCommandTest, NewerCommandsSupersedePendingOnes) {
  using Texts = std::vector<std::string>;
  // The older command is taken out and the new one goes to the end, so in the first row "e hi"
  // moves ahead of the change to 500. The index is compared as a whole number: 50 and 5000 do not
  // match 500, although they share leading digits.
  const struct {
    const char* label;
    Texts sent;
    Texts pending;
  } cases[] = {
      {"a configstring replaces its older change", {"d 500 old", "e hi", "d 500 new"}, {"e hi", "d 500 new"}},
      {"other indexes stay", {"d 500 a", "d 50 b", "d 5000 c"}, {"d 500 a", "d 50 b", "d 5000 c"}},
      {"index 1231 is never replaced", {"d 1231 a", "d 1231 b"}, {"d 1231 a", "d 1231 b"}},
      {"a, l, o and w replace any of their byte", {"a 1", "l 1", "a 2", "w x", "w"}, {"l 1", "a 2", "w"}},
      {"q by its word", {"q one 1", "q two 2", "q one 3"}, {"q two 2", "q one 3"}},
      {"identical texts", {"e \"x\"", "k", "e \"x\""}, {"k", "e \"x\""}},
      {"a prefix is not identical", {"e hello world", "e hello"}, {"e hello world", "e hello"}},
      {"other bytes pile up", {"k 1", "k 1 2"}, {"k 1", "k 1 2"}},
  };
  for (const auto& c : cases) {
    // All three counters go back together, since what is pending and what is unsent are both
    // counted from them.
    client_->reliableSequence = client_->reliableAcknowledge = client_->reliableSent = 0;
    for (const std::string& text : c.sent) SV_AddServerCommand(client_, 1, text.c_str());
    EXPECT_EQ(Pending(), c.pending) << c.label;
  }
}

TEST_F(ServerCommandTest, SentCommandsAreNotReplaced) {
  SV_AddServerCommand(client_, 1, "d 500 old");
  client_->reliableSent = 1;  // already written into a message
  // The client may already hold sequence 1 with the old text, so that entry can no longer be taken
  // out and the new text goes out as sequence 2.
  SV_AddServerCommand(client_, 1, "d 500 new");
  EXPECT_EQ(Pending(), (std::vector<std::string>{"d 500 old", "d 500 new"}));
}

TEST_F(ServerCommandTest, UnreliableCommandsWaitBehindTooManyPending) {
  // The texts all differ, so none replaces another and the sequence really reaches 70.
  for (int i = 0; i < 70; i++) SV_AddServerCommand(client_, 1, ("e " + std::to_string(i)).c_str());
  ASSERT_EQ(client_->reliableSequence, 70);
  SV_AddServerCommand(client_, 0, "e dropped");
  EXPECT_EQ(client_->reliableSequence, 70);
  SV_AddServerCommand(client_, 1, "e kept");
  EXPECT_EQ(client_->reliableSequence, 71);
  // Unreliable commands still unsent are pruned once the client is not in the world.
  client_->reliableSequence = client_->reliableAcknowledge = client_->reliableSent = 0;
  // The second argument is 0 only for "e 2", which makes it the one unreliable command of the
  // three.
  for (const char* text : {"e 1", "e 2", "e 3"}) SV_AddServerCommand(client_, text[2] != '2', text);
  client_->state = CS_PRIMED;
  SV_AddServerCommand(client_, 1, "e 4");
  EXPECT_EQ(Pending(), (std::vector<std::string>{"e 1", "e 3", "e 4"}));
  // Bots get nothing.
  client_->clientKind = SV_CLIENT_KIND_BOT;
  SV_AddServerCommand(client_, 1, "e 5");
  EXPECT_EQ(Pending().size(), 3u);
}

TEST_F(ServerCommandTest, TheHundredTwentyNinthCommandOverflowsTheRing) {
  // Fills the ring completely: 1 to 127 in the places of their own number and 128 in place 0. One
  // more would fall on place 1, where the oldest pending command still waits.
  for (int i = 1; i <= 128; i++) SV_AddServerCommand(client_, 1, ("e " + std::to_string(i)).c_str());
  ASSERT_EQ(client_->reliableSequence, 128);
  EXPECT_STREQ(client_->reliableCommands[1].text, "e 1");
  SV_AddServerCommand(client_, 1, "e 129");
  EXPECT_EQ(client_->reliableSequence, 128) << "the ring never holds 129";
  EXPECT_STREQ(client_->reliableCommands[1].text, "e 1") << "the oldest pending command is kept";
  // The notice is written over the newest command, in place 0, so no new sequence is needed. The
  // disconnect goes out at once, while the slot itself is only marked for the drop.
  EXPECT_STREQ(client_->reliableCommands[0].text, "r \"EXE_SERVERCOMMANDOVERFLOW\"") << "the last one says why";
  EXPECT_STREQ(client_->pendingDropReason, "EXE_SERVERCOMMANDOVERFLOW");
  EXPECT_EQ(TestClient::LastReplyText(), "disconnect");
  SV_SendClientMessages();  // the next check drops the slot
  EXPECT_EQ(client_->state, CS_ZOMBIE);
}

TEST_F(ServerCommandTest, BinaryCommands) {
  const uint8_t bytes[] = {'G', 1, 2, 3};
  SV_AddBinaryServerCommand(client_, 1, bytes, sizeof(bytes));
  // The entry starts with Z, a zero byte and the length as 16 bits, low byte first; the bytes
  // follow from offset 4. That header is why 1020 is the largest payload: with it the entry comes
  // to 1024.
  const char* entry = client_->reliableCommands[1].text;
  EXPECT_EQ(entry[0], 'Z');
  EXPECT_EQ(entry[1], 0);
  EXPECT_EQ(entry[2], 4);
  EXPECT_EQ(entry[3], 0);
  EXPECT_EQ(memcmp(entry + 4, bytes, 4), 0);
  std::vector<uint8_t> big(1021);
  Q7_EXPECT_COM_ERROR(SV_AddBinaryServerCommand(client_, 1, big.data(), 1021), ERR_DROP, "1021 bytes");
  SV_AddBinaryServerCommand(client_, 1, big.data(), 1020);
  // The refused command took no sequence number: the first one and the one of 1020 bytes make 2.
  EXPECT_EQ(client_->reliableSequence, 2);
}

TEST_F(ServerCommandTest, ServerCommandsToEveryClientInTheWorldOrPrimed) {
  g_svs.clients[2].state = CS_CONNECTED;
  g_svs.clients[3].state = CS_PRIMED;
  // 255 addresses every client. Slot 2 is only connected and gets nothing, slots 1 and 3 do.
  // Number 40 is past the slots and reaches nobody.
  SV_GameSendServerCommand(255, 1, "e \"all\"");
  SV_GameSendServerCommand(3, 1, "e \"three\"");
  SV_GameSendServerCommand(40, 1, "e \"nobody\"");
  EXPECT_EQ(client_->reliableSequence, 1);
  EXPECT_EQ(g_svs.clients[2].reliableSequence, 0);
  EXPECT_EQ(g_svs.clients[3].reliableSequence, 2);
  EXPECT_STREQ(g_svs.clients[3].reliableCommands[2].text, "e \"three\"");
}

// ---- configstrings ----

TEST_F(ServerCommandTest, ConfigstringChangesGoToPrimedAndActiveClients) {
  SV_SetConfigstring(500, "one");
  SV_SetConfigstring(500, "two");
  // The change to "one" was still unsent, so "two" took its place and the sequence stays at 1.
  EXPECT_EQ(Pending(), (std::vector<std::string>{"d 500 two"}));
  SV_SetConfigstring(500, "two");
  EXPECT_EQ(client_->reliableSequence, 1) << "the text it has already sends nothing";
  SV_SetConfigstring(1231, "x");
  SV_SetConfigstring(1231, "y");
  EXPECT_EQ(Pending(), (std::vector<std::string>{"d 500 two", "d 1231 x", "d 1231 y"}));
  // While loading nothing is sent; the game state carries the store.
  g_sv.state = SS_LOADING;
  SV_SetConfigstring(600, "quiet");
  EXPECT_EQ(client_->reliableSequence, 3);
  char text[32];
  SV_GetConfigstring(600, text, sizeof(text));
  EXPECT_STREQ(text, "quiet");
  // A restart is still in the loading state but has clients that go on from before, so changes are
  // sent to them again.
  g_sv.restarting = 1;
  SV_SetConfigstring(600, "restart");
  EXPECT_EQ(client_->reliableSequence, 4);
}

TEST_F(ServerCommandTest, ConfigstringStore) {
  SV_SetConfigstring(10, "MixedCase");
  // Whether a text keeps its case depends on its index: 10 keeps it and 1300 is stored in lower
  // case.
  SV_SetConfigstring(1300, "MixedCase");
  char text[SV_MAX_CONFIGSTRING_CHARS + 1];
  SV_GetConfigstring(10, text, sizeof(text));
  EXPECT_STREQ(text, "MixedCase");
  SV_GetConfigstring(1300, text, sizeof(text));
  EXPECT_STREQ(text, "mixedcase");
  // A size of 4 leaves room for three characters and the terminating zero.
  SV_GetConfigstring(10, text, 4);
  EXPECT_STREQ(text, "Mix");
  // Null clears the entry, which then reads as an empty string.
  SV_SetConfigstring(10, nullptr);
  SV_GetConfigstring(10, text, sizeof(text));
  EXPECT_STREQ(text, "");

  // The longest text allowed; the buffer has one more byte for the terminating zero. The next one,
  // a single character longer, must fail before the stored text is touched.
  const std::string longest(SV_MAX_CONFIGSTRING_CHARS, 'a');
  SV_SetConfigstring(20, longest.c_str());
  SV_GetConfigstring(20, text, sizeof(text));
  EXPECT_EQ(std::string(text), longest);
  const std::string tooLong(SV_MAX_CONFIGSTRING_CHARS + 1, 'b');
  Q7_EXPECT_COM_ERROR(SV_SetConfigstring(20, tooLong.c_str()), ERR_DROP, "max config string length exceeded for bbb");
  SV_GetConfigstring(20, text, sizeof(text));
  EXPECT_EQ(std::string(text), longest) << "the stored text is left as it was";

  // Both ends of the range are checked: an index past the last string and a negative one.
  Q7_EXPECT_COM_ERROR(SV_SetConfigstring(4977, "x"), ERR_DROP, "\x1fSV_SetConfigstring: bad index 4977\n");
  Q7_EXPECT_COM_ERROR(SV_SetConfigstring(-1, "x"), ERR_DROP, "bad index -1");
  // Without a store nothing happens.
  SV_ClearServer();
  SV_SetConfigstring(30, "x");
  EXPECT_EQ(SV_GetConfigstringConst(30), 0u);
}

TEST_F(ServerCommandTest, KeyValuePairsFillTheirRange) {
  // Three pairs from 600 on keep their keys at 600 to 602 and their values at 603 to 605. The
  // second "alpha" finds its key and changes only the value at 603.
  SV_SetConfigValueForKey(600, 3, "alpha", "1");
  SV_SetConfigValueForKey(600, 3, "beta", "2");
  SV_SetConfigValueForKey(600, 3, "alpha", "3");
  char text[16];
  const struct {
    int index;
    const char* text;
  } expected[] = {{600, "alpha"}, {601, "beta"}, {602, ""}, {603, "3"}, {604, "2"}, {605, ""}};
  for (const auto& e : expected) {
    SV_GetConfigstring(e.index, text, sizeof(text));
    EXPECT_STREQ(text, e.text) << e.index;
  }
  // "gamma" takes the last pair, so "delta" has no place left. It must raise the error and not
  // write past the range.
  SV_SetConfigValueForKey(600, 3, "gamma", "4");
  Q7_EXPECT_COM_ERROR(SV_SetConfigValueForKey(600, 3, "delta", "5"), ERR_DROP, "SV_SetConfigValueForKey: overflow");
}

}  // namespace
