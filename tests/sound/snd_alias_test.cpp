/*
 * Looks sound alias lists up by name, picks aliases from them under each probability and sequence
 * mode, and checks the curve and output block helpers. TestList builds a list in memory and
 * registers it with the asset database, which keeps pointing at the test's own aliases, so a pick
 * can be reported as an index. The fixture installs a clock that moves only when a test moves it
 * and a fixed random seed, so timing and draws repeat. Picks are remembered per key and list, so
 * the order of picks inside a test matters.
 */
#include "sound/snd_alias.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/math_random.h"
#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

// The time the alias code sees, in milliseconds. Nothing advances it but the tests, so a limit
// such as 399 against 400 ms can be hit exactly.
uint32_t s_now = 1000;
uint32_t FakeClock() { return s_now; }

struct AliasSpec {
  float weight = 1.0f;
  uint8_t sequenceIndex = 0;
};

// A list of aliases that share one probability and sequence mode, registered as a zone would.
struct TestList {
  std::string name;
  // The registered list points into this storage, so the vector must not be resized after
  // construction. Tests may change an alias in place and the next pick sees it.
  std::vector<SndAlias> aliases;
  SndAliasList* list = nullptr;

  TestList(const char* listName, uint8_t mode, std::vector<AliasSpec> specs, uint8_t probability = 100)
      : name(listName), aliases(specs.size()) {
    for (size_t i = 0; i < specs.size(); i++) {
      aliases[i] = SndAlias{};
      aliases[i].name = KeepName(name);
      aliases[i].probability = specs[i].weight;
      aliases[i].sequenceIndex = specs[i].sequenceIndex;
    }
    // Probability and mode are written to the first alias only, and the picks apply them to the
    // whole list. An empty list has no first alias to write to.
    if (!aliases.empty()) {
      aliases[0].playbackPercentage = probability;
      aliases[0].sequence = mode;
    }
    SndAliasList header = {KeepName(name), aliases.empty() ? nullptr : aliases.data(), nullptr,
                           static_cast<uint8_t>(aliases.size()), 0, {}};
    // The local header ends with the constructor, so the list is read back from the slot after the
    // call.
    XAssetHeader slot = &header;
    DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
    list = static_cast<SndAliasList*>(slot);
  }
  // Subtracting addresses works only for an alias in this list's own vector; -1 stands for a pick
  // that stays silent.
  int IndexOf(const SndAlias* alias) const { return alias ? static_cast<int>(alias - aliases.data()) : -1; }
  int Pick(uint32_t key) { return IndexOf(SND_PickSoundAlias(list, key)); }
};

class SndAliasTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    SND_SetAliasClock(FakeClock);
    s_now = 1000;
    // The same seed is set again in TheSelectionDrawsFromItsOwnGenerator to replay a run from its
    // start.
    SND_SeedAliasRandom(12345);
    SND_InitAliasCache();
  }
  void TearDown() override {
    SND_SetAliasClock(nullptr);
    DatabaseTest::TearDown();
  }
  TestList& Add(const char* name, uint8_t mode, std::vector<AliasSpec> specs, uint8_t probability = 100) {
    lists_.push_back(std::make_unique<TestList>(name, mode, std::move(specs), probability));
    return *lists_.back();
  }
  // Held by pointer, so the references Add returned stay valid while this vector grows.
  std::vector<std::unique_ptr<TestList>> lists_;
};

std::vector<AliasSpec> Equal(int n) { return std::vector<AliasSpec>(static_cast<size_t>(n)); }

}  // namespace

