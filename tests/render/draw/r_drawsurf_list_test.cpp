// The list executor over hand-made lists: the order runs are drawn in (recorded by the stream
// draws), run boundaries of each entry format, two-pass techniques, run skipping for split
// lists, and the merge with light lists and their scissor rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "render/backend/r_code_state.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_run_material.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_surface_draws.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_light.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// Hand-built draw lists go through the list executor, and the tests compare the log of stream
// draws, plus some cached state, with expected values. The fixture sorts four materials so that a
// sorted position equals the index in its arrays, and small builders pack those positions into
// stream entries. Draw sets the log base before it executes a list, and Log turns the records into
// tuples that compare directly. Two tests go below the executor, to the sorting of stream heads
// and to a merge over streams of bare keys. The log and the sort source are shared by the whole
// process, so SetUp resets both, and a test that draws more than once clears the log in between.
constexpr uint32_t kTech = 13;

// Sorted positions 0..3: groups 1..4; position 2 has a two-pass technique, 3 none to draw with.
struct TestMaterials {
  struct Technique {
    // Raw storage, because the passes lie behind the technique header: room for the header and the
    // two passes that position 2 needs.
    alignas(8) uint8_t bytes[sizeof(MaterialTechnique) + 2 * sizeof(MaterialPass)];
  };
  Material mats[4] = {};
  TechSet sets[4] = {};
  Technique techniques[4] = {};
  MaterialStateEntry states[4][2] = {};  // a state entry per pass
  // The materials keep c_str() pointers into these strings, so the strings have to live as long as
  // the materials.
  std::string names[4] = {"a0", "a1", "a2", "a3"};
};
// The sort source takes a plain function, so MaterialAt reaches the current fixture's materials
// through this pointer.
TestMaterials* g_mats;

// The first R_MATERIAL_OVERRIDE_COUNT indices have no material here. For those the subtraction
// wraps around, which is harmless because the range check on i decides first. Index
// R_MATERIAL_OVERRIDE_COUNT + 2 gives mats[2].
Material* MaterialAt(uint32_t i) {
  const uint32_t k = i - R_MATERIAL_OVERRIDE_COUNT;
  return i >= R_MATERIAL_OVERRIDE_COUNT && k < 4 ? &g_mats->mats[k] : nullptr;
}

using Record = std::tuple<int, uint32_t, uint32_t, uint32_t>;  // stream, first byte, bytes, pass

// Copies four fields of each record, so the result stays valid after the log is cleared. Material
// and scissor are left out; tests that need them read the records directly.
std::vector<Record> Log() {
  const GfxSurfaceDrawRecord* r;
  const int n = R_GetSurfaceDrawLog(&r);
  std::vector<Record> out;
  for (int i = 0; i < n; i++) out.emplace_back(r[i].stream, r[i].first, r[i].bytes, r[i].pass);
  return out;
}

// Packs a 16-byte entry: material from bit 50 and surface offset from bit 20 of the first word,
// kind from bit 25 and sort value from bit 30 of the second. Arguments are not masked, so a value
// too wide for its field spills into the next one.
GfxModelDrawSurf Model(uint64_t material, uint64_t sort, uint64_t kind = 9, uint64_t offset = 0) {
  return {material << 50 | offset << 20, kind << 25 | sort << 30};
}
// Object from bit 8, material from bit 26, extra from bit 39, sort value from bit 43. The extra
// field also sets the entry's size: extra + 1 four-byte values follow the 8-byte key, so 0 gives
// 12 bytes and 15 gives 72.
uint64_t StaticKey(uint64_t material, uint64_t object, uint64_t extra, uint64_t sort) {
  return object << 8 | material << 26 | extra << 39 | sort << 43;
}
struct MeshSurf {
  uint64_t words[4];
};
// Marks: the state key is the second word.
MeshSurf Mark(uint64_t material, uint64_t object = 0) { return {{0, material << 34 | object << 12 | 7 << 6, 0, 0}}; }
// A cloud entry is this one 8-byte word, with the material in its low bits and the cloud number
// from bit 16.
uint64_t Cloud(uint64_t material, uint64_t cloud) { return material | cloud << 16 | uint64_t{20} << 24; }

class DrawSurfListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before R_SortMaterials, since MaterialAt reads the materials through it.
    g_mats = &mats_;
    for (int i = 0; i < 4; i++) {
      Material& m = mats_.mats[i];
      m.info.name = mats_.names[i].c_str();
      // Groups rise with the index, which makes the sorted position equal to i. The entry builders
      // rely on that.
      m.info.bytes9[0] = static_cast<uint8_t>(i + 1);  // sort group
      MaterialTechnique* t = reinterpret_cast<MaterialTechnique*>(mats_.techniques[i].bytes);
      t->passCount = i == 2 ? 2 : 1;
      // Material 3 keeps a null technique at kTech, so its runs have nothing to draw with.
      if (i != 3) mats_.sets[i].techniques[kTech] = t;
      m.techniqueSet = &mats_.sets[i];
      m.stateTable = mats_.states[i];
      m.stateCount = 2;
    }
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    // Checks the sorted order before any entry uses a position as its material number.
    ASSERT_EQ(R_GetSortedMaterial(2), &mats_.mats[2]);
    R_ResetGpuStateCache(&cache_);
    cache_.viewport = {0, 0, 1000, 1000};
    // A value no test sets itself, so a record that still shows width 1 proves that the draw left
    // the scissor alone.
    cache_.scissor = {1, 1, 1, 1};  // no scissor set yet
    context_ = {{&state_, &cache_}, nullptr, 0, nullptr, 0, nullptr};
    list_.pass.techniqueType = kTech;
    R_ClearSurfaceDrawLog();
  }
  void TearDown() override {
    // The sort source and the world surface table outlive a fixture, so both are taken back here
    // to keep them from reaching the next test.
    R_SetMaterialSortSource(nullptr);
    R_SetDrawSurfWorldSurfaces(nullptr, 0);
    R_SetSurfaceDrawLogBase(&empty_);
  }
  void Draw(const GfxDrawSurfList& list) {
    // The base comes first: recorded byte positions count from the start of each stream in this
    // list, which is why every stream's first record is at 0.
    R_SetSurfaceDrawLogBase(&list);
    R_DrawSurfList(&context_, &list);
  }

  TestMaterials mats_;
  GfxCodeState state_ = {};
  GfxGpuStateCache cache_ = {};
  GfxDrawSurfContext context_ = {};
  GfxDrawSurfList list_ = {};
  GfxDrawSurfList empty_ = {};
};

TEST_F(DrawSurfListTest, StreamsInterleaveByKeyAndEqualKeysByStreamOrder) {
  // Keys: the static model's and the mark's sort groups (2, 1), the model's sort value (2),
  // the cloud's group (1).
  const uint64_t sm[2] = {StaticKey(1, 0, 0, 0), 0};
  const GfxModelDrawSurf models[] = {Model(0, 2)};
  const MeshSurf meshes[] = {Mark(0)};
  const uint64_t clouds[] = {Cloud(0, 1)};
  // The static-model length is in bytes, unlike the entry counts of the other streams here. It is
  // 12 and not sizeof(sm), so the last four bytes of the array are not taken for a further entry.
  list_.staticModels[0] = {12, reinterpret_cast<const uint8_t*>(sm), nullptr};
  list_.models = {models, 1};
  list_.marks = {meshes, 1};
  list_.clouds = {clouds, 1};
  Draw(list_);
  // Both entries with key 1 come before both with key 2. Within a key the stream decides: mark
  // before cloud, static model before model.
  const std::vector<Record> expected = {{GFX_DS_MARK, 0, 32, 0},
                                        {GFX_DS_CLOUD, 0, 8, 0},
                                        {GFX_DS_STATIC_MODEL_1, 0, 12, 0},
                                        {GFX_DS_MODEL, 0, 16, 0}};
  EXPECT_EQ(Log(), expected);
}

