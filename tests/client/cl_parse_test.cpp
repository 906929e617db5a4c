// Server messages on the client: messages written here with the network layer's own writers
// and read back through the parser, with the refusals of input that does not fit.

#include <gtest/gtest.h>

#include <climits>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_predict.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_const_strings.h"
#include "net/net_loopback.h"
#include "support/expect_error.h"

namespace {

// A message over its own buffer.
struct Wire {
  // The message writes straight into this vector's storage, so a Wire is handed around by
  // reference. The default of 262144 bytes is twice the 0x20000 characters of the largest game
  // state written here.
  std::vector<uint8_t> buffer;
  NetMsg msg;
  explicit Wire(int size = 1 << 18) : buffer(static_cast<size_t>(size)) { MSG_Init(&msg, buffer.data(), size); }
  // A second message over the same bytes, bounded by what has been written when it is called. Take
  // it after the last write, and keep the Wire alive while it is in use.
  NetMsg Reader() {
    NetMsg r;
    MSG_InitReadOnly(&r, buffer.data(), msg.cursize);
    MSG_BeginReading(&r);
    return r;
  }
};

// One snapshot to be written. The defaults describe an empty snapshot without a delta base. The
// delta is a distance in messages: 1 in message 102 means the base is message 101.
struct SnapshotSpec {
  int serverTime = 5000;
  int delta = 0;
  int flags = 0;
  bool psAgainstBase = false;
  std::vector<EntityState> entities;      // written as new against the zero state
  std::vector<int> removed;               // old entity numbers written as removals
  int clientDelta = 0;                    // written when delta is 0
  std::vector<SnapshotSoundEvent> soundEvents;  // the writer's list of sound-alias events
};

// The starting state that differs from all zeros in its related entity, which is set to the "none"
// number. WriteSnapshot builds its old states with the same call, so what a test changes
// afterwards is the difference that gets encoded.
EntityState Entity(int number, int type = 0) {
  EntityState es{};
  es.number = static_cast<uint16_t>(number);
  es.otherEntityNum = MSG_ENTITY_NONE;
  es.eType = static_cast<uint8_t>(type);
  return es;
}

// The snapshot section after its operation code, as the server's writers lay it out.
void WriteSnapshot(NetMsg* msg, const SnapshotSpec& spec, const PlayerState& ps) {
  // The context borrows the spec's event list by pointer, which holds because it is used up before
  // this function returns.
  SnapshotWriteContext ctx{};
  ctx.soundEvents = spec.soundEvents.data();
  ctx.soundEventCount = static_cast<int>(spec.soundEvents.size());
  MSG_WriteLong(msg, spec.serverTime);
  MSG_WriteByte(msg, spec.delta);
  MSG_WriteByte(msg, spec.flags);
  // This bit is the claim the parser acts on. The player state below is written against no base
  // either way, so a test can make the claim where no base exists.
  MSG_WriteBit(msg, spec.psAgainstBase ? 1 : 0);
  MSG_WriteDeltaPlayerstate(&ctx, msg, spec.serverTime, nullptr, &ps);
  ClientScoreBlock scores{};
  MSG_WriteClientScores(msg, nullptr, &scores);
  MSG_WriteDeltaClientOmnvars(msg, spec.serverTime, nullptr, nullptr);
  // Entity entries share a last-number state in the message. It is cleared before the list and
  // again after its end mark, so nothing written earlier or later depends on this list.
  MSG_ClearLastEntityNum(msg);
  for (int number : spec.removed) {
    EntityState old = Entity(number);
    // A null new state is what makes the entry a removal.
    MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, spec.serverTime, &old, nullptr, true);
  }
  for (const EntityState& es : spec.entities) {
    EntityState from = Entity(es.number);
    MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, spec.serverTime, &from, &es, true);
  }
  // The "none" number in place of an entity number ends the list.
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  MSG_ClearLastEntityNum(msg);
  if (!spec.delta) MSG_WriteByte(msg, spec.clientDelta);
  MSG_WriteBit0(msg);  // clients
  MSG_WriteBit0(msg);  // agents
  MSG_WriteBit0(msg);  // no glass changed
}

// Indexed by asset category, so the order must follow the category numbers. Entry 0 gives the list
// name "ncs_mdl_level".
const char* const kShortNames[NCS_ASSET_CATEGORY_COUNT] = {
    "mdl", "mat", "rmb", "veh", "vfx", "loc", "snd", "sbx", "snl", "shk", "mnu", "tag",
    "hic", "nps", "mic", "sel", "wep", "att", "hnt", "anm", "fxt", "acl", "lui", "lsr"};

