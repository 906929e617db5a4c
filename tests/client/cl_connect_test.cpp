// The client's side of joining: the handshake against the real listen server over loopback,
// the resend timers, the time-out strikes, the refusal of replies that do not fit, and the
// reliable command queue.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/cl_cmds.h"
#include "client/cl_connect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "game/g_records.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "playerdata/live_storage_stats.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_configstring.h"
#include "server/sv_connectionless.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"
#include "support/expect_error.h"
#include "support/listen_server.h"
#include "support/player_data_defs.h"

namespace {

// Joins the client's connection code to a real listen server inside one process, with packets
// passing between them over loopback. The fixture starts the server, clears the client's global
// records and leaves each test to begin a join or to set the connection state by hand. Exchange
// carries one round trip, server first and then client, and Frame puts a step of the clock and a
// client frame before it. Tests of refusals and timers leave the server out: they hand built
// packets straight to the client, or move the clock and call the check themselves.
constexpr int32_t kServerTime = 10000;
constexpr int kQport = 5;

GameClient s_gameClients[SV_MAX_CLIENTS];

NetAdr Loopback() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  return a;
}

// The listen server in this process and the engine's client at the other end of loopback.
class ClientConnectTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A static initialiser runs once per process, so the later tests skip this step although SetUp
    // runs before each of them.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Com_EnterErrorJumpPoint();
    BeginZone(1, "code_pre_gfx_mp", 0x1);
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    // The gamer profile follows a new image through the unlock table: an empty one here.
    TestRegisterStringTable("mp/unlocktable.csv", "name\n");
    SV_ForgetContentChecksum();
    TestServer_InitSettings();
    static const bool s_client = (CL_InitClient(), true);
    (void)s_client;
    q7test::TestRegisterPlayerDataDefs();
    TestServer_Start(kServerTime);
    // The array is static and keeps its contents from one test to the next, so it is cleared
    // before the server is pointed at it. Only the client records are given here; the first pair
    // of arguments stays null and zero.
    memset(s_gameClients, 0, sizeof(s_gameClients));
    SV_LocateGameData(nullptr, 0, s_gameClients, sizeof(GameClient));
    // Both directions are emptied after the server's start, so the first Exchange of a test
    // carries nothing but that test's own packets.
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    Netchan_Init(kQport);
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    // The memset above cleared this flag too, so it must be set again after it.
    g_clLocal[0].initialised = 1;
    g_clRuntime.realtime = 1000;
  }
  // Cleans up the process-wide state that SetUp and a join leave behind. The database fixture's
  // own TearDown comes last, just as its SetUp came first.
  void TearDown() override {
    // A join froze the player's stats source and loaded its data: the next tests start without.
    LiveStorage_ResetForTest();
    q7test::TestUnregisterPlayerDataDefs();
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    Com_LeaveErrorJumpPoint();
    DatabaseTest::TearDown();
  }

  // Server packets read by the server, then its replies handed to the client.
  static int Exchange() {
    // The server must read first: its replies enter the client's queue during this call, and the
    // loop below then finds them in the same exchange.
    SV_WaitAndReadPackets();
    int delivered = 0;
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    NetMsg msg;
    NetAdr from;
    MSG_Init(&msg, buffer, sizeof(buffer));
    while (NET_GetClientLoopPacket(0, &from, &msg)) {
      CL_PacketEvent(0, &from, &msg, 0);
      delivered++;
      // The message still describes the packet just handled, so it is set up afresh before the
      // next one is read into the same buffer.
      MSG_Init(&msg, buffer, sizeof(buffer));
    }
    // Counts the packets handed over, including those the client refused, since the result of
    // CL_PacketEvent is not looked at.
    return delivered;
  }

  // One client frame of msec, then the exchange.
  static void Frame(int msec) {
    // The clock moves before the frame, so the resend timers see the new time. Replies in the
    // exchange that follows arrive at that same time, which lets a test compare lastPacketTime
    // with realtime exactly.
    g_clRuntime.realtime += msec;
    CL_RunLocalClientFrame(0);
    Exchange();
  }

  // Finds the server's record of this client by address and qport, the same qport that SetUp gave
  // to Netchan_Init. It is null until the server has accepted a connect.
  static ServerClient* ServerSlot() { return SV_FindClientByAdrAndQport(Loopback(), kQport); }

  static int State() { return g_clLocal[0].connectionState; }
};

