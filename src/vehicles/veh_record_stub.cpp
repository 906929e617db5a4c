#include "vehicles/veh_record.h"

// Not built yet: no vehicle sets the flag.
bool Veh_HasNoKinematicBody(const VehicleRecord*) { return false; }
