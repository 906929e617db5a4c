#pragma once
// The vehicle's one seat: link checks, seating with and without a bone link, getting out, the
// use rules and the use-hint test, the driver's view toggle and the driver's stick in the
// vehicle's frame. Server thread only.

struct GameEntity;
struct Vehicle;

constexpr int VEH_IN_VEHICLE_FLAG = 0x200000;  // player-state and entity-state flags
constexpr int VEH_OCCUPIED_CONTENTS = 0x200000;  // the contents of a usable vehicle

void VEH_LinkPlayer(GameEntity* vehicle, GameEntity* player);
void VEH_AttachPlayer(GameEntity* vehicle, GameEntity* player);
// The use handler: a player gets in or out; two uses of one seat in a step seat the first only.
void VEH_Use(GameEntity* vehicle, GameEntity* other, GameEntity* activator);
bool VEH_CanPlayerUse(GameEntity* vehicle, GameEntity* player);
// The vehicle the player sits in, when it can be used again to get out.
GameEntity* VEH_GetUsableVehicle(GameEntity* player);
bool VEH_DriverIsProtected(GameEntity* player);
void VEH_StartRemoteControl(GameEntity* vehicle, GameEntity* player);
void VEH_StopRemoteControl(GameEntity* vehicle, GameEntity* player);
// Turns a stick given in the view yaw's frame into the vehicle yaw's frame.
void VEH_RemapStick(const float* viewAngles, const float* vehicleAngles, const float* stick, float* out);
// The player who drives the vehicle from afar, null for none.
GameEntity* VEH_GetRemoteController(Vehicle* vehicle);
// Who drives: the remote controller, else the seated player (null for none).
GameEntity* VEH_GetDriver(Vehicle* vehicle);
