#pragma once
// The vehicle passes of the level frame: each vehicle's think, the drive handlers chosen by
// type and drive state, and the physics sub-steps; the definition cache, graphs and level hooks;
// the vehicles' share of the host-migration archive.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"
#include "vehicles/veh_path.h"

struct GameEntity;
struct MemFile;
struct Vehicle;

constexpr int VEH_HANDLER_SLOTS = 7;
constexpr int VEH_HANDLER_SET = 21;  // row of the entity handler table
constexpr int VEH_THINK_INTERVAL = 50;
constexpr uint32_t VEH_CLIP_MASK = 0x810211;
constexpr uint32_t VEH_CONTENTS = 0x2080;
constexpr uint32_t VEH_CONTENTS_FLAG1 = 0x202080;
constexpr uint32_t VEH_COLLMAP_CONTENTS = 0x800000;
constexpr uint32_t VEH_COLLMAP_CONTENTS_FLAG1 = 0xA00000;
constexpr int VEH_ARCHIVE_NAME_SIZE = 256;

using VehicleHandler = void (*)(Vehicle* vehicle);
// Rows by definition type, slots by drive state (slot 6 for drive state 0).
extern const VehicleHandler g_vehicleHandlers[16][VEH_HANDLER_SLOTS];

// The level frame's passes.
void VEH_RunFrame();
void VEH_PhysicsFrame(float dt);
void VEH_Think(GameEntity* ent);
void VEH_ClearMotion(Vehicle* vehicle);
void VEH_ClearDriveState(GameEntity* ent);
// value x 1000 as the entity state carries it, held to the integer range.
int32_t VEH_Thousandths(float value);

// The common handlers.
void VEH_PathThink(Vehicle* vehicle);
void VEH_PathFollowThink(Vehicle* vehicle);
void VEH_GoalThink(Vehicle* vehicle);
void VEH_PlayerDriveThink(Vehicle* vehicle);
void VEH_IdleThink(Vehicle* vehicle);

// Definition cache and level hooks.
const struct VehicleDef* VEH_SetupDef(const char* name, int defIndex);
int VEH_CacheDefForName(const char* name);
void VEH_CacheNetConstDef(int configstringIndex, const char* name);
void VEH_ClearDefCache();
void VEH_InitLevel();
void VEH_LinkCollmaps();
void VEH_LinkCollmap(GameEntity* ent);
void VEH_RestoreDefCache();
void VEH_ShutdownLevel();

// The handlers and steps of the driving, seating, damage and flight code; the drive input,
// the ground drive, the view toggle and the occupant are built, the rest stand in.
void VEH_PathDriveInput(Vehicle* vehicle);
void VEH_SteerToPoint(Vehicle* vehicle, const float* goal, float steerBias, float forwardSpeed, float reverseSpeed,
                      float brakeScale);
void VEH_PlayerDriveInput(Vehicle* vehicle);
void VEH_IdleDriveInput(Vehicle* vehicle);
void VEH_CommonDrive(Vehicle* vehicle);
void VEH_Type9DriveThink(Vehicle* vehicle);
void VEH_Type10DriveThink(Vehicle* vehicle);
void VEH_Type13DriveThink(Vehicle* vehicle);
void VEH_GoalSteerThink(Vehicle* vehicle);
void VEH_UpdateHeliScripted(Vehicle* vehicle);
void VEH_UpdateHeliPiloted(Vehicle* vehicle);
void VEH_UpdateHeliIdle(Vehicle* vehicle);
void VEH_HeliResetPilot(Vehicle* vehicle);
void VEH_UpdateViewToggle(Vehicle* vehicle);
void VEH_PostPhysicsStep(Vehicle* vehicle, float dt);
// The server physics world's contact callback: impacts of plain physics entities reach their
// scripts, vehicles get their contact notify, impact strength and collision launch.
void VEH_PhysicsContact(wqBodyHandle bodyB, wqBodyHandle bodyA, const float* point, const float* normal, float impulse,
                        float secondImpulse, bool flag, int surface);
void VEH_InstallContactCallback();
void VEH_CheckFlightCollision(Vehicle* vehicle);
void VEH_TouchEntities(Vehicle* vehicle);
void VEH_UpdateTurretTarget(Vehicle* vehicle);
void VEH_UpdateTurretAim(Vehicle* vehicle);
// The barrel tag's world position and the turret's base axes: of "tag_turret_base", else of the
// vehicle's angles.
void VEH_GetTurretFrame(Vehicle* vehicle, float* barrel, float base[3][3]);
void VEH_UpdateBodySway(Vehicle* vehicle);
// Starts a shake of the body from a blow along dir (strength 0..1): a second long.
void VEH_BodyShake(GameEntity* ent, const float* dir, float strength, float fraction, float rate);
// A boat's idle sway: the base body pitch and roll its springs pull towards.
void VEH_BoatIdleSway(Vehicle* vehicle, float* outPitch, float* outRoll);
void VEH_UpdateWheelSteer(Vehicle* vehicle);
void VEH_SuspensionEvents(Vehicle* vehicle);
// The occupant of a vehicle, null for none.
GameEntity* VEH_GetOccupant(Vehicle* vehicle);
// Lays the body of the vehicle (its movement block) onto its wheels.
void VEH_FollowGround(GameEntity* ent, Vehicle* block, int gravity);

