// What other subsystems read of a vehicle, apart from the records so that a program may stand
// in for them.
#include "vehicles/veh_record.h"

bool Veh_HasNoKinematicBody(const Vehicle* vehicle) { return vehicle && vehicle->physVehicle; }

void Veh_GetVelocity(const Vehicle* vehicle, float* out) {
  for (int i = 0; i < 3; i++) out[i] = vehicle ? vehicle->vel[i] : 0.0f;
}