TEST_F(DrawSurfListTest, RunsEndWhereTheirFormatSaysAndTwoPassTechniquesDrawTwice) {
  struct Case {
    const char* what;
    GfxDrawSurfList list;
    std::vector<Record> expected;
  };
  // Model entries of one run may differ in their surface offset, stencil byte and bits 45-49.
  static const GfxModelDrawSurf models[] = {Model(0, 0), {Model(0, 0).fields | 0x55ull << 36 | 0x1Full << 45, Model(0, 0).kindFields},
                                            Model(0, 0, 9, 0xABCD), Model(0, 1), Model(2, 3), Model(2, 3, 9, 4)};
  // Same material, but different cloud numbers. Both passes of the first cloud are drawn before
  // the second cloud starts.
  static const uint64_t clouds[] = {Cloud(2, 1), Cloud(2, 2)};
  // N = 15: 72 bytes, the next entry right after its sixteenth value.
  static uint32_t sm[18 + 3 + 3] = {};
  // Object 4 against object 5 ends the first run after 72 bytes. k1 and k2 are equal, so their two
  // 12-byte entries form one run of 24 bytes.
  const uint64_t k0 = StaticKey(0, 4, 15, 0), k1 = StaticKey(0, 5, 0, 0), k2 = StaticKey(0, 5, 0, 0);
  // Copied bytewise because entries are only 4-byte aligned: sm[21] lies at byte 84, which is no
  // multiple of 8.
  std::memcpy(&sm[0], &k0, 8);
  std::memcpy(&sm[18], &k1, 8);
  std::memcpy(&sm[21], &k2, 8);
  // The first two agree and make a run of 64 bytes; object 1 starts another at byte 64. The entry
  // at byte 96 has material 3 and is passed over, so the last run starts at 128.
  static const MeshSurf meshes[] = {Mark(1), Mark(1), Mark(1, 1), Mark(3), Mark(1)};
  std::vector<Case> cases(5);
  // Entries 0 to 2 share material and sort value, giving 48 bytes. Entry 3 has another sort value
  // and stands alone at byte 48. The last two use material 2, so their 32 bytes at 64 are recorded
  // once per pass.
  cases[0] = {"model run mask", {}, {{GFX_DS_MODEL, 0, 48, 0}, {GFX_DS_MODEL, 48, 16, 0}, {GFX_DS_MODEL, 64, 32, 0}, {GFX_DS_MODEL, 64, 32, 1}}};
  cases[0].list.models = {models, 6};
  cases[1] = {"one cloud per run, both passes", {}, {{GFX_DS_CLOUD, 0, 8, 0}, {GFX_DS_CLOUD, 0, 8, 1}, {GFX_DS_CLOUD, 8, 8, 0}, {GFX_DS_CLOUD, 8, 8, 1}}};
  cases[1].list.clouds = {clouds, 2};
  cases[2] = {"static-model entry sizes", {}, {{GFX_DS_STATIC_MODEL_1, 0, 72, 0}, {GFX_DS_STATIC_MODEL_1, 72, 24, 0}}};
  cases[2].list.staticModels[0] = {sizeof(sm), reinterpret_cast<const uint8_t*>(sm), nullptr};
  // The run of material 3 has no technique: skipped whole, without a draw.
  cases[3] = {"marks by state key", {}, {{GFX_DS_MARK, 0, 64, 0}, {GFX_DS_MARK, 64, 32, 0}, {GFX_DS_MARK, 128, 32, 0}}};
  cases[3].list.marks = {meshes, 5};
  cases[4] = {"an empty list", {}, {}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    R_ClearSurfaceDrawLog();
    // Each case has a fresh list whose technique type is zero, while the materials have a
    // technique only at kTech.
    c.list.pass.techniqueType = kTech;
    Draw(c.list);
    EXPECT_EQ(Log(), c.expected);
  }
}

