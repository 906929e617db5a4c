#pragma once
// What other subsystems read of a vehicle's record.

struct VehicleRecord;

// Not built yet: whether the vehicle keeps no kinematic body in the server's physics world.
bool Veh_HasNoKinematicBody(const VehicleRecord* vehicle);
// Not built yet: the vehicle's velocity.
void Veh_GetVelocity(const VehicleRecord* vehicle, float* out);
