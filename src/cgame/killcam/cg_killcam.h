#pragma once
// The killcam: the start and end of a replay that the snapshots announce, the subject the
// camera follows and the camera kind for what killed; the fast map restart; and the eleven
// cameras that show the kill.

#include <cstdint>

struct MemFile;

constexpr int CG_KILLCAM_WEAPON_COUNT = 5;
constexpr uint32_t CG_KILLCAM_TIME_A_HASH = 0x9309E4E8;  // killcamTimeA
constexpr uint32_t CG_KILLCAM_TIME_B_HASH = 0x9561B8B3;  // killcamTimeB

enum CgKillcamKind : uint32_t {
  CG_KILLCAM_NONE = 0,
  CG_KILLCAM_HELICOPTER = 1,
  CG_KILLCAM_GENERIC = 2,
  CG_KILLCAM_PROJECTILE = 3,
  CG_KILLCAM_PROJECTILE_TYPE3 = 4,
  CG_KILLCAM_MOVER = 5,
  CG_KILLCAM_ROCKET = 6,
  CG_KILLCAM_MOVER_AHEAD = 7,
  CG_KILLCAM_TURRET = 8,
  CG_KILLCAM_MISSILE = 9,
  CG_KILLCAM_HIGH = 10,
  CG_KILLCAM_PLAYER = 11,
  CG_KILLCAM_KIND_COUNT = 12,
};

// The depth of field the cameras hand to the view's depth-of-field step.
struct CgKillcamDof {
  float nearStart, nearEnd, farStart, farEnd, nearBlur, farBlur, focusDistance, aperture;
};

struct KillcamState {
  uint32_t active;
  int32_t startTime;  // the next snapshot's server time when it began
  int32_t endTime;
  uint16_t previousSubject;
  uint16_t currentSubject;
  int32_t rememberedEntity;  // a subject whose kind is settled, 2047 none
  uint32_t kind;             // CgKillcamKind, or a script mover's own 1..10
  uint32_t subKind;          // 0..4
  float vehicleOffset[3];    // height, back, up
  int32_t freezeTime;
  int32_t secondWord;
  // The cameras' record: the subject's position E, angles A, the look-at point T, the last E,
  // and the follow cameras' freeze.
  float position[3];
  float angles[3];
  float lookAt[3];
  uint8_t previousValid;
  float previousPosition[3];
  int32_t freezeStart;  // 0 not frozen
  float freezeDuration;
  float frozenPosition[3];
  float freezeVelocity[3];  // units per ms
  CgKillcamDof dof;
};

KillcamState* CG_GetKillcamState(int localClient);
// Shown while active with a kind other than 0.
bool CG_IsKillCamEntityActive(int localClient);
// A killcam runs whose camera keeps the night vision and the friend-or-foe marks off.
bool CG_IsExcludedKillcam(int localClient);

void CG_UpdateKillcamTracking(int localClient);
void CG_ResetKillcamTurrets(int localClient);
void CG_ReplayKillcamWeaponEffects(int localClient);
// The 'O' command: a weapon joins the list unless it is there or the list is full.
void CG_AddKillcamEffect(int localClient, int weapon);
void CG_RestartLevel(int localClient, int keepScores);
void CG_ResetForMapRestart(int localClient, int keepScores);

// The frame's refresh of E, A and T from the subject and the look-at entity.
void CG_UpdateKillCamTargets(int localClient);
void CG_KillcamCamera(int mode, int localClient);
void CG_KillcamSetPlayerPosition(int localClient);
void CG_RegisterViewDvars();
