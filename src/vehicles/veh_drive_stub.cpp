#include <cstring>

#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

// Not built yet: types 10 and 13 leave the vehicle where it is; no turret, touch or
// suspension event.
void VEH_Type10DriveThink(Vehicle*) {}
void VEH_Type13DriveThink(Vehicle*) {}
void VEH_GoalSteerThink(Vehicle*) {}
void VEH_UpdateHeliScripted(Vehicle*) {}
void VEH_UpdateHeliPiloted(Vehicle*) {}
void VEH_UpdateHeliIdle(Vehicle*) {}
void VEH_HeliResetPilot(Vehicle*) {}
void VEH_PostPhysicsStep(Vehicle*, float) {}
void VEH_CheckFlightCollision(Vehicle*) {}
void VEH_TouchEntities(Vehicle*) {}
void VEH_UpdateTurretTarget(Vehicle*) {}
void VEH_UpdateTurretAim(Vehicle*) {}
void VEH_SuspensionEvents(Vehicle*) {}
