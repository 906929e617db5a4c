/*
 * Checks the render target lookups that need no GPU device: names by id, what an absent target
 * reads as, and which depth formats are chosen. The first two tests read without any setup, while
 * the last registers the renderer's settings itself and shuts them down again, so no test relies
 * on another having run.
 */
#include "render/backend/r_rendertarget.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_dvars.h"

namespace {

// Literal ids pin the numbering, so a target inserted or moved in the enum shifts later ids and
// fails here. The starts of neighbouring runs also fix their lengths: 109 to 125 leaves 16 ids,
// 141 to 221 leaves 80.
TEST(RenderTargetIdsTest, NamesFollowTheTableOrder) {
  struct Case {
    uint32_t id;
    const char* name;
  } cases[] = {
      {0, "R_RENDERTARGET_SAVED_SCREEN"},
      {3, "R_RENDERTARGET_SCENE"},
      {R_RENDERTARGET_BLUR_DISTORTION_MIP0, "R_RENDERTARGET_BLUR_DISTORTION_MIP0"},
      {82, "R_RENDERTARGET_SCENE_MIPMAP"},
      {83, "R_RENDERTARGET_SCENE_MIP1"},
      {91, "R_RENDERTARGET_SCENE_MIP1_PINGPONG"},
      {99, "R_RENDERTARGET_VEIL_MIP1"},
      {107, "R_RENDERTARGET_SCENE_HIGHLIGHTDIR"},
      {109, "R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0"},
      {125, "R_RENDERTARGET_CACHED_SPOT_0"},
      {141, "R_RENDERTARGET_CACHED_SUN_BSP_ONLY_0"},
      {221, "R_RENDERTARGET_CACHED_SUN_0"},
      {300, "R_RENDERTARGET_CACHED_SUN_79"},
      {301, "R_RENDERTARGET_DEPTH_HACK_DOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(R_GetRenderTargetName(c.id), nullptr);
    EXPECT_STREQ(R_GetRenderTargetName(c.id), c.name);
  }
  // The count is one past the last id, so it must give null, not a read beyond the table.
  EXPECT_EQ(R_GetRenderTargetName(R_RENDERTARGET_COUNT), nullptr);
  EXPECT_EQ(R_GetRenderTargetName(R_RENDERTARGET_NONE), nullptr);
  EXPECT_STREQ(R_GetRenderTargetSuiteName(R_RENDERTARGET_SUITE_GENERIC), "R_RENDERTARGET_SUITE_GENERIC");
  EXPECT_STREQ(R_GetRenderTargetSuiteName(5), "R_RENDERTARGET_SUITE_ZPREPASS");
  EXPECT_STREQ(R_GetRenderTargetSuiteName(6), "R_RENDERTARGET_SUITE_DOF");
  EXPECT_EQ(R_GetRenderTargetSuiteName(7), nullptr);
}

TEST(RenderTargetIdsTest, AbsentTargetsReadEmpty) {
  // Starting at 1 shows that the call really writes the zeros.
  uint16_t width = 1, height = 1;
  R_GetRenderTargetSize(R_RENDERTARGET_NONE, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(R_GetRenderTarget(R_RENDERTARGET_NONE), nullptr);
  EXPECT_FALSE(R_IsRenderTargetFloatFormat(R_RENDERTARGET_NONE));
}

TEST(RenderTargetIdsTest, DepthFormatsFollowTheVendor) {
  Sys_InitMainThread();
  // Drops settings an earlier test in the same process may have left.
  Dvar_Shutdown();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
  R_RegisterDvars();
  Dvar_SetBool(r_isNvidia, true);
  EXPECT_EQ(R_GetDepthStencilFormat(), R_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(R_GetShadowDepthFormat(), R_FORMAT_D24_UNORM_S8_UINT);
  // Flipping the setting without registering again shows that the formats follow its current
  // value. Here the two differ: the shadow format has no stencil and takes 4 bytes a texel, not 8.
  Dvar_SetBool(r_isNvidia, false);
  EXPECT_EQ(R_GetDepthStencilFormat(), R_FORMAT_D32_FLOAT_S8X24_UINT);
  EXPECT_EQ(R_GetShadowDepthFormat(), R_FORMAT_D32_FLOAT);
  Dvar_Shutdown();
}

}  // namespace
