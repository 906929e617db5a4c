#pragma once
// The split of a view's large lightmap list over the twelve "draw" workers, the screen
// rectangle a light's bounding sphere covers, and the constants every surface kind starts from.

#include <cstdint>

#include "render/backend/r_state_cache.h"

constexpr int R_DRAW_LIST_STREAMS = 5;
constexpr int R_DRAW_WORKER_LISTS = 12;

struct GfxSurfaceStream {
  uint32_t begin;
  uint32_t count;
};

// A draw list's five surface streams: the main stream of packed words and four streams of
// surfaces with 64-bit sort keys. Consecutive lists of a view follow each other.
struct GfxSplitDrawList {
  GfxSurfaceStream streams[R_DRAW_LIST_STREAMS];
};

// The merge priority (lower first) of the surface at that position of a stream.
using GfxStreamPriorityFn = uint16_t (*)(int stream, uint32_t position, const void* context);

// Gives lists[0 .. parts-1] nearly equal shares of lists[0]'s surfaces in merged order.
void R_SplitDrawListsForWorkers(GfxSplitDrawList* lists, int parts, GfxStreamPriorityFn priority, const void* context);

struct GfxScissorView {
  float eye[3];
  float axis[3][3];          // forward, left, up
  float viewProj[4][4];      // row vectors, relative to the eye
  float sidePlanes[4][4];    // right, left, top, bottom: normal and distance
  int16_t viewport[4];       // x, y, width, height
};

// {x, y, width, height} in the view's pixels; the whole viewport when the eye is inside.
void R_ComputeSphereScissor(const float* centre, float radius, const GfxScissorView* view, int16_t* out);

// The code state's mark that the surface defaults are set.
constexpr uint8_t GFX_CODE_SURFACE_DEFAULTS = 0x08;

// The per-surface code constants back at their defaults: material time and colour, surface float,
// head rotation and the material overrides.
void R_ResetSurfaceConstants(GfxCodeState* state);
// False when the surface has nothing to draw or its material is being unloaded; otherwise the
// per-surface constants start over and technique pass 0 is bound.
bool R_SetupSurfaceDefaults(GfxCmdBufContext context, const void* surface);
// The same constants for the bound technique's pass 1, without the tests or the mark.
void R_SetupSurfaceDefaultsPass1(GfxCmdBufContext context);
