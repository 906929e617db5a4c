#pragma once
// Per-light object lists of the world's primary lights after its static ones: every object a
// light touches (its box, or its fixed light set) is handed to an appender, which for world
// surfaces adds the surface to the light's surface list.

#include <cstdint>

#include "core/math/math_cull.h"

struct GfxLight;
struct GfxKDop;

struct GfxLightListWorld {
  const GfxLight* lights;
  uint32_t lightCount;
  uint32_t staticLightCount;  // lights below it get no lists
  // Per light: its occluder volumes (none when the count is 0).
  const GfxKDop* const* occluders;
  const uint32_t* occluderCounts;
  // Per light: its surface list (null: none), the count in it and the room it has.
  uint32_t* const* surfaceLists;
  uint32_t* surfaceCounts;
  const uint32_t* surfaceCapacities;
};

constexpr uint8_t GFX_LIGHT_OBJECT_FIXED_SET = 0x02;
constexpr int GFX_LIGHT_SET_MAX = 4;

struct GfxLightListObject {
  uint8_t flags;  // GFX_LIGHT_OBJECT_FIXED_SET: the light set alone reaches it
  uint8_t lightSetCount;
  uint16_t lightSet[GFX_LIGHT_SET_MAX];
};

using GfxLightObjectAppender = uint32_t (*)(GfxLightListWorld* world, uint32_t light, uint32_t objectIndex);

void R_BuildLightObjectLists(GfxLightListWorld* world, const GfxLightListObject* object, const MathBox* bounds,
                             uint32_t objectIndex, GfxLightObjectAppender append);
// Appends to the light's surface list and returns the count before; a light without a list is
// left as it is. A full list keeps what it has and warns with the light's kind and origin.
uint32_t R_AppendLightSurfaceIndex(GfxLightListWorld* world, uint32_t light, uint32_t index);
