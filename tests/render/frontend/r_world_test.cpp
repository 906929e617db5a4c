#include "render/frontend/r_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/draw/r_world_order.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_scene_buffers.h"
#include "support/expect_error.h"

namespace {

// A loaded graphics-world header over a 4 x 3 room grid, with its run-time arrays.
class WorldLoadTest : public FrontEndDvarTest {
 public:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterFloat(0x8E228A97, "", 8.0f, -1e30f, 1e30f, 0x40);
    grid_ = std::make_unique<CellGridBuilder>(4, 3, 1.0f, 2);
    const GfxCellWorld* w = grid_->World();
    header_.assign(GFX_MAP_HEADER_BYTES, 0);
    Put(0, name_);
    PutU32(96, w->cellCount);
    PutU32(20, w->lookupPlaneCount);
    PutU32(24, w->lookupTreeSize);
    Put(104, w->lookupPlanes);
    Put(112, w->lookupTree);
    Put(144, w->cells);
    rows_.assign(size_t{w->cellCount} * 512, 0);
    Put(120, rows_.data());
    table_.assign(w->cellCount, 0);  // one word a row for 12 cells
    Put(1776, table_.data());
    receiving_.assign(1, 0);
    Put(1784, receiving_.data());
    PutU32(2648, 1);  // 32 dynamic models, a word a cell row
    modelCells_.assign(w->cellCount, 0xFFFFFFFF);
    Put(2664, modelCells_.data());
    for (int slot = 0; slot < 4; slot++) {
      modelVis_[slot].assign(32, 1);
      Put(2680 + 8 * slot, modelVis_[slot].data());
    }
  }
  void TearDown() override {
    R_UnloadWorld();
    FrontEndDvarTest::TearDown();
  }
  template <typename T>
  void Put(uint32_t at, T* p) {
    std::memcpy(header_.data() + at, &p, sizeof(p));
  }
  void PutU32(uint32_t at, uint32_t v) { std::memcpy(header_.data() + at, &v, sizeof(v)); }

  const char* name_ = "grid_map";
  std::unique_ptr<CellGridBuilder> grid_;
  std::vector<uint8_t> header_;
  std::vector<uint32_t> rows_, table_, receiving_, modelCells_;
  std::vector<uint8_t> modelVis_[4];
};

TEST_F(WorldLoadTest, LoadingSetsTheWorldAndUnloadingClearsIt) {
  Dvar* reload = Dvar_FindByHash(0x8E228A97);
  Dvar_ClearModified(reload);
  uint32_t checksum = 7;
  R_LoadWorldFromMap(header_.data(), &checksum);
  EXPECT_EQ(R_GetWorldMap(), header_.data());
  const GfxCellWorld* w = R_GetCellWorld();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cellCount, 12u);
  const float inRoom6[3] = {25, 15, 0};  // room (2, 1)
  EXPECT_EQ(R_CellForPoint(inRoom6), 6);
  EXPECT_TRUE(Dvar_TakeModified(reload));
  // The dynamic-model cell rows are cleared as the world comes in.
  EXPECT_EQ(modelCells_[5], 0u);
  ASSERT_NE(R_GetSceneMapBuffers(), nullptr);
  EXPECT_EQ(R_GetSceneMapBuffers()->dynModelCount, 32u);
  // Entity links land in the map's own rows.
  R_InitSceneBuffers();
  R_LinkEntitySphere(0, 3, inRoom6, 1);
  EXPECT_NE(rows_[6 * 256], 0u);
  EXPECT_TRUE(R_EntityLinkedInCell(0, 3, 6, false));
  R_UnlinkEntity(0, 3);

  R_UnloadWorld();
  EXPECT_EQ(R_GetCellWorld(), nullptr);
  EXPECT_EQ(R_GetSceneMapBuffers(), nullptr);
  EXPECT_EQ(R_GetWorldMap(), nullptr);
  R_UnloadWorld();  // a second unload finds nothing to do
  EXPECT_EQ(R_CellForPoint(inRoom6), -1);
}

TEST_F(WorldLoadTest, AWorldWithoutCellsLoadsWithNothingToFlood) {
  std::vector<uint8_t> empty(GFX_MAP_HEADER_BYTES, 0);
  const char* name = "empty_map";
  std::memcpy(empty.data(), &name, sizeof(name));
  R_LoadWorldFromMap(empty.data(), nullptr);
  EXPECT_EQ(R_GetWorldMap(), empty.data());
  EXPECT_EQ(R_GetCellWorld(), nullptr);
  const float anywhere[3] = {25, 15, 0};
  EXPECT_EQ(R_CellForPoint(anywhere), -1);
  // A later world with cells replaces it.
  R_LoadWorldFromMap(header_.data(), nullptr);
  ASSERT_NE(R_GetCellWorld(), nullptr);
  EXPECT_EQ(R_CellForPoint(anywhere), 6);
}

TEST_F(WorldLoadTest, BadMapsAreRefusedWithTheirName) {
  struct Case {
    const char* what;
    void (*spoil)(WorldLoadTest*);
    const char* text;
  } cases[] = {
      {"negative plane count", [](WorldLoadTest* t) { t->PutU32(20, 0xFFFFFFFF); }, "cell lookup plane count"},
      {"no cells", [](WorldLoadTest* t) { t->Put(144, static_cast<GfxCell*>(nullptr)); }, "cells missing"},
      {"no entity rows", [](WorldLoadTest* t) { t->Put(120, static_cast<uint32_t*>(nullptr)); }, "cell entity rows"},
      {"too many cells", [](WorldLoadTest* t) { t->PutU32(96, 1025); }, "too many cells"},
      {"portal past the cells", [](WorldLoadTest* t) { t->grid_->World()->cells[0].portals[0].targetCell = 99; },
       "portal leads past the cells"},
  };
  for (const Case& k : cases) {
    SetUp();
    k.spoil(this);
    Q7_EXPECT_COM_ERROR(R_LoadWorldFromMap(header_.data(), nullptr), ERR_DROP, k.text);
    EXPECT_EQ(R_GetWorldMap(), nullptr) << k.what;
    R_SetCellWorld(nullptr);
    TearDown();
  }
}

}  // namespace
