#pragma once
// Reactive motion: foliage-like static models sway with the wind and react to the player, gusts,
// impulses (blasts) and benders (vehicles). Game code registers those during the client frame;
// the update turns them into one constants block, copied at the renderer's frame start, from
// which each visible reactive model's 16 motion vectors are evaluated.

#include <cstdint>

struct GpuBuffer;

constexpr int GFX_REACTIVE_GUSTS = 3;
constexpr int GFX_REACTIVE_IMPULSES = 30;
constexpr int GFX_REACTIVE_BENDERS = 30;
constexpr int GFX_REACTIVE_SLOTS = 15;
constexpr int GFX_REACTIVE_KEPT_BENDERS = 4;
constexpr int GFX_REACTIVE_MODEL_POINTS = 16;  // 16 vectors: one 256-byte block
constexpr uint32_t GFX_REACTIVE_MODEL_BLOCKS = 3472;

struct GfxReactiveGust {
  float origin[3];
  int32_t startMs;
  float strengthA, strengthB;
  float cosFrequency, cosAmplitude;
  float falloffExponent;
  float duration;  // seconds
  float value;
  float startSeconds;  // start time modulo 43200
};

struct GfxReactiveImpulse {
  float origin[3];
  float radius;
  float dir[3];
  float strength;
  float distSq;  // to the camera, at the update
  uint32_t tag;
};

struct GfxReactiveBender {
  float origin[3];
  float radius;
  float strength[4];
};

// One slot: position, radius or value, then direction and strength (impulses) or zeros.
struct GfxReactiveSlot {
  float origin[3];
  float radius;
  float dir[3];
  float strength;
};

struct GfxReactiveConstants {
  float wind[4];  // direction, strength
  float wave[4];  // A, B, phase time, C
  float pushAmplitude;
  uint32_t slotCount;
  uint32_t benderCount;
  GfxReactiveSlot slots[GFX_REACTIVE_SLOTS];
  GfxReactiveBender benders[GFX_REACTIVE_KEPT_BENDERS];
};

// What a reactive model gives the evaluation.
struct GfxReactiveModel {
  float factors[4];  // fx, fy, fz, fw
  float bend[4];
  const float (*points)[4];
  uint32_t pointCount;
};

void R_AddReactiveMotionGust(const GfxReactiveGust* desc);
void R_AddReactiveMotionImpulse(const float* origin, const float* direction, uint32_t tag);
void R_AddReactiveMotionBender(const float* origin);
// Once per client frame: time in seconds, the frame's time step and the view origin.
void R_UpdateReactiveMotion(float time, float frameTime, const float* viewOrigin);
const GfxReactiveConstants* R_GetReactiveMotionConstants();
// The renderer frame's copy of the block, for the jobs.
void R_SnapshotReactiveMotion();
const GfxReactiveConstants* R_GetReactiveMotionSnapshot();
// transform: three axis rows and the origin (12 floats); out: count vectors of four floats.
void R_ComputeReactiveMotion(const GfxReactiveModel* model, const float* transform, float scale, uint32_t count,
                             float (*out)[4]);
// The frame's model blocks, zeroed, and one constant buffer that holds them all: a block is bound
// at its 256-byte offset (the device makes one allocation per buffer, and drivers allow about 4096).
struct GfxReactiveMotionArea {
  float (*blocks)[GFX_REACTIVE_MODEL_POINTS][4];
  GpuBuffer* buffer;
};
// The two frames' areas.
GfxReactiveMotionArea* R_GetReactiveMotionArea(int frame);
void R_CreateReactiveMotionBuffers(GfxReactiveMotionArea* area);
void R_ReleaseReactiveMotionBuffers(GfxReactiveMotionArea* area);
void R_ResetReactiveMotion();
