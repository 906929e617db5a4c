#include "render/frontend/r_cell_ents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "anim/dobj.h"
#include "collision/cm_dynent.h"
#include "core/config/dvar.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_thread_context.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int GRID = 6;

// A 6 x 6 room grid (rooms 10 units wide, room (i, j) is cell 6 j + i) with the entity rows and
// the map's dynamic-entity arrays.
class CellEntsTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_InitSceneBuffers();
    R_ResetEntityCellLinks(0);  // no link of an earlier test
    grid_ = std::make_unique<CellGridBuilder>(GRID, GRID, 1.0f, 5);
    R_SetCellWorld(grid_->World());
    rows_.assign(size_t{2} * GRID * GRID * GFX_ENTITY_ROW_WORDS, 0);
    R_SetEntityCellRows(rows_.data());
    const GfxSceneBuffers* b = R_GetSceneBuffers();
    for (uint8_t* slot : b->slotVisibility) std::fill_n(slot, GFX_SCENE_ENTITIES, 0);
  }
  void TearDown() override {
    R_ResetEntityCellLinks(0);
    R_SetEntityCellRows(nullptr);
    R_SetSceneMapBuffers(nullptr);
    R_SetCellWorld(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // The rooms a box overlaps, worked out from the room bounds alone.
  static std::set<int> RoomsOverlapping(const float* c, const float* h) {
    std::set<int> rooms;
    for (int j = 0; j < GRID; j++) {
      for (int i = 0; i < GRID; i++) {
        if (c[0] + h[0] > 10.0f * i && c[0] - h[0] < 10.0f * (i + 1) && c[1] + h[1] > 10.0f * j &&
            c[1] - h[1] < 10.0f * (j + 1)) {
          rooms.insert(j * GRID + i);
        }
      }
    }
    return rooms;
  }
  static std::set<int> RowsWithBit(const std::vector<uint32_t>& matrix, uint32_t words, uint32_t item) {
    std::set<int> rows;
    for (int c = 0; c < GRID * GRID; c++) {
      if (matrix[c * words + item / 32] & (0x80000000u >> (item & 31))) rows.insert(c);
    }
    return rows;
  }
  static std::set<int> CellsOfEntity(int entity, bool brushSet) {
    std::set<int> cells;
    for (int c = 0; c < GRID * GRID; c++) {
      if (R_EntityLinkedInCell(0, entity, c, brushSet)) cells.insert(c);
    }
    return cells;
  }
  static bool Linked(int entity) {
    return R_GetSceneBuffers()->linkedBits[0][entity >> 5] & (0x80000000u >> (entity & 31));
  }

  std::unique_ptr<CellGridBuilder> grid_;
  std::vector<uint32_t> rows_;
};

// Boxes kept clear of the walls (by more than the walk's 0.001 tolerance) reach exactly the
// rooms they overlap, through every form of the walk.
TEST_F(CellEntsTest, BoxesReachTheRoomsTheyOverlap) {
  // Inside the grid: the outer rooms have no walls on the world's far sides.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto span = [&](float* c, float* h) {
    const float lo = 0.02f + 59.0f * unit(rng), hi = std::min(lo + 0.05f + 25.0f * unit(rng), 59.98f);
    *c = 0.5f * (lo + hi);
    *h = 0.5f * (hi - lo);
  };
  auto clearOfWalls = [](float v) { return std::fabs(v - 10.0f * std::round(v / 10.0f)) > 0.01f; };
  std::vector<uint32_t> matrix(GRID * GRID * 2, 0);
  int tested = 0;
  while (tested < 300) {
    float c[3] = {0, 0, 0}, h[3] = {0, 0, 1};
    span(&c[0], &h[0]);
    span(&c[1], &h[1]);
    if (!clearOfWalls(c[0] - h[0]) || !clearOfWalls(c[0] + h[0]) || !clearOfWalls(c[1] - h[1]) ||
        !clearOfWalls(c[1] + h[1])) {
      continue;
    }
    tested++;
    const std::set<int> expected = RoomsOverlapping(c, h);
    const uint32_t item = static_cast<uint32_t>(tested % 64);
    R_LinkBoxToCellRows(item, c, h, matrix.data(), 2);
    EXPECT_EQ(RowsWithBit(matrix, 2, item), expected) << c[0] << "," << c[1] << " +- " << h[0] << "," << h[1];
    for (int cell = 0; cell < GRID * GRID; cell++) EXPECT_EQ(R_EntityTouchesCell(c, h, cell), expected.count(cell) > 0);
    const GfxEntityBox box = {{c[0], c[1], c[2]}, {h[0], h[1], h[2]}};
    R_LinkEntityBox(0, 100, &box);
    EXPECT_EQ(CellsOfEntity(100, true), expected);
    EXPECT_TRUE(CellsOfEntity(100, false).empty());
    EXPECT_EQ(Linked(100), !expected.empty());
  }
}

