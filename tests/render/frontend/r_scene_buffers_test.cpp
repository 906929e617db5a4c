/*
 * Checks that the per-frame clears of the scene's visibility data reach the whole of each
 * registered array and stop at its end. The fixture owns the storage, fills it with ones, puts a
 * guard after each array and registers the two descriptor structs with the renderer. Tests then
 * call a clear and compare both contents and guards. Further tests cover the entity index tables,
 * the primary light results and the sun partition frusta, which use storage the renderer provides.
 */
#include "render/frontend/r_scene_buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"

namespace {

const char* const kSplitModes[] = {"Off", "Near", "All", nullptr};
// A value that is neither 0 nor all ones, so a clear or a fill that runs one word too far changes
// it either way.
constexpr uint32_t GUARD = 0xA5A5A5A5;

// Every array of a small map filled with ones, each followed by a guard word the clear must
// not reach.
class SceneBuffersTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    // The default of 1 selects "Near", the mode the first half of the frame-clear test relies on.
    Dvar_RegisterEnum(0xDF9A1737, "", kSplitModes, 1, 68);
    R_InitSceneBuffers();
    vis_ = {};
    vis_.surfaceCount = 40;      // 2 words
    vis_.staticModelCount = 33;  // 2 words
    for (int v = 0; v < GFX_VIS_VIEW_COUNT; v++) {
      vis_.surfaceBits[v] = Atomic(2);
      vis_.staticModelBits[v] = Atomic(2);
    }
    // One mask slot of each kind is filled and the others stay null from the reset above, so the
    // clear has to cope with missing masks as well as clear the present ones.
    vis_.surfaceMasks[0] = Plain(2);
    vis_.staticModelMasks[2] = Plain(2);
    vis_.farModelBits = Atomic(2);
    R_SetWorldVisData(&vis_, nullptr, 0);
    map_ = {};
    for (int slot : {0, 3}) {
      map_.dynModelVis[slot] = Bytes(5);
      map_.dynBrushVis[slot] = Bytes(3);
    }
    map_.dynModelCount = 5;
    map_.dynBrushCount = 3;
    // Six bytes per model reference times a capacity of 4 gives the 24 bytes checked later; brush
    // references take 4 * 2 = 8.
    map_.dynModelRefs = Bytes(6 * 4);
    map_.dynModelRefCapacity = 4;
    map_.dynModelRefCount = 4;
    map_.dynBrushRefs = Bytes(4 * 2);
    map_.dynBrushRefCapacity = 2;
    // Fewer references than the capacity of 2, which shows that the clear covers the full capacity
    // and not just the used entries.
    map_.dynBrushRefCount = 1;
    map_.cellCount = 3;
    map_.dynModelCellWords = 2;
    map_.dynBrushCellWords = 1;
    // Three cells of two words each; the brush bits below need three cells of one word.
    map_.dynModelCellBits = Plain(6);
    map_.dynBrushCellBits = Plain(3);
    R_SetSceneMapBuffers(&map_);
  }
  void TearDown() override {
    // The renderer holds pointers to the fixture's members, so they are withdrawn before those
    // members are destroyed.
    R_SetSceneMapBuffers(nullptr);
    R_SetWorldVisData(nullptr, nullptr, 0);
    FrontEndDvarTest::TearDown();
  }
  std::atomic<uint32_t>* Atomic(int words) {
    // Atomics can't be copied or moved, so the inner vector is built at its final size, guard
    // included. Growing the outer vector moves the inner ones without moving their buffers, which
    // keeps pointers handed out earlier valid.
    atomics_.emplace_back(words + 1);
    for (int i = 0; i < words; i++) atomics_.back()[i] = 0xFFFFFFFF;
    atomics_.back()[words] = GUARD;
    return atomics_.back().data();
  }
  uint32_t* Plain(int words) {
    plains_.emplace_back(words, 0xFFFFFFFF);
    plains_.back().push_back(GUARD);
    // The pointer is taken after the guard is appended, because push_back may reallocate the
    // buffer.
    return plains_.back().data();
  }
  uint8_t* Bytes(int count) {
    bytes_.emplace_back(count, 0xFF);
    bytes_.back().push_back(0xA5);
    return bytes_.back().data();
  }
  static void ExpectCleared(const uint32_t* words, int count, const char* what) {
    for (int i = 0; i < count; i++) EXPECT_EQ(words[i], 0u) << what << " word " << i;
    EXPECT_EQ(words[count], GUARD) << what << " overran";
  }
  // Takes the expected value as a parameter because the far bits are reset to all ones in one
  // split mode and to zero in another.
  static void ExpectCleared(const std::atomic<uint32_t>* words, int count, uint32_t value, const char* what) {
    for (int i = 0; i < count; i++) EXPECT_EQ(words[i].load(), value) << what << " word " << i;
    EXPECT_EQ(words[count].load(), GUARD) << what << " overran";
  }
  static void ExpectCleared(const uint8_t* bytes, int count, const char* what) {
    for (int i = 0; i < count; i++) EXPECT_EQ(bytes[i], 0) << what << " byte " << i;
    EXPECT_EQ(bytes[count], 0xA5) << what << " overran";
  }

  GfxWorldVisData vis_;
  GfxSceneMapBuffers map_;
  std::vector<std::vector<std::atomic<uint32_t>>> atomics_;
  std::vector<std::vector<uint32_t>> plains_;
  std::vector<std::vector<uint8_t>> bytes_;
};