// Runs each test against local client 0 with its global state reset. The client structures are
// globals, so anything a test relies on has to be put back in SetUp.
class ClientParseTest : public DatabaseTest {
 protected:
  void SetUp() override {
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
    Dvar_Init();
    ScriptClientData_InitFromTable(nullptr);
    DatabaseTest::SetUp();
    BeginZone(1, "mp_test", 0x4);
    Dvar_SetStringByHash(0x64DE9623, "", "mp_test");
    NetConstStrings_Reset();
    for (int c = 0; c < NCS_ASSET_CATEGORY_COUNT; c++) {
      // The list entry below keeps a bare pointer to this text, so the string has to live in the
      // fixture and not in the loop.
      names_.push_back(std::string("ncs_") + kShortNames[c] + "_level");
      NetConstStringList list = {names_.back().c_str(), static_cast<uint32_t>(c), 0, 0, nullptr};
      XAssetHeader slot = &list;
      DB_AddXAsset(ASSET_TYPE_NETCONSTSTRINGS, &slot);
    }
    // Loading comes after a list has been added for each category. The checksum that a written
    // game state carries is read from the result.
    NetConstStrings_Load(nullptr);
    // Refusals in these tests are raised as ERR_DROP errors. The jump point is entered once the
    // database is up and left first in TearDown, so it spans the whole test body.
    Com_EnterErrorJumpPoint();
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    CL_ClearState(0);
    CL_ClearConfigstrings(0);
    // The positions' base as a game state without one leaves it, not the last test's.
    CL_ParseConfigstringVector(0);
    g_clLocal[0].initialised = 1;
    // Primed is late enough for snapshot operations to be taken. Tests of the game state set the
    // client back to CA_CONNECTED first.
    g_clLocal[0].connectionState = CA_PRIMED;
    // A fixed clock for the ping test: a packet sent at 880 gives a ping of 120.
    g_clRuntime.realtime = 1000;
  }
  void TearDown() override {
    Com_LeaveErrorJumpPoint();
    NetConstStrings_Reset();
    DatabaseTest::TearDown();
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
  }

  // Parses one snapshot as message messageNum; false when it was dropped.
  static bool Snapshot(int messageNum, const SnapshotSpec& spec, const PlayerState& ps = PlayerState{}) {
    // One buffer serves all calls, and MSG_Init starts it over each time. Old bytes stay behind
    // the new ones, but the reader ends at the new size and does not see them.
    static Wire w;
    MSG_Init(&w.msg, w.buffer.data(), static_cast<int>(w.buffer.size()));
    WriteSnapshot(&w.msg, spec, ps);
    // A writer that ran out of room would leave a cut message, and a refusal by the parser would
    // then prove nothing.
    EXPECT_FALSE(w.msg.overflowed);
    // The snapshot does not carry its own number. The parser takes it from the connection and
    // counts the delta back from it, so it must be set before the parse.
    g_clConn[0].serverMessageSequence = messageNum;
    NetMsg r = w.Reader();
    return CL_ParseSnapshot(0, &r);
  }

  // The operations of a message run on their own, with the received message beside them.
  static bool Ops(Wire& w) {
    // Callers leave their message open and the end operation is added here. After a game state
    // this is the second one: the first ended the operations nested inside it.
    MSG_WriteBits(&w.msg, SVOP_EOF, 3);
    NetMsg decoded = w.Reader();
    // The parser reports a failed message by marking the received message as overflowed, not the
    // decoded one. These eight bytes exist to carry that mark back.
    uint8_t outer[8] = {};
    NetMsg msg;
    MSG_InitReadOnly(&msg, outer, sizeof(outer));
    MSG_BeginReading(&msg);
    CL_ParseServerOps(0, &decoded, &msg);
    return !msg.overflowed;
  }

  static void WriteGamestate(NetMsg* msg, const std::vector<std::pair<int, std::string>>& strings, int clientNum) {
    MSG_WriteBits(msg, SVOP_GAMESTATE, 3);
    // The server command sequence the client continues from, so 40 is expected in
    // serverCommandSequence afterwards.
    MSG_WriteLong(msg, 40);
    MSG_WriteString(msg, "mp_test");
    MSG_WriteLong(msg, 0x1234);
    MSG_WriteString(msg, "war");
    // The client compares this with the checksum of its own lists and drops the connection when
    // they differ, so a valid game state has to send the current value.
    MSG_WriteLong(msg, static_cast<int32_t>(NetConstStrings_GetChecksum()));
    MSG_WriteBits(msg, SVOP_CONFIGSTRINGS, 3);
    MSG_WriteShort(msg, static_cast<int>(strings.size()));
    // Starting at -1 lets index 0 use the short form. With indices 0, 1, 3, 8 and 9, the entries
    // 0, 1 and 9 cost one bit each, while 3 and 8 follow a gap and send 13 bits more.
    int previous = -1;
    for (const auto& [index, text] : strings) {
      if (index == previous + 1) {
        MSG_WriteBit1(msg);
      } else {
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(index), 13);
      }
      MSG_WriteLongString(msg, text.c_str());
      previous = index;
    }
    // Ends the nested operations, not the message. The client number and the checksum feed are
    // read after it.
    MSG_WriteBits(msg, SVOP_EOF, 3);
    MSG_WriteLong(msg, clientNum);
    MSG_WriteLong(msg, 0x5EED);
    MSG_WriteBit1(msg);
  }

  // A deque does not move its elements when it grows at the end. In a vector, short names stored
  // inside the string objects would move and leave the lists with dangling pointers.
  std::deque<std::string> names_;
};

// ---- game state ----