TEST_F(CellEntsTest, BoxesOnWallsAndOutside) {
  struct Case {
    const char* name;
    float lo, hi;  // along x, in the first row of rooms (y 2..4)
    std::set<int> cells;
  } cases[] = {
      {"far side on a wall", 0, 10, {0}},
      {"near side on a wall", 10, 20, {1}},
      {"across a wall", 9.5f, 10.5f, {0, 1}},
      {"outside the world", -20, -10, {}},
      {"half outside", -5, 5, {0}},
  };
  std::vector<uint32_t> matrix(GRID * GRID, 0);
  for (const Case& k : cases) {
    const float c[3] = {0.5f * (k.lo + k.hi), 3, 0}, h[3] = {0.5f * (k.hi - k.lo), 1, 1};
    R_LinkBoxToCellRows(5, c, h, matrix.data(), 1);
    EXPECT_EQ(RowsWithBit(matrix, 1, 5), k.cells) << k.name;
  }
  R_ClearItemCellBits(5, matrix.data(), 1);
  EXPECT_TRUE(RowsWithBit(matrix, 1, 5).empty());
  // An item past the row's words is refused, not written past the matrix.
  const float c[3] = {5, 5, 0}, h[3] = {1, 1, 1};
  R_LinkBoxToCellRows(32, c, h, matrix.data(), 1);
  EXPECT_TRUE(std::all_of(matrix.begin(), matrix.end(), [](uint32_t w) { return w == 0; }));
}

TEST_F(CellEntsTest, LinksFollowTheEntity) {
  const float a[3] = {5, 5, 0}, b[3] = {35, 45, 0};
  R_LinkEntitySphere(0, 7, a, 2);
  EXPECT_EQ(CellsOfEntity(7, false), std::set<int>{0});
  R_LinkEntitySphere(0, 7, b, 2);  // moved: the old cell lets go
  EXPECT_EQ(CellsOfEntity(7, false), std::set<int>{27});
  EXPECT_TRUE(Linked(7));
  R_UnlinkEntity(0, 7);
  EXPECT_TRUE(CellsOfEntity(7, false).empty());
  EXPECT_FALSE(Linked(7));

  R_LinkEntityAllCells(0, 2047, 3);
  EXPECT_EQ(CellsOfEntity(2047, false).size(), size_t{GRID * GRID});
  R_LinkEntitySphere(0, 8, a, 1);
  R_ResetEntityCellLinks(0);
  EXPECT_TRUE(CellsOfEntity(2047, false).empty());
  EXPECT_TRUE(CellsOfEntity(8, false).empty());
  EXPECT_FALSE(Linked(8));

  // Numbers past the tables are refused.
  R_LinkEntitySphere(0, GFX_SCENE_ENTITIES, a, 1);
  R_LinkEntitySphere(1, 3, a, 1);
  R_UnlinkEntity(0, -1);
  EXPECT_TRUE(std::all_of(rows_.begin(), rows_.end(), [](uint32_t w) { return w == 0; }));
}

