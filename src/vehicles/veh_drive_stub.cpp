#include <cstring>

#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

// Not built yet: the drive handlers leave the vehicle where it is; no turret, sway, wheel
// steering, touch or suspension event; no seat, so no occupant.
void VEH_PathDriveInput(Vehicle*) {}
void VEH_SteerToPoint(Vehicle*, const float*, float, float, float, float) {}
void VEH_PlayerDriveInput(Vehicle*) {}
void VEH_IdleDriveInput(Vehicle*) {}
void VEH_CommonDrive(Vehicle*) {}
void VEH_Type9DriveThink(Vehicle*) {}
void VEH_Type10DriveThink(Vehicle*) {}
void VEH_Type13DriveThink(Vehicle*) {}
void VEH_GoalSteerThink(Vehicle*) {}
void VEH_UpdateHeliScripted(Vehicle*) {}
void VEH_UpdateHeliPiloted(Vehicle*) {}
void VEH_UpdateHeliIdle(Vehicle*) {}
void VEH_HeliResetPilot(Vehicle*) {}
void VEH_UpdateViewToggle(Vehicle*) {}
void VEH_PostPhysicsStep(Vehicle*, float) {}
void VEH_CheckFlightCollision(Vehicle*) {}
void VEH_TouchEntities(Vehicle*) {}
void VEH_UpdateTurretTarget(Vehicle*) {}
void VEH_UpdateTurretAim(Vehicle*) {}
void VEH_UpdateBodySway(Vehicle*) {}
void VEH_UpdateWheelSteer(Vehicle*) {}
void VEH_SuspensionEvents(Vehicle*) {}
GameEntity* VEH_GetOccupant(Vehicle*) { return nullptr; }
// Not built yet: a ground vehicle on a path keeps the path's height and angles.
void VEH_FollowGround(GameEntity*, Vehicle*, int) {}
