#include "render/resources/r_code_materials.h"

#include <gtest/gtest.h>

#include "database/db_test_support.h"
#include "render/resources/r_material_types.h"

namespace {

class CodeMaterialTest : public DatabaseTest {};

// A loaded zone's material of a code material's name, with techniques of its own, is what the
// back end draws with; a name no zone gives, or gives only as a default's placeholder (the
// database's copy, or the code zone's own without techniques), keeps the renderer's own record.
TEST_F(CodeMaterialTest, ALoadedZoneMaterialTakesTheCodeMaterialsPlace) {
  const Material* own = R_GetCodeMaterial("feedbackreplace");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(R_IsCodeMaterial(own));
  EXPECT_STREQ(own->info.name, "feedbackreplace");

  BeginZone(1, "code_post_gfx_mp", 0x1);
  TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
  ASSERT_NE(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, "postfx", 1), nullptr);  // a default's placeholder
  EXPECT_TRUE(R_IsCodeMaterial(R_GetCodeMaterial("postfx")));
  EXPECT_NE(R_GetCodeMaterialProgram(R_GetCodeMaterial("postfx")), nullptr);

  const XAssetHeader placeholder = TestRegister(ASSET_TYPE_MATERIAL, "feedbackreplace", 3);
  EXPECT_NE(R_GetCodeMaterial("feedbackreplace"), placeholder) << "no techniques: not drawn from the zone";
  EXPECT_TRUE(R_IsCodeMaterial(R_GetCodeMaterial("feedbackreplace")));
  const XAssetHeader zoned = TestRegister(ASSET_TYPE_MATERIAL, "feedbackreplace", 4);
  static TechSet techniques{};
  static_cast<Material*>(zoned)->techniqueSet = &techniques;
  const Material* found = R_GetCodeMaterial("feedbackreplace");
  EXPECT_EQ(found, zoned);
  EXPECT_FALSE(R_IsCodeMaterial(found));
  EXPECT_EQ(R_GetCodeMaterialProgram(found), nullptr) << "a zone material draws through its techniques";
  EXPECT_EQ(R_GetCodeMaterial("blur_apply_replace"), R_GetCodeMaterial("blur_apply_replace"));
  EXPECT_TRUE(R_IsCodeMaterial(R_GetCodeMaterial("blur_apply_replace")));
}

}  // namespace
