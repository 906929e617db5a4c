#pragma once
// Players and agents animated each frame from their networked animation word: through the
// player animation scripts or an animation class, the data the skeleton's bone controllers
// read, the pose of a player on a turret, the ground under a player, the interpolated aim
// angles and the gun-hand notes of animations.

#include <cstdint>

struct ClientEntity;
struct ClientInfo;
struct EntityState;
struct ClientGameGlobals;
struct DObj;
struct XAnimSet;

constexpr uint32_t CG_ANIM_TOGGLE_BIT = 0x800;

// Start-up: the player animation script of the level (its base name) and the player tree, and a
// tree for each client; shutdown lets them go.
void CG_LoadPlayerAnims(int localClient, const char* mapBaseName);
void CG_FreePlayerAnims(int localClient);
// Whether the client game's player animations are loaded: without them (a server in this
// process holds the script trees) a body is drawn as built, and nothing plays on it.
bool CG_PlayerAnimsLoaded();
// Each frame after the snapshots: the shared player-animation code's clock for the client game
// (the current snapshot's server time, the client game's time and frame time), which turns,
// blends and class-animation starts run on.
void CG_SetPlayerAnimTimes(int localClient);
void CG_UpdatePlayerAnimation(int localClient, ClientEntity* cent);
void CG_ApplyPlayerAnimToModel(int localClient, DObj* dobj, ClientEntity* cent);
// A turning legs animation near its end gives way to the idle its move type completes into, in
// the entity's state: 1 when that idle was started.
int CG_HoldTurnAnimation(int localClient, ClientEntity* cent);
int CG_StartIdleAfterTurn(int localClient, EntityState* es, ClientInfo* ci);
void CG_UpdateTurretMountedPose(int localClient, ClientEntity* cent);
void CG_ResetPlayerAnimation(int localClient, ClientGameGlobals* cgs, ClientEntity* cent, int reset);
void CG_UpdateGroundSurface(ClientEntity* cent, int entityNum);
void CG_CalcPlayerAimAngles(ClientGameGlobals* cgs, ClientEntity* cent, float fraction);
void CG_ProcessGunHandNotes(int localClient, int entityNum);
// The client's gun hand as its animation notes left it.
bool CG_IsGunHandLeft(int clientNum);

// One height level of a turret animation: the yaw sector and the blend to the next one, from the
// relative yaw, the weapon's yaw step per animation and the level's sector count.
struct CgTurretSector {
  int sector;
  float fraction;
};
CgTurretSector CG_TurretYawSector(float relativeYaw, float yawStep, int sectorCount);
// Raises "Player anim '%s' has no children" (a drop) for a node without children.
int CG_TurretAnimChildCount(const XAnimSet* anims, int node);