TEST_F(DrawSurfListTest, WorldRunsEndAtAGroupStartWithAnotherStateKey) {
  // The second word of each stream entry picks a row of this table, and the row supplies the
  // material. Equal sort values leave the material as the difference between the two rows.
  const GfxModelDrawSurf table[] = {Model(0, 6), Model(1, 6)};
  R_SetDrawSurfWorldSurfaces(table, 2);
  const uint32_t start = GFX_WORLD_RUN_GROUP_START;
  const uint32_t words[] = {start | 1u << 17, 0, 99,  // mode 1: three words
                            0, 1,                     // no group start: the run goes on
                            start, 0,                 // a group start with the same key
                            start, 1,                 // another key: a new run
                            start};                   // the terminating word
  // With equal sort values throughout, the split at byte 28 can only come from the state key.
  const uint16_t sorts[] = {5, 5, 5, 5};
  // The count is in words and includes the terminating one: 3 + 2 + 2 + 2 + 1 = 10. The first run
  // covers seven words, 28 bytes, and the second the next two.
  list_.worldA = {10, words, sorts};
  Draw(list_);
  const std::vector<Record> expected = {{GFX_DS_WORLD_A, 0, 28, 0}, {GFX_DS_WORLD_A, 28, 8, 0}};
  EXPECT_EQ(Log(), expected);
  const GfxSurfaceDrawRecord* runs;
  ASSERT_EQ(R_GetSurfaceDrawLog(&runs), 2);
  EXPECT_EQ(runs[0].material, &mats_.mats[0]);  // the table entry's material, not the stream word
  EXPECT_EQ(runs[1].material, &mats_.mats[1]);

  R_ClearSurfaceDrawLog();
  GfxDrawSurfList onlyEnd = {};
  // A stream that holds just the terminating word has no run and must not produce a draw.
  onlyEnd.worldA = {1, words + 9, sorts};
  Draw(onlyEnd);
  EXPECT_TRUE(Log().empty());
}

