#pragma once
// The scene's special-model record, copied into the back-end frame for the model draws.

#include <cstddef>
#include <cstdint>

constexpr int GFX_MAX_SCENE_SPECIAL_MODELS = 256;  // index 0 means none

// Also the draws' model-lighting record: flags bit 0 the alternate view mode, bits 17-19 the
// lighting mode, bit 20 the extended block in use.
struct GfxSceneSpecialModel {
  uint32_t flags;  // render flags & GFX_RF_SPECIAL
  float fade;
  uint32_t extra;
  float alpha;
  float boneRotation[4];
  uint32_t extended[10];
  uint32_t extendedLast;
};
static_assert(sizeof(GfxSceneSpecialModel) == 76);
static_assert(offsetof(GfxSceneSpecialModel, boneRotation) == 16 && offsetof(GfxSceneSpecialModel, extended) == 32 &&
              offsetof(GfxSceneSpecialModel, extendedLast) == 72);
