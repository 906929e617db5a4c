#pragma once
// Small client-game helpers: the sniper breath hold, the view's water depth level, the default
// vision flag, the HDR colour split and a few text and state records.

#include <cstdint>

struct PlayerState;

constexpr int32_t CG_BREATH_GASP_MS = 4500;
constexpr float CG_BREATH_STRENGTH_RATE = 2.0f;  // per second
constexpr float CG_BREATH_COOLDOWN_S = 1.0f;
constexpr int CG_SHORT_TEXT_SIZE = 256;
constexpr int CG_TEXT_RECORD_SIZE = 256;

struct CgBreathHold {
  int32_t cooldownLeft;  // ms
  int32_t holdTimer;     // ms, -1 when not holding
  int32_t breathInLength;
  float strength;  // 0 to 1
};

struct CgTextRecord {
  int32_t length;
  int32_t capacity;
  char text[CG_TEXT_RECORD_SIZE];
};

void CG_UpdateBreathHold(int localClient);
const CgBreathHold* CG_GetBreathHold();
void CG_ResetHeartbeatState();
// 0 to 4 (4: the view at or below the surface).
int CG_GetWaterDepthLevel(int localClient);
// The level for the player's entity flags (crouched, prone) and the view's depth d below the
// surface (negative above it).
int CG_WaterDepthLevelAt(int32_t entityFlags, float depth);
// No centre print shows (its start time cleared; the text stays).
void CG_ClearCenterPrint(int localClient);
// Every overhead-name record of every local client zeroed: no name is seen or fading.
void CG_ClearNameFadeRecords();
void CG_ClearDefaultVisionFlag();
void CG_SetDefaultVisionFlag();
bool CG_IsDefaultVisionShown(int localClient);
bool CG_HasPerkBit31(const PlayerState* ps);
// The colour divided by its largest component and encoded to sRGB; returns the intensity.
float CG_SplitHdrColor(float* colour, float* intensity);
int CG_ResetTextRecord(CgTextRecord* record);
// A text of fewer than 256 characters with its terminator; a longer one leaves the buffer as
// it was. True when copied.
bool CG_CopyShortText(const char* text, char* buffer);
