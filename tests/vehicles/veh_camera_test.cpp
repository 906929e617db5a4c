// The chase camera of a ridden vehicle: which rides use it, the snap on entering and the
// smoothing after, recentring with speed, the stick's shaping and where the camera ends up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "vehicles/veh_camera.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"
#include "veh_client_fixture.h"

namespace {

constexpr int kVehicle = 60;
constexpr int kSlot = 2;

class VehCameraTest : public VehClientFixture {
 protected:
  void SetUp() override {
    VehClientFixture::SetUp();
    PlayerState& ps = cg->localPredictedState;
    ps.eFlags = VEH_PS_IN_VEHICLE;
    ps.usedEntityNum = kVehicle;
    std::memset(ps.deltaAngles, 0, sizeof(ps.deltaAngles));
    cent = VehicleEntity({"veh_camera_car", {"tag_origin", "tag_body"}}, kVehicle, kSlot);
    const float at[3] = {100, 200, 300};
    std::memcpy(cent->lerpOrigin, at, sizeof(at));
    def = {};
    def.name = "camera_car";
    def.type = VEH_TYPE_GROUND_6;
    def.vehicleCamera = 1;
    def.cameraLerpRate = 4.0f;
    def.cameraFollowPitch = def.cameraFollowYaw = def.cameraFollowRoll = 1.0f;
    def.cameraFovAtSpeed = 10.0f;
    def.cameraPullBackAtSpeed = 0.0f;
    def.cameraFullEffectMph = 10.0f;
    def.cameraRecenterSpeed = 200.0f;
    def.cameraRecenterRate = 5.0f;
    def.cameraSet0.offset[0] = 10.0f;
    def.cameraSet0.offset[2] = 20.0f;
    def.cameraSet0.distanceBase = 100.0f;
    def.cameraSet0.distancePerSpeed = 0.5f;
    def.cameraSet0.pitchLimit = 40.0f;
    def.cameraSet0.yawLimit = 90.0f;
    def.cameraSet0.pitchRate = def.cameraSet0.yawRate = 1.0f;
    keptDef = g_clientVehicleDefs[1];
    g_clientVehicleDefs[1] = &def;
    VEH_ClientInit(0);
    VEH_ClientVehicleNew(0, cent);
    ASSERT_NE(Slot(), nullptr);
    CG_GetActiveFrameState(0)->frameTime = 50;
  }
  void TearDown() override {
    g_clientVehicleDefs[1] = keptDef;
    Com_ClientDObjFree(kVehicle);
    VEH_CameraReset(0);
    VehClientFixture::TearDown();
  }
  ClientVehicle* Slot() { return VEH_GetClientVehicleBySlot(0, kSlot); }
  // One frame of the view: the camera's origin and angles from the player's view angles.
  void Frame(const float* playerAngles = nullptr) {
    const float none[3] = {0, 0, 0};
    std::memcpy(angles, playerAngles ? playerAngles : none, sizeof(angles));
    ASSERT_TRUE(VEH_CameraActive(0));
    VEH_CameraCalc(0, origin, angles);
  }
  ClientEntity* cent = nullptr;
  VehicleDef def;
  const VehicleDef* keptDef = nullptr;
  float origin[3] = {};
  float angles[3] = {};
};

TEST_F(VehCameraTest, OnlyARiddenVehicleOfACameraTypeTakesTheView) {
  struct Case {
    uint32_t type;
    bool riding;
    bool active;
  };
  const Case cases[] = {{VEH_TYPE_PATH_ONLY, true, true}, {VEH_TYPE_BOAT, true, true}, {VEH_TYPE_GROUND_6, true, true},
                        {VEH_TYPE_STATIC_7, true, true},  {VEH_TYPE_GROUND, true, false}, {VEH_TYPE_HELICOPTER, true, false},
                        {VEH_TYPE_GROUND_6, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    def.type = c.type;
    cg->localPredictedState.eFlags = c.riding ? VEH_PS_IN_VEHICLE : 0;
    EXPECT_EQ(VEH_CameraActive(0), c.active);
    EXPECT_EQ(VEH_UsesVehicleCamera(0), c.active);
  }
}

// The model has neither camera nor seat tag: the base is the entity raised by the eye height.
TEST_F(VehCameraTest, EnteringPlacesTheCameraAtOnceAndSmoothingStartsOnTheSecondFrame) {
  Frame();
  // Behind by the distance, ahead by the offset, up by the eye height and the up offset.
  EXPECT_NEAR(origin[0], 100.0f + 10.0f - 100.0f, 1e-3f);
  EXPECT_NEAR(origin[1], 200.0f, 1e-3f);
  EXPECT_NEAR(origin[2], 300.0f + 60.0f + 20.0f, 1e-3f);
  EXPECT_NEAR(VEH_CameraFov(0, 65.0f), 65.0f, 1e-4f);  // at rest no kick
  // Driving at full effect speed: the distance and kick move toward their targets, not onto them.
  Slot()->localVel[0] = 176.0f;
  Frame();
  const VehicleCamState* s = VEH_GetCameraState(0);
  EXPECT_GT(s->distance, 100.0f);
  EXPECT_LT(s->distance, 188.0f);
  EXPECT_GT(s->fovKick, 0.0f);
  EXPECT_LT(s->fovKick, 10.0f);
  for (int i = 0; i < 200; i++) Frame();
  EXPECT_NEAR(s->distance, 188.0f, 0.01f);
  EXPECT_NEAR(VEH_CameraFov(0, 65.0f), 75.0f, 0.01f);
  // Getting out and back in snaps again.
  cg->localPredictedState.eFlags = 0;
  EXPECT_FALSE(VEH_CameraActive(0));
  cg->localPredictedState.eFlags = VEH_PS_IN_VEHICLE;
  Slot()->localVel[0] = 0.0f;
  Frame();
  EXPECT_FLOAT_EQ(s->distance, 100.0f);
}

TEST_F(VehCameraTest, FreeLookRecentresWithSpeedAndStaysAtZeroWithoutFreeLook) {
  const float look[3] = {20.0f, 60.0f, 0.0f};
  struct Case {
    const char* what;
    uint32_t freeLook;
    float speed;
    float yawAfter;  // -1: moved toward 0 but not there
  };
  const Case cases[] = {
      {"at standstill it stays", 1, 0.0f, 60.0f},
      {"at the recentring speed it returns", 1, 200.0f, -1.0f},
      {"without free look it is 0", 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEH_CameraReset(0);
    def.vehicleCamera = c.freeLook;
    Slot()->localVel[0] = c.speed;
    Frame(look);
    const VehicleCamState* s = VEH_GetCameraState(0);
    if (c.yawAfter >= 0.0f) {
      EXPECT_NEAR(s->lookAngles[1], c.yawAfter, 1e-3f);
    } else {
      EXPECT_GT(s->lookAngles[1], 0.0f);
      EXPECT_LT(s->lookAngles[1], 60.0f);
    }
  }
  // The limits hold the look in.
  VEH_CameraReset(0);
  def.vehicleCamera = 1;
  Slot()->localVel[0] = 0.0f;
  const float far[3] = {70.0f, 170.0f, 0.0f};
  Frame(far);
  EXPECT_NEAR(VEH_GetCameraState(0)->lookAngles[0], 40.0f, 1e-3f);
  EXPECT_NEAR(VEH_GetCameraState(0)->lookAngles[1], 90.0f, 1e-3f);
}

TEST_F(VehCameraTest, TheStickIsSuppressedAcrossItsAxisBeforeTheDeadZone) {
  struct Case {
    float x, y;
    float outX, outY;
  };
  const float h = (0.5f - 0.27f) / 0.72f;
  const float d = (std::sqrt(0.18f) - 0.27f) / 0.72f * std::sqrt(0.5f);
  const float sx = 1.0f / std::sqrt(1.0f + 0.64f * 0.64f);
  const Case cases[] = {
      {0.2f, 0.0f, 0.0f, 0.0f},          // in the dead zone
      {0.5f, 0.0f, h, 0.0f},             // along one axis
      {0.3f, 0.3f, d, d},                // an even diagonal keeps both
      {1.0f, 0.8f, sx, 0.64f * sx},      // the smaller axis shrinks before the length is taken
      {-1.0f, -1.0f, -std::sqrt(0.5f), -std::sqrt(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 10 + c.y);
    float x = c.x, y = c.y;
    VEH_CameraStick(&x, &y);
    EXPECT_NEAR(x, c.outX, 1e-4f);
    EXPECT_NEAR(y, c.outY, 1e-4f);
  }
}

TEST_F(VehCameraTest, TheCameraFollowsTheVehicleTurnAndTheSecondSetRidesTheSeat) {
  // The vehicle faces +y; the camera sits behind it along -y.
  cent->lerpAngles[1] = 90.0f;
  Frame();
  EXPECT_NEAR(angles[1], 90.0f, 1e-3f);
  EXPECT_NEAR(origin[0], 100.0f, 1e-3f);
  EXPECT_NEAR(origin[1], 200.0f + 10.0f - 100.0f, 1e-3f);
  // State bit 0 picks set 1 and clears the look; its yaw rate gets the boost with bit 7.
  def.extraVector[0] = 0.0f;
  def.extraVector[2] = 0.0f;
  def.cameraSet1DistanceBase = 50.0f;
  Slot()->flags |= 1u;
  Frame();
  EXPECT_EQ(VEH_GetCameraState(0)->mode, 1u);
  EXPECT_NEAR(origin[1], 200.0f - 50.0f, 1e-3f);
  EXPECT_NEAR(origin[2], 360.0f, 1e-3f);
}

}  // namespace
