// The reliable server commands as the client game runs them out of the client's ring: the
// sequence checks, what the commands leave behind, the link commands the server writes read
// back, and the binary commands' checks of bad input from the server.

#include "cgame/cg_servercmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "client/cl_local.h"
#include "client/cl_usercmd.h"
#include "game/g_entity_link.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "playerdata/live_storage_stats.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "support/expect_error.h"

namespace {

class ServerCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    G_ResetEntityLinks();
  }
  // Runs every command received so far.
  static void RunAll() { CG_RunServerCommands(0, g_clConn[0].serverCommandSequence); }
  void Run(const std::string& text) {
    feed.Command(text);
    RunAll();
  }
  void RunBinary(const std::string& payload) {
    feed.Binary(payload);
    RunAll();
  }
  static const EntityLinkEntry* Link(int entity) {
    for (const EntityLinkEntry& e : G_GetEntityLinkTable()->entries) {
      if (e.entity == entity) return &e;
    }
    return nullptr;
  }
  q7test::ClientFeed feed;
};

TEST_F(ServerCommandTest, ACommandOverwrittenInTheRingOrNotReceivedDropsTheConnection) {
  for (int i = 0; i < 130; i++) feed.Command("");
  Q7_EXPECT_COM_ERROR(RunAll(), 1, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_RELIABLE_CYCLED_OUT");
  EXPECT_EQ(cgameGlob[0].lastServerCommandRun, 1);
  cgameGlob[0].lastServerCommandRun = 2;  // 3 is the oldest the ring still holds
  RunAll();
  EXPECT_EQ(cgameGlob[0].lastServerCommandRun, 130);
  Q7_EXPECT_COM_ERROR(CG_RunServerCommands(0, 131), 1, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_NOT_RECEIVED");
}

TEST_F(ServerCommandTest, AConfigstringTextKeepsItsSpacesAndQuotes) {
  Run("d 9 a \"quoted\" text  with spaces");
  EXPECT_STREQ(CL_GetConfigstring(0, 9), "a \"quoted\" text  with spaces");
}

// A fire key held through the restart would go on firing in the new round.
TEST_F(ServerCommandTest, AMapRestartMarksTheNextSnapshotAsARestartAndLetsGoOfHeldButtons) {
  for (const char* command : {"k", "v"}) {
    cgameGlob[0].levelRestartPending = 0;
    InputButton* attack = &g_clInput[0].buttons[CLB_ATTACK];
    CL_ButtonPress(attack, 'a', 100);
    CL_ButtonPress(attack, 'b', 120);
    Run(command);
    EXPECT_EQ(cgameGlob[0].levelRestartPending, 1) << command;
    EXPECT_EQ(attack->active, 0) << command;
    EXPECT_EQ(attack->downKeys[0], 0u) << command;
    EXPECT_EQ(attack->downKeys[1], 0u) << command;
  }
}

TEST_F(ServerCommandTest, ADisconnectWithoutAReasonIsAServerDisconnect) {
  Q7_EXPECT_COM_ERROR(Run("r"), 2, "EXE_SERVER_DISCONNECTED");
}

// What the server writes for a link is what the client game stores; a second link replaces
// the entity's entry, a link to none frees it.
TEST_F(ServerCommandTest, ALinkCommandWrittenByTheServerIsStoredAsWritten) {
  struct Case {
    int entity, parent;
    uint32_t flags;
    uint8_t bone;
    float offset[3];
  };
  const Case cases[] = {
      {100, 200, 0, G_ENTITY_LINK_NO_BONE, {0, 0, 0}},
      {100, 300, G_FOLLOW_BONE | G_FOLLOW_FIXED_OFFSET | G_FOLLOW_STANCE, 17, {1.5f, -2.0f, 64.0f}},
      {101, 0, G_FOLLOW_FIXED_OFFSET, G_ENTITY_LINK_NO_BONE, {0.25f, 0, -8.0f}},
  };
  for (const Case& c : cases) {
    char text[G_ENTITY_LINK_COMMAND_SIZE];
    G_FormatEntityLinkCommand(text, sizeof(text), c.entity, c.parent, c.flags, c.offset, c.bone);
    SCOPED_TRACE(text);
    Run(text);
    const EntityLinkEntry* link = Link(c.entity);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->parent, c.parent);
    EXPECT_EQ(link->flags, c.flags);
    EXPECT_EQ(link->bone, c.bone);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(link->offset[i], c.offset[i]);
  }
  char unlink[G_ENTITY_LINK_COMMAND_SIZE];
  G_FormatEntityLinkCommand(unlink, sizeof(unlink), 100, G_ENTITY_LINK_NONE, 0, nullptr, 0);
  EXPECT_STREQ(unlink, "6 100 2047");
  Run(unlink);
  EXPECT_EQ(Link(100), nullptr);
  EXPECT_NE(Link(101), nullptr);
}

// The entries are indexed by both numbers later: numbers outside the entities are refused, and
// a full table drops a new link.
TEST_F(ServerCommandTest, ALinkOutsideTheEntitiesOrBeyondTheTableIsDropped) {
  for (const char* bad : {"6 2048 5 0", "6 -1 5 0", "6 5 2048 0", "6 5 -3 0", "6 70000 5 0"}) {
    Run(bad);
    for (const EntityLinkEntry& e : G_GetEntityLinkTable()->entries) ASSERT_EQ(e.entity, G_ENTITY_LINK_NONE) << bad;
  }
  for (int i = 0; i < G_ENTITY_LINK_COUNT; i++) Run("6 " + std::to_string(i) + " 1000 0");
  Run("6 500 1000 0");
  EXPECT_EQ(Link(500), nullptr);
  EXPECT_NE(Link(G_ENTITY_LINK_COUNT - 1), nullptr);
}

// Stats deltas: u16 index, byte size, a bit (1: zeroed), then the bytes. The bits share a
// bit byte, the first block's.
std::string StatsDelta(const std::vector<std::tuple<int, int, bool>>& blocks, int dataShortBy = 0) {
  uint8_t buffer[2048];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteByte(&msg, 'G');
  for (const auto& [index, size, zeroed] : blocks) {
    MSG_WriteShort(&msg, index);
    MSG_WriteByte(&msg, size);
    MSG_WriteBit(&msg, zeroed ? 1 : 0);
    if (!zeroed) {
      for (int i = 0; i < size - dataShortBy; i++) MSG_WriteByte(&msg, 0xA0 + i);
    }
  }
  return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(msg.cursize));
}

