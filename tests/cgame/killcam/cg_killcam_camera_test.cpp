// The killcam camera easing toward its goal by the share of the remaining time a frame covers,
// the angles taking the short way round, and the two view-axis builders.

#include "cgame/killcam/cg_killcam_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/view/cg_view.h"

namespace {

class KillCamCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cg_ = CG_GetActiveFrameState(0);
    V_ = CG_GetViewState(0);
    k_ = CG_GetKillCamCamera(0);
    *k_ = KillCamCamera{};
    k_->entityNum = 2047;
    cg_->killCamState = 1;
    memset(V_->origin, 0, sizeof(V_->origin));
    memset(V_->angles, 0, sizeof(V_->angles));
  }
  // The previous frame at prevTime, this one at prevTime + frame.
  void Frame(int32_t prevTime, int32_t frame) {
    cg_->oldTime = prevTime;
    cg_->time = prevTime + frame;
    cg_->frameTime = frame;
  }
  CgActiveFrameState* cg_ = nullptr;
  CgViewState* V_ = nullptr;
  KillCamCamera* k_ = nullptr;
};

TEST_F(KillCamCameraTest, TheCameraCoversTheFramesShareOfTheRemainingWay) {
  struct Case {
    float distance;
    int32_t frame;
    int32_t left;  // target time - the previous frame's time
    float moved;
  } cases[] = {{100, 50, 200, 25}, {100, 50, 100, 50}, {40, 10, 400, 1}, {100, 50, 51, 98.039215f}, {100, 16, 32, 50}};
  for (const Case& c : cases) {
    Frame(1000, c.frame);
    k_->targetTime = 1000 + c.left;
    k_->prevOrigin[0] = -c.distance;  // the goal is the view origin itself (nothing moves)
    memset(V_->origin, 0, sizeof(V_->origin));
    CG_UpdateKillCamCamera(0);
    EXPECT_NEAR(V_->origin[0] + c.distance, c.moved, 1e-3f) << c.distance << " " << c.frame << " " << c.left;
    EXPECT_FLOAT_EQ(cg_->scene.viewOrigin[0], V_->origin[0]);
    EXPECT_FLOAT_EQ(k_->prevOrigin[0], V_->origin[0]);
  }
}

TEST_F(KillCamCameraTest, ATargetTimeOfNowLeavesTheCameraButKeepsThePreviousOne) {
  Frame(1000, 50);
  k_->targetTime = 1050;
  k_->prevOrigin[0] = -100.0f;
  V_->origin[0] = 7.0f;
  CG_UpdateKillCamCamera(0);
  EXPECT_FLOAT_EQ(V_->origin[0], 7.0f);
  EXPECT_FLOAT_EQ(k_->prevOrigin[0], 7.0f);
  // Without a killcam the previous camera is still kept.
  cg_->killCamState = 0;
  k_->targetTime = 5000;
  V_->origin[0] = 9.0f;
  CG_UpdateKillCamCamera(0);
  EXPECT_FLOAT_EQ(V_->origin[0], 9.0f);
  EXPECT_FLOAT_EQ(k_->prevOrigin[0], 9.0f);
}

TEST_F(KillCamCameraTest, AnglesEaseTheShortWayRound) {
  Frame(1000, 50);
  k_->targetTime = 1200;
  k_->prevAngles[1] = 170.0f;
  V_->angles[1] = -170.0f;  // 20 degrees further on, across the wrap
  CG_UpdateKillCamCamera(0);
  EXPECT_NEAR(V_->angles[1], 175.0f, 1e-3f);
}

TEST_F(KillCamCameraTest, AxisFromPointsLooksAlongTheSegment) {
  float axis[3][3];
  const float a[3] = {1, 1, 1}, b[3] = {1, 4, 5};
  EXPECT_FLOAT_EQ(CG_LookAtAxis(a, b, axis), 5.0f);
  EXPECT_FLOAT_EQ(axis[0][1], 0.6f);
  EXPECT_FLOAT_EQ(axis[0][2], 0.8f);
  EXPECT_FLOAT_EQ(axis[1][0], -1.0f);  // (-forward.y, forward.x, 0) normalised
  const float up[3] = {1, 1, 9};
  CG_LookAtAxis(a, up, axis);  // straight up: right falls back to x
  EXPECT_FLOAT_EQ(axis[1][0], 1.0f);
}

TEST_F(KillCamCameraTest, AxisBetweenDirectionsByTheTargetsAngle) {
  const float origin[3] = {0, 0, 0};
  auto target = [](float degrees, float* out) {
    const float r = degrees * 0.017453292f;
    out[0] = 100.0f * std::cos(r);
    out[1] = 100.0f * std::sin(r);
    out[2] = 0.0f;
  };
  struct Case {
    float apart;    // degrees between the two targets
    float heading;  // of the forward axis, from the first target: their mean up to 20 apart,
                    // then from 10 toward the second back to the first at 60
  } cases[] = {{15, 7.5f}, {20, 10.0f}, {40, 6.2047460f}, {50, 3.3876053f}, {61, 0.0f}, {130, 0.0f}};
  for (const Case& c : cases) {
    float a[3], b[3], axis[3][3];
    target(0.0f, a);
    target(c.apart, b);
    EXPECT_FLOAT_EQ(CG_KillcamLookAxis(a, b, origin, axis), 100.0f);
    EXPECT_NEAR(std::atan2(axis[0][1], axis[0][0]) / 0.017453292f, c.heading, 1e-3f) << c.apart;
  }
}

}  // namespace
