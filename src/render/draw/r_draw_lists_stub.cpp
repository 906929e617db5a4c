/*
 * Keeps a log of list-draw requests. The four draw functions pass their arguments to
 * R_LogListDraw, differing just in the part value they add, and it appends to one shared array
 * that R_GetListDrawLog hands out and R_ClearListDrawLog empties by resetting the count. The count
 * is a plain int, so calls must not overlap across threads.
 */
#include "render/draw/r_draw_lists.h"

// Not built yet: no surface is drawn; each request is recorded.
namespace {
struct ListDrawStub {
  GfxListDrawRecord log[R_LIST_DRAW_LOG_CAPACITY];
  int count;
};
ListDrawStub s_listDraws;
}  // namespace

static void R_LogListDraw(GfxCmdBufContext context, uint32_t list, GfxListDrawer drawer, uint32_t variant,
                          uint32_t part) {
  // Once 256 records are held, later requests are dropped, so the log keeps the earliest ones.
  if (s_listDraws.count < R_LIST_DRAW_LOG_CAPACITY)
    s_listDraws.log[s_listDraws.count++] = {list, drawer, variant, context.cache->renderTarget, part};
}

void R_DrawViewListSurfaces(GfxCmdBufContext context, const GfxViewInfo*, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant) {
  R_LogListDraw(context, list, drawer, variant, GFX_LIST_PART_ALL);
}

void R_DrawSurfListAllParts(GfxCmdBufContext context, const GfxViewInfo*, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant) {
  R_LogListDraw(context, list, drawer, variant, GFX_LIST_PART_ALL);
}

void R_DrawSurfListWorldPart(GfxCmdBufContext context, const GfxViewInfo*, uint32_t list, GfxListDrawer drawer,
                             uint32_t variant) {
  R_LogListDraw(context, list, drawer, variant, GFX_LIST_PART_WORLD);
}

void R_DrawSurfListOtherParts(GfxCmdBufContext context, const GfxViewInfo*, uint32_t list, GfxListDrawer drawer,
                              uint32_t variant) {
  R_LogListDraw(context, list, drawer, variant, GFX_LIST_PART_OTHERS);
}

int R_GetListDrawLog(const GfxListDrawRecord** records) {
  *records = s_listDraws.log;
  // Needs no clamp, as the count stops at the capacity.
  return s_listDraws.count;
}

void R_ClearListDrawLog() { s_listDraws.count = 0; }
