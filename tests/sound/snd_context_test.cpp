// Sound contexts as picking meets them: the global context first, then the entity's cached
// context, then the context-free default; the cache of 64 entities.

#include <gtest/gtest.h>

#include <deque>

#include "database/db_test_support.h"
#include "sound/env/snd_context.h"
#include "sound/snd_alias.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_system.h"

namespace {

using sndtest::SndPlayTest;

// Fixture that registers two sound contexts and builds alias lists whose candidates differ only by
// context. Tests compare against the pointers that SND_FindSoundContext returns, not the addresses
// of indoor_ and outdoor_.
class SndContextTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_InitSoundContexts();
    for (SndContext* c : {&indoor_, &outdoor_}) {
      XAssetHeader slot = c;
      DB_AddXAsset(ASSET_TYPE_SNDCONTEXT, &slot);
    }
    indoorAsset_ = SND_FindSoundContext("indoor");
    outdoorAsset_ = SND_FindSoundContext("outdoor");
    ASSERT_NE(indoorAsset_, nullptr);
  }
  void TearDown() override {
    // A global context set by a test would decide the picks of the next one, so it is cleared
    // before the base fixture goes down.
    SND_ClearGlobalSoundContext();
    SndPlayTest::TearDown();
  }
  // Candidates in order: one alias each, for the given contexts (null: none).
  SndAliasList* Contextual(const char* name, std::initializer_list<SndContext*> contexts) {
    Candidates& c = lists_.emplace_back();
    int i = 0;
    for (SndContext* context : contexts) {
      // Only the first alias carries the contextual flag; it stands for the whole list.
      c.aliases[i] = Alias(name, i == 0 ? SND_ALIAS_CONTEXTUAL : 0);
      c.aliases[i].context = context;
      // Each alias gets a range of its own, so three contexts give {0, 1}, {1, 1} and {2, 1}.
      // Candidates holds four, and nothing here checks a longer list.
      c.ranges[i] = {static_cast<uint8_t>(i), 1};
      i++;
    }
    SndAliasList* list = List(name, c.aliases, i);
    list->variantRanges = c.ranges;
    list->variantRangeCount = static_cast<uint8_t>(i);
    return list;
  }
  // The impossible pointer -1 keeps "nothing was picked" apart from "an alias without a context
  // was picked", which gives null.
  static const SndContext* Of(const SndAlias* a) { return a ? a->context : reinterpret_cast<SndContext*>(-1); }

  SndContext indoor_{"indoor", {}};
  SndContext outdoor_{"outdoor", {}};
  SndContext* indoorAsset_ = nullptr;
  SndContext* outdoorAsset_ = nullptr;
  struct Candidates {
    SndAlias aliases[4];
    SndAliasVariantRange ranges[4];
  };
  // A deque, because the lists keep pointers into its elements and emplace_back on a deque leaves
  // existing elements where they are.
  std::deque<Candidates> lists_;
};

TEST_F(SndContextTest, TheGlobalContextWinsThenTheEntitysThenTheDefault) {
  SndAliasList* list = Contextual("door", {nullptr, indoorAsset_, outdoorAsset_});
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 5)), nullptr) << "no context anywhere: the default";

  SndContextCacheEntry* e = SND_GetContextCacheEntry(5);
  e->context = indoorAsset_;
  // With the refresh ahead, the next pick uses the context written by hand instead of looking it
  // up.
  e->nextRefresh = SND_GetTimeMs() + SND_CONTEXT_REFRESH_MS;
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 5)), indoorAsset_) << "the entity's own";

  SND_SetGlobalSoundContext("outdoor");
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 5)), outdoorAsset_) << "the global one is not second to the entity's";
  SND_SetGlobalSoundContext("no_such_context");
  EXPECT_EQ(SND_GetGlobalSoundContext(), outdoorAsset_) << "an unknown name changes nothing";

  // The global context is still outdoor here, and this list has no outdoor candidate, so the
  // choice falls through to the entity's indoor.
  SndAliasList* indoorsOnly = Contextual("latch", {nullptr, indoorAsset_});
  EXPECT_EQ(Of(SND_PickSoundAlias(indoorsOnly, 5)), indoorAsset_) << "no candidate for the global one";
  SND_ClearGlobalSoundContext();
  EXPECT_EQ(Of(SND_PickSoundAlias(list, SND_CONTEXT_NO_ENTITY)), nullptr) << "no entity: the default";
}

TEST_F(SndContextTest, AnEntityKeepsItsContextUntilTheRefresh) {
  SndAliasList* list = Contextual("step", {nullptr, indoorAsset_});
  SND_PickSoundAlias(list, 9);
  SndContextCacheEntry* e = SND_GetContextCacheEntry(9);
  EXPECT_GE(e->nextRefresh, SND_GetTimeMs()) << "looked up on the first choice";
  e->context = indoorAsset_;  // where it stood then
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 9)), indoorAsset_) << "kept while the refresh is ahead";
  // One millisecond in the past is enough to make the entry due.
  e->nextRefresh = SND_GetTimeMs() - 1;
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 9)), nullptr) << "looked up again where it is now: no context";
}

TEST_F(SndContextTest, AListWhoseFirstCandidateIsForAContextGivesNothingWithoutAMatch) {
  // No candidate has a null context, so there is no default to fall back to.
  SndAliasList* list = Contextual("hatch", {indoorAsset_, outdoorAsset_});
  EXPECT_EQ(SND_PickSoundAlias(list, 3), nullptr);
  SND_SetGlobalSoundContext("outdoor");
  EXPECT_EQ(Of(SND_PickSoundAlias(list, 3)), outdoorAsset_);
}

TEST_F(SndContextTest, TheSixtyFifthEntityTakesTheLeastRecentlyUsedEntry) {
  SndContextCacheEntry* entries[SND_CONTEXT_CACHE_SIZE];
  for (int i = 0; i < SND_CONTEXT_CACHE_SIZE; i++) entries[i] = SND_GetContextCacheEntry(100 + i);
  for (int i = 0; i < SND_CONTEXT_CACHE_SIZE; i++)
    for (int j = 0; j < i; j++) ASSERT_NE(entries[i], entries[j]) << "64 entities fit";
  // Ageing two entries by different amounts fixes the order of replacement: entry 10 goes first,
  // then entry 20.
  entries[10]->lastUsed -= 1000;
  entries[20]->lastUsed -= 500;
  EXPECT_EQ(SND_GetContextCacheEntry(125), entries[25]) << "an entity finds its own entry";
  SndContextCacheEntry* taken = SND_GetContextCacheEntry(3000);
  EXPECT_EQ(taken, entries[10]);
  EXPECT_EQ(taken->entityNumber, 3000);
  EXPECT_EQ(taken->nextRefresh, 0u) << "the next choice looks the context up";
  // Entity 110 owned entry 10 until 3000 took it, so this call misses and replaces the next
  // oldest.
  EXPECT_EQ(SND_GetContextCacheEntry(110), entries[20]) << "the replaced entity is new again";
}

}  // namespace
