// The code zone as the build writes it: the renderer's start finds every code material, grain
// material and code compute shader of its own lists in it, none of them a copy the database makes
// of its default; and the placeholders of passes not drawn from a zone leave those passes to the
// renderer's own programs.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/config/dvar.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"
#include "support/game_zones_fixture.h"

namespace {

class ContentCodeZone : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    Dvar_Init();
    LoadCodeZones();
  }
  void TearDown() override {
    R_ClearCodeMaterials();
    GameZonesTest::TearDown();
    Dvar_Shutdown();
  }
};

// The asset a slot holds is the one a loaded zone gives under the slot's name.
::testing::AssertionResult HeldByAZone(uint32_t type, const char* name, const void* slot) {
  if (!slot) return ::testing::AssertionFailure() << name << ": no asset";
  const XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  if (!entry || entry->zoneIndex == 0) {
    return ::testing::AssertionFailure() << name << ": the database's copy of its default";
  }
  if (entry->asset.header != slot) return ::testing::AssertionFailure() << name << ": another asset in the slot";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ContentCodeZone, TheRenderersStartFindsEveryCodeAssetInTheZone) {
  R_InitCodeMaterials();
  R_RegisterGrainMaterials();
  for (int i = 0; i < R_CODE_MATERIAL_COUNT; i++) {
    EXPECT_TRUE(HeldByAZone(ASSET_TYPE_MATERIAL, R_GetCodeMaterialSlotName(i), R_GetCodeMaterialSlot(i)));
  }
  for (int i = 0; i < R_GRAIN_MATERIAL_COUNT; i++) {
    const Material* grain = R_GetGrainMaterial(i);
    ASSERT_NE(grain, nullptr);
    EXPECT_TRUE(HeldByAZone(ASSET_TYPE_MATERIAL, grain->info.name, grain));
  }
  for (int i = 0; i < R_CODE_COMPUTE_SHADER_COUNT; i++) {
    EXPECT_TRUE(
        HeldByAZone(ASSET_TYPE_COMPUTESHADER, R_GetCodeComputeShaderName(i), R_GetCodeComputeShader(i)));
  }
}

// A material the zone holds only as a copy of the default draws with the renderer's own program;
// one with techniques of its own draws with them.
TEST_F(ContentCodeZone, PlaceholdersLeaveThePassesToTheRenderersPrograms) {
  struct Case {
    const char* name;
    bool renderersOwn;
    bool program;  // the renderer's own draws with a program of its own, not as a picture
  };
  const Case cases[] = {{"postfx", true, true},           {"filter_symmetric_4", true, true},
                        {"tonemap_filmic", true, true},   {"white", true, false},
                        {"feedbackreplace", false, false}, {"fontcache", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, c.name), nullptr);
    const Material* material = R_GetCodeMaterial(c.name);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(R_IsCodeMaterial(material), c.renderersOwn);
    EXPECT_STREQ(material->info.name, c.name);
    EXPECT_EQ(R_GetCodeMaterialProgram(material) != nullptr, c.program);
  }
}
