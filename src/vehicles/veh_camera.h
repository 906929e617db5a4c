#pragma once
// The chase camera of a ridden vehicle whose definition type is 2, 3, 6 or 7: it takes the
// client view's origin and angles over, and adds its field-of-view kick. Main thread.

#include <cstdint>

// On: free look without limits and without recentring.
constexpr uint32_t VEH_DVAR_CAMERA_FREE_LOOK = 0x9985CEE3;

struct VehicleCamState {
  uint32_t mode;  // tunable set 0 or 1
  float camAngles[3];
  float camOffset[3];   // forward, right, up
  float lookAngles[3];  // free look against the vehicle
  float distance;
  float fovKick;
  float pullBack;
  uint8_t initialised;  // clear: the next frame snaps every smoothed value
  float shakePhase;
};

// One set of tunables as the definition holds set 0.
struct VehicleCamTunables {
  float angleOffset[3];
  float offset[3];  // forward, right, up
  float distanceBase;
  float distancePerSpeed;
  float pitchRate;  // stick free look, degrees per second
  float pitchLimit;
  float yawRate;
  float yawLimit;
  uint32_t anchorMode;  // 0 world up, 1 the base's up, 2 the view's up
};
static_assert(sizeof(VehicleCamTunables) == 52);

void VEH_RegisterCameraSettings();
// False (and the next ride snaps the camera) unless the predicted player rides a vehicle of a
// camera type.
bool VEH_CameraActive(int localClient);
// The camera of the ridden vehicle; viewAngles come in as the player's and leave as the camera's,
// and the client's input angles follow them.
void VEH_CameraCalc(int localClient, float* viewOrigin, float* viewAngles);
float VEH_CameraFov(int localClient, float fov);
void VEH_CameraReset(int localClient);
void VEH_CameraClearTunables();
VehicleCamState* VEH_GetCameraState(int localClient);
// Axis suppression then the radial dead zone of the free-look stick, in place.
void VEH_CameraStick(float* x, float* y);
