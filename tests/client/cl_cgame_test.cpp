// The client's services to the client game: configstring changes with the game-state rebuild,
// snapshot copies out of the rings, and the client game's clock.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "client/cl_cgame.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/text/q_string.h"
#include "net/net_const_strings.h"
#include "support/expect_error.h"

namespace {

// Puts local client 0 into a cleared, active state for each test. The tests write configstrings,
// snapshots and clocks straight into the client's globals, as the network parser would, then call
// the client's functions and read the same globals back. Errors raised on the way arrive as
// exceptions, inside the jump point that is held from SetUp to TearDown.
class ClientCGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes the start-up run once per process, its calls in the order written; later
    // tests only reset the state below.
    static const bool s_ready = (Scratch_Init(), Dvar_Init(), Com_InitDvars(), CL_InitClient(), true);
    (void)s_ready;
    Com_EnterErrorJumpPoint();
    NetConstStrings_Reset();
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    memset(&g_clCGameTime[0], 0, sizeof(g_clCGameTime[0]));
    CL_ClearState(0);
    CL_ClearConfigstrings(0);
    // Must follow the memset and the clearing above, which would wipe both values.
    g_clLocal[0].initialised = 1;
    g_clLocal[0].connectionState = CA_ACTIVE;
  }
  void TearDown() override { Com_LeaveErrorJumpPoint(); }

  // The configstring server command "cs <index> <text>".
  static void Change(const std::string& line) {
    // The function under test is given only the client number and reads the command's words from
    // the tokenizer, so the line has to be pushed first.
    Cmd_PushTokenizer(line.c_str(), CMD_MAX_ARGV);
    // An error leaves the call as an exception. Without the pop here, the line would stay on the
    // tokenizer stack after each expected error.
    try {
      CL_ConfigstringModified(0);
    } catch (...) {
      Cmd_PopTokenizer();
      throw;
    }
    Cmd_PopTokenizer();
  }

  // Puts a text at an offset of the game state as the parser would.
  static void Place(int index, int offset, const std::string& text) {
    Configstrings* cs = &g_clConfigstrings[0];
    cs->offsets[index] = offset;
    memcpy(cs->text + offset, text.c_str(), text.size() + 1);
    // The count only grows, to the byte after the text's closing zero: "five" at 100 makes it 105,
    // and "nine" at 200 makes it 205. A text placed lower down leaves it alone.
    if (offset + static_cast<int>(text.size()) + 1 > cs->dataCount) cs->dataCount = offset + static_cast<int>(text.size()) + 1;
  }
};

TEST_F(ClientCGameTest, ConfigstringChangesRebuildTheGameState) {
  // Texts with a gap between them: a rebuild packs them, an unchanged text leaves them be.
  Place(5, 100, "five");
  Place(9, 200, "nine");
  Change("cs 5 five");
  EXPECT_EQ(g_clConfigstrings[0].offsets[5], 100) << "the same text does not rebuild";
  Change("cs 9 other");
  // The rebuild packs the texts in index order from offset 1, offset 0 being the shared empty
  // text. "five" and its zero take 1 to 5, "other" and its zero 6 to 11, so the count is 12.
  EXPECT_EQ(g_clConfigstrings[0].offsets[5], 1);
  EXPECT_EQ(g_clConfigstrings[0].offsets[9], 6);
  EXPECT_STREQ(CL_ConfigstringText(9), "other");
  EXPECT_EQ(g_clConfigstrings[0].dataCount, 12);
  Change("cs 5");
  EXPECT_EQ(g_clConfigstrings[0].offsets[5], 0) << "no text: the shared empty text";
  Change("cs 3 451");
  EXPECT_EQ(g_clConfigstrings[0].serverId, 451);
  // 4976 is the last valid index; the next one raises the error below.
  Change("cs 4976 last");
  EXPECT_STREQ(CL_ConfigstringRawText(4976), "last");
  Q7_EXPECT_COM_ERROR(Change("cs 4977 x"), ERR_DROP, "configstring > MAX_CONFIGSTRINGS");
}

