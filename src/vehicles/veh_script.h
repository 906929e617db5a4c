#pragma once
// The vehicle methods scripts call on a vehicle's entity: putting it on a path, its speeds and
// motion, its drive state. Every argument is checked before anything changes; a refusal is a
// script error without text. Server thread only.

#include <cstdint>

struct GameEntity;
struct Vehicle;
struct VehicleDef;
struct VehicleWaveBlock;
struct VehicleType15Block;

// Registers the vehicle method table (type 0) with the script VM.
void VEH_RegisterMethods();
// The entity of a method's self: an entity, no vehicle spawner, classname "script_vehicle",
// with a live vehicle record (a freed one is refused too). Null after a script error.
GameEntity* VEH_GetVehicleEntity(uint32_t entref);
// The record of that self, null after the script error.
Vehicle* VEH_GetVehicleSelf(uint32_t entref);
// Places the vehicle at origin and angles; keepVelocity turns vel and angVel with it,
// keepPhysicsVelocity gives them to the physics body, keepInterpolation lets clients blend.
void VEH_Teleport(Vehicle* vehicle, const float* origin, const float* angles, bool keepVelocity,
                  bool keepPhysicsVelocity, bool keepInterpolation);
// The speed command: arguments speed [, acceleration [, deceleration]] in miles per hour.
void VEH_ScrSetSpeed(Vehicle* vehicle);

// The methods, by what they do.
void GScr_VehSetVelocity(uint32_t entref, uint32_t);
void GScr_VehAddVelocity(uint32_t entref, uint32_t);
void GScr_VehTeleport(uint32_t entref, uint32_t);
void GScr_VehAttachPath(uint32_t entref, uint32_t);
void GScr_VehGetAttachPos(uint32_t entref, uint32_t);
void GScr_VehStartPath(uint32_t entref, uint32_t);
void GScr_VehGetPathNode(uint32_t entref, uint32_t);
void GScr_VehJoinPath(uint32_t entref, uint32_t);
void GScr_VehSetWaitSpeed(uint32_t entref, uint32_t);
void GScr_VehSetSpeed(uint32_t entref, uint32_t);
void GScr_VehSetSpeedImmediate(uint32_t entref, uint32_t);
void GScr_VehSetGoalYaw(uint32_t entref, uint32_t);
void GScr_VehGetSpeedMph(uint32_t entref, uint32_t);
void GScr_VehGetMaxSpeed(uint32_t entref, uint32_t);
void GScr_VehGetVelocity(uint32_t entref, uint32_t);
void GScr_VehGetLocalVelocity(uint32_t entref, uint32_t);
void GScr_VehGetSteering(uint32_t entref, uint32_t);
void GScr_VehGetThrottle(uint32_t entref, uint32_t);
void GScr_VehSetFlag32(uint32_t entref, uint32_t);
void GScr_VehClearFlag32(uint32_t entref, uint32_t);
void GScr_VehGetTargetSpeed(uint32_t entref, uint32_t);
void GScr_VehSetAccel(uint32_t entref, uint32_t);
void GScr_VehSetDecel(uint32_t entref, uint32_t);
void GScr_VehResumeSpeed(uint32_t entref, uint32_t);
void GScr_VehSetGoalPos(uint32_t entref, uint32_t);
void GScr_VehClearDriveState(uint32_t entref, uint32_t);
void GScr_VehFree(uint32_t entref, uint32_t);
void GScr_VehGetOwner(uint32_t entref, uint32_t);
void GScr_VehSetTeam(uint32_t entref, uint32_t);
void GScr_VehPhysicsFlag(uint32_t entref, uint32_t);
void GScr_VehBoosting(uint32_t entref, uint32_t);
void GScr_VehRefused(uint32_t entref, uint32_t);
void GScr_VehSetEntityFlag200(uint32_t entref, uint32_t);
void GScr_VehSetGameFlag(uint32_t entref, uint32_t);
void GScr_VehSetPhysicsForwardSpeed(uint32_t entref, uint32_t);
void GScr_VehSetGroundDrift(uint32_t entref, uint32_t);
void GScr_VehGetPhysicsVelocity(uint32_t entref, uint32_t);
void GScr_VehIsAirborne(uint32_t entref, uint32_t);
void GScr_VehSetNames(uint32_t entref, uint32_t);
// The damage the scripts decided on: inflictor, attacker, damage, flags, means of death, weapon
// name, point, direction, hit location, integer, index, part name.
void GScr_VehFinishDamage(uint32_t entref, uint32_t);
// point, strength [, speed fraction 0..1, rate in mph]: the body shakes away from the point.
void GScr_VehBodyShake(uint32_t entref, uint32_t);
// The player becomes the vehicle's owner without a bone link; the unlink takes any rider out.
void GScr_VehAttachOwner(uint32_t entref, uint32_t);
void GScr_VehUnlinkPlayer(uint32_t entref, uint32_t);
// The physics body leaves vehicle control ([launch]: with the push of a collision).
void GScr_VehSetFree(uint32_t entref, uint32_t);
// velocity [, spread] or velocity, (ignored), point: in mph, added to the physics body.
void GScr_VehAddBodyVelocity(uint32_t entref, uint32_t);
// The physics body held (no impulses, no collision launch) and released.
void GScr_VehHoldBody(uint32_t entref, uint32_t);
void GScr_VehReleaseBody(uint32_t entref, uint32_t);