TEST_F(ClientParseTest, GamestateFillsTheConfigstringsAndStartsLoading) {
  g_clLocal[0].connectionState = CA_CONNECTED;
  // Commands stored before, dated by this server's clock.
  g_clInput[0].cmdNumber = 500;
  // Command numbers keep counting while the ring is fixed in size, so the slot is the number under
  // the mask.
  g_clInput[0].cmds[500 & CL_CMD_MASK].serverTime = 90000;
  Wire w;
  // Several indices have a meaning of their own: 1 holds key and value pairs that become settings,
  // 3 the server id, and 8 three numbers read into the vector. Indices 0 and 9 show plain storage
  // and the change of '%'.
  WriteGamestate(&w.msg, {{0, "first"}, {1, "\\sv_client_test\\on"}, {3, "77"}, {8, "1 2 3"}, {9, "100%"}}, 7);
  ASSERT_TRUE(Ops(w));
  EXPECT_EQ(g_clLocal[0].connectionState, CA_LOADING);
  EXPECT_STREQ(CL_GetConfigstring(0, 0), "first") << "the previous-plus-one bit starts at index 0";
  EXPECT_STREQ(CL_GetConfigstring(0, 9), "100.") << "'%' is read as '.'";
  EXPECT_STREQ(CL_GetConfigstring(0, 5), "") << "an unsent index is empty";
  EXPECT_EQ(g_clConfigstrings[0].serverId, 77);
  EXPECT_EQ(g_clConn[0].clientNum, 7u);
  EXPECT_EQ(g_clConn[0].checksumFeed, 0x5EED);
  EXPECT_EQ(g_clConn[0].serverCommandSequence, 40);
  EXPECT_FLOAT_EQ(g_clConfigstrings[0].vector[2], 3.0f);
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("sv_client_test")), "on") << "system info becomes settings";
  EXPECT_EQ(CL_LatestUserCmdNumber(0), 500) << "a game state of the same server keeps the command ring";
}

