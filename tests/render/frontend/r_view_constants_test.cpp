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

class TemporalMatricesTest : public ViewConstantsTest {
 protected:
  void SetUp() override {
    ViewConstantsTest::SetUp();
    if (!Dvar_FindByHash(0x7B0FAEDC)) Dvar_RegisterInt(0x7B0FAEDC, "", 2, 0, 3, 1);
  }
  // The view of frame n, looking along +y from an origin.
  GfxSceneViewParms ViewOfFrame(uint32_t frame, float x) {
    parms->def.tanHalfFovX = 1.0f;
    parms->def.tanHalfFovY = 0.75f;
    parms->def.zNear = 4.0f;
    parms->def.viewAxis[0][1] = 1.0f;
    parms->def.viewAxis[1][0] = -1.0f;
    parms->def.viewAxis[2][2] = 1.0f;
    parms->def.viewOrigin[0] = x;
    GfxSceneViewParms v;
    R_SetupViewParms(&parms->def, {0, 0, 1280, 720}, frame, &v);
    return v;
  }
  static void Clip(const float m[4][4], const float* p, float* ndc) {
    float c[4];
    for (int j = 0; j < 4; j++) c[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    ndc[0] = c[0] / c[3];
    ndc[1] = c[1] / c[3];
  }
};

TEST_F(TemporalMatricesTest, ModeAndSampleLevelFollowAntiAliasingAndMotionBlur) {
  struct Case {
    uint16_t aa;
    int quality, objectBlur, samples;
    uint32_t mode, level;
  };
  const Case cases[] = {
      {0, 0, 0, 2, 0, 0}, {1, 2, 0, 2, 0, 1}, {3, 0, 0, 2, 2, 0}, {4, 3, 0, 1, 2, 1},
      {5, 2, 2, 2, 3, 1}, {0, 1, 3, 2, 1, 0}, {0, 0, 2, 2, 0, 0},
  };
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(0x7B0FAEDC), c.quality);
    Dvar_SetInt(Dvar_FindByHash(0xA408A370), c.objectBlur);
    Dvar_SetInt(Dvar_FindByHash(0x2AEE56EC), c.samples);
    parms->def.antiAliasMode = c.aa;
    const GfxSceneViewParms v = ViewOfFrame(0, 0);
    GfxTemporalMatrices t;
    R_SetupTemporalMatrices(parms.get(), &v, &v, false, &t);
    EXPECT_EQ(t.mode, c.mode) << c.aa << " " << c.quality << " " << c.objectBlur;
    EXPECT_EQ(t.motionBlurSampleLevel, c.level) << c.aa << " " << c.quality << " " << c.samples;
  }
}

// The reprojection takes last frame's camera-relative points to this frame's jitter; the rebuilt
// matrix takes the same points in world space.
TEST_F(TemporalMatricesTest, ReprojectionSwapsLastFramesJitterForThisOnes) {
  Dvar_SetInt(Dvar_FindByHash(0x7B0FAEDC), 0);
  parms->def.antiAliasMode = 3;
  const GfxSceneViewParms last = ViewOfFrame(0, 100.0f);
  const GfxSceneViewParms cur = ViewOfFrame(1, 110.0f);
  ASSERT_NE(last.jitter[0], cur.jitter[0]);
  GfxTemporalMatrices t;
  R_SetupTemporalMatrices(parms.get(), &cur, &last, true, &t);
  ASSERT_EQ(t.mode, GFX_TEMPORAL_AA);
  const float relative[3] = {5.0f, 50.0f, -3.0f};
  float lastNdc[2], reNdc[2], worldNdc[2];
  Clip(last.parms.viewProjectionMatrix.m, relative, lastNdc);
  Clip(t.reprojection, relative, reNdc);
  EXPECT_NEAR(reNdc[0] - lastNdc[0], cur.jitter[0] - last.jitter[0], 1e-5f);
  EXPECT_NEAR(reNdc[1] - lastNdc[1], cur.jitter[1] - last.jitter[1], 1e-5f);
  const float world[3] = {relative[0] + 100.0f, relative[1], relative[2]};
  Clip(t.lastViewProjection, world, worldNdc);
  EXPECT_NEAR(worldNdc[0], reNdc[0], 1e-4f);
  EXPECT_NEAR(worldNdc[1], reNdc[1], 1e-4f);
  // The near-plane rows at zNear x 0.984375, repeated for motion blur.
  EXPECT_NEAR(t.jitterRows[0][0], 2.0f * 1.0f * 4.0f * 0.984375f, 1e-5f);
  EXPECT_NEAR(t.jitterRows[1][1], 2.0f * 0.75f * 4.0f * 0.984375f, 1e-5f);
  EXPECT_EQ(t.motionBlurBlock[1], 15.0f);
  EXPECT_EQ(std::memcmp(t.motionBlurRows, t.jitterRows, sizeof(t.jitterRows)), 0);
}

}  // namespace

namespace {

// The alternation's third value across a run of frames: an unsteady frame (a slow median or a
// large jitter) holds it at 0 for the next 3 s, a steady run lets the frame's parity through.
TEST(TemporalAlternationTest, UnsteadyFramesHoldTheAlternationOffForThreeSeconds) {
  struct Frame {
    uint64_t nowUs;
    int fps;
    int jitterMs;
    float third;  // for an odd frame
  };
  const Frame frames[] = {
      {1000000, 60, 0, 1.0f},   // nothing unsteady seen yet
      {2000000, 30, 0, 0.0f},   // below 31 frames per second
      {4999999, 60, 0, 0.0f},   // within 3 s of it
      {5000000, 60, 0, 1.0f},   // 3 s later
      {5100000, 60, 4, 0.0f},   // a jitter of 4 ms
      {8100000, 60, 3, 1.0f},
      {8200000, 0, 0, 0.0f},    // fewer frames than the median needs: no rate, unsteady
  };
  GfxFrameSteadiness steadiness{};
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "at " << f.nowUs << " us, " << f.fps << " fps, " << f.jitterMs << " ms");
    float out[4];
    R_SetupTemporalAlternation(7, 3, f.fps, f.jitterMs, f.nowUs, &steadiness, out);
    EXPECT_FLOAT_EQ(out[0], 7.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], f.third);
    EXPECT_FLOAT_EQ(out[3], 0.0f) << "mode 3 jitters";
  }
  // An even frame alternates nothing; modes other than 3 and 5 set the last value.
  struct Mode {
    uint16_t mode;
    float last;
  };
  for (const Mode& m : {Mode{0, 1.0f}, Mode{3, 0.0f}, Mode{4, 1.0f}, Mode{5, 0.0f}}) {
    GfxFrameSteadiness fresh{};
    float out[4];
    R_SetupTemporalAlternation(8, m.mode, 60, 0, 1000, &fresh, out);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], m.last) << "mode " << m.mode;
  }
}

}  // namespace