// A connectionless reply as the server sends it: the header, the name, binary fields.
std::vector<uint8_t> Reply(const char* name, const std::vector<uint8_t>& fields) {
  // Four 0xFF bytes mark a packet as connectionless. With "challengeResponse" and four field bytes
  // the whole packet is 4 + 17 + 1 + 4 = 26 bytes.
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const char* c = name; *c; c++) packet.push_back(static_cast<uint8_t>(*c));
  packet.push_back(0);
  packet.insert(packet.end(), fields.begin(), fields.end());
  return packet;
}

// Hands a packet to the client without the loopback queue, so a test can choose the sender freely.
// The result tells whether the client consumed it.
bool Deliver(std::vector<uint8_t> packet, const NetAdr& from) {
  NetMsg msg;
  MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
  MSG_BeginReading(&msg);
  NetAdr sender = from;
  return CL_PacketEvent(0, &sender, &msg, 0);
}

TEST_F(ClientConnectTest, LocalConnectRunsTheHandshakeToTheGameStateWait) {
  CL_ConnectToLocalServer("mp_test", "war");
  EXPECT_EQ(State(), CA_CHALLENGING);
  EXPECT_EQ(g_clConn[0].connectPacketCount, 1) << "connect leaves in the same frame";
  Exchange();
  ServerClient* slot = ServerSlot();
  ASSERT_NE(slot, nullptr) << "the server took the connect";
  EXPECT_EQ(slot->state, CS_CONNECTED);
  EXPECT_EQ(State(), CA_SENDINGSTATS) << "the definitions' stat blocks are wanted";
  EXPECT_EQ(g_clConn[0].statsNeededMask, q7test::TEST_PLAYERDATA_SYNC_CHUNKS);
  // One block a frame: each answer makes the next resend immediate.
  int frames = 0;
  // The bound of 40 turns a stalled upload into a failed check instead of an endless loop. A frame
  // is 16 ms, well under the 100 ms resend interval of this state, so one block a frame is
  // possible only when answers cut the wait short.
  while (State() == CA_SENDINGSTATS && frames < 40) {
    Frame(16);
    frames++;
  }
  EXPECT_EQ(frames, q7test::TEST_PLAYERDATA_SYNC_CHUNK_COUNT);
  EXPECT_EQ(slot->statPacketsReceived, q7test::TEST_PLAYERDATA_SYNC_CHUNKS);
  EXPECT_EQ(State(), CA_CONNECTED);
  EXPECT_EQ(g_clConn[0].netchan.remoteAddress.type, static_cast<uint32_t>(NA_LOOPBACK));
  EXPECT_EQ(g_clConn[0].netchan.qport, kQport);
  EXPECT_EQ(g_clConn[0].lastPacketTime, g_clRuntime.realtime);
}

// Unlike the local connect, this path starts one state earlier. The first frame fetches the
// challenge; the second sends the connect and gets its answer.
TEST_F(ClientConnectTest, PartyConnectAsksForAChallengeFirst) {
  CL_ConnectToPartyHost(0, nullptr, Loopback(), "mp_test", "war");
  EXPECT_EQ(State(), CA_CONNECTING);
  Frame(16);
  EXPECT_EQ(State(), CA_CHALLENGING) << "the challenge came back";
  EXPECT_NE(g_clConn[0].challenge, 0);
  Frame(16);
  ASSERT_NE(ServerSlot(), nullptr);
  EXPECT_EQ(ServerSlot()->challenge, static_cast<uint32_t>(g_clConn[0].challenge));
  EXPECT_EQ(State(), CA_SENDINGSTATS);
}

