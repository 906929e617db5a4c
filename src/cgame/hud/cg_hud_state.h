#pragma once
// What the HUD reads of the client game beside the predicted player state: the per-client view
// records (kill cam, compass, crosshair, blur, view models) and the player values
// whose networked place is not named yet.

#include <cstdint>

struct DObj;
struct Material;
struct PlayerState;

constexpr int CG_WATER_LEVEL_UNDER = 4;

struct CgClientGameState {
  // Player values whose place in the networked player state is not named yet.
  int32_t maxHealth;
  int32_t weaponJitterState;  // 2 while jittering
  int32_t radarState;         // 1 while the radar is on
  uint32_t weaponLockFlags;   // bit 0 blinking, 1 steady, 2 top attack, 3 direct attack
  // The client game's own records.
  uint8_t killCam;
  int32_t killCamEntity;
  uint8_t invalidCmdHint;
  int32_t crosshairTraceDistance;
  float crosshairColor[3];
  int32_t crosshairEntityType;
  uint32_t crosshairFlags;  // bit 3 a friendly target under the crosshair, bit 4 an enemy
  float turretFov;
  int32_t groundSurfaceType;
  int32_t thirdPersonSpectating;  // 1 in third person
  uint8_t empJammed;
  DObj* viewModels[2];    // right hand, left hand
  int32_t viewModelUVAnimTime;
  uint8_t viewModelUVAnimTimeEnabled;
  const Material* lethalIcon;
  const Material* tacticalIcon;
};

// Null for a local client out of range.
CgClientGameState* CG_ClientGameState(int localClient);

// Crosshair colour with alpha; the kind of entity under the crosshair.
int CG_GetCrosshairColor(int localClient, float alpha, float* color);
// Whether the reticle zoom applies while aiming outside turrets and vehicles, with its value
// (4..20; 0 when not aiming there).
bool CG_GetReticleZoom(const PlayerState* ps, float* value);
// 0-4; CG_WATER_LEVEL_UNDER under the water surface.
int CG_GetWaterLevel(int localClient);
// Not on a turret, fully aimed (exactly 1) with a weapon whose javelin field is 1.
bool CG_IsJavelinActive(int localClient);
bool CG_IsKillCamEntityActive(int localClient);
// The icons of the lethal and tactical grenades.
const Material* CG_GetLethalIcon(int localClient);
const Material* CG_GetTacticalIcon(int localClient);
