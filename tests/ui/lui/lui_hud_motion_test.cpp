// HUD motion: the smoothed sway toward the player's movement, the matrix the HUD is drawn through,
// and the projection of world points that also places the entity containers.

#include <climits>
#include <cmath>

#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_usercmd.h"
#include "lui_test_support.h"
#include "render/backend/r_device.h"
#include "render/backend/r_window.h"
#include "ui/lui/lui_hud_motion.h"

namespace {

class LuiHudMotionTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 1280;
    parms.renderHeight = parms.displayHeight = 720;
    parms.aspectRatio = 16.0f / 9.0f;
    R_PublishVidConfig(&parms);
    data_.motionEntity = LUI_MOTION_ENTITY_NONE;
    data_.motionTag = LUI_MOTION_TAG_NONE;
    data_.horizontalStretch = 1.0f;
  }
  void TearDown() override {
    g_clLocal[0].connectionState = 0;
    *CG_PredictedPlayerState(0) = PlayerState{};
    g_clInput[0] = ClientInput{};
    CG_GetActiveFrameState(0)->frameTime = 0;
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 640;
    parms.renderHeight = parms.displayHeight = 480;
    parms.aspectRatio = 4.0f / 3.0f;
    R_PublishVidConfig(&parms);
    LuiTest::TearDown();
  }
  // One frame of a second (which any rate of 1 or more reaches the target in) while playing.
  void Frame(int right, int forward, float vx, float vz) {
    g_clLocal[0].connectionState = CA_ACTIVE;
    ClientInput& in = g_clInput[0];
    in.cmdNumber = 1;
    in.cmds[1 & CL_CMD_MASK].rightmove = static_cast<int8_t>(right);
    in.cmds[1 & CL_CMD_MASK].forwardmove = static_cast<int8_t>(forward);
    CG_PredictedPlayerState(0)->velocity[0] = vx;
    CG_PredictedPlayerState(0)->velocity[2] = vz;
    CG_GetActiveFrameState(0)->frameTime = 1000;
    LUI_UpdateHudMotion(0, &data_, nullptr, true);
  }
  static bool IsIdentity(const float* m) {
    for (int i = 0; i < 16; ++i) {
      if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
  }
  LUIRootData data_ = {};
};

TEST_F(LuiHudMotionTest, MovementLeansTheHudWithinItsLimits) {
  Dvar_SetBoolByHash(LUI_DVAR_HUD_MOTION, "lui_hudMotion", true);
  const struct {
    int right, forward;
    float speed, vz;
    float x, y, z;
  } cases[] = {
      {127, 0, 190, 0, 19, 0, 0},       // 127 x 190 / 127 x 0.1
      {127, 0, 250, 0, 20, 0, 0},       // stops at the limit
      {-127, 0, 250, 0, -20, 0, 0},
      {0, 127, 100, 0, 0, 0, 10},
      {0, 0, 0, 150, 0, -15, 0},        // a fall lifts it: the gain is -0.1
      {0, 0, 0, -1000, 0, 20, 0},
  };
  for (const auto& c : cases) {
    data_.motionPosition[0] = data_.motionPosition[1] = data_.motionPosition[2] = 0.0f;
    Frame(c.right, c.forward, c.speed, c.vz);
    EXPECT_FLOAT_EQ(data_.motionPosition[0], c.x) << c.right << " " << c.speed;
    EXPECT_FLOAT_EQ(data_.motionPosition[1], c.y) << c.vz;
    EXPECT_FLOAT_EQ(data_.motionPosition[2], c.z) << c.forward;
  }
  // The matrix slides the HUD's centre by the smoothed position.
  data_.motionPosition[0] = data_.motionPosition[1] = data_.motionPosition[2] = 0.0f;
  Frame(127, 0, 190, 0);
  const float centre[16] = {640, 360, 0, 1, 640, 360, 0, 1, 640, 360, 0, 1, 640, 360, 0, 1};
  float moved[16];
  LUI_ApplyHudMotion(centre, moved);
  EXPECT_NEAR(moved[0], 659.0f, 1e-3f);
  EXPECT_NEAR(moved[1], 360.0f, 1e-3f);
}

TEST_F(LuiHudMotionTest, OffOrOutOfAGameTheMatrixIsTheIdentity) {
  Dvar_SetBoolByHash(LUI_DVAR_HUD_MOTION, "lui_hudMotion", true);
  Frame(127, 0, 190, 0);
  ASSERT_FALSE(IsIdentity(LUI_GetHudMotionMatrix()));
  Dvar_SetBoolByHash(LUI_DVAR_HUD_MOTION, "lui_hudMotion", false);
  Frame(127, 0, 190, 0);
  EXPECT_TRUE(IsIdentity(LUI_GetHudMotionMatrix())) << "the switch is off";
  Dvar_SetBoolByHash(LUI_DVAR_HUD_MOTION, "lui_hudMotion", true);
  LUI_UpdateHudMotion(0, &data_, nullptr, false);
  EXPECT_TRUE(IsIdentity(LUI_GetHudMotionMatrix())) << "not in game";
  Frame(127, 0, 190, 0);
  g_clLocal[0].connectionState = CA_ACTIVE - 1;
  LUI_UpdateHudMotion(0, &data_, nullptr, true);
  EXPECT_TRUE(IsIdentity(LUI_GetHudMotionMatrix())) << "still connecting";
}

