#pragma once
// The box slide move of entities that are not players (movers in slide mode, vehicles): one
// frame along the velocity, sliding along what the box touches, and the step slide move that
// climbs low obstacles on top of it.

#include <cstdint>

#include "collision/cm_trace.h"

constexpr int G_SLIDE_MAX_BUMPS = 4;
constexpr int G_SLIDE_MAX_PLANES = 5;
constexpr float G_SLIDE_GRAVITY = 800.0f;
constexpr float G_STEP_HEIGHT = 18.0f;

// Filled by the caller; the move reads and writes through it.
struct SlideMoveParams {
  float frameTime;  // seconds
  uint8_t gravity;
  uint8_t hasGroundPlane;
  uint8_t stopOnSolid;
  float* origin;
  float* velocity;
  Bounds box;            // as G_TraceBox takes it
  uint8_t* stuck;        // may be null: set to 1 when the box is found in solid
  const float* groundNormal;
  uint16_t passEntity;
  uint16_t hitEntity;  // out: 2047, or what the first blocking trace hit
  uint32_t clipMask;
  void (*clip)(const float* in, const float* normal, float* out);
};

// True when at least one trace was blocked.
bool G_SlideMove(SlideMoveParams* params);
// The slide, then the same move tried again from up to 18 units higher.
void G_StepSlideMove(SlideMoveParams* params);