// Checks both sides of each interval. For CA_SENDINGSTATS a send at 50000 is not repeated at 50099
// but is at 50100, seen by lastResendTime moving on.
TEST_F(ClientConnectTest, ResendIntervalsFollowTheState) {
  struct Case {
    int state;
    int interval;
  } cases[] = {{CA_CONNECTING, 3000}, {CA_CHALLENGING, 3000}, {CA_SENDINGSTATS, 100}, {CA_SYNCING, 500}};
  for (const Case& c : cases) {
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    g_clLocal[0].connectionState = c.state;
    g_clConn[0].serverAddress = Loopback();
    g_clConn[0].lastResendTime = CL_RESEND_NOW;
    g_clRuntime.realtime = 50000;
    CL_CheckForResend(0);
    EXPECT_EQ(g_clConn[0].lastResendTime, 50000) << c.state << ": at once after a transition";
    g_clRuntime.realtime += c.interval - 1;
    CL_CheckForResend(0);
    EXPECT_EQ(g_clConn[0].lastResendTime, 50000) << c.state;
    g_clRuntime.realtime += 1;
    CL_CheckForResend(0);
    EXPECT_EQ(g_clConn[0].lastResendTime, 50000 + c.interval) << c.state;
    // Drops what the client sent, so no case leaves packets in the ring for the next one.
    NET_FlushServerLoopback();
  }
  for (int quiet : {CA_DISCONNECTED, CA_CONNECTED, CA_LOADING, CA_ACTIVE}) {
    g_clLocal[0].connectionState = quiet;
    g_clConn[0].lastResendTime = CL_RESEND_NOW;
    CL_CheckForResend(0);
    // An untouched CL_RESEND_NOW shows that these states send nothing, even when a resend would be
    // due at once.
    EXPECT_EQ(g_clConn[0].lastResendTime, CL_RESEND_NOW) << quiet;
  }
}

TEST_F(ClientConnectTest, UnansweredChallengesEndInATimeoutOnTheSixthStrike) {
  // Nobody answers: the server never reads its ring.
  g_clLocal[0].connectionState = CA_CONNECTING;
  g_clConn[0].serverAddress = Loopback();
  g_clConn[0].lastResendTime = CL_RESEND_NOW;
  int frame = 0;
  bool timedOut = false;
  try {
    ComErrorJumpPoint jump;
    for (frame = 1; frame <= 40; frame++) {
      CL_CheckForResend(0);
      CL_CheckTimeouts(0);
      NET_FlushServerLoopback();
      // One full interval a pass means one packet a pass: the first strike falls on pass 26 and
      // the sixth on pass 31, well inside the limit of 40.
      g_clRuntime.realtime += CL_RESEND_CONNECT_MSEC;
    }
  } catch (const ComErrorJump&) {
    timedOut = true;
    EXPECT_STREQ(Com_GetErrorText(), "EXE_ERR_SERVER_TIMEOUT");
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP_NOPOPUP);
    // The error was expected, so its state is cleared before the test goes on.
    Com_ResetErrorState();
  }
  ASSERT_TRUE(timedOut);
  EXPECT_EQ(g_clConn[0].connectPacketCount, 31) << "strikes from the 26th packet, the sixth ends it";
}

TEST_F(ClientConnectTest, SilenceWhileActiveCountsOnlyPastTheActiveTimeout) {
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clConn[0].lastPacketTime = 1000;
  g_clRuntime.realtime = 1000 + 20000;
  CL_CheckTimeouts(0);
  EXPECT_EQ(g_clConn[0].timeoutStrikes, 0) << "20 s exactly is not above the limit";
  // One millisecond more makes the silence 20001 ms, and this check adds the first strike.
  g_clRuntime.realtime++;
  CL_CheckTimeouts(0);
  EXPECT_EQ(g_clConn[0].timeoutStrikes, 1);
  g_clConn[0].lastPacketTime = g_clRuntime.realtime;
  CL_CheckTimeouts(0);
  EXPECT_EQ(g_clConn[0].timeoutStrikes, 0) << "a packet clears the strikes";
}

