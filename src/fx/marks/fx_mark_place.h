#pragma once
// Placing impact marks: a mark element's square projected along its forward axis, cut by the
// renderer's mark clipper into fragment sets, each stored as one mark.

#include <cstdint>

#include "fx/marks/fx_marks.h"

struct EffectElemDef;
struct GfxMarkEntityRequest;
struct FxFrame;
struct Material;

constexpr uint32_t FX_DVAR_HASH_STATIC_MODEL_MARKS = 0x851270A4;
constexpr uint32_t FX_DVAR_HASH_ENTITY_MARKS = 0xE267343F;
constexpr uint32_t FX_DVAR_HASH_OVERLAPPING_MARKS = 0x0F446496;
constexpr int FX_MARK_DEFAULT_OVERLAP_LIMIT = 5;
constexpr float FX_MARK_MIN_RADIUS = 0.1f;
constexpr uint32_t FX_MARK_MAX_FRAGMENTS = 2048;
constexpr uint32_t FX_MARK_MAX_POINTS = 6144;
constexpr int FX_MARK_TARGET_NONE = 2047;
constexpr int FX_MARK_PASS_WORLD = 0;
constexpr int FX_MARK_PASS_MODEL = 1;
constexpr uint16_t FX_MARK_REQUEST_NO_OWNER = 0xFFFF;

struct MarkCallbackContext {
  uint32_t localClient;
  const Material* materialA;
  const Material* materialB;
  float radius;
  const float* color;
  uint8_t fadeIn;
  uint8_t fadeOut;
  uint8_t fadeFlags;
  uint32_t slot;
};

void FX_SpawnMarkElement(int localClient, const EffectElemDef* elemDef, const FxFrame* frame, uint32_t seed,
                         int targetEntity, bool viewModel, bool noWorld, uint32_t slot);
void FX_ImpactMark(int localClient, const Material* worldMaterial, const Material* layeredWorldMaterial,
                   const Material* modelMaterial, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                   const float* origin, const float* rotationQuat, float rotation, const float* color, float radius,
                   int targetEntity, bool noWorld, bool viewModel, uint32_t slot);
void FX_MarkClipPass(MarkFragmentRequest* clip, int localClient, int pass, const Material* materialA,
                     const Material* materialB, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                     const float* origin, const float (*axes)[3], const float* color, float radius, int targetEntity,
                     bool noWorld, bool viewModel, uint32_t slot);
// The scene entities whose bounds the mark's sphere reaches (the animated models' boxes, the
// models' scaled radii, the brush models' placed boxes) and the animated model of the target
// entity as the owner; the slots the mark system keeps lists for.
void FX_BuildSceneMarkRequest(const float* origin, float radius, int targetEntity, GfxMarkEntityRequest* out);
void FX_MarkFragmentsCallback(void* context, uint32_t fragmentCount, MarkFragment* fragments, uint32_t pointCount,
                              GfxMarkFragVert* points, const float* origin, const float* axis);
// The new mark, or null when none was made.
Mark* FX_CreateMark(int localClient, uint32_t fragmentCount, uint32_t pointCount, const Material* materialA,
                    const Material* materialB, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                    MarkFragment* fragments, const MarkPoint* points, const float* origin, float radius,
                    const float* axis, const float* color, uint32_t slot);