TEST_F(CellEntsTest, CellJobsMarkWhatTheOpeningShows) {
  // Everything with x > 12 is in front of the opening.
  static const float planes[2][4] = {{0, 0, 1, 100}, {1, 0, 0, -12}};
  const GfxSceneBuffers* buffers = R_GetSceneBuffers();

  // Dynamic brushes 0 (x 14..16, seen) and 1 (x 8..12, touching the plane: not seen), both in
  // room 1; dynamic models 0 (seen) and 1 (its sphere just touching the plane: not seen).
  const GfxEntityBox brushes[2] = {{{15, 5, 0}, {1, 1, 1}}, {{10, 5, 0}, {2, 1, 1}}};
  DynEntityPose poses[2] = {};
  const float spheres[2][4] = {{15, 5, 0, 1}, {10, 5, 0, 2}};
  for (int i = 0; i < 2; i++) {
    std::memcpy(poses[i].origin, spheres[i], sizeof(poses[i].origin));
    poses[i].radius = spheres[i][3];
  }
  std::vector<uint32_t> brushCells(GRID * GRID, 0), modelCells(GRID * GRID, 0);
  for (uint32_t i = 0; i < 2; i++) {
    R_LinkBoxToCellRows(i, brushes[i].centre, brushes[i].halfSize, brushCells.data(), 1);
    modelCells[1] |= 0x80000000u >> i;
  }
  uint8_t brushVis[2] = {}, modelVis[2] = {};
  GfxSceneMapBuffers map = {};
  map.dynBrushVis[0] = brushVis;
  map.dynModelVis[0] = modelVis;
  map.dynBrushCount = map.dynModelCount = 2;
  map.dynBrushBoxes = brushes;
  map.dynModelPoses = poses;
  map.dynModelRecordCount = 2;
  map.dynBrushCellBits = brushCells.data();
  map.dynModelCellBits = modelCells.data();
  map.dynBrushCellWords = map.dynModelCellWords = 1;
  map.cellCount = GRID * GRID;
  R_SetSceneMapBuffers(&map);

  // Brush-model entity 40 spans rooms 1 and 2 and is seen through both; entity 41 lies behind
  // the opening; entity 42 is not linked anywhere.
  const GfxEntityBox e40 = {{20, 5, 0}, {3, 1, 1}}, e41 = {{11, 5, 0}, {0.5f, 1, 1}};
  R_LinkEntityBox(0, 40, &e40);
  R_LinkEntityBox(0, 41, &e41);
  for (uint32_t cell : {1u, 2u}) {
    const GfxCellEntCmd cmd = {planes, cell, 2, 1, 0};
    R_CellDynBrushJob(&cmd);
    R_CellDynModelJob(&cmd);
    R_CellSceneEntJob(&cmd);
  }
  EXPECT_EQ(brushVis[0], 1);
  EXPECT_EQ(brushVis[1], 0);
  EXPECT_EQ(modelVis[0], 1);
  EXPECT_EQ(modelVis[1], 0);
  EXPECT_EQ(buffers->slotVisibility[0][40], 1);
  EXPECT_EQ(buffers->slotVisibility[0][41], 0);
  EXPECT_EQ(buffers->slotVisibility[0][42], 0);
  EXPECT_EQ(buffers->slotVisibility[1][40], 0);  // another slot's bytes

  // Records naming no cell or slot do nothing.
  std::fill_n(brushVis, 2, 0);
  for (const GfxCellEntCmd bad : {GfxCellEntCmd{planes, GRID * GRID, 2, 1, 0}, GfxCellEntCmd{planes, 1, 2, 1, 4}}) {
    R_CellDynBrushJob(&bad);
    R_CellDynModelJob(&bad);
    R_CellSceneEntJob(&bad);
  }
  EXPECT_EQ(brushVis[0], 0);

  R_SetSlotVisible(42, 3);
  EXPECT_EQ(buffers->slotVisibility[3][42], 1);
  R_SetSlotVisible(42, GFX_ENTITY_VIS_SLOTS);  // no such slot: nothing
}

