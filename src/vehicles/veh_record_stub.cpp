#include "vehicles/veh_record.h"

// Not built yet: no vehicle sets the flag.
bool Veh_HasNoKinematicBody(const VehicleRecord*) { return false; }
void Veh_GetVelocity(const VehicleRecord*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