TEST_F(ServerCommandTest, AStatsDeltaWritesUpToItsLimitAndNoFurther) {
  uint8_t* stats = LiveStorage_GetStatsBlob(0);
  ASSERT_NE(stats, nullptr);
  memset(stats, 0x11, LIVE_STORAGE_STATS_SIZE);
  RunBinary(StatsDelta({{10, 3, false}, {20, 2, true}, {CG_STATS_DELTA_LIMIT - 4, 4, false}}));
  EXPECT_EQ(stats[9], 0x11);
  EXPECT_EQ(stats[10], 0xA0);
  EXPECT_EQ(stats[12], 0xA2);
  EXPECT_EQ(stats[13], 0x11);
  EXPECT_EQ(stats[20], 0);
  EXPECT_EQ(stats[21], 0);
  EXPECT_EQ(stats[22], 0x11);
  EXPECT_EQ(stats[CG_STATS_DELTA_LIMIT - 1], 0xA3) << "a block that ends exactly at the limit";
  EXPECT_EQ(stats[CG_STATS_DELTA_LIMIT], 0x11);

  struct Case {
    std::string payload;
    const char* error;
  };
  const Case cases[] = {
      {StatsDelta({{CG_STATS_DELTA_LIMIT - 4, 5, false}}), "block size 5 is invalid"},
      {StatsDelta({{CG_STATS_DELTA_LIMIT, 0, true}}), "byte index 37884 is out of range"},
      {StatsDelta({{100, 8, false}}, 3), "message is less than block size 8"},
      {std::string("G\x05", 2), "byte index"},  // half an index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Q7_EXPECT_COM_ERROR(RunBinary(c.payload), 1, c.error);
  }
  EXPECT_EQ(stats[CG_STATS_DELTA_LIMIT], 0x11) << "nothing past the limit was written";
}

TEST_F(ServerCommandTest, ACharacterBlendNeedsACharacterAndReadsNoFurtherThanItsPayload) {
  g_cgEntities[0][20].currentState.eType = ET_AGENT;
  cgameGlob[0].time = 1000;
  RunBinary(std::string("1\x14\xFF\xE8\x03", 5));  // character 20 to full strength over 1000 ms
  const CgStrengthBlend& blend = cgameGlob[0].strengthBlends[20];
  EXPECT_EQ(blend.startTime, 1000);
  EXPECT_EQ(blend.duration, 1000);
  EXPECT_FLOAT_EQ(blend.to, 1.0f);
  EXPECT_FLOAT_EQ(CG_StrengthBlendValue(&blend, 1500), 0.5f);
  EXPECT_FLOAT_EQ(CG_StrengthBlendValue(&blend, 3000), 1.0f);
  cgameGlob[0].time = 1500;
  RunBinary(std::string("1\x14\x00\x00\x00", 5));
  EXPECT_FLOAT_EQ(cgameGlob[0].strengthBlends[20].from, 0.5f) << "a new blend starts where the old one is";
  EXPECT_FLOAT_EQ(CG_StrengthBlendValue(&cgameGlob[0].strengthBlends[20], 1500), 0.0f) << "no duration: the target";

  struct Case {
    std::string payload;
    const char* error;
  };
  const Case cases[] = {
      {std::string("1\x2A\xFF\x00\x00", 5), "Received entnum 42: must index MAX_CHARACTERS"},
      {std::string("1", 1), "must index MAX_CHARACTERS"},
      {std::string("1\x14", 2), "invalid strength"},
      {std::string("1\x14\x10\x01", 4), "must be less than USHORT_MAX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Q7_EXPECT_COM_ERROR(RunBinary(c.payload), 1, c.error);
  }
  g_cgEntities[0][21].currentState.eType = ET_PLAYER;
  RunBinary(std::string("1\x15\xFF", 3));  // not an agent: nothing read further, nothing kept
  EXPECT_EQ(cgameGlob[0].strengthBlends[21].duration, 0);
  EXPECT_FLOAT_EQ(cgameGlob[0].strengthBlends[21].to, 0.0f);
}

TEST_F(ServerCommandTest, ABinaryLengthPastItsSlotReadsNoFurtherThanTheSlot) {
  // Five blocks of 250 bytes do not fit the slot: the fifth is cut at the slot's end, where
  // the length says more follows.
  std::string payload = StatsDelta({{0, 250, false}, {0, 250, false}, {0, 250, false}, {0, 250, false}, {0, 250, false}});
  payload.resize(CL_COMMAND_SIZE - 4);
  const int n = feed.Binary(payload);
  char* slot = g_clConn[0].serverCommands[n & CL_RELIABLE_MASK];
  slot[2] = '\xFF';
  slot[3] = '\xFF';
  Q7_EXPECT_COM_ERROR(RunAll(), 1, "message is less than block size 250");
}

}  // namespace
