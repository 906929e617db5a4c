#pragma once
// Impact marks onto the scene entities a placed mark touches.

#include <cstdint>

#include "render/frontend/r_scene_ents.h"

// What the mark placement found: per entry of each scene list, bit 0 set when the mark touches it.
struct GfxMarkEntityRequest {
  uint8_t dobjTouched[GFX_MAX_SCENE_DOBJS];
  uint8_t modelTouched[GFX_MAX_SCENE_MODELS];
  uint8_t brushTouched[GFX_MAX_SCENE_BRUSHES];
  uint16_t dobjCount, modelCount, brushCount;
  uint16_t ownerIndex;  // in the animated-model list
  uint16_t slotLimit;
  uint32_t markValue;
};

// Called by the mark placement while the device is not lost; the add operations run in list and
// entry order.
void R_AddMarksToSceneEntities(void* markBuffer, void* context, const GfxMarkEntityRequest* request, void* output,
                               uint32_t ownerSlot);