TEST_F(SndAliasTest, LookupsRefuseMissingEmptyAndDefaultLists) {
  TestList& one = Add("one", 4, Equal(1));
  TestList& three = Add("three", 4, Equal(3));
  Add("empty", 4, {});
  Add("null", 4, Equal(2));  // the type's default
  // Asking for an unregistered name makes an entry from the type's default. The name then exists
  // in the database, but the lookups below must still treat it as missing.
  ASSERT_NE(DB_FindXAssetHeader(ASSET_TYPE_SOUND, "made_default", 1), nullptr);

  EXPECT_EQ(SND_FindAliasList("one"), one.list);
  EXPECT_EQ(SND_FindLoadedAliasList("three"), three.list);
  for (const char* name : {"missing", "empty", "made_default"}) {
    EXPECT_EQ(SND_FindAliasList(name), nullptr) << name;
    EXPECT_EQ(SND_FindLoadedAliasList(name), nullptr) << name;
    EXPECT_EQ(SND_PickSoundAliasByName(name, 0), nullptr) << name;
    EXPECT_FALSE(SND_IsSingleAliasList(name)) << name;
  }
  EXPECT_EQ(SND_PickSoundAlias(nullptr, 0), nullptr);
  EXPECT_TRUE(SND_IsSingleAliasList("one"));
  EXPECT_FALSE(SND_IsSingleAliasList("three"));

  EXPECT_EQ(SND_GetAliasWithOffset("three", 2), &three.aliases[2]);
  EXPECT_EQ(SND_GetAliasWithOffset("three", 3), &three.aliases[0]);
  // An offset outside 0..2 gives the first alias. Offset 3 would land there by wrapping too, but
  // -1 would wrap to alias 2, so this line shows that it is a fallback.
  EXPECT_EQ(SND_GetAliasWithOffset("three", -1), &three.aliases[0]);
  Q7_EXPECT_COM_ERROR(SND_GetAliasWithOffset("missing", 4), ERR_DROP,
                      "SND_GetAliasWithOffset: could not find sound alias 'missing' with offset 4");
  Q7_EXPECT_COM_ERROR(SND_GetAliasWithOffset("made_default", 0), ERR_DROP, "'made_default'");

  EXPECT_EQ(SND_GetAliasIndex(&three.aliases[2]), 2);
  // The copy has the same content at an address outside the list, so its index falls back to 0:
  // aliases are told apart by address.
  SndAlias stray = three.aliases[1];
  EXPECT_EQ(SND_GetAliasIndex(&stray), 0);
}

TEST_F(SndAliasTest, ProbabilityOfHundredAlwaysPlaysAndZeroNever) {
  TestList& always = Add("always", 4, Equal(3), 100);
  TestList& never = Add("never", 4, Equal(3), 0);
  // A list of one still obeys its probability; having nothing to choose between does not skip that
  // check.
  TestList& single = Add("single_never", 4, Equal(1), 0);
  int silentHalf = 0;
  TestList& half = Add("half", 4, Equal(3), 50);
  for (int i = 0; i < 400; i++) {
    EXPECT_NE(always.Pick(1), -1);
    EXPECT_EQ(never.Pick(1), -1);
    EXPECT_EQ(single.Pick(1), -1);
    if (half.Pick(1) < 0) silentHalf++;
  }
  // 400 picks at 50 percent give about 200 silent ones with a standard deviation of 10, so these
  // bounds are wide enough not to depend on the seed.
  EXPECT_GT(silentHalf, 100);
  EXPECT_LT(silentHalf, 300);
}

TEST_F(SndAliasTest, WeightedPickNeverRepeatsTheLastOfThreeOrMore) {
  TestList& three = Add("three", 4, Equal(3));
  TestList& four = Add("four", 4, {{1.0f}, {3.0f}, {0.5f}, {2.0f}});
  // No alias has index -1, so the first comparison of each list cannot fail on a valid pick.
  int last3 = -1, last4 = -1;
  std::set<int> seen4;
  for (int i = 0; i < 300; i++) {
    const int p3 = three.Pick(7);
    const int p4 = four.Pick(7);
    EXPECT_NE(p3, last3) << "pick " << i;
    EXPECT_NE(p4, last4) << "pick " << i;
    last3 = p3;
    last4 = p4;
    seen4.insert(p4);
  }
  // Even the lightest alias, 0.5 of a total weight of 6.5, has to turn up within 300 picks.
  EXPECT_EQ(seen4.size(), 4u);

  // Two aliases may repeat; three where the others weigh nothing keep repeating the only one.
  TestList& two = Add("two", 4, {{1.0f}, {0.0f}});
  TestList& lonely = Add("lonely", 4, {{1.0f}, {0.0f}, {0.0f}});
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(two.Pick(7), 0);
    EXPECT_EQ(lonely.Pick(7), 0);
  }
}