// Two kinds of refusal: a bad client number marks the message as failed and leaves the client
// where it was, while the other cases raise a drop error.
TEST_F(ClientParseTest, GamestateRefusals) {
  g_clLocal[0].connectionState = CA_CONNECTED;
  {
    Wire w;
    // Client numbers run from 0 to 17, so the maximum itself is the first value outside the range.
    WriteGamestate(&w.msg, {{0, "x"}}, MSG_MAX_CLIENTS);
    EXPECT_FALSE(Ops(w)) << "client number 18";
    EXPECT_EQ(g_clConn[0].clientNum, 0u);
    EXPECT_EQ(g_clLocal[0].connectionState, CA_CONNECTED) << "no loading";
  }
  {
    Wire w;
    WriteGamestate(&w.msg, {{CL_MAX_CONFIGSTRINGS, "x"}}, 0);
    Q7_EXPECT_COM_ERROR(Ops(w), ERR_DROP, "configStringIndex >= MAX_CONFIGSTRINGS");
  }
  {
    // 0x20000 characters in all, the empty string at offset 0 included: the last byte is one
    // too many.
    const std::string big(16000, 'a');
    std::vector<std::pair<int, std::string>> strings;
    int total = 1;
    for (int i = 0; total + 16001 <= CL_MAX_GAMESTATE_CHARS; i++, total += 16001) strings.push_back({i, big});
    // Each long string costs 16001 bytes with its terminator. Eight of them after the leading
    // empty string make 128009, and a ninth would pass 131072. This last string then has 3062
    // characters and a terminator, which fills the space exactly. Index 100 is clear of the
    // indices 0 to 7 used above.
    strings.push_back({100, std::string(CL_MAX_GAMESTATE_CHARS - total - 1, 'b')});
    Wire fits;
    WriteGamestate(&fits.msg, strings, 0);
    EXPECT_TRUE(Ops(fits));
    // One character more brings the total to 131073.
    strings.back().second.push_back('b');
    Wire over;
    WriteGamestate(&over.msg, strings, 0);
    Q7_EXPECT_COM_ERROR(Ops(over), ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
  }
  {
    Wire w;
    MSG_WriteBits(&w.msg, SVOP_GAMESTATE, 3);
    MSG_WriteLong(&w.msg, 0);
    MSG_WriteString(&w.msg, "mp_test");
    MSG_WriteLong(&w.msg, 0);
    MSG_WriteString(&w.msg, "war");
    // The message stops right after the wrong checksum, since the refusal needs nothing that would
    // follow it.
    MSG_WriteLong(&w.msg, static_cast<int32_t>(NetConstStrings_GetChecksum() + 1));
    Q7_EXPECT_COM_ERROR(Ops(w), ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  }
}

// ---- server commands and the match list ----

TEST_F(ClientParseTest, ServerCommandsStoreOnlyNewSequences) {
  g_clConn[0].serverCommandSequence = 10;
  Wire w;
  MSG_WriteBits(&w.msg, SVOP_SERVERCOMMANDS, 3);
  // The count is sent less one, so seven bits cover 1 to 128 commands.
  MSG_WriteBits(&w.msg, 2, 7);  // three commands
  // The sequence of the first command. The others are not sent but counted up from it: 10, 11 and
  // 12.
  MSG_WriteLong(&w.msg, 10);
  // One flag for the whole batch, kept beside each stored command, which is why command 12 is
  // expected to have flags 1.
  MSG_WriteBit1(&w.msg);
  MSG_WriteBit0(&w.msg);
  MSG_WriteString(&w.msg, "old");
  MSG_WriteBit0(&w.msg);
  MSG_WriteString(&w.msg, "print hello");
  MSG_WriteBit1(&w.msg);
  MSG_WriteShort(&w.msg, 3);
  MSG_WriteData(&w.msg, "\x01\x02\x03", 3);
  // A mark in slot 10: it survives if the repeated command is read past without being stored.
  strcpy(g_clConn[0].serverCommands[10], "kept");
  ASSERT_TRUE(Ops(w));
  EXPECT_STREQ(g_clConn[0].serverCommands[10], "kept") << "sequence 10 is not above the last";
  EXPECT_STREQ(g_clConn[0].serverCommands[11], "print hello");
  // A binary command is stored behind a four-byte head: 'Z', a zero byte, then the length with its
  // low byte first. The zero byte makes it read as the plain string "Z".
  EXPECT_EQ(memcmp(g_clConn[0].serverCommands[12], "Z\0\x03\0\x01\x02\x03", 7), 0);
  EXPECT_EQ(g_clConn[0].serverCommandSequence, 12);
  EXPECT_EQ(g_clConn[0].serverCommandFlags[12], 1);
}

TEST_F(ClientParseTest, ASequenceThatWouldPassTheLargestCounterIsRefused) {
  // {first sequence, commands}: the last command may carry the largest sequence, none beyond it.
  const struct {
    int32_t first;
    int count;
    bool accepted;
  } cases[] = {{INT32_MAX, 1, true}, {INT32_MAX - 1, 2, true}, {INT32_MAX, 2, false}, {INT32_MAX - 1, 3, false}};
  for (const auto& c : cases) {
    // An accepted case leaves the counter at INT32_MAX, and nothing can be newer than that, so
    // each case has to start again from zero.
    g_clConn[0].serverCommandSequence = 0;
    Wire w;
    MSG_WriteBits(&w.msg, SVOP_SERVERCOMMANDS, 3);
    MSG_WriteBits(&w.msg, static_cast<uint32_t>(c.count - 1), 7);
    MSG_WriteLong(&w.msg, c.first);
    MSG_WriteBit0(&w.msg);
    for (int i = 0; i < c.count; i++) {
      MSG_WriteBit0(&w.msg);
      MSG_WriteString(&w.msg, "print x");
    }
    if (c.accepted) {
      EXPECT_TRUE(Ops(w)) << c.first << " x " << c.count;
      EXPECT_EQ(g_clConn[0].serverCommandSequence, INT32_MAX);
    } else {
      Q7_EXPECT_COM_ERROR(Ops(w), ERR_DROP, "\x1fInvalid server command sequence");
      // With INT32_MAX - 1 and three commands, the first two would fit on their own. The counter
      // still at zero shows that the range is checked before anything is stored.
      EXPECT_EQ(g_clConn[0].serverCommandSequence, 0);
    }
  }
}

TEST_F(ClientParseTest, BinaryServerCommandsStopAt1020Bytes) {
  // The four-byte head and 1020 bytes of data fill a 1024-byte command slot, so the last data byte
  // lands at index 1023. A length of 1021 would write past the slot.
  for (int length : {1020, 1021}) {
    Wire w;
    MSG_WriteBits(&w.msg, SVOP_SERVERCOMMAND, 3);
    MSG_WriteLong(&w.msg, 1);
    MSG_WriteBit0(&w.msg);
    MSG_WriteBit1(&w.msg);
    MSG_WriteShort(&w.msg, length);
    std::vector<uint8_t> data(static_cast<size_t>(length), 0x5A);
    MSG_WriteData(&w.msg, data.data(), length);
    if (length == 1020) {
      EXPECT_TRUE(Ops(w));
      EXPECT_EQ(static_cast<uint8_t>(g_clConn[0].serverCommands[1][1023]), 0x5A);
    } else {
      Q7_EXPECT_COM_ERROR(Ops(w), ERR_DROP, "\x1fInvalid binary server command");
    }
  }
  // A length the data does not back.
  Wire cut;
  // Written without Ops, so the message ends right after the length and not one of the 50
  // announced bytes is there.
  MSG_WriteBits(&cut.msg, SVOP_SERVERCOMMAND, 3);
  MSG_WriteLong(&cut.msg, 2);
  MSG_WriteBit0(&cut.msg);
  MSG_WriteBit1(&cut.msg);
  MSG_WriteShort(&cut.msg, 50);
  NetMsg decoded = cut.Reader();
  uint8_t outer[4];
  NetMsg msg;
  MSG_InitReadOnly(&msg, outer, 4);
  MSG_BeginReading(&msg);
  Q7_EXPECT_COM_ERROR(CL_ParseServerOps(0, &decoded, &msg), ERR_DROP, "Invalid binary server command");
}

TEST_F(ClientParseTest, MatchListHoldsAtMost53Pairs) {
  for (int count : {53, 54}) {
    Wire w;
    MSG_WriteBits(&w.msg, SVOP_MATCHLIST, 3);
    // Unlike the command count, this one is sent as it is, so a byte can announce more pairs than
    // the list holds and the parser must check it.
    MSG_WriteByte(&w.msg, count);
    for (int i = 0; i < count; i++) {
      MSG_WriteInt64(&w.msg, 1000 + i);
      MSG_WriteShort(&w.msg, i);
    }
    if (count == 53) {
      EXPECT_TRUE(Ops(w));
      EXPECT_EQ(g_clMatchList.count, 53);
      // Ids start at 1000, so the last of the 53 pairs, at index 52, has id 1052.
      EXPECT_EQ(g_clMatchList.playerIds[52], 1052u);
    } else {
      Q7_EXPECT_COM_ERROR(Ops(w), ERR_DROP, "EXE_TRANSMITERROR");
    }
  }
}

TEST_F(ClientParseTest, MatchDataIsKeptAndAcknowledged) {
  Wire w;
  MSG_WriteBits(&w.msg, SVOP_MATCHDATA, 3);
  MSG_WriteString(&w.msg, "mp/matchdata.def");
  std::vector<uint8_t> data(CL_MATCH_DATA_SIZE, 7);
  // No length goes ahead of the data: both sides rely on the fixed size.
  MSG_WriteData(&w.msg, data.data(), CL_MATCH_DATA_SIZE);
  ASSERT_TRUE(Ops(w));
  EXPECT_STREQ(g_clMatchData.ddlName, "mp/matchdata.def");
  // The reply is queued as a reliable command. The sequence starts at 0 and is raised before
  // storing, so the first reply sits in slot 1.
  EXPECT_STREQ(g_clConn[0].reliableCommands[1], "matchdatadone");
}

TEST_F(ClientParseTest, OperationsOutOfPlaceEndTheMessageAsFailed) {
  Wire invalid;
  // Configuration strings are taken inside a game state, not as an operation at the top level.
  MSG_WriteBits(&invalid.msg, SVOP_CONFIGSTRINGS, 3);
  EXPECT_FALSE(Ops(invalid));
  g_clLocal[0].connectionState = CA_LOADING;
  Wire early;
  MSG_WriteBits(&early.msg, SVOP_SNAPSHOT, 3);
  EXPECT_FALSE(Ops(early)) << "no snapshot before the client game runs";
}

// ---- snapshots ----

TEST_F(ClientParseTest, DeltaLessSnapshotNeedsABaseline) {
  EXPECT_FALSE(Snapshot(100, {})) << "no baseline yet";
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  // A world with nothing in it but the player (never sent to itself) is still a baseline.
  ASSERT_TRUE(Snapshot(98, baseline));
  EXPECT_EQ(g_clBaselines[0].entityCount, 0);
  ASSERT_TRUE(Snapshot(99, {}));
  EXPECT_EQ(g_clSnap[0].snap.numEntities, 0);
  EntityState e = Entity(12);
  // A value that no default has, so finding it in message 102 proves that the entity came from the
  // stored baseline.
  e.time = 444;
  baseline.entities = {e};
  ASSERT_TRUE(Snapshot(101, baseline));
  EXPECT_EQ(g_clBaselines[0].entityCount, 1);
  ASSERT_TRUE(Snapshot(102, {}));
  const ClientSnapshot& snap = g_clSnap[0].snap;
  EXPECT_EQ(snap.messageNum, 102);
  ASSERT_EQ(snap.numEntities, 1) << "carried over from the baseline";
  // The first entity is a running count, not an index. The mask turns it into a ring place, which
  // needs a ring size that is a power of two.
  const EntityState& stored = g_clSnap[0].parseEntities[snap.firstEntity & (CL_MAX_PARSE_ENTITIES - 1)];
  EXPECT_EQ(stored.number, 12);
  EXPECT_EQ(stored.time, 444);
}

// The view kick scale is not sent: a parsed player state holds the starting scale, so that
// the client's damage kick is not always zero.
TEST_F(ClientParseTest, AParsedPlayerStateHoldsTheStartingViewKickScale) {
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  PlayerState ps{};
  // Differs from the starting scale of 1, so a value that did get through from the writer would
  // show.
  ps.viewKickScale = 0.25f;
  ASSERT_TRUE(Snapshot(98, baseline, ps));
  EXPECT_EQ(g_clSnap[0].snap.ps.viewKickScale, 1.0f);
  ASSERT_TRUE(Snapshot(99, {}, ps));
  EXPECT_EQ(g_clSnap[0].snap.ps.viewKickScale, 1.0f) << "against a base";
}

TEST_F(ClientParseTest, SkippedMessagesMarkTheirRingEntriesNotValid) {
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  ASSERT_TRUE(Snapshot(100, baseline));
  for (int n = 101; n <= 103; n++) {
    // Makes these entries look like valid snapshots from one round of the ring earlier. Going from
    // message 100 to 104 must clear them, or a later delta could take such an old entry for its
    // base.
    g_clSnap[0].snapshots[n & CL_PACKET_MASK].valid = 1;
    g_clSnap[0].snapshots[n & CL_PACKET_MASK].messageNum = n - CL_PACKET_BACKUP;
  }
  ASSERT_TRUE(Snapshot(104, baseline));
  for (int n = 101; n <= 103; n++) EXPECT_EQ(g_clSnap[0].snapshots[n & CL_PACKET_MASK].valid, 0) << n;
  EXPECT_EQ(g_clSnap[0].snapshots[100 & CL_PACKET_MASK].valid, 1);
  EXPECT_EQ(g_clSnap[0].snapshots[104 & CL_PACKET_MASK].valid, 1);
  EXPECT_EQ(g_clSnap[0].oldFrameServerTime, 5000);
}

TEST_F(ClientParseTest, OverwrittenDeltaBasesAreRefused) {
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  baseline.entities = {Entity(3)};
  ASSERT_TRUE(Snapshot(100, baseline));
  ASSERT_TRUE(Snapshot(101, {}));
  const int first = g_clSnap[0].snapshots[101 & CL_PACKET_MASK].firstEntity;
  SnapshotSpec delta;
  delta.delta = 1;
  struct Case {
    int parsedSince;
    bool used;
  } cases[] = {{CL_MAX_PARSE_ENTITIES - CL_MAX_BASELINE_ENTITIES, true},
               {CL_MAX_PARSE_ENTITIES - CL_MAX_BASELINE_ENTITIES + 1, false}};
  for (const Case& c : cases) {
    // Moving the counter stands in for parsing that many entities, and setting it in each round
    // undoes what the accepted snapshot added.
    g_clSnap[0].parseEntitiesNum = first + c.parsedSince;
    EXPECT_EQ(Snapshot(102, delta), c.used) << c.parsedSince;
  }
  delta.delta = 5;
  EXPECT_FALSE(Snapshot(106, delta)) << "the base at 101 was never message 101 of this ring entry";
  // A snapshot flagged as a baseline has delta 0 and therefore no older snapshot to read the
  // player state from.
  SnapshotSpec psOnNothing;
  psOnNothing.flags = CL_SNAPFLAG_BASELINE;
  psOnNothing.psAgainstBase = true;
  EXPECT_FALSE(Snapshot(110, psOnNothing)) << "player state against a base there is none of";
}

TEST_F(ClientParseTest, BaselineSnapshotsHoldAtMost1024Entities) {
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  // Numbers 0 to 1023 fill the baseline exactly. The entity added below is the 1025th and raises
  // an error instead of being left out.
  for (int i = 0; i < CL_MAX_BASELINE_ENTITIES; i++) baseline.entities.push_back(Entity(i));
  EXPECT_TRUE(Snapshot(100, baseline));
  EXPECT_EQ(g_clBaselines[0].entityCount, CL_MAX_BASELINE_ENTITIES);
  baseline.entities.push_back(Entity(CL_MAX_BASELINE_ENTITIES));
  Q7_EXPECT_COM_ERROR(Snapshot(101, baseline), ERR_DROP, "1024 baseline entities");
}

TEST_F(ClientParseTest, SoundEventsAtTheOriginTakeTheirRelatedEntitysPlace) {
  PlayerState ps{};
  // The local player is not among the snapshot's entities, so an event tied to client 4 has to
  // take its place from the player state.
  ps.clientNum = 4;
  ps.origin[0] = 10;
  ps.origin[1] = 20;
  ps.origin[2] = 30;
  SnapshotSpec spec;
  spec.flags = CL_SNAPFLAG_BASELINE;
  EntityState mover = Entity(40);
  mover.pos.trBase[0] = 64;
  EntityState onPlayer = Entity(100, ET_EVENTS + static_cast<int>(EV_SOUND_ALIAS));
  onPlayer.otherEntityNum = 4;
  EntityState onMover = Entity(101, ET_EVENTS + static_cast<int>(EV_SOUND_ALIAS_AS_MASTER));
  onMover.otherEntityNum = 40;
  EntityState lost = Entity(102, ET_EVENTS + static_cast<int>(EV_SOUND_ALIAS));
  // Entity 41 is not in this snapshot, so the event keeps its zero position and is not dropped.
  lost.otherEntityNum = 41;
  // The list order gives the baseline indices checked below: the mover is 0 and the three events
  // are 1, 2 and 3.
  spec.entities = {mover, onPlayer, onMover, lost};
  spec.soundEvents = {{1, 100}, {1, 101}, {1, 102}};
  ASSERT_TRUE(Snapshot(100, spec, ps));
  ASSERT_EQ(g_clBaselines[0].entityCount, 4);
  EXPECT_FLOAT_EQ(g_clBaselines[0].entities[1].pos.trBase[2], 30.0f) << "the local player's origin";
  EXPECT_FLOAT_EQ(g_clBaselines[0].entities[2].pos.trBase[0], 64.0f) << "the related entity's origin";
  EXPECT_FLOAT_EQ(g_clBaselines[0].entities[3].pos.trBase[0], 0.0f) << "nothing to copy from";
}

TEST_F(ClientParseTest, PingComesFromTheNewestPacketTheServerHadSeen) {
  SnapshotSpec baseline;
  baseline.flags = CL_SNAPFLAG_BASELINE;
  PlayerState ps{};
  ps.commandTime = 700;
  g_clConn[0].netchan.outgoingSequence = 20;
  // Each slot starts with a time of 800, later than the player state's command time of 700. The
  // server cannot have seen any of them, so there is no ping at first.
  for (int i = 0; i < CL_PACKET_BACKUP; i++) g_clSnap[0].outPackets[i] = {i, 800, 0};
  ASSERT_TRUE(Snapshot(100, baseline, ps));
  EXPECT_EQ(g_clSnap[0].snap.ping, CL_NO_PING);
  // Packets 17 and 15 both have times the server had reached, 690 and 650. The newer one decides:
  // sent at 880, it gives 120, where the older one would give 180.
  g_clSnap[0].outPackets[(20 - 3) & CL_PACKET_MASK] = {0, 690, 880};
  g_clSnap[0].outPackets[(20 - 5) & CL_PACKET_MASK] = {0, 650, 820};
  ASSERT_TRUE(Snapshot(101, baseline, ps));
  EXPECT_EQ(g_clSnap[0].snap.ping, 1000 - 880);
}

// ---- the packet and its decoding ----

class ClientPacketTest : public ClientParseTest {
 protected:
  void SetUp() override {
    // The base class zeroes the connection, so the channel has to be set up after it.
    ClientParseTest::SetUp();
    NetAdr loopback{};
    NET_SetAddressType(&loopback, NA_LOOPBACK);
    Netchan_Setup(NETSRC_CLIENT, &g_clConn[0].netchan, loopback, 5, g_clConn[0].netchanUnsent,
                  sizeof(g_clConn[0].netchanUnsent), g_clConn[0].netchanFragments, sizeof(g_clConn[0].netchanFragments));
  }

  // A sequenced packet: channel sequence, acknowledge word, then the body as given.
  static bool Packet(int32_t sequence, uint32_t ackWord, const std::vector<uint8_t>& body) {
    // Four bytes of sequence and four of acknowledge word come ahead of the body.
    std::vector<uint8_t> packet(8 + body.size());
    memcpy(packet.data(), &sequence, 4);
    memcpy(packet.data() + 4, &ackWord, 4);
    memcpy(packet.data() + 8, body.data(), body.size());
    NetMsg msg;
    MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
    MSG_BeginReading(&msg);
    // The channel's own remote address, so the packet counts as coming from the server this client
    // is connected to.
    NetAdr from = g_clConn[0].netchan.remoteAddress;
    return CL_PacketEvent(0, &from, &msg, 0);
  }

  static std::vector<uint8_t> Huffman(const std::vector<uint8_t>& bytes) {
    // Rare symbols can have codes longer than eight bits, so the output may grow beyond the input.
    // The vector is then cut to the size really used.
    std::vector<uint8_t> out(bytes.size() * 2 + 16);
    const int n = Huff_Compress(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }

  static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
    // The length is the worst case going in, and compress2 replaces it with the real size, which
    // the resize below depends on.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    out.resize(length);
    return out;
  }
};

// A body of n bytes whose first operation ends the message.
std::vector<uint8_t> EndOfMessage(size_t n) {
  // Needs at least one byte. The zeros after the first operation are never read as operations and
  // serve to set the decoded size.
  std::vector<uint8_t> body(n, 0);
  body[0] = SVOP_EOF;
  return body;
}

TEST_F(ClientPacketTest, AcknowledgementsFarBehindAreNotParsed) {
  g_clConn[0].reliableSequence = 200;
  const std::vector<uint8_t> end = Huffman(EndOfMessage(1));
  EXPECT_TRUE(Packet(1, 200 - 128, end));
  EXPECT_EQ(g_clConn[0].reliableAcknowledge, 72) << "128 behind is still parsed";
  EXPECT_EQ(g_clConn[0].serverMessageSequence, 1);
  // The packet is still reported as taken, but its message is not parsed. An acknowledge of 71 is
  // replaced by the current sequence, 200.
  EXPECT_TRUE(Packet(2, 200 - 129, end));
  EXPECT_EQ(g_clConn[0].reliableAcknowledge, 200) << "129 behind: taken as all acknowledged";
}

TEST_F(ClientPacketTest, FailedParsesRestoreTheSequences) {
  g_clConn[0].reliableSequence = 10;
  EXPECT_TRUE(Packet(1, 3, Huffman(EndOfMessage(1))));
  std::vector<uint8_t> invalid(1, SVOP_CONFIGSTRINGS);
  // The channel accepts the packet, so the call returns true, but the operation is out of place.
  // The message sequence goes back from 2 to 1 and the acknowledge from 9 to 3.
  EXPECT_TRUE(Packet(2, 9, Huffman(invalid)));
  EXPECT_EQ(g_clConn[0].serverMessageSequence, 1);
  EXPECT_EQ(g_clConn[0].reliableAcknowledge, 3);
  EXPECT_FALSE(Packet(2, 9, Huffman(EndOfMessage(1)))) << "the channel takes a sequence once";
}

TEST_F(ClientPacketTest, DecodedMessagesAreBoundedNeverCut) {
  // The top bit of the acknowledge word selects inflating over Huffman decoding. The bits below it
  // are the acknowledged sequence, here 0.
  EXPECT_TRUE(Packet(1, 0x80000000u, Deflate(EndOfMessage(CL_COMPRESSED_BUFFER_SIZE))));
  EXPECT_EQ(g_clConn[0].serverMessageSequence, 1) << "16384 inflated bytes fit";
  Q7_EXPECT_COM_ERROR(Packet(2, 0x80000000u, Deflate(EndOfMessage(CL_COMPRESSED_BUFFER_SIZE + 1))), ERR_DROP,
                      "Compressed msg overflow in CL_ParseServerMessage");
  // The padding bits of the last Huffman byte may decode as a symbol or two more: the sizes
  // keep clear of the bound.
  EXPECT_TRUE(Packet(3, 0, Huffman(EndOfMessage(CL_DECODED_BUFFER_SIZE - 16))));
  // Message 3 is taken although message 2 ended in an error, so a drop does not block the channel
  // for what follows.
  EXPECT_EQ(g_clConn[0].serverMessageSequence, 3);
  Q7_EXPECT_COM_ERROR(Packet(4, 0, Huffman(EndOfMessage(CL_DECODED_BUFFER_SIZE + 1))), ERR_DROP,
                      "Compressed msg overflow in CL_ParseServerMessage");
}

}  // namespace

// ---- the recorded corpus ----

// Messages the real server sent the engine's client in a match (written by the client match
// test with Q7_RECORD_CORPUS set), parsed again in order: the game state, then snapshots that
// follow the walking player.
TEST_F(ClientParseTest, RecordedServerMessagesParseInOrder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(Q7_SOURCE_DIR "/fuzz/corpus/cl_server_message")) {
    files.push_back(entry.path());
  }
  // Directory iteration has no fixed order, and each snapshot may build on earlier ones, so the
  // files have to be put in name order first.
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 20u);
  g_clLocal[0].connectionState = CA_CONNECTED;
  int snapshots = 0;
  float lastX = -1;
  for (size_t i = 0; i < files.size(); i++) {
    std::ifstream in(files[i], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // Each file starts with one byte of flags that is not part of the message. Bit 1 says the
    // client was already primed, and bit 4 is passed on to the parser.
    const uint8_t mode = bytes[0];
    // The recording kept every message the client took, one sequence number apart.
    g_clConn[0].serverMessageSequence = static_cast<int32_t>(i) + 1;
    // No client game runs here to raise the state, so the recorded flag does it. It moves the
    // state forward and never back.
    if ((mode & 1) && g_clLocal[0].connectionState < CA_PRIMED) g_clLocal[0].connectionState = CA_PRIMED;
    NetMsg msg;
    MSG_InitReadOnly(&msg, bytes.data() + 1, static_cast<int>(bytes.size() - 1));
    MSG_BeginReading(&msg);
    const int32_t before = g_clSnap[0].snap.messageNum;
    CL_ParseServerMessage(0, &msg, (mode & 4) != 0);
    EXPECT_FALSE(msg.overflowed) << files[i];
    // A message without a snapshot, or with a dropped one, leaves the number as it was and is not
    // counted.
    if (g_clSnap[0].snap.messageNum != before) {
      snapshots++;
      EXPECT_GE(g_clSnap[0].snap.ps.origin[0], lastX) << files[i] << ": the player walks along +x";
      lastX = g_clSnap[0].snap.ps.origin[0];
    }
  }
  EXPECT_EQ(g_clConfigstrings[0].serverId, 33) << "the game state came first";
  EXPECT_GT(snapshots, 20);
  EXPECT_GT(lastX, 100.0f);
}

