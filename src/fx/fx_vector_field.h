#pragma once
// Vector fields: volumes of boxes, each a constant vector or a grid of vectors sampled
// trilinearly, that add to or replace the velocity of the elements that integrate through them.
// Type-17 elements place instances of a "vectorfield" asset in the world; one table for every
// local client.

#include <cstddef>
#include <cstdint>

#include "core/math/math_types.h"
#include "fx/fx_system.h"

struct FxUpdateElem;

constexpr int FX_VECTOR_FIELD_INSTANCE_LIMIT = 256;
constexpr int FX_VECTOR_FIELDS_PER_EFFECT = 8;
constexpr uint32_t FX_VECTOR_FIELD_ADD = 1;
constexpr uint32_t FX_VECTOR_FIELD_SET = 2;
constexpr uint8_t FX_VECTOR_FIELD_CONSTANT = 1;
constexpr uint32_t FX_DVAR_HASH_VECTOR_FIELD_CONSTANT_BOXES = 0xA69FEC01;

// One box of a field, as the asset holds it: a constant vector (3 floats) or a grid of samples
// of 4 floats, width x depth x height, the first three used.
struct VectorFieldVolume {
  const float* data;
  float mins[3];
  float maxs[3];
  float cellSize[3];
  uint32_t width;
  uint32_t depth;
  uint32_t height;
  uint8_t flags;
  uint8_t pad[3];
  uint32_t kind;
  uint8_t unused[16];
};
static_assert(sizeof(VectorFieldVolume) == 80);
static_assert(offsetof(VectorFieldVolume, width) == 44 && offsetof(VectorFieldVolume, depth) == 48 &&
              offsetof(VectorFieldVolume, height) == 52 && offsetof(VectorFieldVolume, kind) == 60);

struct VectorField {
  const char* name;
  const VectorFieldVolume* volumes;
  float extents[3];  // the largest is the field's reach
  uint8_t pad[12];
  uint32_t volumeCount;
  uint32_t pad2;
};
static_assert(sizeof(VectorField) == 48);
static_assert(offsetof(VectorField, volumes) == 8 && offsetof(VectorField, volumeCount) == 40);

struct FxVectorFieldInstance {
  const VectorField* field;
  float origin[3];
  float axes[3][3];
  float offset[3];
  float strength;
  float scale;
  uint32_t inUse;
  uint32_t attached;
  uint32_t elem;
};

void FX_RegisterVectorFieldSetting();
// placement: origin then three axes. The instance index, or -1 when all are in use.
int FX_RegisterVectorField(const VectorField* field, const float* placement, uint32_t elemHandle);
void FX_UnregisterVectorFields(uint32_t elemHandle);
// The type-17 spawn step: the element's visual names the field; false without a field or an
// instance for it.
bool FX_SpawnVectorFieldElem(const EffectElemDef* elemDef, uint32_t seed, const float* origin, const Mat33 axis,
                             uint32_t elemHandle);
void FX_UpdateVectorFieldElem(EffectSystem* system, int32_t msecFrom, int32_t msecTo, FxEffect* effect,
                              uint32_t effectHandle, uint32_t elemHandle, const FxUpdateElem* context,
                              const EffectElemDef* elemDef);
int FX_FindVectorFieldsNear(const float* position, float radius, uint32_t* outIndices, int max);
// Adds the listed instances' samples of `kind` at the position; true when it lies in a box.
bool FX_SampleVectorFields(const float* position, float* outVector, uint32_t count, const uint32_t* indices,
                           uint32_t kind);
bool FX_SampleVectorField(const FxVectorFieldInstance* instance, const float* position, uint32_t kind, float* inout);
// The table, for tests and the save path.
FxVectorFieldInstance* FX_GetVectorFieldInstances();
void FX_ClearVectorFields();
// Load-time check of a field's boxes against their data: false names the first bad box.
bool FX_ValidateVectorField(const VectorField* field, uint32_t* outBadVolume);