// The scene's animated and single models linked into a cell: tested against the opening, an
// animated model still waiting for its pose later on a "dpvs ent" queue, where its box must still
// touch the cell; an instance flagged always visible is marked whatever the planes say.
TEST_F(CellEntsTest, SceneModelsSeenThroughACell) {
  static const float planes[2][4] = {{0, 0, 1, 100}, {1, 0, 0, -12}};  // x > 12 is seen
  R_InitWorkerCmdQueues();
  GfxSceneLists* lists = R_GetSceneLists();
  const GfxSceneBuffers* buffers = R_GetSceneBuffers();
  struct Animated {
    const char* what;
    int entity;
    float linkX;  // linked as a sphere of radius 2 there
    float boxX;   // the scene model's box (half size 1)
    uint8_t flags;
    uint32_t skinningState;
    uint8_t visible;
  };
  const Animated animated[] = {
      {"posed, in front", 50, 25, 25, 0, GFX_SKIN_DONE, 1},
      {"posed, behind the opening", 51, 8, 8, 0, GFX_SKIN_DONE, 0},
      {"always visible, behind", 52, 8, 8, DOBJ_FLAG_RENDER_B, GFX_SKIN_DONE, 1},
      {"waiting, its box left the cell", 53, 25, 45, 0, GFX_SKIN_IDLE, 0},
      {"waiting, in front", 54, 25, 25, 0, GFX_SKIN_IDLE, 1},
  };
  std::vector<DObj> instances(std::size(animated));
  for (size_t i = 0; i < std::size(animated); i++) {
    const Animated& a = animated[i];
    GfxSceneDObj& d = lists->dobjs[i];
    d = {};
    instances[i] = {};
    instances[i].flags = a.flags;
    d.dobj = &instances[i];
    d.entityWord = static_cast<uint32_t>(a.entity) << 8;
    d.skinningState = a.skinningState;
    d.origin[0] = d.boxCentre[0] = a.boxX;
    d.origin[1] = d.boxCentre[1] = 5;
    for (float& h : d.boxHalfSize) h = 1;
    buffers->sceneDObjIndex[a.entity] = static_cast<uint16_t>(i);
    const float at[3] = {a.linkX, 5, 0};
    R_LinkEntitySphere(0, a.entity, at, 2);
  }
  lists->dobjCount = static_cast<uint32_t>(std::size(animated));
  // Single models: entity 60 in front, 61 behind.
  for (int m = 0; m < 2; m++) {
    lists->models[m] = {};
    lists->models[m].origin[0] = m == 0 ? 15.0f : 8.0f;
    lists->models[m].origin[1] = 5;
    buffers->sceneModelIndex[60 + m] = static_cast<uint16_t>(m);
    R_LinkEntitySphere(0, 60 + m, lists->models[m].origin, 1);
  }
  lists->publishedModelCount = 2;

  for (uint32_t cell : {0u, 1u, 2u}) {
    const GfxCellEntCmd cmd = {planes, cell, 2, 1, 0};
    R_CellSceneEntJob(&cmd);
  }
  EXPECT_EQ(lists->dobjs[4].skinningState, GFX_SKIN_IDLE);  // not tested yet
  R_FinishWorkerCmdType(R_DpvsEntQueueType(R_GetThreadContextIndex()));
  for (const Animated& a : animated) EXPECT_EQ(buffers->slotVisibility[0][a.entity], a.visible) << a.what;
  EXPECT_EQ(buffers->slotVisibility[0][60], 1);
  EXPECT_EQ(buffers->slotVisibility[0][61], 0);
  EXPECT_EQ(lists->dobjs[3].skinningState, GFX_SKIN_IDLE);
  EXPECT_GE(lists->dobjs[4].skinningState, GFX_SKIN_DONE);  // posed and skinned

  lists->dobjCount = lists->publishedModelCount = 0;
  R_ResetSceneEntityIndices();
}

TEST_F(CellEntsTest, DpvsQueuePick) {
  struct Case {
    int setting;  // -1: not registered
    int context;
    int type;
  } cases[] = {
      {-1, 5, 9}, {-1, 6, 4}, {6, 0, 4}, {6, 11, 9}, {6, -1, 4}, {1, 7, 4}, {1, 2, 4}, {0, 7, 4}, {3, 5, 6},
  };
  for (const Case& k : cases) {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    if (k.setting >= 0) Dvar_RegisterInt(0x26301160, "", k.setting, 0, 6, 0);
    EXPECT_EQ(R_DpvsEntQueueType(k.context), k.type) << "setting " << k.setting << ", context " << k.context;
  }
}

}  // namespace
