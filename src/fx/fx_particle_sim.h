#pragma once
// Particle-simulation elements: bursts of up to 1024 particles on ballistic arcs that bounce off
// the world. A pre-pass traces each path once, 16 particles per element update, into up to four
// arcs; drawing evaluates the arcs at each particle's age as short streaks facing the viewer.

#include <cstdint>

#include "fx/fx_draw.h"
#include "fx/fx_system.h"

struct FxUpdateElem;

// The type-10 element definition's parameters (its 52-byte extra record).
struct FxParticleSimParams {
  float gravity;      // along world up
  float bounce;
  float roughness;    // cone spread of the hit normal
  float stagger;      // each following particle is this much younger
  float length;       // of a streak, in time
  uint32_t count;     // 0: nothing
  float loopPeriod;   // 0: none
  float minSpeed, maxSpeed;
  float coneSpread;   // 1: the full sphere
  uint32_t word;
  float warpDuration;
  float warpBoost;
};
static_assert(sizeof(FxParticleSimParams) == 52);

constexpr int FX_PARTICLE_SIM_PARTICLE_LIMIT = 1024;
constexpr int FX_PARTICLE_PREPASS_STEP = 16;
constexpr float FX_PARTICLE_PATH_TIME = 5000.0f;
constexpr uint32_t FX_PARTICLE_CONTENTS = 0x2001;
constexpr uint32_t FX_SPARK_VERTS_PER_PARTICLE = 8;
constexpr uint32_t FX_SPARK_INDICES_PER_PARTICLE = 18;

struct FxSparkVertex {
  float position[3];
  float texCoord[2];
};
static_assert(sizeof(FxSparkVertex) == 20);

const FxParticleSimParams* FX_ParticleSimParams(const EffectElemDef* elemDef);
// Maps the element to its effect's record for the definition; the first element initialises it.
bool FX_AttachParticleSim(EffectSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle,
                          const EffectElemDef* elemDef, uint32_t seed);
void FX_StepParticlePaths(EffectSystem* system, const FxUpdateElem* u, FxElem* elem, uint32_t elemHandle);
void FX_PredictParticlePaths(int count, int maxSegments, float maxTime, float bounce, float roughness,
                             const float* gravity, FxParticleState* particles);
// false when the arc meets nothing within maxTime.
bool FX_TraceBallistic(const float* start, const float* velocity, const float* acceleration, float maxTime,
                       float* outHit, float* outNormal, float* outTime, float* outVelocity);
float FX_SmallestNonNegativeRoot(float a, float b, float c);
void FX_RandomConeDirection(const float* axis, float spread, float* out);
void FX_TimeWarp(float duration, float boost, float* outAge, float* outSpeed, float age);
// A particle's position at time t on its arc k.
void FX_ParticleArcPoint(const FxParticleState* p, int k, const float* gravity, float t, float* out);
// One piece from a to b (8 vertices: the piece, then its end twice); three pieces through four
// points. The texture cell is (u0, v0) + (du, dv).
void FX_DrawParticleStreak(FxSparkVertex* out, const float* a, const float* b, const float* viewOrigin, float halfWidth,
                           const float* cell);
void FX_DrawParticleRibbon(FxSparkVertex* out, const float (*points)[3], const float* viewOrigin, float halfWidth,
                           const float* cell);
void FX_DrawParticleSim(FxDrawState* state);