TEST_F(DrawSurfListTest, StaticModelStateKeys) {
  struct Case {
    uint64_t key;
    uint32_t object;
    bool special;
  };
  // The first two keys differ only in bit 0. With a low byte of 0x7F the result has bit 32 set and
  // object 0, although bits 8 to 15 of the key are set; with 0x7E the object 0xFF comes through.
  // The third has the largest 18-bit object next to a material, to show that the fields do not run
  // into each other.
  const Case cases[] = {
      {0x00FF7F, 0, true},
      {0x00FF7E, 0xFF, false},
      {0x3FFFF00 | uint64_t{9} << 26, 0x3FFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uint8_t surf[12] = {};
    std::memcpy(surf, &c.key, 8);
    const GfxStateKey key = R_DrawSurfStateKey(surf, 3);
    EXPECT_EQ(key >> 12 & 0x3FFFF, c.object);
    EXPECT_EQ((key >> 32 & 1) != 0, c.special);
    // The number passed as second argument comes back in bits 6 to 11 of the state key.
    EXPECT_EQ(key >> 6 & 0x3F, 3u);
  }
  // 8 bytes of key and 16 values of 4 bytes.
  EXPECT_EQ(R_StaticModelSurfBytes(uint64_t{15} << 39), 72u);
}

TEST_F(DrawSurfListTest, SkippedRunsLeaveTheMergeAtTheRunAJobStartsWith) {
  static const GfxModelDrawSurf models[] = {Model(0, 1), Model(1, 3), Model(0, 5)};
  static const MeshSurf meshes[] = {Mark(1), Mark(2)};  // groups 2 and 3
  list_.models = {models, 3};
  list_.marks = {meshes, 2};
  // Records the whole list once as the reference. It also sets the log base, so the partial merges
  // below give byte positions that compare with it.
  Draw(list_);
  const std::vector<Record> all = Log();
  ASSERT_EQ(all.size(), 6u);  // the two-pass run of material 2 twice

  // Runs: model 0, mesh 1, model 1, mesh 2 (two passes), model 0 again.
  const std::pair<uint32_t, size_t> cases[] = {{1, 0}, {2, 1}, {4, 3}, {5, 5}};
  for (const auto& [k, skippedRecords] : cases) {
    SCOPED_TRACE(k);
    // Built anew for each case, since skipping and drawing move the cursors forward.
    GfxDrawSurfMerge merge;
    merge.firstHead = 0;
    merge.listCount = 1;
    R_InitDrawSurfCursor(&merge.cursors[0], &list_);
    merge.headCount = R_AddAllStreams(&merge.cursors[0], merge.heads);
    EXPECT_EQ(R_SkipMergedRuns(&merge, k), k);
    R_ClearSurfaceDrawLog();
    R_MergeDrawStreams(&context_, &merge);
    std::vector<Record> rest = Log();
    EXPECT_EQ(rest, std::vector<Record>(all.begin() + skippedRecords, all.end()));
  }
}

TEST_F(DrawSurfListTest, HeadsSortByKeyThenTieWord) {
  // The second field is the order word, the third the key. Key 2 comes first, then the two heads
  // of key 7 by order word, 1 before 4, and key 9 last although its order word is the lowest.
  GfxDrawSurfStreamHead heads[] = {{0, 4, 7, nullptr, nullptr, nullptr}, {0, 1, 7, nullptr, nullptr, nullptr},
                                   {0, 0, 9, nullptr, nullptr, nullptr}, {0, 3, 2, nullptr, nullptr, nullptr}};
  R_SortStreamHeads(heads, 4);
  const uint32_t orders[] = {3, 1, 4, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(heads[i].order, orders[i]) << i;
  // Only the front head changes, as after a draw moves a stream on to its next key; the other
  // three are still in order. The new pair (7, 2) has to move back one place, behind (7, 1).
  heads[0].key = 7;
  heads[0].order = 2;  // between the two heads of key 7
  R_ResiftStreamHead(heads, 4);
  const uint32_t after[] = {1, 2, 4, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(heads[i].order, after[i]) << i;
}

// Streams of bare sorted keys, one key a run: what the merge draws, as (stream, entry).
std::vector<std::pair<int, size_t>> g_merged;
// Start of each bare stream, from which BareDraw works out the index of the entry it draws.
const uint64_t* g_streamBase[GFX_DS_STREAM_COUNT];

// Reads the key at the stream's current position, so it may be called only while an entry is left.
template <int S>
uint64_t BareKey(const GfxDrawSurfCursor* c) {
  uint64_t k;
  std::memcpy(&k, c->pos[S], 8);
  return k;
}
// Draws one entry: notes stream and index, steps 8 bytes on and returns false once the stream is
// used up.
template <int S>
bool BareDraw(GfxDrawSurfContext*, GfxDrawSurfCursor* c) {
  g_merged.emplace_back(S, reinterpret_cast<const uint64_t*>(c->pos[S]) - g_streamBase[S]);
  c->pos[S] += 8;
  return c->pos[S] < c->end[S];
}

// The fold runs once per stream, in order, and points the first cursor at that stream's keys. An
// empty stream gets no head, because keys[S][0] would read past its end. Heads are appended at
// headCount, so the caller sets that to zero first, and the key vectors must not change until the
// merge is done.
template <int... S>
void AddBareHeads(GfxDrawSurfMerge* merge, const std::vector<uint64_t>* keys, const uint32_t* orders,
                  std::integer_sequence<int, S...>) {
  ((g_streamBase[S] = keys[S].data(), merge->cursors[0].pos[S] = reinterpret_cast<const uint8_t*>(keys[S].data()),
    merge->cursors[0].end[S] = merge->cursors[0].pos[S] + 8 * keys[S].size(),
    keys[S].empty() ? void()
                    : void(merge->heads[merge->headCount++] = {0, orders[S], keys[S][0], BareKey<S>, BareDraw<S>, nullptr})),
   ...);
}

TEST(DrawSurfMergeTest, TheMergeDrawsEveryEntryInKeyThenOrderValueOrder) {
  struct Case {
    const char* what;
    uint32_t entries;
    uint32_t keyRange;  // small ranges give many equal keys across streams
    uint32_t usedStreams;
  };
  const Case cases[] = {{"twelve streams, few equal keys", 10000, 1u << 20, 12},
                        {"twelve streams, many equal keys", 3000, 16, 12},
                        {"one key everywhere", 200, 1, 12},
                        {"two streams", 500, 64, 2},
                        {"one stream", 50, 8, 1}};
  // A fixed seed, so each run of the test sees the same keys.
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> keys[GFX_DS_STREAM_COUNT];
    for (uint32_t i = 0; i < c.entries; i++) keys[rng() % c.usedStreams].push_back(rng() % c.keyRange);
    // The merge compares only the current heads, so each stream has to be sorted on its own
    // beforehand.
    for (auto& k : keys) std::sort(k.begin(), k.end());
    // Order values distinct but not in stream order, so that ties are not decided by position.
    uint32_t orders[GFX_DS_STREAM_COUNT];
    // Multiples of 7 stay distinct here as long as the stream count is not itself a multiple of 7.
    for (uint32_t s = 0; s < GFX_DS_STREAM_COUNT; s++) orders[s] = (s * 7) % GFX_DS_STREAM_COUNT;
    // Tuples compare from the left: key, order value, entry index, stream. Distinct order values
    // mean the stream number is never reached; it is carried along for the comparison below.
    std::vector<std::tuple<uint64_t, uint32_t, size_t, int>> expected;
    for (int s = 0; s < GFX_DS_STREAM_COUNT; s++) {
      for (size_t i = 0; i < keys[s].size(); i++) expected.emplace_back(keys[s][i], orders[s], i, s);
    }
    std::sort(expected.begin(), expected.end());
    GfxDrawSurfMerge merge;
    merge.firstHead = merge.headCount = 0;
    merge.listCount = 1;
    AddBareHeads(&merge, keys, orders, std::make_integer_sequence<int, GFX_DS_STREAM_COUNT>());
    g_merged.clear();
    GfxDrawSurfContext context = {};
    R_MergeDrawStreams(&context, &merge);
    ASSERT_EQ(g_merged.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      ASSERT_EQ(g_merged[i], std::make_pair(std::get<3>(expected[i]), std::get<2>(expected[i]))) << "entry " << i;
    }
    // Each head was dropped when its stream ran out.
    EXPECT_EQ(merge.headCount, 0u);
  }
}

TEST_F(DrawSurfListTest, LightListsMergeByStateAndDrawInTheirScissors) {
  static const MeshSurf mainMeshes[] = {Mark(0), Mark(1)};
  static const MeshSurf lightMeshes[] = {Mark(0)};
  list_.marks = {mainMeshes, 2};
  GfxDrawSurfList lights[3] = {};
  lights[0].pass.lightIndex = 5;  // empty: its index goes to the next list
  lights[1].marks = {lightMeshes, 1};
  lights[1].pass.lightIndex = 6;
  lights[2].marks = {lightMeshes, 1};
  lights[2].pass.lightIndex = 7;
  // One rectangle per light list, as x, y, width, height. The second is wider than the view on
  // purpose: starting at x 100 in a view of 640, its width of 2000 is cut to 540.
  const int16_t rects[3][4] = {{0, 0, 10, 10}, {100, 50, 2000, 20}, {0, 0, 640, 480}};
  const GfxDrawSurfLitView view = {{0, 0, 640, 480}, lights, 3, rects};
  // Positions count from the main list, which makes the last record's first byte 32, its second
  // mark.
  R_SetSurfaceDrawLogBase(&list_);
  R_DrawSurfListWithLights(&view, &context_, &list_, 0);
  const GfxSurfaceDrawRecord* r;
  ASSERT_EQ(R_GetSurfaceDrawLog(&r), 4);
  // Material 0 of the main list, then of the two light lists, then material 1 of the main list.
  EXPECT_EQ(r[0].stream, GFX_DS_MARK);
  EXPECT_EQ(r[0].first, 0u);
  EXPECT_EQ(r[0].scissor.width, 1);  // the main list draws without a scissor change
  EXPECT_EQ(r[1].scissor.x, 100);     // the light's rectangle clipped to the view
  EXPECT_EQ(r[1].scissor.y, 50);
  EXPECT_EQ(r[1].scissor.width, 540);
  EXPECT_EQ(r[1].scissor.height, 20);
  EXPECT_EQ(r[2].scissor.width, 640);  // a full-view list after a scissored one: the view's
  EXPECT_EQ(r[3].first, 32u);
  // After the merge the cached scissor covers the view and not a light's rectangle.
  EXPECT_EQ(cache_.scissor.width, 640);
  EXPECT_EQ(cache_.depthRangeMode, -1);
}

TEST_F(DrawSurfListTest, MoreThanEightLightListsDrawTheFirstEight) {
  static const MeshSurf meshes[] = {Mark(0)};
  GfxDrawSurfList lights[10] = {};
  for (int i = 0; i < 10; i++) {
    lights[i].marks = {meshes, 1};
    lights[i].pass.lightIndex = static_cast<uint32_t>(10 + i);
  }
  const GfxDrawSurfLitView view = {{0, 0, 640, 480}, lights, 10, nullptr};
  testing::internal::CaptureStderr();
  R_DrawSurfListWithLights(&view, &context_, &list_, 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  // The main list is empty, so these eight records come from light lists alone.
  EXPECT_EQ(Log().size(), 8u);
  EXPECT_NE(printed.find("10 light lists, more than the limit of 8"), std::string::npos) << printed;
  R_ClearSurfaceDrawLog();
  R_DrawSurfListWithLights(&view, &context_, &list_, 1);  // mode 1: the main list alone
  EXPECT_TRUE(Log().empty());
}

// Every entry point sets the list's lights up and restores the context, even with nothing to draw.
TEST_F(DrawSurfListTest, AnEmptyListStillSetsItsLightsAndRestoresTheContext) {
  GfxLight lights[2] = {};
  lights[0].type = 3;
  lights[1].type = 3;
  // Set 0 is empty and set 1 holds lights 0 and 1, so a light count of 2 can only come from
  // selecting set 1.
  const GfxLightSet sets[2] = {{{0}, 0, 0}, {{0, 1}, 2, 0}};
  GfxLitView view = {};
  view.lights = lights;
  view.lightCount = 2;
  view.staticSets = sets;
  view.staticSetCount = 2;
  view.lightSetCount = 2;
  GfxDrawListContext selection = {};
  selection.view = &view;
  context_.selection = &selection;
  const GfxDrawSurfLitView lit = {{0, 0, 640, 480}, nullptr, 0, nullptr};
  using Entry = void (*)(GfxDrawSurfContext*, const GfxDrawSurfList*, const GfxDrawSurfLitView*);
  // The lambdas capture nothing and so convert to one function pointer type, which lets a single
  // loop run entry points with different parameters.
  const std::pair<const char*, Entry> entries[] = {
      {"list", [](GfxDrawSurfContext* c, const GfxDrawSurfList* l, const GfxDrawSurfLitView*) { R_DrawSurfList(c, l); }},
      {"lit list", [](GfxDrawSurfContext* c, const GfxDrawSurfList* l, const GfxDrawSurfLitView*) { R_DrawLitSurfList(c, l); }},
      {"with lights", [](GfxDrawSurfContext* c, const GfxDrawSurfList* l, const GfxDrawSurfLitView* v) { R_DrawSurfListWithLights(v, c, l, 0); }},
      {"in order", [](GfxDrawSurfContext* c, const GfxDrawSurfList* l, const GfxDrawSurfLitView*) { R_DrawSurfListInOrder(c, l); }},
      {"alternate", [](GfxDrawSurfContext* c, const GfxDrawSurfList* l, const GfxDrawSurfLitView*) { R_DrawSurfListAlternate(c, l); }},
  };
  static const int placed = 0;
  for (const auto& [what, entry] : entries) {
    SCOPED_TRACE(what);
    // Cleared for each entry point, so a light count left by the previous one cannot satisfy the
    // check.
    state_ = {};
    // Stale values for the placement, the projection and the depth range; each must be gone after
    // the call, even though nothing is drawn.
    state_.lastPrevPlacement = &placed;
    R_SetAlternateProjection(&state_, true);
    cache_.depthRangeMode = 3;
    empty_.pass.lightIndex = 1;  // the set of lights 0 and 1
    entry(&context_, &empty_, &lit);
    EXPECT_EQ(R_GetCodeConstant(&state_, CONST_SRC_CODE_LIGHT_DYN_COUNT)[0], 2.0f);
    EXPECT_EQ(state_.lastPrevPlacement, nullptr);
    // Turning the mode off returns false when it was off already, which is the state the entry
    // point has to leave behind.
    EXPECT_FALSE(R_SetAlternateProjection(&state_, false)) << "the alternate view mode is left on";
    EXPECT_EQ(cache_.depthRangeMode, -1);
  }
  EXPECT_TRUE(Log().empty());
  empty_.pass.lightIndex = 0;
}

TEST_F(DrawSurfListTest, TheDepthRangeFollowsTheDepthHackFlag) {
  // Neither of the expected values, so the first check fails unless the empty list writes the
  // mode.
  cache_.depthRangeMode = 3;
  Draw(empty_);
  EXPECT_EQ(cache_.depthRangeMode, -1);
  context_.depthHack = 1;
  Draw(empty_);
  EXPECT_EQ(cache_.depthRangeMode, 0);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
