#pragma once
// The frame's shared draw-surface area and the view draw-list records that point into it.

#include <atomic>
#include <cstdint>

constexpr uint32_t GFX_MAX_DRAWSURFS = 16384;

// A scene draw surface: two 64-bit words that sort as one 128-bit key, high word first.
struct GfxDrawSurf {
  uint64_t fields;
  uint64_t kindFields;
};
static_assert(sizeof(GfxDrawSurf) == 16);

struct GfxDrawSurfArea {
  GfxDrawSurf surfs[GFX_MAX_DRAWSURFS];
  std::atomic<uint32_t> used;
};

// The view draw list the copies attach to.
struct GfxDrawList;

// Copies count surfaces behind the area's used part and points the list at them; an area that
// cannot take them all gives warning 28 and leaves the list as it was.
void R_CopyDrawSurfsToList(GfxDrawSurfArea* area, const GfxDrawSurf* surfs, uint32_t count, GfxDrawList* list);
void R_ClearDrawList(GfxDrawList* list);