TEST_F(SceneBuffersTest, EntityTablesStartEmpty) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  ASSERT_NE(b->sceneDObjIndex, nullptr);
  for (int e : {0, 1, GFX_SCENE_ENTITIES - 1}) {
    EXPECT_EQ(b->sceneModelIndex[e], GFX_NO_SCENE_ENTRY);
    EXPECT_FALSE(R_EntityHasSceneDObj(e));
  }
  // Index 0 is a real entry, so an empty table can't be marked with zeros; it uses
  // GFX_NO_SCENE_ENTRY instead.
  b->sceneDObjIndex[7] = 0;
  EXPECT_TRUE(R_EntityHasSceneDObj(7));
  R_ResetSceneEntityIndices();
  EXPECT_FALSE(R_EntityHasSceneDObj(7));
  // Entity numbers just outside the table, on either side, are answered with false.
  EXPECT_FALSE(R_EntityHasSceneDObj(-1));
  EXPECT_FALSE(R_EntityHasSceneDObj(GFX_SCENE_ENTITIES));
}

TEST_F(SceneBuffersTest, TheFrameClearEmptiesEveryArrayAndNoMore) {
  const GfxSceneBuffers* b = R_GetSceneBuffers();
  // One bit per entity makes this the last byte of the array, so a clear that stops short is
  // noticed.
  b->brushNotDrawn[GFX_SCENE_ENTITIES / 8 - 1] = 0xFF;
  for (uint8_t* slot : b->slotVisibility) slot[GFX_SCENE_ENTITIES - 1] = 2;
  b->sceneModelIndex[3] = 1;  // not frame state
  R_ClearFrameVisibility();
  EXPECT_EQ(b->brushNotDrawn[GFX_SCENE_ENTITIES / 8 - 1], 0);
  for (uint8_t* slot : b->slotVisibility) EXPECT_EQ(slot[GFX_SCENE_ENTITIES - 1], 0);
  EXPECT_EQ(b->sceneModelIndex[3], 1);
  for (int v = 0; v < GFX_VIS_VIEW_COUNT; v++) {
    ExpectCleared(vis_.surfaceBits[v], 2, 0u, "surface bits");
    ExpectCleared(vis_.staticModelBits[v], 2, 0u, "static model bits");
  }
  ExpectCleared(vis_.surfaceMasks[0], 2, "slot 0 surface mask");
  ExpectCleared(vis_.staticModelMasks[2], 2, "slot 2 static model mask");
  ExpectCleared(vis_.farModelBits, 2, 0u, "far bits under Near");
  for (int slot : {0, 3}) {
    ExpectCleared(map_.dynModelVis[slot], 5, "dynamic model bytes");
    ExpectCleared(map_.dynBrushVis[slot], 3, "dynamic brush bytes");
  }
  ExpectCleared(map_.dynModelRefs, 24, "dynamic model references");
  ExpectCleared(map_.dynBrushRefs, 8, "dynamic brush references");
  EXPECT_EQ(map_.dynModelRefCount, 0u);
  EXPECT_EQ(map_.dynBrushRefCount, 0u);
  // Cell links are kept from frame to frame.
  EXPECT_EQ(map_.dynModelCellBits[0], 0xFFFFFFFFu);

  // With the split off every static model counts as far.
  Dvar_SetIntByHash(0xDF9A1737, "", 0);
  R_ClearFrameVisibility();
  // 33 models need just one bit of the second word, yet both words are expected to be filled
  // whole.
  ExpectCleared(vis_.farModelBits, 2, 0xFFFFFFFFu, "far bits under Off");
}

