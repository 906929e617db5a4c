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
void VEH_ComputeDerivatives(Vehicle* vehicle);
void VEH_ClearGroundFlag();