TEST_F(SndAliasTest, RepeatModeKeepsThePickFor400Milliseconds) {
  TestList& list = Add("repeat", SND_SEQUENCE_REPEAT_RECENT, Equal(3));
  const int first = list.Pick(5);
  s_now += 399;
  EXPECT_EQ(list.Pick(5), first);
  // The repeat refreshed the time: 399 ms after it still the same.
  s_now += 399;
  EXPECT_EQ(list.Pick(5), first);
  // The picks fall at 1000, 1399, 1798 and 2198 ms. The third is 798 ms after the first and holds
  // only through the refresh; the last is exactly 400 ms after the third, which is already too
  // late.
  s_now += 400;
  const int second = list.Pick(5);
  EXPECT_NE(second, first);
  // Another key has its own memory.
  const int other = list.Pick(6);
  s_now += 10;
  EXPECT_EQ(list.Pick(6), other);
  EXPECT_EQ(list.Pick(5), second);
}

TEST_F(SndAliasTest, FixedModeForgetsOnlyWhenItsEntryOrSlotIsTakenOver) {
  TestList& list = Add("fixed", SND_SEQUENCE_FIXED, Equal(3));
  std::vector<TestList*> others;
  for (int i = 0; i < SND_ALIAS_CACHE_ENTRIES; i++) {
    others.push_back(&Add(KeepName("other" + std::to_string(i)), SND_SEQUENCE_FIXED, Equal(2)));
  }
  const int kept = list.Pick(9);
  for (int i = 0; i < 10; i++) {
    // Ten steps of a second each go far past the 400 ms of the repeat mode, so time alone does not
    // end a fixed pick.
    s_now += 1000;
    EXPECT_EQ(list.Pick(9), kept);
  }
  // Seven other lists under the same key leave room for it; the eighth takes its entry.
  for (int i = 0; i < SND_ALIAS_CACHE_ENTRIES - 1; i++) {
    // Moving the clock gives each entry its own age, so there is no tie over which is the oldest.
    s_now++;
    others[i]->Pick(9);
  }
  EXPECT_EQ(list.Pick(9), kept);
  // The first seven lists are picked again after the check above, which leaves this list's entry
  // as the oldest under key 9 when others[7] needs room.
  for (int i = 0; i < SND_ALIAS_CACHE_ENTRIES; i++) {
    s_now++;
    others[i]->Pick(9);
  }
  const int renewed = list.Pick(9);
  EXPECT_NE(renewed, kept);

  // 127 other keys fit beside key 9; the 128th takes its slot over.
  for (uint32_t key = 100; key < 100 + SND_ALIAS_CACHE_SLOTS - 1; key++) {
    s_now++;
    others[0]->Pick(key);
  }
  EXPECT_EQ(list.Pick(9), renewed);
  // These are as many new keys as there are slots, so no earlier key keeps its slot, key 9
  // included, whatever order they are replaced in.
  for (uint32_t key = 1000; key < 1000 + SND_ALIAS_CACHE_SLOTS; key++) {
    s_now++;
    others[0]->Pick(key);
  }
  EXPECT_NE(list.Pick(9), renewed);
}

TEST_F(SndAliasTest, SequentialModeWalksUpTheSequenceIndices) {
  // Sequence indices 0, 1 and 2 belong to aliases 1, 2 and 0, which gives the cycle below. Alias 3
  // shares index 1 with alias 2 and is never reached, as the first alias with an index is the one
  // taken.
  TestList& list = Add("sequence", SND_SEQUENCE_SEQUENTIAL, {{1, 2}, {1, 0}, {1, 1}, {1, 1}});
  const int expected[] = {1, 2, 0, 1, 2, 0, 1};
  for (int e : expected) EXPECT_EQ(list.Pick(3), e);
}

TEST_F(SndAliasTest, ShufflePlaysEveryAliasOncePerRound) {
  for (int n : {2, 3, 5, 8}) {
    TestList& list = Add(KeepName("shuffle" + std::to_string(n)), SND_SEQUENCE_SHUFFLE, Equal(n));
    int lastOfRound = -1;
    for (int round = 0; round < 40; round++) {
      std::set<int> played;
      int first = -1, last = -1;
      for (int i = 0; i < n; i++) {
        last = list.Pick(11);
        if (i == 0) first = last;
        played.insert(last);
      }
      EXPECT_EQ(static_cast<int>(played.size()), n) << n << " aliases, round " << round;
      // A new round may not open with the alias that closed the last one. With two aliases this
      // forces one order for good, such as 0, 1, 0, 1.
      EXPECT_NE(first, lastOfRound) << n << " aliases, round " << round;
      lastOfRound = last;
    }
  }
}

