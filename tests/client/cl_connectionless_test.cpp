// Connectionless packets to the client and the ends of a connection: which packets are taken
// from whom and when, the disconnect reasons as the player sees them, and the teardown's
// goodbye to the server.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/cl_connect.h"
#include "client/cl_connectionless.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/text/q_string.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "online/platform/live_pending_join.h"
#include "support/expect_error.h"

namespace {

// Feeds hand-built connectionless packets to a client that believes it is in an active game, and
// checks which it takes, from which sender, and what error or state change follows. No server runs
// here: Deliver plays the sender, and SentCommands reads what the client left in the server's
// loopback queue. The connection records are globals, so SetUp rebuilds them for each test, and
// the tests then change state, clock or sender. Localised texts come from a small table, which
// makes the error messages predictable.
NetAdr Loopback() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  return a;
}

// An address of another type than the server's loopback one, so it can never match the
// connection's serverAddress.
NetAdr Stranger() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_IP);
  a.registryIndex = 7;
  return a;
}

// Stands in for the localisation data. A key without a text comes back unchanged, as NO_SUCH_KEY
// does in the reason cases; a found text points into the static map and stays valid after the
// return.
const char* Translate(const char* key) {
  static const std::map<std::string, std::string> kTexts = {
      {"EXE_SERVERDISCONNECTREASON", "Left the game: &&1"},
      {"EXE_PLAYERKICKED_BOT_MAKE_ROOM", "Kicked to make room for a bot"},
      {"ALTERNATE", "The alternate reason"},
  };
  auto it = kTexts.find(key);
  return it == kTexts.end() ? key : it->second.c_str();
}

class ClientConnectionlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs once per process, in this order: the dvar system has to exist before the calls after it
    // register their dvars.
    static const bool s_ready = (Dvar_Init(), Com_InitDvars(), CL_InitClient(), Loc_RegisterDvars(), true);
    (void)s_ready;
    Dvar_SetBool(Dvar_FindByHash(LOC_DVAR_ENABLED), true);
    Loc_SetTranslationSourceForTest(Translate);
    Com_EnterErrorJumpPoint();
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    CL_InitLocalClient(0);
    // Set after CL_InitLocalClient, so that the initialisation cannot overwrite the state the
    // tests start from.
    g_clLocal[0].connectionState = CA_ACTIVE;
    // lastPacketTime is 0 after the clearing, so the server counts as silent for 100 seconds
    // unless a test sets a later time.
    g_clRuntime.realtime = 100000;
    ClientConnection* conn = &g_clConn[0];
    conn->serverAddress = Loopback();
    // The channel's buffers lie inside the connection record, so a test that clears the record
    // must set the channel up again.
    Netchan_Setup(NETSRC_CLIENT, &conn->netchan, Loopback(), 3, conn->netchanUnsent, sizeof(conn->netchanUnsent),
                  conn->netchanFragments, sizeof(conn->netchanFragments));
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    NET_FlushServerLoopback();
    Com_LeaveErrorJumpPoint();
  }

  // Builds the packet as marker, text line, terminator and binary fields, and returns whether the
  // client took it. "error" with the fields b, a, d, 0 makes 4 + 5 + 1 + 4 = 14 bytes.
  static bool Deliver(const std::string& line, const NetAdr& from, const std::vector<uint8_t>& fields = {}) {
    std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
    packet.insert(packet.end(), line.begin(), line.end());
    packet.push_back(0);
    packet.insert(packet.end(), fields.begin(), fields.end());
    NetMsg msg;
    MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
    MSG_BeginReading(&msg);
    NetAdr sender = from;
    return CL_PacketEvent(0, &sender, &msg, 0);
  }

  // Every reliable text command the client sent to the server since the last call.
  static std::vector<std::string> SentCommands(int* packets) {
    std::vector<std::string> texts;
    *packets = 0;
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    for (;;) {
      NetMsg msg;
      NetAdr from;
      MSG_Init(&msg, buffer, sizeof(buffer));
      // The loop runs until the queue is empty, which is why a later call sees only newer packets.
      if (!NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) break;
      (*packets)++;
      // Static because 128 KiB is a lot to put on the stack; each packet overwrites the last.
      static uint8_t body[0x20000];
      // The compressed part starts at byte 15; the bytes before it are skipped unread.
      const int length = Huff_Decompress(buffer + 15, msg.cursize - 15, body, sizeof(body));
      NetMsg ops;
      MSG_InitReadOnly(&ops, body, length);
      MSG_BeginReading(&ops);
      // An operation of value 2 is a text command: a long, then the string. Any other value ends
      // the packet, and the overflow check ends it when the body runs out.
      while (!ops.overflowed && MSG_ReadBits(&ops, 2) == 2) {
        // The number is not needed, but it must be read to reach the text behind it.
        MSG_ReadLong(&ops);
        texts.push_back(MSG_ReadString(&ops));
      }
    }
    return texts;
  }
};

