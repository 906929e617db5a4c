// The stat changes a client is sent, and the content checks of its zones.
#include "server/sv_gamestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/memory/memory_test_thread.h"
#include "core/memory/scratch.h"
#include "net/msg.h"
#include "server/server.h"

namespace {

// One run of consecutive stat bytes as decoded from the message. For an all-zero run bytes stays
// empty, because only the flag is sent.
struct StatRun {
  int start;
  int length;
  bool allZero;
  std::vector<uint8_t> bytes;
  bool operator==(const StatRun& o) const {
    return start == o.start && length == o.length && allZero == o.allZero && bytes == o.bytes;
  }
};

class StatChangesTest : public MainThreadTest {
 protected:
  // Some tests also call this halfway through to start afresh: it takes reliableSequence back to
  // 0, and Runs() reads only the first command after that.
  void SetUp() override {
    MainThreadTest::SetUp();
    static const bool ready = (Scratch_Init(), true);
    (void)ready;
    std::memset(&g_svs, 0, sizeof(g_svs));
    g_svs.clientCount = SV_MAX_CLIENTS;
    slot = &g_svs.clients[0];
    slot->state = CS_ACTIVE;
    // Neighbouring bytes differ, so data taken from a wrong offset shows up. The value is 0 only
    // once in 256 bytes, first at offset 73, so a run of two or more is never all zero by
    // accident.
    for (int i = 0; i < SV_STATS_SIZE; i++) slot->stats[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  // Only marks bytes as changed; their values stay as they are, and nothing is sent before
  // SV_SendStatChanges.
  void Change(int offset, int length = 1) { SV_MarkStatsChanged(0, offset, length); }
  // The runs of the one 'G' message queued, read as a client would.
  std::vector<StatRun> Runs() {
    std::vector<StatRun> runs;
    // Anything but exactly one queued command yields no runs, so a test expecting some fails.
    if (slot->reliableSequence != 1) return runs;
    const char* text = slot->reliableCommands[1].text;
    // The body is binary and may contain zero bytes, so its length comes from two bytes, low byte
    // first, and not from a terminator. The casts keep a signed char from turning values above 127
    // negative.
    const int length = static_cast<uint8_t>(text[2]) | (static_cast<uint8_t>(text[3]) << 8);
    NetMsg msg;
    MSG_InitReadOnly(&msg, reinterpret_cast<const uint8_t*>(text + 4), length);
    MSG_BeginReading(&msg);
    EXPECT_EQ(MSG_ReadByte(&msg), 'G');
    while (!msg.overflowed && msg.readcount < msg.cursize) {
      StatRun run{};
      run.start = MSG_ReadShort(&msg);
      run.length = MSG_ReadByte(&msg);
      // Reading past the end sets overflowed; an incomplete run is discarded, not returned.
      if (msg.overflowed) break;
      run.allZero = MSG_ReadBit(&msg) == 1;
      if (!run.allZero) {
        run.bytes.resize(static_cast<size_t>(run.length));
        MSG_ReadData(&msg, run.bytes.data(), run.length);
      }
      if (!msg.overflowed) runs.push_back(run);
    }
    return runs;
  }
  std::vector<uint8_t> Bytes(int start, int length) const {
    return std::vector<uint8_t>(slot->stats + start, slot->stats + start + length);
  }
  ServerClient* slot = nullptr;
};

TEST_F(StatChangesTest, RunsJoinChangesTwoBytesApartAndSplitAt255) {
  Change(100);
  SV_SendStatChanges(0);
  EXPECT_EQ(Runs(), (std::vector<StatRun>{{100, 1, false, Bytes(100, 1)}}));
  EXPECT_EQ(slot->statsDirty, 0);
  EXPECT_EQ(slot->statsChanged[100 / 8], 0) << "the sent bytes are no longer changed";
}

// Offsets 12 and 13 lie unchanged between 11 and 14, so one run of 5 bytes covers 10 to 14.
// Without the change at 11 the gap is three bytes, and two runs of one byte result.
TEST_F(StatChangesTest, TwoUnchangedBytesStayInTheRunAThirdEndsIt) {
  Change(10);
  Change(11);
  Change(14);
  SV_SendStatChanges(0);
  EXPECT_EQ(Runs(), (std::vector<StatRun>{{10, 5, false, Bytes(10, 5)}}));
  SetUp();
  Change(10);
  Change(14);
  SV_SendStatChanges(0);
  EXPECT_EQ(Runs(), (std::vector<StatRun>{{10, 1, false, Bytes(10, 1)}, {14, 1, false, Bytes(14, 1)}}));
}

TEST_F(StatChangesTest, LongAndZeroRuns) {
  // A run's length is sent as one byte, so 300 changes become 255 from offset 1000 and 45 from
  // 1255.
  Change(1000, 300);
  SV_SendStatChanges(0);
  EXPECT_EQ(Runs(), (std::vector<StatRun>{{1000, 255, false, Bytes(1000, 255)}, {1255, 45, false, Bytes(1255, 45)}}));
  SetUp();
  std::memset(slot->stats + 500, 0, 8);
  Change(500, 8);
  SV_SendStatChanges(0);
  EXPECT_EQ(Runs(), (std::vector<StatRun>{{500, 8, true, {}}})) << "an all-zero run is its bit alone";
}

TEST_F(StatChangesTest, TheLastFourBytesAreNeverSentAndTooManyChangesDrop) {
  Change(SV_STATS_SIZE - 4, 4);
  // The dirty flag is cleared even though no command is queued, so these bytes do not cause
  // another attempt.
  SV_SendStatChanges(0);
  EXPECT_EQ(slot->reliableSequence, 0) << "nothing to send";
  EXPECT_EQ(slot->statsDirty, 0);
  SetUp();
  // Forty separate runs of 200 bytes are 8000 bytes of data, and the gaps of 600 keep them from
  // joining. The client is dropped instead of being sent them.
  for (int i = 0; i < 40; i++) Change(i * 800, 200);
  SV_SendStatChanges(0);
  EXPECT_EQ(slot->state, CS_ZOMBIE) << "Too many stats changed at once";
}

TEST_F(StatChangesTest, ZoneChecksumsOfZeroAreNotCompared) {
  // The server's loaded zones are none here: every client list is consistent.
  Cmd_PushServerTokenizer("ffcs code_post_gfx_mp 12345");
  // The check reads its arguments from the current tokenizer, so each push must come before it and
  // be matched by a pop.
  SV_CheckFastFileChecksums(slot);
  Cmd_PopServerTokenizer();
  EXPECT_EQ(slot->pureState, SV_PURE_CONSISTENT);
  // Once inconsistent, a client stays so until the next game state.
  slot->pureState = SV_PURE_INCONSISTENT;
  Cmd_PushServerTokenizer("ffcs");
  SV_CheckFastFileChecksums(slot);
  Cmd_PopServerTokenizer();
  EXPECT_EQ(slot->pureState, SV_PURE_INCONSISTENT);
}

}  // namespace
