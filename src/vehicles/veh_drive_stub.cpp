#include <cstring>

#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

// Not built yet: types 10 and 13 leave the vehicle where it is; no suspension event; the
// physics body takes no blow.
void VEH_Type10DriveThink(Vehicle*) {}
void VEH_Type13DriveThink(Vehicle*) {}
void VEH_GoalSteerThink(Vehicle*) {}
void VEH_PostPhysicsStep(Vehicle*, float) {}
void VEH_SuspensionEvents(Vehicle*) {}
void VEH_ApplyDamageImpulse(GameEntity*, const float*, const float*, uint32_t, float) {}
void VEH_RadiusPhysicsImpulse(const float*, float, float, bool, float, const float*) {}