TEST_F(ClientConnectionlessTest, ServerDisconnectWaitsThreeSecondsAfterItsLastPacket) {
  const char* kick = "disconnect EXE_PLAYERKICKED_BOT_MAKE_ROOM";
  g_clConn[0].lastPacketTime = g_clRuntime.realtime - 2000;
  EXPECT_TRUE(Deliver(kick, Loopback())) << "taken and ignored at 2 s";
  g_clConn[0].lastPacketTime = g_clRuntime.realtime - 3000;
  // The last packet is old enough by now, so the sender alone decides this case.
  EXPECT_TRUE(Deliver(kick, Stranger())) << "not from the server: ignored";
  // Exactly 3000 ms is enough. The reason is translated first, and its text then replaces &&1 in
  // the surrounding message.
  Q7_EXPECT_COM_ERROR(Deliver(kick, Loopback()), ERR_SERVERDISCONNECT, "Left the game: Kicked to make room for a bot");
  // The state is set again so that the next delivery does not depend on what the error above left
  // behind.
  g_clLocal[0].connectionState = CA_ACTIVE;
  Q7_EXPECT_COM_ERROR(Deliver("disconnect", Loopback()), ERR_DROP, "EXE_SERVER_DISCONNECTED");
  g_clLocal[0].connectionState = CA_LOGO;
  EXPECT_TRUE(Deliver("disconnect", Loopback())) << "below state 3 it is ignored";
}

