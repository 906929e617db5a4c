#pragma once
// How one element moves over an update: along its velocity graphs in closed form, or integrated
// with gravity and stepped through the world with bounces, rest and impact effects; the effects
// it spawns along its path, and elements that ride on a follow entity.

#include <cstdint>

#include "fx/fx_motion.h"
#include "fx/fx_system.h"

struct TraceResult;
struct Bounds;

// One sample of the velocity graphs: for the frame's axes (graph 0) and world axes (graph 1),
// the velocity at the sample and the displacement reached at it, each base + r(axis) x range.
// Velocities are per interval of the life, displacements per msec of life.
struct FxVelocityGraphSample {
  float velocity[3][2];
  float offset[3][2];
};
struct FxVelocitySample {
  FxVelocityGraphSample graph[2];
};
static_assert(sizeof(FxVelocitySample) == 96);

constexpr uint32_t FX_ELEM_DIE_ON_IMPACT = 1u << 9;
constexpr uint32_t FX_ELEM_EMIT_KEEPS_FRAME = 1u << 15;
constexpr uint32_t FX_ELEM_IMPACT_BY_SURFACE = 1u << 19;
constexpr uint32_t FX_ELEM_COLLIDE = 1u << 22;
constexpr uint32_t FX_ELEM_VECTOR_FIELDS = 1u << 23;
constexpr uint32_t FX_ELEM_GRAPH_LOCAL = 1u << 24;
constexpr uint32_t FX_ELEM_GRAPH_WORLD = 1u << 25;
constexpr uint32_t FX_ELEM_INTEGRATE = 1u << 26;
constexpr uint32_t FX_ELEM_PHYSICS = 1u << 27;
constexpr uint32_t FX_ELEM2_INHERIT_MASK = 0xF << 9;
constexpr uint8_t FX_REST_MOVING = 255;
constexpr uint16_t FX_EFFECT_FROZEN = 0x800;
constexpr int32_t FX_MOVE_STEP_MS = 50;

// The element update context, built on the stack for one update.
struct FxUpdateElem {
  uint32_t effectHandle;
  int elemDefIndex;
  FxEffect* effect;
  const EffectElemDef* elemDef;
  uint8_t restByte;
  FxElemFrame frame;
  uint32_t seed;
  uint32_t sequence;
  float life;
  int32_t begin, end;
  int32_t updateStart, updateEnd;
  float elapsed;
  float reciprocalLife;
  float* position;
  float* velocity;
  float world[3];
  uint32_t contact;
  uint64_t body;
  uint8_t landed;
  uint8_t emitsAlongPath;
};

// An element's life in msec from its seed.
int32_t FX_ElemLife(const EffectElemDef* elemDef, uint32_t seed);
// The rest byte of an element that came to rest at time t: life 255ths, below 255 (moving).
uint8_t FX_ElemRestByte(const FxUpdateElem* u, int32_t t);
// Velocity in units per second at msec of the element's life, added to base.
void FX_GetElemVelocity(const EffectElemDef* elemDef, uint32_t seed, float life, float msec, const FxElemFrame* frame,
                        const float* base, float* out);
// Advances position (in the frame) by the frame-axes graph from life fraction f1 to f2 and writes
// the world position, with the world-axes graph added.
void FX_GraphDisplacement(const FxUpdateElem* u, float f1, float f2, float* position, float* outWorld);
void FX_IntegrateElem(EffectSystem* system, FxUpdateElem* u, int32_t from, int32_t to);
int FX_MoveElem(EffectSystem* system, FxUpdateElem* u);
int FX_MoveElemColliding(EffectSystem* system, FxUpdateElem* u);
int FX_MoveElemStep(EffectSystem* system, FxUpdateElem* u, int32_t t1, int32_t t2, float* start);
int32_t FX_ElemImpact(EffectSystem* system, FxUpdateElem* u, const TraceResult* trace, int32_t t1, int32_t t2,
                      float* start);
void FX_TraceElem(TraceResult* result, const float* start, const float* end, const Bounds* box, uint32_t contents);
// The life effect follows the element, or effects are emitted along its path; 0 when an element
// that emits along its path reached its end.
int FX_UpdateElemEmission(EffectSystem* system, FxUpdateElem* u, FxElem* elem, const float* prevPosition);
// Returns the new emission remainder (256ths of the largest spacing).
uint8_t FX_EmitAlongPath(EffectSystem* system, const FxUpdateElem* u, const FxFrame* a, const FxFrame* b,
                         uint8_t remainder);
// 0..5 for the resting shell-eject definitions by name, -1 for any other.
int FX_ShellEjectKind(const char* name);

void FX_LoadElemFromFollowEntity(EffectSystem* system, const FxEffect* effect, FxElem* elem);
void FX_StoreElemFollowOffset(EffectSystem* system, const FxEffect* effect, FxElem* elem);
void FX_SetElemFollowOffset(EffectSystem* system, FxEffect* effect, int elemDefIndex);