TEST_F(SndAliasTest, ContentOutsideTheLimitsIsAnErrorNamingTheList) {
  TestList& nine = Add("nine_shuffled", SND_SEQUENCE_SHUFFLE, Equal(9));
  TestList& three = Add("keyed", 4, Equal(3));
  Q7_EXPECT_COM_ERROR(nine.Pick(0), ERR_DROP, "'nine_shuffled' shuffles 9 aliases; at most 8");
  Q7_EXPECT_COM_ERROR(three.Pick(SND_ALIAS_KEY_COUNT), ERR_DROP, "'keyed' picked for key 3360");
  // Keys run from 0 to 3359, so the count itself is the first one refused.
  EXPECT_NE(three.Pick(SND_ALIAS_KEY_COUNT - 1), -1);
}

TEST_F(SndAliasTest, TheSelectionDrawsFromItsOwnGenerator) {
  TestList& list = Add("own", 4, {{1.0f}, {2.0f}, {3.0f}, {4.0f}, {5.0f}});
  std::vector<int> quiet, noisy;
  for (int i = 0; i < 50; i++) quiet.push_back(list.Pick(2));
  // The play counts and the seed both go back to their start, so the second run begins in the same
  // state as the first.
  for (SndAlias& alias : list.aliases) alias.playCount = 0;
  SND_SeedAliasRandom(12345);
  for (int i = 0; i < 50; i++) {
    // Draws from the shared generator between picks; the two runs would drift apart if the
    // selection used it as well.
    Math_RandomIntRange(0, 1000);
    noisy.push_back(list.Pick(2));
  }
  EXPECT_EQ(quiet, noisy);
}

TEST_F(SndAliasTest, VariantListsWithoutAChosenRangeStayQuiet) {
  TestList& list = Add("variant", 4, Equal(3));
  // The list plays at probability 100, so the silence comes from this flag alone.
  list.aliases[0].flags = SND_ALIAS_CONTEXTUAL;
  EXPECT_EQ(list.Pick(1), -1);
}

TEST(SndCurves, RampEvalAndOutputBlocks) {
  const struct {
    float x, low, high, expected;
  } ramps[] = {{0, 10, 20, 0}, {10, 10, 20, 0}, {15, 10, 20, 0.5f}, {20, 10, 20, 1}, {40, 10, 20, 1}};
  for (const auto& r : ramps) EXPECT_FLOAT_EQ(SND_Ramp(r.x, r.low, r.high), r.expected) << r.x;

  // Two knots share x = 10 to make a step. At 10 the first of them counts and gives 1; at 15 the
  // curve is halfway from 5 to 3 and gives 4. Past the last knot the result is -1, as it is for a
  // curve of a single knot.
  const vec2_t knots[] = {{0, 0}, {10, 1}, {10, 5}, {20, 3}};
  const struct {
    float x, expected;
  } points[] = {{5, 0.5f}, {10, 1}, {15, 4}, {20, 3}, {21, -1}};
  for (const auto& p : points) EXPECT_FLOAT_EQ(SND_EvalCurve(4, knots, p.x), p.expected) << p.x;
  EXPECT_FLOAT_EQ(SND_EvalCurve(1, knots, 0), -1);

  const uint32_t blocks[4][3] = {{0}, {1}, {2}, {3}};
  // The mix is surround: the second block of each pair.
  EXPECT_EQ(SND_SelectOutputBlock(blocks, sizeof(blocks[0]), 1), blocks[1]);
  // The size argument is the stride in bytes from block to block. Only 1 selects the first pair; 0
  // and 2 both land in the second.
  EXPECT_EQ(SND_SelectOutputBlock(blocks, sizeof(blocks[0]), 0), blocks[3]);
  EXPECT_EQ(SND_SelectOutputBlock(blocks, sizeof(blocks[0]), 2), blocks[3]);
}
