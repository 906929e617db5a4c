#pragma once
// The vehicles code's side of wheeled physics vehicles: creation in the server physics world
// from a definition and the model's wheel tags, and the update before each substep of the
// server world. The least the physics needs until the vehicles code is built.

#include <cstdint>

#include "physics/phys_vehicle.h"

constexpr int VEH_MAX_PHYSICS_VEHICLES = PHYS_VEHICLE_POOL_SIZE;

// What the creation needs of a vehicle entity and its definition.
struct VehiclePhysicsSpawn {
  int entityNum;
  const char* defName;
  uint32_t defType;
  uint16_t modelIndex;
  float origin[3];
  float angles[3];
  const VehiclePhysicsDef* physics;
  const GraphFloat* speedGraph;
  float wheelTags[PHYS_VEHICLE_WHEELS][3];  // front left, front right, back left, back right, middle left, right
  bool hasWheelTag[PHYS_VEHICLE_WHEELS];
  float maxYawRate;  // the two angles of definition type 1, degrees
  float yawAccel;
};

// Raises the drop errors of a refused definition or model, an exhausted physics pool and a wrong
// wheel layout; the created vehicle is then updated before every server substep.
PhysVehicle* VEH_PhysicsCreateSequence(const VehiclePhysicsSpawn* spawn);
void VEH_PhysicsDestroy(PhysVehicle* pv);
// Each physics sub-step of the level frame: VEH_PhysicsFrame (veh_frame.h); the vehicle's
// creation: VEH_CreatePhysics (veh_spawn.h).
// Level start and end: the pool is filled again and no vehicle is left.
void VEH_PhysicsReset();
