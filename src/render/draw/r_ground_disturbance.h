#pragma once
// The frame's ground disturbances: where entities moving over the ground stir it, and how far
// they moved, for the drawing of the ground they cross.

#include <cstdint>

constexpr int GFX_MAX_GROUND_DISTURBANCES = 30;

struct GfxGroundDisturbance {
  float origin[3];
  float displacement[3];
};

// Appends one; nothing when the frame's list is full.
void R_AddGroundDisturbance(const float* origin, const float* displacement);
const GfxGroundDisturbance* R_GetGroundDisturbances(int* count);
// The scene's reset empties the list.
void R_ClearGroundDisturbances();
