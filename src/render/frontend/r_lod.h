#pragma once
// The renderer's level-of-detail state, as model code reads it.

#include <cstdint>

constexpr int R_LOD_RAMP_COUNT = 4;

struct R_LodSettings {
  float viewPos[3];
  float lodFactors[2];
  float ramps[R_LOD_RAMP_COUNT][2];  // scale, bias per ramp type
  int minLod;                        // the smallest level of detail allowed
  float streamingFactor;
};

// Filled from the client game's level-of-detail reference at each frame's scene set-up:
// ramp 1 takes the second scale and bias, the others the first.
extern R_LodSettings g_lodSettings;