TEST_F(ClientConnectionlessTest, DisconnectReasonsBecomeTheirErrors) {
  // The rows cover reasons with an error of their own, reasons shown through the general message,
  // and unknown keys. An unknown key gives way to the alternate when there is one and is otherwise
  // shown as it stands; the lower-case row shows that case does not matter.
  const struct {
    const char* reason;
    const char* alternate;
    int level;
    const char* text;
  } cases[] = {
      {"EXE_MATCHENDED", nullptr, ERR_DROP_NOPOPUP, "EXE_DISCONNECTED"},
      {"exe_serverquit", nullptr, ERR_DROP_NOPOPUP, "EXE_DISCONNECTED"},
      {"EXE_MIGRATION_IN_PROGRESS", nullptr, ERR_DROP, "EXE_MIGRATION_IN_PROGRESS"},
      {"EXE_MIGRATIONABORTED_BACKOUT", nullptr, ERR_DROP, "EXE_MIGRATIONABORTED"},
      {"EXE_PLAYERKICKED_INACTIVE", nullptr, ERR_SERVERDISCONNECT, "Left the game: EXE_PLAYERKICKED_INACTIVE"},
      {"EXE_SHUTDOWN", nullptr, ERR_SERVERDISCONNECT, "EXE_DISCONNECTED"},
      {"clientsDisconnected", nullptr, ERR_SERVERDISCONNECT, "EXE_DISCONNECTED"},
      {"NO_SUCH_KEY", "ALTERNATE", ERR_SERVERDISCONNECT, "Left the game: The alternate reason"},
      {"NO_SUCH_KEY", nullptr, ERR_SERVERDISCONNECT, "Left the game: NO_SUCH_KEY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Q7_EXPECT_COM_ERROR(CL_HandleServerDisconnect(0, c.reason, c.alternate), c.level, c.text);
  }
  // These two reasons raise no error: the calls simply return.
  CL_HandleServerDisconnect(0, "hostquit", nullptr);
  CL_HandleServerDisconnect(0, "ROUNDSDONE", nullptr);
}

// The exact-word exchange of the launch mode: with no launch-mode query waiting, the mode words
// are left untaken, whatever their sender.
TEST_F(ClientConnectionlessTest, LaunchModeWordsWithoutAWaitingQueryAreNotTaken) {
  for (const char* word : {"MP", "SP", "mp"}) {
    EXPECT_FALSE(Deliver(word, Stranger())) << word;
    EXPECT_FALSE(Deliver(word, Loopback())) << word;
  }
  EXPECT_TRUE(Deliver("exe_check_fail", Stranger())) << "the next exact word is still taken";
}

// A pending join waiting for its potential host's mode takes the answer from that host alone.
TEST_F(ClientConnectionlessTest, ThePotentialHostsModeWordSteersThePendingJoin) {
  NetAdr host{};
  NET_SetAddressType(&host, NA_IP);
  // Stranger has the same address type but index 7, so the third case shows that the index counts
  // in recognising the host.
  host.registryIndex = 9;
  struct Case {
    const char* word;
    NetAdr from;
    bool taken;
    uint32_t hostConnectState, joinState;
    const char* queued;
  };
  const Case cases[] = {
      {"MP", host, true, 3, LIVE_JOIN_PROCESSING, ""},
      {"SP", host, true, LIVE_HOST_CONNECT_WAITING, LIVE_JOIN_REDIRECTED_SP, "startSingleplayer\n"},
      {"MP", Stranger(), false, LIVE_HOST_CONNECT_WAITING, LIVE_JOIN_PROCESSING, ""},
      {"SP", Loopback(), false, LIVE_HOST_CONNECT_WAITING, LIVE_JOIN_PROCESSING, ""},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty command buffer and a fresh join, so the queued text and the
    // states compared below come from its own packet.
    CmdBuf_Init();
    Live_ResetPendingJoin();
    Live_SetJoinProcessing();
    Live_SetPotentialHostForTest(host);
    EXPECT_EQ(Deliver(c.word, c.from), c.taken) << c.word;
    EXPECT_EQ(Live_GetHostConnectState(), c.hostConnectState) << c.word;
    EXPECT_EQ(Live_GetPendingJoinState(), c.joinState) << c.word;
    // The text is cut by the buffer's length, so the comparison covers exactly what is queued,
    // including the newline.
    EXPECT_EQ(std::string(CmdBuf_GetText(), static_cast<size_t>(CmdBuf_GetLength())), c.queued) << c.word;
  }
  // The pending join is global: left waiting, it could change how a later test's mode words are
  // taken.
  Live_ResetPendingJoin();
  CmdBuf_Init();
}

TEST_F(ClientConnectionlessTest, NoticesAreTakenFromTheServerOnly) {
  EXPECT_FALSE(Deliver("error", Stranger(), {'b', 'a', 'd', 0})) << "a stranger's error is left alone";
  Q7_EXPECT_COM_ERROR(Deliver("error", Loopback(), {'b', 'a', 'd', 0}), ERR_DROP, "bad");
  EXPECT_TRUE(Deliver("print", Stranger(), {'h', 'i', 0}));
  EXPECT_STREQ(g_clConn[0].serverMessage, "hi");
  // Taken does not mean obeyed: the client consumes the packet, yet the state below stays
  // CA_ACTIVE.
  EXPECT_TRUE(Deliver("loadingnewmap", Stranger(), {'m', '\n', 'w', '\n', 0}));
  EXPECT_EQ(g_clLocal[0].connectionState, CA_ACTIVE) << "a stranger does not start a map load";
  EXPECT_TRUE(Deliver("fastrestart", Loopback()));
  EXPECT_EQ(g_clConn[0].fastRestart, 1);
  // The flag is still 1 from the delivery above, so the 0 checked below shows that the second
  // packet cleared it.
  g_clLocal[0].connectionState = CA_LOADING;
  EXPECT_TRUE(Deliver("fastrestart", Loopback()));
  EXPECT_EQ(g_clConn[0].fastRestart, 0) << "not while loading";
  EXPECT_FALSE(Deliver("challengeResponse", Loopback(), {1, 0, 0, 0})) << "a reply in the wrong state";
  EXPECT_FALSE(Deliver("nothing we know", Loopback()));
  EXPECT_FALSE(Deliver("", Loopback()));
  NET_ResetClientLoopback(0);
  EXPECT_TRUE(Deliver("echo ping", Loopback()));
}

TEST_F(ClientConnectionlessTest, TeardownSaysGoodbyeOnlyWhenConnected) {
  const struct {
    int state;
    // Becomes reliableSequence while reliableAcknowledge stays 0 from the clearing, so it is the
    // number of commands the server has not confirmed. At 129 it is past the 128 that the queue
    // holds.
    int unacked;
    int packets;
  } cases[] = {
      {CA_CHALLENGING, 0, 0},  // no game state yet
      {CA_ACTIVE, 0, 3},
      {CA_ACTIVE, 129, 0},  // the server could not take the command
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    CL_InitLocalClient(0);
    ClientConnection* conn = &g_clConn[0];
    // Clears the previous case's sequence numbers and its channel, which is why the address and
    // the channel are set up again right after.
    memset(conn, 0, sizeof(*conn));
    conn->serverAddress = Loopback();
    Netchan_Setup(NETSRC_CLIENT, &conn->netchan, Loopback(), 3, conn->netchanUnsent, sizeof(conn->netchanUnsent),
                  conn->netchanFragments, sizeof(conn->netchanFragments));
    conn->reliableSequence = c.unacked;
    g_clLocal[0].connectionState = c.state;
    CL_DisconnectLocalClient(0);
    int packets = 0;
    // Reading the queue also empties it, so the next case counts only its own packets.
    const std::vector<std::string> commands = SentCommands(&packets);
    EXPECT_EQ(packets, c.packets);
    for (const std::string& text : commands) EXPECT_EQ(text, "disconnect");
    EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
    // The case that began with 129 makes this check meaningful, as its sequence has to go back to
    // 0.
    EXPECT_EQ(g_clConn[0].reliableSequence, 0) << "the connection record is cleared";
  }
}

}  // namespace
