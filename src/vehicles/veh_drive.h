#pragma once
// Driving: the drive input handed to a physics vehicle, and the ground drive of a vehicle
// without one. Server thread, inside the vehicle frame.

#include <cstdint>

struct GameEntity;
struct Vehicle;
struct VehicleDriveInput;

// One step of the wheel steering angle toward the stick s (-1..1, left positive), degrees.
float VEH_WheelSteer(float steer, float s, float maxWheelSteer, float steerRate, float steerReturnRate);
// Hands the input to the physics vehicle; the wave-riding types take none.
void VEH_ApplyDriveInput(Vehicle* vehicle, const VehicleDriveInput* input);

// The ground drive's three input bytes of a seated driver.
struct VehicleGroundInput {
  int8_t forward;
  int8_t right;
  int8_t turnToView;  // 127 while the turn button is held
};
void VEH_DriveInput(GameEntity* ent, const VehicleGroundInput* input, float* outLocalAccel, float* outAngAccel);
// Fills the last ground trace and its on-ground and walkable flags.
void VEH_GroundCheck(GameEntity* ent);
// 1 when the vehicle was moved out of solid to the first free unstick offset.
int VEH_CorrectAllSolid(GameEntity* ent, struct TraceResult* trace);
// On walkable ground the horizontal direction is kept; else the velocity is pushed off the plane.
void VEH_ClipVelocity(const float* in, const float* normal, float* out);
void VEH_SlideOnGround(GameEntity* ent, float dt);
void VEH_ClipAndSlide(GameEntity* ent, bool gravity, float dt);
void VEH_StepSlideMove(GameEntity* ent, bool gravity, float dt);
bool VEH_SlideMoveReport(GameEntity* ent, bool gravity, float dt, int* outHitEnt);
// Lays the body of the movement block on its wheels; pitch and roll stay within 60 degrees.
void VEH_FollowGround(GameEntity* ent, Vehicle* block, int gravity);
void VEH_SampleWheelHeights(GameEntity* ent, Vehicle* block);
void VEH_ClearGroundFlag();
