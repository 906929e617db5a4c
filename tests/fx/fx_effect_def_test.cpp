/*
 * Pins down the random table, the seeds, the visual picks and the name lookup. The definitions are
 * built by hand from local objects that point at each other, so the seed search and the duration
 * walk run on small graphs with known answers. Where a seed is not determined by its inputs, the
 * test checks its range instead of a value.
 */
#include "fx/fx_effect_def.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "fx/fx_update.h"

namespace {

TEST(FxRandomTableTest, UniformInUnitInterval) {
  double sum = 0;
  for (float v : fx_randomTable.values) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    sum += v;
  }
  EXPECT_NEAR(sum / FX_RAND_TABLE_SIZE, 0.5, 0.02);
  // The 30 extra values leave room for an offset on top of a seed: the largest seed, 16360, plus
  // 30 gives 16390, the last index.
  EXPECT_EQ(sizeof(fx_randomTable.values) / sizeof(float), 16361u + 30u);
}

// With the other inputs at zero, spawn time 0xFFFFFFFF gives 4294967295 % 16361 = 8463. The carry
// matters because 2^32 itself leaves 8464, so a sum kept in 64 bits would end on a different seed
// once it passed 32 bits.
TEST(FxSeedTest, ElementSeedWrapsIn32BitsThenTakesTheModulus) {
  struct Case {
    uint32_t sequence, effectSeed, seedOffset, spawnTime, want;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {3, 100, 5, 16000, 13716},
      {0, 0, 0, 0xFFFFFFFFu, 8463},
      {7, 16360, 30, 0xFFFFFFF0u, 5346},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FX_ElemSeed(c.sequence, c.effectSeed, c.seedOffset, c.spawnTime), c.want) << c.spawnTime;
}

TEST(FxSeedTest, TimeSeedSearchFollowsEventAndChildEffects) {
  EffectElemDef timed[1]{};
  timed[0].flags = FX_ELEM_TIME_SEED;
  EffectDef leaf{};
  // The single element is counted in the second group but is still elems[0]. The three linked
  // definitions use a different group each, so a search that reads one count misses some of them.
  leaf.elemCounts[1] = 1;
  leaf.elems = timed;

  EffectElemDef viaEvent[1]{};
  viaEvent[0].effects[1] = &leaf;
  EffectDef byEvent{};
  byEvent.elemCounts[0] = 1;
  byEvent.elems = viaEvent;

  EffectVisual childVisuals[2];
  EffectDef plain{};
  childVisuals[0].effect = &plain;
  // The time-seeded effect comes second, after a plain one, so the search has to go past the first
  // visual.
  childVisuals[1].effect = &leaf;
  EffectElemDef viaChild[1]{};
  viaChild[0].type = FX_ELEM_TYPE_CHILD_EFFECT;
  viaChild[0].visualCount = 2;
  viaChild[0].visuals = childVisuals;
  EffectDef byChild{};
  byChild.elemCounts[2] = 1;
  byChild.elems = viaChild;

  // A definition whose event effect names itself: the search ends.
  EffectElemDef selfElem[1]{};
  EffectDef selfRef{};
  selfRef.elemCounts[0] = 1;
  selfRef.elems = selfElem;
  selfElem[0].effects[0] = &selfRef;

  EXPECT_TRUE(FX_UsesTimeSeed(&leaf));
  EXPECT_TRUE(FX_UsesTimeSeed(&byEvent));
  EXPECT_TRUE(FX_UsesTimeSeed(&byChild));
  EXPECT_FALSE(FX_UsesTimeSeed(&plain));
  EXPECT_FALSE(FX_UsesTimeSeed(&selfRef));

  // A time seed depends only on the start time.
  const struct {
    int32_t time;
    uint32_t want;
  } seeds[] = {{0, 9}, {1000, 824}, {123456789, 11490}};
  for (const auto& s : seeds) EXPECT_EQ(FX_EffectSeed(&byChild, s.time), s.want) << s.time;
  // Without a time seed the result is not fixed by the start time, so repeated draws are held to
  // the seed range.
  for (int i = 0; i < 50; ++i) EXPECT_LT(FX_EffectSeed(&plain, 0), 16361u);
}

// A zone stores element records on 4-byte boundaries, so their pointers may sit at 4 mod 8: the
// walks that follow event and child effects must read them where they lie.
TEST(FxSeedTest, ElementRecordsOnFourBytesAreWalked) {
  EffectElemDef leafElem[1]{};
  leafElem[0].flags = FX_ELEM_TIME_SEED;
  leafElem[0].lifeBase = 700;
  EffectDef leaf{};
  leaf.elemCounts[0] = 1;
  leaf.elems = leafElem;

  // Aligning the buffer to 8 and starting the record 4 bytes in forces the misplacement on every
  // run; the extra 4 bytes keep the record's end inside the buffer.
  alignas(8) unsigned char storage[sizeof(EffectElemDef) + 4];
  memset(storage, 0, sizeof(storage));
  auto* elem = reinterpret_cast<EffectElemDef*>(storage + 4);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(&elem->effects) % 8, 4u);
  elem->lifeBase = 100;
  elem->effects[1] = &leaf;
  EffectDef outer{};
  outer.elemCounts[0] = 1;
  outer.elems = elem;

  EXPECT_TRUE(FX_UsesTimeSeed(&outer)) << "found through the death effect";
  // 100 for the outer element plus 700 for the leaf it starts on death gives 800.
  EXPECT_EQ(FX_EffectDefMaxDuration(&outer, 100000), 800) << "its life, then the death effect's";
}

TEST(FxVisualTest, OneVisualIsDirectAndSeveralAreAllReached) {
  EffectElemDef one{};
  one.visualCount = 1;
  // An arbitrary value that is no real address: the pick must return the member's own address
  // without following it.
  one.visual.value = 0x1234;
  EXPECT_EQ(FX_PickVisual(&one, 500), &one.visual);

  EffectVisual list[3];
  EffectElemDef three{};
  three.visualCount = 3;
  three.visuals = list;
  std::set<const EffectVisual*> picked;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    const EffectVisual* v = FX_PickVisual(&three, seed);
    ASSERT_TRUE(v >= list && v < list + 3);
    picked.insert(v);
  }
  EXPECT_EQ(picked.size(), 3u);
}

TEST(FxVisualTest, RandomDirectionsAreUnitVectors) {
  for (uint32_t seed = 0; seed < 16361; seed += 97) {
    float d[3];
    FX_RandomDirection(seed, d);
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f) << seed;
    // Maps a random value from [0, 1) to a height in [-1, 1), so 0.25 becomes -0.5.
    EXPECT_FLOAT_EQ(d[2], 2.0f * FX_RandomFloat(seed, 10) - 1.0f);
  }
}

TEST(FxVisualTest, EmptyNameFindsNothing) {
  EXPECT_EQ(FX_FindEffectDef(""), nullptr);
  EXPECT_EQ(FX_FindEffectDef(nullptr), nullptr);
}

}  // namespace
