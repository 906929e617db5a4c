#pragma once
// The surface drawers of the scene's draw lists: each draws one list of a view on a command
// context with the drawing technique of its kind.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxBackEndData;
struct GfxDrawList;
struct GfxDrawSurfList;
struct GfxViewInfo;

enum GfxListDrawer : uint32_t {
  R_DRAWER_LIT,             // opaque, opaque1, glass opaque, post resolve lit
  R_DRAWER_LIGHTMAP,        // lightmap 1-12
  R_DRAWER_SSS,             // subsurface scattering
  R_DRAWER_DECAL,           // decal (variant 0)
  R_DRAWER_TRANS,           // trans (variant 1)
  R_DRAWER_POST_MOTIONBLUR,
  R_DRAWER_DEPTH_HACK,
  R_DRAWER_MOTIONBLUR,
  R_DRAWER_EMISSIVE,
  R_DRAWER_PREPASS,           // the depth-prepass technique of a view list
  R_DRAWER_PREPASS_ALTERNATE, // the decal and transparent prepass's alternative drawer
  R_DRAWER_SUN_CASCADE,
  R_DRAWER_SUN_CACHED_PARTITION,
  R_DRAWER_SUN_TRANSPARENCY,
  R_DRAWER_SPOT_SHADOW,
  R_DRAWER_SPOT_STATIC_MODELS,
  R_DRAWER_SPOT_WORLD,
};

// The parts of a list a drawer may draw on its own.
constexpr uint32_t GFX_LIST_PART_ALL = 0, GFX_LIST_PART_WORLD = 1, GFX_LIST_PART_OTHERS = 2;

// The draw-surface list of a view's list record as the drawer draws it: the record's world
// streams and model surfaces (the part's share of them), the drawer's technique type.
void R_InitViewDrawSurfList(const GfxDrawList* record, GfxListDrawer drawer, GfxDrawSurfList* out,
                            uint32_t part = GFX_LIST_PART_ALL);

// The view's code-mesh surfaces that list `list` draws (the translucent ones with "trans", the
// emissive ones with "emissive"), with the code-mesh number of their stream.
void R_AddViewCodeMeshes(const GfxViewInfo* view, uint32_t list, GfxDrawSurfList* out);
// The frame's mark entries go to the decal list's mark stream.
void R_AddFrameMarks(const GfxBackEndData* frame, uint32_t list, GfxDrawSurfList* out);
// The frame's particle clouds and sparks go to the emissive list's two 8-byte streams.
void R_AddFrameClouds(const GfxBackEndData* frame, uint32_t list, GfxDrawSurfList* out);

// Draws view list `list` (0..65) with the drawer; `variant` is the drawer's technique variant.
void R_DrawViewListSurfaces(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant);

// The parts of a list record: the world's streams alone, everything else, or all of it.
void R_DrawSurfListAllParts(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant);
void R_DrawSurfListWorldPart(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                             uint32_t variant);
void R_DrawSurfListOtherParts(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                              uint32_t variant);

// What the drawers were asked, in order (for tests).
struct GfxListDrawRecord {
  uint32_t list;
  GfxListDrawer drawer;
  uint32_t variant;
  uint32_t target;  // the context's bound target
  uint32_t part;    // GFX_LIST_PART_*
};
constexpr int R_LIST_DRAW_LOG_CAPACITY = 256;
int R_GetListDrawLog(const GfxListDrawRecord** records);
void R_ClearListDrawLog();
