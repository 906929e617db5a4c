/*
 * Checks how static model instances are packed into draw surface lists, and how delayed ones are
 * sorted and merged in later. An append writes into a byte window, while a delay stores an entry
 * in a side array that reaches the window only through a flush. Closing a sub-list hands out the
 * written bytes, which the tests decode back into keys and instance words. The fixture owns the
 * windows and delayed arrays, so sub-lists hold borrowed pointers.
 */
#include "render/frontend/r_smodel_surfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_warnings.h"

namespace {

// A draw surface as read back from a sub-list's bytes.
struct ReadSurf {
  uint64_t key;
  std::vector<uint32_t> words;
};

// Walks the packed stream: an 8-byte key, then one 4-byte word per instance, with the count taken
// from the key itself.
std::vector<ReadSurf> ReadBack(const GfxStaticModelListOutput& out) {
  std::vector<ReadSurf> surfs;
  size_t at = 0;
  while (at < out.length) {
    ReadSurf s;
    // Copied rather than read through a pointer, since a surface with one instance takes 12 bytes
    // and leaves the next key off an 8-byte boundary.
    std::memcpy(&s.key, out.start + at, 8);
    at += 8;
    // The field holds the count minus one, so 0 means one instance and 15 means sixteen.
    const uint32_t count = ((s.key & GFX_SMODEL_INSTANCE_BITS) >> GFX_SMODEL_INSTANCE_SHIFT) + 1;
    for (uint32_t i = 0; i < count; i++, at += 4) {
      uint32_t w;
      std::memcpy(&w, out.start + at, 4);
      s.words.push_back(w);
    }
    surfs.push_back(s);
  }
  // A count field that disagrees with the words written would make the walk miss the end of the
  // list.
  EXPECT_EQ(at, out.length);
  return surfs;
}

// The instance count bits stay 0 here because appending fills them in, so an expected key has to
// add them itself.
uint64_t Key(uint32_t sortField, uint32_t sortIndex, uint32_t slot = 0) {
  return uint64_t{sortField} << GFX_SMODEL_SORT_FIELD_SHIFT | uint64_t{sortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT | slot;
}

class StaticModelSurfsTest : public FrontEndDvarTest {
 protected:
  void Init(GfxStaticModelSubList* sub, uint32_t size, uint32_t delayed) {
    // Growing the outer vector moves the inner ones without moving their buffers, so pointers held
    // by earlier sub-lists stay valid. The extra element gives even a size of 0 a real address,
    // while the sub-list is told the true size.
    windows_.emplace_back(size + 1);
    delayed_.emplace_back(delayed + 1);
    R_InitStaticModelSubList(sub, windows_.back().data(), size, delayed_.back().data(), delayed);
  }
  GfxStaticModelListOutput Close(GfxStaticModelSubList* sub) {
    GfxStaticModelListOutput out;
    R_CloseStaticModelSubList(sub, base_, &out);
    EXPECT_EQ(out.instanceBase, base_);
    return out;
  }
  std::vector<std::vector<uint8_t>> windows_;
  std::vector<std::vector<GfxStaticModelDelayed>> delayed_;
  // Only its address matters: closing must pass it through unchanged as the instance base.
  const uint8_t base_[4] = {};
};

TEST_F(StaticModelSurfsTest, InstancesOfOneKeyShareSurfacesOfSixteen) {
  GfxStaticModelSubList sub;
  Init(&sub, 1024, 0);
  const uint64_t a = Key(0, 5), b = Key(0, 6);
  // Seventeen instances are one more than a surface holds, so word 16 has to open a second surface
  // with the same key.
  for (uint32_t w = 0; w < 17; w++) R_AppendStaticModelDrawSurf(&sub, a, w);
  R_AppendStaticModelDrawSurf(&sub, b, 100);
  R_AppendStaticModelDrawSurf(&sub, b, 101);
  // Key a comes back after b. Only the surface written last can be extended, so this starts a
  // fourth one instead of joining the second.
  R_AppendStaticModelDrawSurf(&sub, a, 200);
  const std::vector<ReadSurf> surfs = ReadBack(Close(&sub));
  ASSERT_EQ(surfs.size(), 4u);
  EXPECT_EQ(surfs[0].key, a | 15ull << 39);
  EXPECT_EQ(surfs[0].words.size(), 16u);
  EXPECT_EQ(surfs[0].words[15], 15u);
  EXPECT_EQ(surfs[1].key, a);  // one instance: bits 39-42 stay 0
  EXPECT_EQ(surfs[1].words, std::vector<uint32_t>{16});
  EXPECT_EQ(surfs[2].key, b | 1ull << 39);
  EXPECT_EQ(surfs[2].words, (std::vector<uint32_t>{100, 101}));
  EXPECT_EQ(surfs[3].words, std::vector<uint32_t>{200});
}

TEST_F(StaticModelSurfsTest, FullSubListsAndDelayedArraysDropWithTheirWarnings) {
  // Warning counts are global and keep growing, so the checks compare against the values at the
  // start.
  const int materials0 = R_GetWarningCount(19), delayed0 = R_GetWarningCount(20);
  GfxStaticModelSubList none;  // a category without room
  Init(&none, 0, 0);
  R_AppendStaticModelDrawSurf(&none, Key(0, 1), 1);
  EXPECT_EQ(R_GetWarningCount(19), materials0 + 1);
  R_DelayStaticModelDrawSurf(&none, Key(0, 1), 1);
  EXPECT_EQ(R_GetWarningCount(20), delayed0 + 1);
  EXPECT_EQ(Close(&none).length, 0u);

  // Room for one surface and one more instance: the next instance and the next key drop.
  GfxStaticModelSubList sub;
  // 16 bytes hold one key (8) and two instance words (4 each), so the third instance and the new
  // key each raise a warning.
  Init(&sub, 16, 1);
  R_AppendStaticModelDrawSurf(&sub, Key(0, 1), 1);
  R_AppendStaticModelDrawSurf(&sub, Key(0, 1), 2);
  R_AppendStaticModelDrawSurf(&sub, Key(0, 1), 3);
  R_AppendStaticModelDrawSurf(&sub, Key(0, 2), 4);
  // One drop from the empty sub-list and two from this one.
  EXPECT_EQ(R_GetWarningCount(19), materials0 + 3);
  R_DelayStaticModelDrawSurf(&sub, Key(0, 3), 5);
  R_DelayStaticModelDrawSurf(&sub, Key(0, 3), 6);
  EXPECT_EQ(R_GetWarningCount(20), delayed0 + 2);
  EXPECT_EQ(sub.delayedCount, 1u);
  // The delayed entry does not show up in the output: closing alone does not flush it.
  const std::vector<ReadSurf> surfs = ReadBack(Close(&sub));
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].words, (std::vector<uint32_t>{1, 2}));
}