TEST_F(SceneBuffersTest, CellBitsAndLightResults) {
  R_ClearDynamicEntityCellBits();
  ExpectCleared(map_.dynModelCellBits, 6, "dynamic model cells");
  ExpectCleared(map_.dynBrushCellBits, 3, "dynamic brush cells");
  // Clearing the cell bits also drops the model reference count, while the brush count keeps the 1
  // given in SetUp.
  EXPECT_EQ(map_.dynModelRefCount, 0u);
  EXPECT_EQ(map_.dynBrushRefCount, 1u);

  for (int v = 0; v < GFX_PRIMARY_LIGHT_RESULT_VIEWS; v++) {
    std::fill_n(R_GetVisibleLightBits(v), GFX_PRIMARY_LIGHT_RESULT_WORDS, 0xFFFFFFFFu);
    std::fill_n(R_GetShadowedLightBits(v), GFX_PRIMARY_LIGHT_RESULT_WORDS, 0xFFFFFFFFu);
  }
  R_ClearPrimaryLightResults(1);
  R_ClearPrimaryLightResults(4);  // no such entry: nothing
  R_ClearPrimaryLightResults(-1);
  for (int v = 0; v < GFX_PRIMARY_LIGHT_RESULT_VIEWS; v++) {
    // Words 0 to 64 of the chosen view are cleared and those from 65 on are kept, so the samples
    // sit on both sides of that border and at both ends.
    for (int w : {0, 64, 65, 95}) {
      const uint32_t expected = v == 1 && w < 65 ? 0u : 0xFFFFFFFFu;
      EXPECT_EQ(R_GetVisibleLightBits(v)[w], expected) << v << " " << w;
      EXPECT_EQ(R_GetShadowedLightBits(v)[w], expected) << v << " " << w;
    }
  }
}

TEST_F(SceneBuffersTest, SunPartitionFrustaNegateTheirDistances) {
  // The plane normals are stored unchanged and the fourth value changes sign: 5 becomes -5 and -3
  // becomes 3.
  const float planes[2][4] = {{1, 0, 0, 5}, {0, 1, 0, -3}};
  GfxFrustumSource source = {};
  source.values[1][2] = 9;
  source.word = 0x1234;
  R_SetPartitionFrustum(&source, planes, 2, 2, 1, 2);  // partition 1 of view 2
  GfxSunPartitionFrusta out = {};
  R_GetSunPartitionFrusta(2, &out);
  const GfxSunPartitionFrustum& p = out.partitions[1];
  ASSERT_EQ(p.planeCount, 2u);
  EXPECT_EQ(p.planes[0][0], 1);
  EXPECT_EQ(p.planes[0][3], -5);
  EXPECT_EQ(p.planes[1][3], 3);
  EXPECT_EQ(p.values[1][2], 9);
  EXPECT_EQ(p.sourceWord, 0x1234u);
}

}  // namespace
