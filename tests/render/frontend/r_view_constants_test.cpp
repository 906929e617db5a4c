#include "render/frontend/r_view_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_resource_dvars.h"

namespace {

const char* const kSplitModes[] = {"Off", "Near", "All", nullptr};

class ViewConstantsTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_RegisterResourceDvars();
    Dvar_RegisterEnum(0xDF9A1737, "", kSplitModes, 1, 68);
    Dvar_RegisterInt(0x466B1C5F, "", 3, 0, 3, 68);
    Dvar_RegisterFloat(0xF791FF99, "", 960.0f, 0.0f, 10000.0f, 65604);
    parms = std::make_unique<GfxSceneParms>();
    *parms = {};
  }
  static void ExpectVec4(const float* v, float a, float b, float c, float d) {
    EXPECT_NEAR(v[0], a, 1e-5f);
    EXPECT_NEAR(v[1], b, 1e-5f);
    EXPECT_NEAR(v[2], c, 1e-5f);
    EXPECT_NEAR(v[3], d, 1e-5f);
  }
  std::unique_ptr<GfxSceneParms> parms;
};

TEST_F(ViewConstantsTest, DistanceBlockAndPostConstants) {
  const float scene[3] = {0, 960, 320};
  memcpy(parms->def.distance, scene, sizeof(scene));
  float d[3], post[8];
  R_SetupDistanceBlock(parms.get(), d);
  EXPECT_EQ(d[1], 960.0f);
  R_SetupPostConstants(d, post);
  const float expected[8] = {1e-5f, 0.5f, -1.0f / 256, 1, 3, 640, 1.0f / 320, 0.0625f};
  for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(post[i], expected[i]) << i;

  // The split's two values only under "Near"; a falloff at or under 0.001 has no inverse.
  Dvar_SetIntByHash(0xDF9A1737, "", 2);
  R_SetupPostConstants(d, post);
  EXPECT_EQ(post[5], 0.0f);
  EXPECT_EQ(post[6], 0.0f);
  Dvar_SetIntByHash(0xDF9A1737, "", 1);
  const float tiny[3] = {5, 10, 0.001f};
  R_SetupPostConstants(tiny, post);
  EXPECT_EQ(post[0], 5.0f);
  EXPECT_EQ(post[6], 0.0f);

  // The override takes the three settings instead.
  Dvar_SetBoolByHash(0xF385173B, "", true);
  R_SetupDistanceBlock(parms.get(), d);
  EXPECT_EQ(d[0], 60.0f);
  EXPECT_EQ(d[1], 960.0f);
  EXPECT_EQ(d[2], 320.0f);
}

TEST_F(ViewConstantsTest, ViewportConstants) {
  parms->realViewport = {0, 0, 1280, 720};
  parms->realThirdViewport = {0, 0, 1280, 720};
  parms->realSecondaryViewport = {640, 0, 640, 360};
  const float origin[3] = {10, 2, 0}, last[3] = {4, 2, 1};
  GfxViewportConstants c;
  R_SetupViewportConstants(parms.get(), 1280, 720, origin, last, &c);
  ExpectVec4(c.eyeMotion, 3, 0, -0.5f, 0.5f);
  ExpectVec4(c.mainViewport, 0.5f, -0.5f, 0.5f, 0.5f);
  ExpectVec4(c.thirdBounds, 0.5f / 1280, 0.5f / 720, 1279.5f / 1280, 719.5f / 720);
  ExpectVec4(c.secondaryBounds, 640.5f / 1280, 0.5f / 720, 1279.5f / 1280, 359.5f / 720);
  // The main view's centre and half size, mapped into the secondary view's pixel centres.
  ExpectVec4(c.secondaryScaleOffset, 1280.0f / 639, 720.0f / 359, -640.0f / 639, -360.0f / 359);

  // Without a secondary size the third viewport stands in.
  parms->realSecondaryViewport = {0, 0, 0, 0};
  R_SetupViewportConstants(parms.get(), 1280, 720, origin, last, &c);
  ExpectVec4(c.secondaryBounds, 0.5f / 1280, 0.5f / 720, 1279.5f / 1280, 719.5f / 720);
  ExpectVec4(c.secondaryScaleOffset, 1280.0f / 1279, 720.0f / 719, 0, 0);

  // A secondary view one pixel wide has nothing to map into; an empty screen gives nothing.
  parms->realSecondaryViewport = {100, 100, 1, 50};
  R_SetupViewportConstants(parms.get(), 1280, 720, origin, last, &c);
  EXPECT_EQ(c.secondaryScaleOffset[0], 0.0f);
  EXPECT_EQ(c.secondaryScaleOffset[2], 0.0f);
  EXPECT_TRUE(std::isfinite(c.secondaryScaleOffset[1]));
  R_SetupViewportConstants(parms.get(), 0, 720, origin, last, &c);
  ExpectVec4(c.mainViewport, 0, 0, 0, 0);
}

}  // namespace
