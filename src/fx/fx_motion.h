#pragma once
// Where an element lives: placements (quaternion, then origin) and frames (origin, then axes),
// and the spawn origin, offset and frame of an element.

#include <cstdint>

#include "fx/fx_system.h"

constexpr uint32_t FX_ELEM_OFFSET_IN_AXES = 0x2;
constexpr uint32_t FX_ELEM_SHAPE_MASK = 0x30;
constexpr uint32_t FX_ELEM_SHAPE_SPHERE = 0x10;
constexpr uint32_t FX_ELEM_SHAPE_CYLINDER = 0x20;

struct FxElemFrame {
  float origin[3];
  float axis[3][3];
};

// Two unit axes perpendicular to a unit forward axis and to each other.
void FX_AxesFromForward(const float* forward, float* second, float* third);
// origin + local x axes.
void FX_FramePoint(const FxElemFrame* frame, const float* local, float* out);
void FX_TransformPoint(const FxFrame* placement, const float* local, float* out);
void FX_InverseTransformPoint(const FxElemFrame* frame, const float* world, float* out);
void FX_InvertPlacement(const FxFrame* p, FxFrame* out);
// a, then b: the rotation of a followed by that of b; origin = b's rotation of a's origin + b's.
void FX_ComposePlacements(const FxFrame* a, const FxFrame* b, FxFrame* out);
void FX_IdentityPlacement(FxFrame* out);
// Components and origin interpolated linearly, the quaternion normalised.
void FX_LerpPlacement(const FxFrame* a, const FxFrame* b, float f, FxFrame* out);
void FX_GetElemSpawnOrigin(const FxFrame* placement, const EffectElemDef* elemDef, uint32_t seed, float* out);
void FX_AddElemSpawnOffset(const FxFrame* placement, const EffectElemDef* elemDef, uint32_t seed, float* inout);
void FX_GetElemSpawnFrame(const EffectElemDef* elemDef, const FxEffect* effect, const FxFrame* placement,
                          uint32_t seed, FxElemFrame* frame, const FxView* view);
