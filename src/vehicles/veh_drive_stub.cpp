#include <cstring>

#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

// Not built yet: type 10 leaves the vehicle where it is.
void VEH_Type10DriveThink(Vehicle*) {}
void VEH_UpdateHeliScripted(Vehicle*) {}
void VEH_UpdateHeliPiloted(Vehicle*) {}
void VEH_UpdateHeliIdle(Vehicle*) {}
void VEH_HeliResetPilot(Vehicle*) {}