TEST_F(LuiHudMotionTest, SmoothingStepsTowardTheTargetAndStopsOnIt) {
  const struct {
    float from, target, seconds, expected;
  } cases[] = {
      {0, 10, 0.5f, 10},   // 5 per second closes 2.5 gaps: it lands on the target
      {0, 10, 0.1f, 5},    // half the gap
      {4, -6, 0.1f, -1},
      {0, 10, 0.2f, 10},   // exactly one gap
      {3, 3, 1.0f, 3},
      {0, 10, 0.0f, 0},
  };
  for (const auto& c : cases) {
    LUIRootData data = {};
    data.motionPosition[1] = c.from;
    data.motionAngles[1] = c.from;
    const float position[3] = {0, c.target, 0};
    const float angles[3] = {0, c.target, 0};
    LUI_SmoothHudMotion(&data, c.seconds, position, angles);
    EXPECT_FLOAT_EQ(data.motionPosition[1], c.expected) << c.from << " " << c.target << " " << c.seconds;
    // The angle rate is 10 per second: twice as far in the same time.
    const float angleFraction = 10.0f * c.seconds;
    const float angle = angleFraction >= 1.0f ? c.target : c.from + (c.target - c.from) * angleFraction;
    EXPECT_FLOAT_EQ(data.motionAngles[1], angle);
  }
}

// A view at the origin looking along x (left y, up z) with a quarter turn of field of view: the
// 1280 x 720 space's centre is straight ahead, its edges 45 degrees aside.
TEST(LuiProjectWorldPoint, PointsInFrontLandOnTheScreenAndBehindFarOff) {
  const float origin[3] = {0, 0, 0};
  const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto fixed = [](float x, float y, float z, int32_t* out) {
    out[0] = static_cast<int32_t>(x * 4096);
    out[1] = static_cast<int32_t>(y * 4096);
    out[2] = static_cast<int32_t>(z * 4096);
  };
  const struct {
    float x, y, z;
    bool front;
    float sx, sy;
  } ahead[] = {
      {100, 0, 0, true, 640, 360},
      {100, 100, 0, true, 0, 360},     // 45 degrees to the left: the left edge
      {100, -50, -100, true, 960, 720},
      {100, 0, 100, true, 640, 0},
  };
  for (const auto& c : ahead) {
    int32_t p[3];
    fixed(c.x, c.y, c.z, p);
    float s[2];
    EXPECT_TRUE(LUI_ProjectViewPoint(origin, axes, 1.0f, 1.0f, 16.0f / 9.0f, p, s));
    EXPECT_NEAR(s[0], c.sx, 1e-3f) << c.y;
    EXPECT_NEAR(s[1], c.sy, 1e-3f) << c.z;
  }
  const float behind[][3] = {{-100, 10, 5}, {-100, -0.0001f, 3}, {-100, 0, 0}, {0, 10, 0}, {-1, 1e-6f, -1e-6f}};
  for (const auto& b : behind) {
    int32_t p[3];
    fixed(b[0], b[1], b[2], p);
    float s[2];
    EXPECT_FALSE(LUI_ProjectViewPoint(origin, axes, 1.0f, 1.0f, 16.0f / 9.0f, p, s));
    EXPECT_TRUE(std::fabs(s[0]) >= 1280 || std::fabs(s[1]) >= 720) << b[1] << " " << b[2] << " -> " << s[0] << ", " << s[1];
    EXPECT_TRUE(std::isfinite(s[0]) && std::isfinite(s[1]));
  }
  // A point behind keeps the sign of its side.
  int32_t p[3];
  fixed(-100, 10, 0, p);
  float s[2];
  LUI_ProjectViewPoint(origin, axes, 1.0f, 1.0f, 16.0f / 9.0f, p, s);
  EXPECT_LT(s[0], -1280.0f);

  // Fixed point truncates toward zero; a coordinate past the range (from a packet) stops at its end.
  const struct {
    float world;
    int32_t fixed;
  } fixedCases[] = {{1.5f, 6144}, {-1.5f, -6144}, {0.0001f, 0}, {1e9f, INT32_MAX}, {-1e9f, INT32_MIN},
                    {std::nanf(""), 0}};
  for (const auto& c : fixedCases) EXPECT_EQ(LUI_ToFixedPoint(c.world), c.fixed) << c.world;

  // The view's origin in fixed point is truncated before the difference is taken.
  const float moved[3] = {1.5f, 0, 0};
  int32_t q[3] = {10 * 4096, 2 * 4096 + 2048, -4096};
  float v[3];
  LUI_WorldToViewVector(moved, axes, q, v);
  EXPECT_FLOAT_EQ(v[0], 8.5f);
  EXPECT_FLOAT_EQ(v[1], 2.5f);
  EXPECT_FLOAT_EQ(v[2], -1.0f);
}

}  // namespace
