#pragma once
// Shell shock and flash-bang: the shock that the snapshot's player state names turns into a
// screen blur or flash, a sound treatment, a look control and a view kick.

#include <cstdint>

#include "bgame/bg_shellshock.h"

struct ClientGameGlobals;

constexpr int CG_SHELLSHOCK_NOISE_POINTS = 128;
constexpr int CG_SHELLSHOCK_REVERB_LEVEL = 3;

// A block of the client game's record; cleared with it at client-game start.
struct CgShellShockState {
  const ShellshockParms* params;
  int32_t startTime;  // ms of server time, 0: no shock
  int32_t duration;
  int32_t secondDuration;
  float lookSensitivityScale;  // 1.0 when no shock
  float viewKick[2];           // sideways, upward
  uint32_t capturePending;
  uint32_t captureDone;
  uint32_t captureClaimed;  // a HUD element captured part of the screen this frame
  int32_t endSoundMark;     // the end time whose end sound started, 0 none
};

// The 131 noise points: 128 inside the unit circle, then copies of the first three.
const float (*CG_ShellShockNoiseTable())[2];

void CG_SetShellShockState(ClientGameGlobals* cgs, const ShellshockParms* params, int32_t startTime,
                           int32_t duration, int32_t secondDuration);
// The frame's call before the update: the snapshot's shock, or none (an index outside the
// records is none).
void CG_SetShellShockFromSnapshot(int localClient);
void CG_UpdateShellShock(int localClient, const ShellshockParms* params, int32_t startTime, int32_t duration);
int32_t CG_GetShellShockBlendTime(int localClient);
int32_t CG_GetFlashbangedRemainingTime(int localClient);
void CG_UpdateShellShockBlur(int localClient, int32_t blurTime);
void CG_UpdateFlashbangScreen(int localClient);
void CG_CaptureShellShockScreen(int localClient);
void CG_StopShellShockSound(int localClient);
void CG_ApplyShellShockViewKick(ClientGameGlobals* cgs, float (*axis)[3]);
// Passes the end-sound mark through the restart archive.
void CG_ArchiveShellShockSoundMark(int localClient, struct MemFile* archive);
// The look control's turning-speed limits for the user commands (0: none).
void CG_SetInputScales(int localClient, float pitchLimit, float yawLimit);
// The viewport rectangle as fractions of the screen: the whole screen with one local client.
void CG_GetViewportRect(int localClient, float* x, float* y, float* width, float* height);
