// The renderer's start finds its code materials and compute shaders in the code zone (copies of
// the defaults where the zone has none), makes the override slots, and answers material lookups
// with the default material for empty and unknown names.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj_material.h"
#include "core/platform/sys_thread.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_test_support.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"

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

// A code zone without the defaults leaves a code asset with nothing to copy: the renderer
// cannot start. The database's lookup stops first, naming the default and the code asset.
TEST_F(CodeMaterialSlotTest, AMissingCodeAssetIsFatalByName) {
  const struct {
    bool defaultMaterial, defaultComputeShader;
    const char* message;
  } zones[] = {
      {true, false, "'nodefault' for asset type 'computeshader'.\nTried to load asset 'subdiv/cs_face_point'"},
      {false, true, "'$default' for asset type 'material'.\nTried to load asset '$default'"},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.message);
    TearDown();
    SetUp();
    BeginZone(1, "code_post_gfx_mp", 0x1);
    if (z.defaultMaterial) TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
    if (z.defaultComputeShader) TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
    Q7_EXPECT_COM_ERROR(R_InitCodeMaterials(), ERR_FATAL, z.message);
  }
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

// Lookups on the main thread keep their answers; each must still be the database's answer after
// the zones change. The pool hands out the element freed last first, so a stale answer would
// be another material's record.
class MaterialLookupTest : public CodeMaterialSlotTest {
 protected:
  void SetUp() override {
    static const bool mainThread = (Sys_InitMainThread(), true);
    (void)mainThread;
    CodeMaterialSlotTest::SetUp();
    LoadCodeZone();
    R_InitCodeMaterials();
  }
  // The clean-up of a map change finding the name's entry unused.
  static void Unmark(const char* name) {
    DB_LockRegistryWrite();
    XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, name);
    ASSERT_NE(entry, nullptr);
    entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_IN_USE);
    DB_UnlockRegistryWrite();
  }
  static Material* Register(const char* name, uint8_t fill) {
    return static_cast<Material*>(TestRegister(ASSET_TYPE_MATERIAL, name, fill));
  }
};

TEST_F(MaterialLookupTest, AnswersFollowZonesLoadedAndUnloaded) {
  EXPECT_TRUE(R_IsDefaultMaterial(R_RegisterMaterial("m/late", 0)));
  Unmark("m/late");
  DB_LockRegistryWrite();
  DB_FreeUnusedDefaults();
  DB_UnlockRegistryWrite();

  // A zone loaded after the first lookup: its material, in another element than the default.
  BeginZone(2, "late_mp", 0x4);
  Register("m/filler", 7);
  Material* late = Register("m/late", 8);
  const std::string longName = "m/" + std::string(60, 'x');
  Material* longOne = Register(longName.c_str(), 9);
  for (int pass = 0; pass < 2; pass++) {
    EXPECT_EQ(R_RegisterMaterial("m/late", 0), late);
    EXPECT_EQ(R_RegisterMaterial("M/Late", 0), late);
    EXPECT_EQ(R_RegisterMaterial(longName.c_str(), 0), longOne);
  }
  // The registry's hash takes '\\' as '/', its name test does not: another name.
  Material* backslash = R_RegisterMaterial("m\\late", 0);
  EXPECT_TRUE(R_IsDefaultMaterial(backslash));
  EXPECT_STREQ(R_GetMaterialName(backslash), "m\\late");

  // The zone unloads and another zone takes the freed element: the name is a default again.
  Unmark("m/late");
  DB_DiscardZoneAssets(2);
  BeginZone(3, "other_mp", 0x4);
  Register("m/other", 10);
  Register("m/other2", 11);
  Material* gone = R_RegisterMaterial("m/late", 0);
  EXPECT_TRUE(R_IsDefaultMaterial(gone));
  EXPECT_STREQ(R_GetMaterialName(gone), "m/late");
  EXPECT_EQ(R_RegisterMaterial("m/late", 0), gone);
}

// More names than the kept answers hold: every answer is still the material of its name.
TEST_F(MaterialLookupTest, ManyNamesKeepTheirAnswers) {
  constexpr int kNames = 9000;
  std::vector<std::string> names;
  std::vector<Material*> first;
  for (int i = 0; i < kNames; i++) names.push_back("m/many_" + std::to_string(i));
  for (const std::string& name : names) first.push_back(R_RegisterMaterial(name.c_str(), 0));
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < kNames; i++) {
      Material* again = R_RegisterMaterial(names[i].c_str(), 0);
      ASSERT_EQ(again, first[i]) << names[i];
      ASSERT_STREQ(R_GetMaterialName(again), names[i].c_str());
    }
  }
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