// Turrets, wheels, the definition and the tuning blocks.
// The tuning block of a self of that type; null after the script error.
VehicleWaveBlock* VEH_GetType12Block(uint32_t entref);
VehicleWaveBlock* VEH_GetType14Block(uint32_t entref);
VehicleType15Block* VEH_GetType15Block(uint32_t entref);
// The wheel named by argument n ("front_left" .. "middle_right"); -1 after the script error for a
// vehicle without wheels, a wheel its type lacks or another name.
int VEH_ScrGetWheelArg(uint32_t n, const VehicleDef* def);
// 1 when the turret's arcs reach the point (and, with trace, a sight line from the barrel, past
// the vehicle and ignore, is clear), else 0. The barrel tag must exist.
int VEH_TurretCanSee(Vehicle* vehicle, const float* point, bool trace, int ignore);
void GScr_VehSetTurretTargetVec(uint32_t entref, uint32_t);
void GScr_VehSetTurretTargetEnt(uint32_t entref, uint32_t);
void GScr_VehClearTurretTarget(uint32_t entref, uint32_t);
void GScr_VehTurretCanSee(uint32_t entref, uint32_t);
void GScr_VehSetTurretWeapon(uint32_t entref, uint32_t);
void GScr_VehTurretReady(uint32_t entref, uint32_t);
void GScr_VehGetWheelSurface(uint32_t entref, uint32_t);
void GScr_VehWheelTouches(uint32_t entref, uint32_t);
void GScr_VehGetExtraVector(uint32_t entref, uint32_t);
void GScr_VehGetExtraFloat(uint32_t entref, uint32_t);
void GScr_VehHasPhysics(uint32_t entref, uint32_t);
void GScr_VehSetType2Override(uint32_t entref, uint32_t);
void GScr_VehClearType2Override(uint32_t entref, uint32_t);
void GScr_VehSetType2Aim(uint32_t entref, uint32_t);
void GScr_VehSetType12Sway(uint32_t entref, uint32_t);
void GScr_VehSetType14Sway(uint32_t entref, uint32_t);
void GScr_VehSetType12Setting(uint32_t entref, uint32_t);
void GScr_VehType12Readout0(uint32_t entref, uint32_t);
void GScr_VehType12Readout1(uint32_t entref, uint32_t);
void GScr_VehType12Readout2(uint32_t entref, uint32_t);
void GScr_VehType12ReadoutSum(uint32_t entref, uint32_t);
void GScr_VehType14ValueAndVector(uint32_t entref, uint32_t);
void GScr_VehType14FourValues(uint32_t entref, uint32_t);
void GScr_VehType14MagnitudeAndVector(uint32_t entref, uint32_t);
void GScr_VehType14Value(uint32_t entref, uint32_t);
void GScr_VehType14ValueAndFlag(uint32_t entref, uint32_t);
void GScr_VehType15Flag(uint32_t entref, uint32_t);
void GScr_VehSetType15Setting(uint32_t entref, uint32_t);
void GScr_VehSetType15Flag2(uint32_t entref, uint32_t);
void GScr_VehType15Readout0(uint32_t entref, uint32_t);
void GScr_VehType15Readout1(uint32_t entref, uint32_t);
// The flash tag's bone of the turret's shot flashIndex; -1 after the script error when the model
// lacks it.
int VEH_GetTurretFireTag(Vehicle* vehicle, int flashIndex);
// The turret fire method: [single, target, offset, recoil, refresh].
void VEH_TurretFire(uint32_t entref);
void GScr_VehTurretFire(uint32_t entref, uint32_t);