namespace {

// ---- prediction history ----

// What the player's prediction hands on for a command time, recorded as the packet writer does.
void Predict(int commandTime, float x, float vx, uint32_t bob, int32_t word) {
  // The second origin value and the third velocity value are one above the given ones, so members
  // that were swapped or left out show up in the checks.
  PlayerState ps{};
  ps.origin[0] = x;
  ps.origin[1] = x + 1.0f;
  ps.velocity[0] = vx;
  ps.velocity[2] = vx + 1.0f;
  ps.bobCycle = bob;
  ps.psMember050 = word;
  // The history entry is made from the values held by the client, so they have to be set before it
  // is recorded.
  CL_SetPredictedPlayerValues(0, &ps);
  CL_RecordPredictionHistory(&g_clSnap[0], commandTime);
}

TEST_F(ClientParseTest, APredictedStateIsTheNewestPredictionAtOrBeforeTheCommandTime) {
  PlayerState out{};
  EXPECT_FALSE(CL_GetPredictedPlayerStateAtTime(0, 950, &out)) << "a fresh history holds no prediction";
  Predict(940, 10.0f, 100.0f, 0x1234, 7);
  Predict(960, 20.0f, 200.0f, 0x5678, 8);
  struct Case {
    int commandTime;
    bool found;
    float x, vx;
    uint32_t bob;
    int32_t word;
  };
  // With predictions at 940 and 960, time 939 is before both and finds none, 959 still gets the
  // one from 940, and 960 gets its own. There is no upper limit: 100000 also gets the newest one.
  for (const Case c : {Case{939, false, 0, 0, 0, 0}, Case{940, true, 10, 100, 0x1234, 7},
                       Case{959, true, 10, 100, 0x1234, 7}, Case{960, true, 20, 200, 0x5678, 8},
                       Case{100000, true, 20, 200, 0x5678, 8}}) {
    // Cleared for each case, so values left by the case before cannot pass the checks.
    out = PlayerState{};
    ASSERT_EQ(CL_GetPredictedPlayerStateAtTime(0, c.commandTime, &out), c.found) << c.commandTime;
    if (!c.found) continue;
    EXPECT_EQ(out.origin[0], c.x) << c.commandTime;
    EXPECT_EQ(out.origin[1], c.x + 1.0f) << c.commandTime;
    EXPECT_EQ(out.velocity[0], c.vx) << c.commandTime;
    EXPECT_EQ(out.velocity[2], c.vx + 1.0f) << c.commandTime;
    EXPECT_EQ(out.bobCycle, c.bob) << c.commandTime;
    EXPECT_EQ(out.psMember050, c.word) << c.commandTime;
  }
  EXPECT_FALSE(CL_GetPredictedPlayerStateAtTime(CL_MAX_LOCAL_CLIENTS, 960, &out)) << "no such local client";
  EXPECT_FALSE(CL_GetPredictedPlayerStateAtTime(-1, 960, &out));
}

// The server says the prediction held: the snapshot's player state takes the predicted members
// from the client's own prediction at its command time, not from the old state.
TEST_F(ClientParseTest, AHeldPredictionFillsTheSnapshotsPredictedMembers) {
  auto from = std::make_unique<PlayerState>();
  std::memcpy(static_cast<void*>(from.get()), MSG_DefaultPlayerState(), sizeof(PlayerState));
  from->commandTime = 900;
  auto to = std::make_unique<PlayerState>();
  std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
  // The command time and the origin match what the context names as predicted below, which is what
  // lets the writer leave the predicted members out.
  to->commandTime = 950;
  to->origin[0] = 11.0f;
  to->velocity[0] = 190.0f;
  // Not a predicted member, so it must still arrive through the message.
  to->eFlags = 0x4;
  // Also sets the second origin value to 12, the bob cycle to 0x42 and the word to 3, none of
  // which are set in the new state. Finding them in the result shows that they came from the
  // client's history.
  Predict(950, 11.0f, 190.0f, 0x42, 3);
  SnapshotWriteContext ctx = {};
  ctx.allowPredictionShortcut = true;
  ctx.predictedCommandTime = 950;
  ctx.predictedOrigin[0] = 11.0f;
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
  NetMsg r = w.Reader();
  MsgClientContext client = {0, 0};
  auto out = std::make_unique<PlayerState>();
  // Reads against the same old state the writer used, since the message holds differences from it.
  // The history for time 950 has to be recorded by now.
  MSG_ReadDeltaPlayerstate(&client, &r, 1000, from.get(), out.get(), true);
  ASSERT_FALSE(r.overflowed);
  EXPECT_EQ(out->eFlags, 0x4);
  EXPECT_EQ(out->origin[0], 11.0f) << "the prediction's origin, not the old state's 0";
  EXPECT_EQ(out->origin[1], 12.0f);
  EXPECT_EQ(out->velocity[0], 190.0f);
  EXPECT_EQ(out->bobCycle, 0x42u);
  EXPECT_EQ(out->psMember050, 3);
}

}  // namespace
