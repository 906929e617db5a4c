#include "render/frontend/r_smodel_lighting.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_model_lighting.h"
#include "render/draw/r_smodel_draw.h"
#include "render/frontend/r_smodel_select.h"

namespace {

// The map's flag of a model lit from the grid, and a level-of-detail scale in the flags' low bits
// that the lighting must not read as anything.
constexpr uint16_t kLit = 0x40;
constexpr uint16_t kLodScale = 6;

class StaticModelLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_MODEL_LIGHT_MOVING_ONLY, "", true, 0);
    R_InitModelLightingMemory(1);
  }
  void TearDown() override {
    R_UnloadStaticModelLighting();
    R_ShutdownModelLightingMemory();
    Dvar_Shutdown();
  }
  // Models along x, each with the given flags.
  void Load(const std::vector<uint16_t>& flags) {
    insts_.assign(flags.size(), GfxStaticModelInst{});
    for (size_t i = 0; i < flags.size(); i++) {
      insts_[i].flags = flags[i];
      insts_[i].origin[0] = 40.0f * float(i);
      insts_[i].scale = 1.0f;
    }
    draws_ = {};
    R_LoadStaticModelLighting(insts_.data(), uint32_t(insts_.size()), &draws_);
  }
  std::vector<GfxStaticModelInst> insts_;
  GfxStaticModelDrawWorld draws_{};
};

TEST_F(StaticModelLightingTest, LitModelsTakeASlotWhenFirstDrawnAndTheDrawsReadItsHandle) {
  Load({kLodScale | kLit, kLodScale, kLit});
  ASSERT_NE(draws_.info, nullptr);
  EXPECT_EQ(draws_.info[0].flags, R_SMODEL_DRAW_LIGHTING_COORD);
  EXPECT_EQ(draws_.info[1].flags, 0);
  for (uint32_t m = 0; m < 3; m++) EXPECT_EQ(draws_.info[m].lightingHandle, R_SMODEL_NO_LIGHTING_HANDLE) << m;

  // An unlit model is drawn without a slot; lit ones take slots in the order they are drawn and
  // keep them.
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(1));
  EXPECT_EQ(R_GetUsedStaticSlots(), 1u);
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(2));
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(0));
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(2));
  EXPECT_EQ(draws_.info[2].lightingHandle, 2);  // handle 1 is never handed out
  EXPECT_EQ(draws_.info[0].lightingHandle, 3);
  EXPECT_EQ(draws_.info[1].lightingHandle, R_SMODEL_NO_LIGHTING_HANDLE);
  EXPECT_EQ(R_GetUsedStaticSlots(), 3u);
  // A number past the world's models is drawn as it is.
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(3));

  // The new slots wait for the scene set-up, which samples them once.
  EXPECT_TRUE(R_IsStaticLightingDirty(0) && R_IsStaticLightingDirty(2));
  EXPECT_FALSE(R_IsStaticLightingDirty(1));
  R_UpdateStaticModelLighting();
  for (uint32_t m = 0; m < 3; m++) EXPECT_FALSE(R_IsStaticLightingDirty(m)) << m;
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(0));
  EXPECT_FALSE(R_IsStaticLightingDirty(0));

  // A world loaded again starts without slots; an unloaded one has no handles.
  Load({kLit, kLit});
  EXPECT_EQ(R_GetUsedStaticSlots(), 1u);
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(1));
  EXPECT_EQ(draws_.info[1].lightingHandle, 2);
  R_UnloadStaticModelLighting();
  EXPECT_EQ(R_GetStaticModelLightingHandle(1), R_SMODEL_NO_LIGHTING_HANDLE);
}

TEST_F(StaticModelLightingTest, ALitModelFindingEverySlotTakenThisFrameIsNotDrawn) {
  const uint32_t slots = R_GetModelLightingGeometry()->staticCount;
  Load(std::vector<uint16_t>(slots + 1, kLit));
  // Slot 1 is no model's: the others go to the first models drawn.
  for (uint32_t m = 0; m + 1 < slots; m++) ASSERT_TRUE(R_AllocStaticModelCameraLighting(m)) << m;
  EXPECT_FALSE(R_AllocStaticModelCameraLighting(slots - 1));
  EXPECT_EQ(R_GetStaticModelLightingHandle(slots - 1), R_SMODEL_NO_LIGHTING_HANDLE);
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(0));  // one that has its slot is still drawn
}

TEST(StaticModelLightingWithoutAtlasTest, ModelsAreDrawnUnlitWhenTheRendererHasNoAtlas) {
  GfxStaticModelInst inst{};
  inst.flags = kLit;
  GfxStaticModelDrawWorld draws{};
  R_LoadStaticModelLighting(&inst, 1, &draws);
  EXPECT_TRUE(R_AllocStaticModelCameraLighting(0));
  EXPECT_EQ(R_GetStaticModelLightingHandle(0), R_SMODEL_NO_LIGHTING_HANDLE);
  R_UnloadStaticModelLighting();
}

}  // namespace
