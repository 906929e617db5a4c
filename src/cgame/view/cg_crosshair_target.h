#pragma once
// What the crosshair is on, asked once per scene set-up, and small services of the client view:
// the fade curve, the client view's rule settings and the action-slot key reset.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_settings.h"

constexpr uint32_t CG_WEAPFLAG_CROSSHAIR_FRIENDLY = 0x8;
constexpr uint32_t CG_WEAPFLAG_CROSSHAIR_ENEMY = 0x10;
constexpr uint8_t CG_CROSSHAIR_NO_TARGET = 255;
constexpr float CG_CROSSHAIR_TRACE_LENGTH = 8192.0f;
constexpr uint32_t CG_CROSSHAIR_CONTENTS = 0x2805821;
// Character-record word bit: the player does not show as a crosshair target.
constexpr uint32_t CG_CHARACTER_HIDDEN_FROM_CROSSHAIR = 1u << 27;
constexpr int32_t CG_EF_CROSSHAIR_HIDDEN = 0x1000;

// The copy of the crosshair bits and the distance to the hit (whole units, 0 none) are the HUD
// state's (CgClientGameState), which the Lua rows read.
struct CgCrosshairState {
  uint8_t targetEntity;
};

CgCrosshairState* CG_GetCrosshairState(int localClient);
void CG_UpdateCrosshairTarget(int localClient);
void CG_ClassifyPlayerTarget(int localClient, CgCrosshairState* state, int entityNum, const float* start,
                             const float* end, float fraction);
void CG_ClassifyVehicleTarget(int localClient, CgCrosshairState* state, int entityNum, const float* start,
                              const float* end, float fraction);

// A quintic ease from 1 at startTime to 0 after duration.
float CG_FadeCurve(int32_t startTime, int32_t now, int32_t duration);

// A 60-byte HUD record: its first word stays out of the saved state.
struct CgHudRecord {
  uint32_t first;
  uint32_t values[3];
  float vectors[3][3];
  uint32_t tail[2];
};
static_assert(sizeof(CgHudRecord) == 60);
static_assert(offsetof(CgHudRecord, values) == 4 && offsetof(CgHudRecord, vectors) == 16 &&
              offsetof(CgHudRecord, tail) == 52);
struct MemFile;
void CG_SerializeHudRecord(MemFile* stream, CgHudRecord* record);
void CG_ClearHudRecord(CgHudRecord* record);

// Start-up: the eight action-slot pressed flags.
void CG_ClearLocalClientSlot(int localClient);
