#pragma once
// Effect definitions as the effects code reads them: lookup by name, the shared random table
// and the seed rules every effects routine uses.

#include <cstdint>

#include "fx/fx_types.h"

// Element types.
enum FxElemType : uint8_t {
  FX_ELEM_TYPE_SPRITE = 0,
  FX_ELEM_TYPE_ORIENTED_QUAD = 1,
  FX_ELEM_TYPE_SPHERE_SPRITE = 2,
  FX_ELEM_TYPE_TAIL_BEHIND = 3,
  FX_ELEM_TYPE_TAIL_AHEAD = 4,
  FX_ELEM_TYPE_TRAIL = 5,
  FX_ELEM_TYPE_FLARE = 6,
  FX_ELEM_TYPE_PARTICLE_SIM_ANIM = 7,
  FX_ELEM_TYPE_PARTICLE_CLOUD = 8,
  FX_ELEM_TYPE_SPARK_CLOUD = 9,
  FX_ELEM_TYPE_PARTICLE_SIM = 10,
  FX_ELEM_TYPE_MODEL = 11,
  FX_ELEM_TYPE_OMNI_LIGHT = 12,
  FX_ELEM_TYPE_SPOT_LIGHT = 13,
  FX_ELEM_TYPE_SOUND = 14,
  FX_ELEM_TYPE_MARK = 15,
  FX_ELEM_TYPE_CHILD_EFFECT = 16,
  FX_ELEM_TYPE_VECTOR_FIELD = 17,
};

constexpr uint32_t FX_ELEM_FRAME_MASK = 0x1C0;
constexpr uint32_t FX_ELEM_FRAME_WORLD = 0;
constexpr uint32_t FX_ELEM_FRAME_SPAWN = 0x40;
constexpr uint32_t FX_ELEM_FRAME_EFFECT = 0x80;
constexpr uint32_t FX_ELEM_FRAME_OFFSET_DIR = 0xC0;
constexpr uint32_t FX_ELEM_FRAME_VIEW = 0x100;
constexpr uint32_t FX_ELEM_CHILD_ROLL = 0x8;
constexpr uint32_t FX_ELEM_TIME_SEED = 0x1000;
// The emitted effect is the element's life effect, started at its birth and stopped at its death.
constexpr uint32_t FX_ELEM_LIFE_EFFECT = 0x80000000u;
constexpr uint32_t FX_ELEM_NEEDS_OCCLUSION_QUERY = 0x10000;
constexpr uint32_t FX_DEF_SAMPLE_LIGHTING = 1;
constexpr uint32_t FX_DEF_LIT = 4;
constexpr uint32_t FX_DEF_GATHERS_VECTOR_FIELDS = 32;

// The random table: 16361 seeds plus 30 offsets of uniform floats in [0, 1).
constexpr int FX_RAND_SEED_COUNT = 16361;
constexpr int FX_RAND_OFFSET_COUNT = 30;
constexpr int FX_RAND_TABLE_SIZE = FX_RAND_SEED_COUNT + FX_RAND_OFFSET_COUNT;
struct FxRandomTable {
  float values[FX_RAND_TABLE_SIZE];
};
extern const FxRandomTable fx_randomTable;

// Float draw at offset k of a seed; 16-bit draw: the low 16 bits of that entry's bits.
float FX_RandomFloat(uint32_t seed, int offset);
uint32_t FX_Random16(uint32_t seed, int offset);
// (sequence x 10111 + effectSeed + seedOffset + spawnTime) mod 16361, unsigned 32-bit.
uint32_t FX_ElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset, uint32_t spawnTime);
// The effect's 16-bit seed: from the start time when the definition asks for it, else rand().
uint32_t FX_EffectSeed(const EffectDef* def, int32_t startTime);

int FX_ElemDefCount(const EffectDef* def);
// Null for "", else the asset of that name (the default effect when missing).
const EffectDef* FX_FindEffectDef(const char* name);
const EffectVisual* FX_PickVisual(const EffectElemDef* elemDef, uint32_t seed);
void FX_RandomDirection(uint32_t seed, float out[3]);
bool FX_UsesTimeSeed(const EffectDef* def);
