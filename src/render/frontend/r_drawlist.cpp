#include "render/frontend/r_drawlist.h"

#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/frontend/r_warnings.h"

void R_CopyDrawSurfsToList(GfxDrawSurfArea* area, const GfxDrawSurf* surfs, uint32_t count, GfxDrawList* list) {
  // Scene jobs copy at once: the claim is one atomic add, given back when it overruns.
  if (count > GFX_MAX_DRAWSURFS) {
    R_WarnRateLimited(R_WARN_MAX_DRAWSURFS);
    return;
  }
  const uint32_t first = area->used.fetch_add(count, std::memory_order_relaxed);
  if (first > GFX_MAX_DRAWSURFS - count) {
    area->used.fetch_sub(count, std::memory_order_relaxed);
    R_WarnRateLimited(R_WARN_MAX_DRAWSURFS);
    return;
  }
  if (count) std::memcpy(&area->surfs[first], surfs, count * sizeof(GfxDrawSurf));
  list->surfaces = &area->surfs[first];
  list->surfaceCount = count;
}

void R_ClearDrawList(GfxDrawList* list) { *list = {}; }
