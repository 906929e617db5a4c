#pragma once
// Per-frame view effects: the thermal view, the screen blur that moves to a target over a time,
// and the earthquakes that shake the view angles.

#include <cstdint>

constexpr int CG_BLUR_CLOCK_REAL = 1;  // real time; any other value: client-game time
constexpr int CG_MAX_EARTHQUAKES = 4;
constexpr const char* CG_THERMAL_VISION = "thermal";
constexpr const char* CG_THERMAL_CLUT = "clut_thermal";
// Player-state status bit: the thermal vision is given (not a sight).
constexpr uint32_t CG_STATUS_THERMAL_VISION = 0x8;

struct BlurTransition {
  int32_t priority;
  int32_t clock;
  int32_t startTime;  // 0 idle
  int32_t endTime;
  float from;
  float to;
  float current;
};

struct EarthquakeSlot {
  int32_t startTime;  // client-game ms
  float scale;
  float duration;  // ms
  float radius;    // 0 everywhere
  float origin[3];
  float strength;  // at the listener; negative outside the radius
  float fadedScale;
};

void CG_UpdateThermalView(int localClient);
bool CG_IsThermalActive(int localClient);

// Returns the end time.
int32_t CG_StartBlur(int localClient, int durationMs, float target, int clock, int priority);
void CG_UpdateBlur(int localClient);
float CG_GetBlur(int localClient);
void CG_ClearBlur(int localClient);
void CG_SaveBlur(int localClient, BlurTransition* out);
void CG_RestoreBlur(int localClient, const BlurTransition* in);

void CG_AddEarthquake(int localClient, float scale, int durationMs, const float* origin, float radius);
void CG_ApplyEarthquakes(int localClient);
void CG_ClearEarthquakes(int localClient);
// The quake's strength at the view origin now: fills its faded scale and strength.
void CG_EarthquakeStrength(int localClient, EarthquakeSlot* slot);
const EarthquakeSlot* CG_GetEarthquakeSlots(int localClient);
