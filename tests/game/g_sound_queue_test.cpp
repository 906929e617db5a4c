// The per-entity sound queue: one entry plays at a time, the client hears 'n' when one starts
// and 'h' when a playing one is interrupted, a full queue drops what comes after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/g_client.h"
#include "game/g_frame.h"
#include "game/g_sound_queue.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kA = 0;

class SoundQueueTest : public BuiltinLevelTest {
 protected:
  // The mark is taken last, so commands sent while the client connected do not count as heard. The
  // two string references taken here are given back in TearDown before the base fixture closes.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(kA);
    notify = SL_GetString("bs_line", 0);
    key = SL_GetString("line_key", 0);
    mark = Mark(kA);
  }
  void TearDown() override {
    SL_RemoveRefToString(notify);
    SL_RemoveRefToString(key);
    BuiltinLevelTest::TearDown();
  }
  // The sound is queued for the one connected client at a fixed position. Without a key it is
  // appended; a key lets a later entry with the same key take its place.
  void Add(uint16_t sound, int32_t ms, uint32_t withKey = 0, bool interrupt = false) {
    const float at[3] = {1, 2, 3};
    G_SoundQueueAdd(a, notify, sound, at, ms, withKey, interrupt);
  }
  // The commands the client received since the last call.
  std::vector<std::string> Heard() {
    // The texts are read before the mark moves on; the other way round, the result would be empty.
    std::vector<std::string> texts = ReceivedTexts(kA, mark);
    mark = Mark(kA);
    return texts;
  }
  // The time is set first because the queue measures an entry's age against the level time.
  static void At(int32_t time) {
    G_GetLevel()->time = time;
    G_SoundQueueFrame();
  }
  GameEntity* a = nullptr;
  uint32_t notify = 0;
  uint32_t key = 0;
  int mark = 0;
};

using Texts = std::vector<std::string>;

TEST_F(SoundQueueTest, EntriesPlayOneAfterTheOther) {
  const int32_t t0 = G_GetLevel()->time;
  Add(11, 100);
  Add(12, 50);
  EXPECT_EQ(Heard(), (Texts{"n 11"})) << "the first starts at once, the second waits";
  // An entry ends when the time is past start + duration, not when it reaches it: 100 ms begun at
  // t0 still plays at t0 + 100.
  At(t0 + 100);
  EXPECT_EQ(Heard(), Texts{}) << "still playing at start + duration";
  At(t0 + 101);
  EXPECT_EQ(Heard(), (Texts{"n 12"}));
  // Entry 12 began at t0 + 101 and ends after t0 + 151. A natural end sends no command; the queue
  // just becomes empty.
  At(t0 + 200);
  EXPECT_EQ(Heard(), Texts{});
  EXPECT_EQ(G_SoundQueueOf(kA)->count, 0);
}

TEST_F(SoundQueueTest, TheSeventeenthEntryIsDropped) {
  // The playing entry keeps its place in the queue, so it counts towards the 16 and the last add
  // finds no room.
  for (int i = 1; i <= G_SOUND_QUEUE_SIZE + 1; i++) Add(static_cast<uint16_t>(i), 10);
  EXPECT_EQ(G_SoundQueueOf(kA)->count, G_SOUND_QUEUE_SIZE);
  EXPECT_EQ(Heard(), (Texts{"n 1"}));
  Texts started;
  // A step of 11 is the shortest that ends a 10 ms entry, so each pass starts one more until the
  // count is 0.
  for (int32_t t = G_GetLevel()->time + 11; G_SoundQueueOf(kA)->count; t += 11) {
    At(t);
    for (const std::string& s : Heard()) started.push_back(s);
  }
  ASSERT_EQ(started.size(), 15u) << "entries 2 to 16 after the first";
  EXPECT_EQ(started.back(), "n 16");
}

TEST_F(SoundQueueTest, AKeyedEntryReplacesThePlayingOne) {
  Add(21, 1000, key);
  Add(22, 1000);
  EXPECT_EQ(Heard(), (Texts{"n 21"}));
  // The key matches the playing entry 21, not the waiting 22, so 23 takes over its place and
  // starts without waiting.
  Add(23, 1000, key, true);
  EXPECT_EQ(Heard(), (Texts{"h 21", "n 23"})) << "stopped, then the new one at once";
  EXPECT_EQ(G_SoundQueueOf(kA)->count, 2) << "the entry was overwritten, not added";
  Add(24, 1000, key, false);
  EXPECT_EQ(Heard(), (Texts{"n 24"})) << "without interrupt the old one is not stopped";
}

TEST_F(SoundQueueTest, SilentAndInstantEntries) {
  const int32_t t0 = G_GetLevel()->time;
  // Sound 0 still takes its turn: 31 waits behind it until the time is past t0 + 0, which is t0 +
  // 1.
  Add(0, 0);
  Add(31, 0);
  EXPECT_EQ(Heard(), Texts{}) << "sound 0 sends nothing";
  At(t0);
  EXPECT_EQ(Heard(), Texts{}) << "duration 0 lasts the frame it started in";
  At(t0 + 1);
  EXPECT_EQ(Heard(), (Texts{"n 31"}));
}

TEST_F(SoundQueueTest, TheLevelFrameRunsTheQueuesAndALeavingClientEmptiesItsOwn) {
  const int32_t t0 = G_GetLevel()->time;
  Add(41, 10);
  Add(42, 10);
  // This call discards "n 41", so that the next one shows what the level frame alone caused.
  Heard();
  G_RunLevelFrame(t0 + 50);
  EXPECT_EQ(Heard(), (Texts{"n 42"}));
  Add(43, 1000);
  // A lambda that becomes a plain function pointer cannot capture, so the number is kept in a
  // static; it is set anew below because a static is initialised once per process.
  static int s_left;
  s_left = -1;
  G_SetClientLeaveHook([](int clientNum) { s_left = clientNum; });
  ClientLeave(kA, "gone");
  // The hook is global and would otherwise stay set for the tests that follow.
  G_SetClientLeaveHook(nullptr);
  EXPECT_EQ(G_SoundQueueOf(kA)->count, 0);
  EXPECT_EQ(s_left, kA) << "the engine hears who left";
}

}  // namespace