TEST_F(ClientConnectTest, RepliesThatDoNotFitAreNotConsumed) {
  // The fields are little-endian: 44 33 22 11 is read as 0x11223344.
  std::vector<uint8_t> challenge = {0x44, 0x33, 0x22, 0x11};
  std::vector<uint8_t> trailing = challenge;
  trailing.push_back(0);
  NetAdr other = Loopback();
  // Only the port differs from the server's address, so the refusal further down shows that the
  // port is compared too.
  other.port = 3;

  g_clLocal[0].connectionState = CA_CONNECTING;
  EXPECT_FALSE(Deliver(Reply("challengeResponse", trailing), Loopback())) << "trailing bytes";
  EXPECT_FALSE(Deliver(Reply("challengeResponse", {0x44, 0x33}), Loopback())) << "cut short";
  EXPECT_EQ(State(), CA_CONNECTING);
  g_clLocal[0].connectionState = CA_CHALLENGING;
  EXPECT_FALSE(Deliver(Reply("challengeResponse", challenge), Loopback())) << "wrong state";
  g_clLocal[0].connectionState = CA_CONNECTING;
  // The same packet that was refused in the wrong state is taken here, so the refusals before it
  // came from state and length, not from its contents.
  EXPECT_TRUE(Deliver(Reply("challengeResponse", challenge), Loopback()));
  EXPECT_EQ(State(), CA_CHALLENGING);
  EXPECT_EQ(g_clConn[0].challenge, 0x11223344);

  // connectResponse: no sync block (one 0 bit), then 31 bits of mask 0.
  const std::vector<uint8_t> noStats = {0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(Deliver(Reply("connectResponse", noStats), other)) << "another sender";
  EXPECT_EQ(State(), CA_CHALLENGING);
  EXPECT_TRUE(Deliver(Reply("connectResponse", noStats), Loopback()));
  EXPECT_EQ(State(), CA_CONNECTED) << "a mask of 0 skips the stats upload";
  EXPECT_FALSE(Deliver(Reply("statResponse", {0, 0, 0, 0}), Loopback())) << "wrong state";
}

TEST_F(ClientConnectTest, ReliableQueueHolds128UnacknowledgedCommands) {
  // Equal numbers mean an empty queue. Starting at 1000 rather than 0 makes the commands wrap
  // around the ring.
  g_clConn[0].reliableSequence = 1000;
  g_clConn[0].reliableAcknowledge = 1000;
  // The sequence is raised before the text is stored, so "cmd 0" gets number 1001 and the last one
  // 1128.
  for (int i = 0; i < CL_MAX_RELIABLE_COMMANDS; i++) CL_AddReliableCommand(0, ("cmd " + std::to_string(i)).c_str());
  EXPECT_STREQ(g_clConn[0].reliableCommands[1001 & CL_RELIABLE_MASK], "cmd 0");
  EXPECT_STREQ(g_clConn[0].reliableCommands[1128 & CL_RELIABLE_MASK], "cmd 127");
  Q7_EXPECT_COM_ERROR(CL_AddReliableCommand(0, "one too many"), ERR_DROP, "EXE_DISCONNECTED");
  EXPECT_STREQ(g_clConn[0].reliableCommands[1001 & CL_RELIABLE_MASK], "cmd 0") << "the oldest is kept";
  g_clConn[0].reliableAcknowledge++;
  CL_AddReliableCommand(0, "fits again");
  // Number 1129 shares its slot with 1001, as they are 128 apart. That is why the refused command
  // must leave the slot alone, and why one acknowledgement makes room.
  EXPECT_STREQ(g_clConn[0].reliableCommands[1129 & CL_RELIABLE_MASK], "fits again");
}

TEST_F(ClientConnectTest, ForwardedLinesWaitForAConnection) {
  struct Case {
    int state;
    const char* line;
    bool queued;
  } cases[] = {{CA_CHALLENGING, "say hi", false}, {CA_CONNECTED, "say hi", true},
               {CA_ACTIVE, "+attack", false},     {CA_ACTIVE, "-attack", false}};
  for (const Case& c : cases) {
    g_clConn[0].reliableSequence = g_clConn[0].reliableAcknowledge = 0;
    g_clLocal[0].connectionState = c.state;
    CL_ForwardCommandToServer(0, c.line);
    // The sequence starts at 0 in each case, so 1 means the line was queued and 0 that it was
    // dropped. Lines beginning with + or - are dropped even in an active game.
    EXPECT_EQ(g_clConn[0].reliableSequence, c.queued ? 1 : 0) << c.line << " in " << c.state;
  }
}

}  // namespace