TEST_F(ClientCGameTest, AFullGameStateRefusesTheTextAndReturnsTheScratchBuffer) {
  // dataCount starts at 1: 1 + (n + 1) + ("123456789" and its zero) is exactly the block.
  const int fits = CL_MAX_GAMESTATE_CHARS - 1 - 1 - 10;
  for (int extra : {0, 1}) {
    CL_ClearConfigstrings(0);
    Place(10, 1, std::string(static_cast<size_t>(fits + extra), 'x'));
    // Taken before the change, so that the comparison at the end covers the path that throws as
    // well as the one that returns.
    const uint64_t mark = Scratch_GetMark();
    if (extra == 0) {
      Change("cs 20 123456789");
      EXPECT_EQ(g_clConfigstrings[0].dataCount, CL_MAX_GAMESTATE_CHARS);
    } else {
      Q7_EXPECT_COM_ERROR(Change("cs 20 123456789"), ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
      // The refusal leaves both strings as they were: the new one still empty, the long one at its
      // full length.
      EXPECT_STREQ(CL_ConfigstringRawText(20), "") << "the old game state stays";
      EXPECT_EQ(strlen(CL_ConfigstringRawText(10)), static_cast<size_t>(fits + 1));
    }
    EXPECT_EQ(Scratch_GetMark(), mark) << "the scratch buffer went back on every path";
  }
}

TEST_F(ClientCGameTest, SnapshotCopiesComeOutOfTheRings) {
  ClientSnapshotState* st = &g_clSnap[0];
  // Builds a message as the parser leaves it. The entity counter runs on without wrapping and is
  // masked only when the ring is indexed, so firstEntity tells how far back a snapshot's entities
  // lie. The newest message is also copied to snap.
  auto place = [&](int messageNum, int entities) {
    ClientSnapshot* s = &st->snapshots[messageNum & CL_PACKET_MASK];
    memset(s, 0, sizeof(*s));
    s->valid = 1;
    s->messageNum = messageNum;
    s->serverTime = 100 * messageNum;
    s->firstEntity = st->parseEntitiesNum;
    s->numEntities = entities;
    for (int i = 0; i < entities; i++) {
      st->parseEntities[(st->parseEntitiesNum++) & (CL_MAX_PARSE_ENTITIES - 1)].number = static_cast<uint16_t>(i);
    }
    st->snap = *s;
  };
  place(5, 1030);
  for (int n = 6; n <= 20; n++) place(n, 3);
  auto out = std::make_unique<ClientGameSnapshot>();
  ASSERT_TRUE(CL_GetSnapshot(0, 5, out.get())) << "15 messages old, its entities still in the ring";
  EXPECT_EQ(out->numEntities, 1024) << "1030 entities deliver 1024";
  EXPECT_EQ(out->entities[1023].number, 1023);
  EXPECT_EQ(out->serverTime, 500);
  // Message 5 is now 16 behind the newest, one more than the age accepted above.
  place(21, 3);
  EXPECT_FALSE(CL_GetSnapshot(0, 5, out.get())) << "16 messages old";
  EXPECT_TRUE(CL_GetSnapshot(0, 21, out.get()));
  // Message 20 is only one behind, so the cleared valid flag alone makes the call refuse it.
  st->snapshots[20 & CL_PACKET_MASK].valid = 0;
  EXPECT_FALSE(CL_GetSnapshot(0, 20, out.get()));
  // A number past the newest message is an error, unlike the old or invalid ones, which just
  // return false.
  Q7_EXPECT_COM_ERROR(CL_GetSnapshot(0, 22, out.get()), ERR_DROP, "snapshotNumber > cl->snapshot.messageNum");
  // Entities written over since: 16384 more parsed.
  st->parseEntitiesNum += CL_MAX_PARSE_ENTITIES;
  EXPECT_FALSE(CL_GetSnapshot(0, 21, out.get()));
}

TEST_F(ClientCGameTest, ClientGameTimeFollowsTheSnapshots) {
  ClientSnapshotState* st = &g_clSnap[0];
  g_clLocal[0].connectionState = CA_PRIMED;
  g_clRuntime.realtime = 1000;
  CL_SetCGameTime(0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_PRIMED) << "no snapshot yet";
  st->snap.valid = 1;
  st->snap.serverTime = 50000;
  st->newSnapshots = 1;
  CL_SetCGameTime(0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_ACTIVE);
  // The delta is the snapshot's server time less the client's own clock: 50000 - 1000. At real
  // time 1040 the same delta gives 50040 below.
  EXPECT_EQ(g_clCGameTime[0].serverTimeDelta, 49000);
  g_clRuntime.realtime = 1040;
  CL_SetCGameTime(0);
  EXPECT_EQ(g_clCGameTime[0].serverTime, 50040);
  // A clock that runs backwards: a restarted local server, or an error.
  st->snap.serverTime = 20000;
  // The same step back from 50000 to 20000 is judged by the server's name: an error for another
  // machine, a fresh start for "localhost", where the delta becomes 18960.
  I_strncpy(g_clRuntime.serverName, "Remote PC", sizeof(g_clRuntime.serverName));
  Q7_EXPECT_COM_ERROR(CL_SetCGameTime(0), ERR_DROP, "cl->snap.serverTime < cl->oldFrameServerTime");
  I_strncpy(g_clRuntime.serverName, "localhost", sizeof(g_clRuntime.serverName));
  CL_SetCGameTime(0);
  EXPECT_EQ(g_clCGameTime[0].serverTimeDelta, 20000 - 1040) << "re-entered the active state";
  st->snap.valid = 0;
  Q7_EXPECT_COM_ERROR(CL_SetCGameTime(0), ERR_DROP, "CL_SetCGameTime: !cl->snap.valid");
}

// The clock of a server left behind goes with the disconnect: the next server's first snapshot
// sets the client game's time, however far behind that server's clock is.
TEST_F(ClientCGameTest, TheNextServersClockIsTakenAsItIs) {
  ClientSnapshotState* st = &g_clSnap[0];
  // Enters a server the way a connection does: primed, with a first valid snapshot, so that the
  // call sets the delta anew.
  auto enter = [&](int32_t serverTime, int realtime) {
    g_clLocal[0].connectionState = CA_PRIMED;
    st->snap.valid = 1;
    st->snap.serverTime = serverTime;
    st->newSnapshots = 1;
    g_clRuntime.realtime = realtime;
    CL_SetCGameTime(0);
  };
  enter(90000, 1000);
  g_clRuntime.realtime = 1500;
  CL_SetCGameTime(0);
  ASSERT_EQ(g_clCGameTime[0].serverTime, 90500);
  // Has to forget the old frame time. Otherwise the next snapshot's 3000 would be compared with
  // the first server's 90000 and look like a clock running backwards.
  CL_DisconnectLocalClient(0);
  enter(3000, 2000);
  EXPECT_EQ(g_clCGameTime[0].serverTime, 3000);
  g_clRuntime.realtime = 2050;
  CL_SetCGameTime(0);
  // The new delta is 3000 - 2000 = 1000, so real time 2050 gives 3050, with nothing left of the
  // first server's 89000.
  EXPECT_EQ(g_clCGameTime[0].serverTime, 3050) << "the client's commands are dated in the new server's time";
}

}  // namespace