TEST_F(StaticModelSurfsTest, DelayedSortOrdersBySortFieldThenKeyThenInstanceWord) {
  // A fixed seed gives the same arrays on every run.
  std::mt19937 rng(7);
  for (uint32_t count : {0u, 1u, 11u, 12u, 300u}) {
    std::vector<GfxStaticModelDelayed> d(count);
    for (uint32_t i = 0; i < count; i++) {
      // Few distinct keys, so that ties on the key are common; the sort field and the rest
      // of the key disagree on the order.
      const uint32_t field = static_cast<uint32_t>(rng() % 3), index = static_cast<uint32_t>(7 - rng() % 4);
      // The key comes from three sort fields and four sort indices, at most 12 distinct values, so
      // 300 entries are bound to repeat keys.
      d[i] = {0, static_cast<uint32_t>(rng() % 1000), Key(field, index)};
    }
    std::vector<GfxStaticModelDelayed> expected = d;
    std::sort(expected.begin(), expected.end(), [](const GfxStaticModelDelayed& a, const GfxStaticModelDelayed& b) {
      // The 16-bit sort field is taken out and compared first, because the sort index sits in
      // higher bits and would win a plain integer comparison. Entries equal in key and word are
      // interchangeable, so an unstable sort is enough.
      return std::make_tuple(a.key >> 43 & 0xFFFF, a.key, a.instanceWord) <
             std::make_tuple(b.key >> 43 & 0xFFFF, b.key, b.instanceWord);
    });
    R_SortDelayedStaticModelSurfs(d.data(), 0, count);
    for (uint32_t i = 0; i < count; i++) {
      ASSERT_EQ(d[i].key, expected[i].key) << count << " " << i;
      ASSERT_EQ(d[i].instanceWord, expected[i].instanceWord) << count << " " << i;
    }
  }
  // Above in the sort field beats a larger key.
  EXPECT_TRUE(R_StaticModelKeyAbove(Key(1, 0), Key(0, 100, 0xFF)));
}

TEST_F(StaticModelSurfsTest, DelayedEntriesUpToTheReferenceJoinInKeyOrder) {
  GfxStaticModelSubList category[GFX_SMODEL_CATEGORY_SUBLISTS];
  for (GfxStaticModelSubList& s : category) Init(&s, 1024, 16);
  // Entries go in out of order, and the two with Key(0, 3) are not adjacent, so they can share a
  // surface only if the flush sorts first.
  R_DelayStaticModelDrawSurf(&category[0], Key(0, 9), 1);
  R_DelayStaticModelDrawSurf(&category[0], Key(0, 3), 2);
  R_DelayStaticModelDrawSurf(&category[0], Key(1, 1), 3);  // a later sort field stays
  R_DelayStaticModelDrawSurf(&category[0], Key(0, 3), 0);
  R_DelayStaticModelDrawSurf(&category[2], Key(0, 8), 4);  // above the reference: stays
  // Pass key with slot 0 and sort field 0; the reference material's sort index 5.
  R_FlushDelayedBelowKey(category, Key(0, 0), 5);
  std::vector<ReadSurf> first = ReadBack(Close(&category[0]));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].key, Key(0, 3) | 1ull << 39);
  // Word 0 was delayed after word 2 but comes first, because equal keys are ordered by instance
  // word.
  EXPECT_EQ(first[0].words, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(category[0].delayedCount, 2u);
  // The smallest key is recomputed for what remains. Key(1, 1) is the smaller integer, but its
  // later sort field places it after Key(0, 9).
  EXPECT_EQ(category[0].smallestDelayedKey, Key(0, 9));
  EXPECT_EQ(category[2].delayedCount, 1u);

  // The close of the pass appends what is left, in key order.
  for (GfxStaticModelSubList& s : category) R_InitStaticModelSubList(&s, s.start, 1024, s.delayed, 16);
  R_DelayStaticModelDrawSurf(&category[1], Key(1, 1), 7);
  R_DelayStaticModelDrawSurf(&category[1], Key(0, 9), 8);
  // This has to run before the close, and with no reference key it leaves nothing delayed. Key(1,
  // 1) was delayed first and still comes out second.
  R_FlushDelayedStaticModelSurfs(category, GFX_SMODEL_CATEGORY_SUBLISTS);
  const std::vector<ReadSurf> second = ReadBack(Close(&category[1]));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].key, Key(0, 9));
  EXPECT_EQ(second[1].key, Key(1, 1));
  EXPECT_EQ(category[1].delayedCount, 0u);
}

}  // namespace
