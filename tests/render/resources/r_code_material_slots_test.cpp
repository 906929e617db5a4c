// The renderer's start finds its code materials and compute shaders in the code zone (copies of
// the defaults where the zone has none), makes the override slots, and answers material lookups
// with the default material for empty and unknown names.

#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj_material.h"
#include "database/db_pools.h"
#include "database/db_test_support.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

class CodeMaterialSlotTest : public DatabaseTest {
 protected:
  void TearDown() override {
    R_ClearCodeMaterials();
    DatabaseTest::TearDown();
  }
  void LoadCodeZone() {
    BeginZone(1, "code_post_gfx_mp", 0x1);
    defaultMaterial_ = static_cast<Material*>(TestRegister(ASSET_TYPE_MATERIAL, "$default", 9));
    override_ = static_cast<Material*>(TestRegister(ASSET_TYPE_MATERIAL, "override_material", 5));
    override_->info.bytes9[1] = 2;  // atlas rows: carried into every slot
    white_ = TestRegister(ASSET_TYPE_MATERIAL, "white", 3);
    static TechSet whiteTechniques{};
    static_cast<Material*>(white_)->techniqueSet = &whiteTechniques;  // a material of its own
    TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
  }
  Material* defaultMaterial_ = nullptr;
  Material* override_ = nullptr;
  XAssetHeader white_ = nullptr;
};

TEST_F(CodeMaterialSlotTest, StartUpFillsEverySlotAndTheOverrideSlots) {
  LoadCodeZone();
  R_InitCodeMaterials();
  EXPECT_EQ(R_GetCodeDefaultMaterial(), defaultMaterial_);
  EXPECT_STREQ(R_GetCodeMaterialSlotName(R_CODE_MATERIAL_OVERRIDE), "override_material");
  // "white" stands in two rows; both hold the zone's material.
  int whites = 0;
  for (int i = 0; i < R_CODE_MATERIAL_COUNT; i++) {
    ASSERT_NE(R_GetCodeMaterialSlot(i), nullptr) << R_GetCodeMaterialSlotName(i);
    if (strcmp(R_GetCodeMaterialSlotName(i), "white") == 0) {
      whites++;
      EXPECT_EQ(R_GetCodeMaterialSlot(i), white_);
    }
  }
  EXPECT_EQ(whites, 2);
  // A name the zone lacks is the database's copy of the default.
  EXPECT_TRUE(R_IsDefaultMaterial(R_GetThermalBodyMaterial()));
  EXPECT_NE(R_GetThermalBodyMaterial(), defaultMaterial_);
  for (int i = 0; i < R_CODE_COMPUTE_SHADER_COUNT; i++) ASSERT_NE(R_GetCodeComputeShader(i), nullptr);
  EXPECT_STREQ(R_GetCodeComputeShaderName(58), "cs_hemi_ao_blur_upsample/main");
  EXPECT_STREQ(R_GetCodeComputeShaderName(58 + 34), "cs_hemi_ao_blur_upsample_lower_mul_dfog_hf/main");
  EXPECT_STREQ(R_GetCodeComputeShaderName(58 + 35), R_GetCodeComputeShaderName(58 + 70));  // "_ssao" twice
  EXPECT_STREQ(R_GetCodeComputeShaderName(58 + 35), "cs_hemi_ao_blur_upsample_ssao/main");
  EXPECT_STREQ(R_GetCodeComputeShaderName(235), "cs_hemi_ao_prepare_depth_buffers1_max_depth/main");

  // Slot 5: override_material under its own name in group 63, every other byte the same.
  const auto* slot = static_cast<const Material*>(DB_GetMaterialAtIndex(5));
  EXPECT_STREQ(slot->info.name, "mtl_ovrd_5");
  EXPECT_EQ(slot->info.bytes9[0], R_MATERIAL_OVERRIDE_SORT_GROUP);
  EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(slot) + 10, reinterpret_cast<const uint8_t*>(override_) + 10,
                   sizeof(Material) - 10), 0);
  EXPECT_EQ(R_GetMaterialOverrideSlotTable()[5], 5);
  EXPECT_EQ(R_GetMaterialOverrideSlotTable()[R_MATERIAL_OVERRIDE_SLOTS + 5], 5);
  EXPECT_EQ(DObj_GetFreeMaterialOverrideCount(), DOBJ_MATERIAL_OVERRIDE_COUNT);

  R_RegisterGrainMaterials();
  for (int i = 0; i < R_GRAIN_MATERIAL_COUNT; i++) EXPECT_TRUE(R_IsDefaultMaterial(R_GetGrainMaterial(i)));
}

TEST_F(CodeMaterialSlotTest, LookupsNeverGiveNull) {
  LoadCodeZone();
  R_InitCodeMaterials();
  EXPECT_EQ(R_RegisterMaterial("", 0), defaultMaterial_);
  EXPECT_EQ(R_RegisterMaterial(nullptr, 3), defaultMaterial_);
  EXPECT_TRUE(R_IsDefaultMaterial(R_RegisterMaterial("", 0)));
  Material* unknown = R_RegisterMaterial("no_such_material", 0);
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(R_IsDefaultMaterial(unknown));
  EXPECT_STREQ(R_GetMaterialName(unknown), "no_such_material");
  EXPECT_EQ(R_RegisterMaterial("white", 0), white_);
  EXPECT_FALSE(R_IsDefaultMaterial(static_cast<Material*>(white_)));
  // A record that merely looks like the default is not it.
  Material lookalike = *defaultMaterial_;
  lookalike.techniqueSet = reinterpret_cast<TechSet*>(&lookalike);
  EXPECT_FALSE(R_IsDefaultMaterial(&lookalike));
}

TEST(MaterialQueryTest, DimensionsAndTheTwoDOnlyTest) {
  GfxImage image{};
  image.width = 64;
  image.height = 32;
  MaterialTextureDef textures[2] = {};
  textures[0].image = &image;
  textures[1].image = &image;
  Material m{};
  m.textureTable = textures;
  int w = -1, h = -1;
  m.textureCount = 1;
  EXPECT_TRUE(R_GetMaterialDimensions(&m, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  m.textureCount = 2;
  EXPECT_FALSE(R_GetMaterialDimensions(&m, &w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(R_GetMaterialDimensions(nullptr, &w, &h));

  static TechSet set{};
  MaterialTechnique* any = reinterpret_cast<MaterialTechnique*>(&image);
  m.techniqueSet = &set;
  set.techniques[8] = any;
  EXPECT_TRUE(R_MaterialHasOnlyTechnique8(&m));
  set.techniques[8] = nullptr;
  EXPECT_TRUE(R_MaterialHasOnlyTechnique8(&m));
  set.techniques[9] = any;
  EXPECT_FALSE(R_MaterialHasOnlyTechnique8(&m));
  set.techniques[9] = nullptr;
}

}  // namespace
