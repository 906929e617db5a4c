#include "render/draw/r_draw_lists.h"

#include <atomic>
#include <cstddef>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_scene_passes.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_techniques.h"

namespace {
// A view's code-mesh surface is the executor's code-mesh entry as it is.
static_assert(sizeof(GfxCodeMeshSurf) == 32 && offsetof(GfxCodeMeshSurf, triCount) == 8 &&
              offsetof(GfxCodeMeshSurf, baseVertex) == 12 && offsetof(GfxCodeMeshSurf, indices) == 16 &&
              offsetof(GfxCodeMeshSurf, firstArg) == 24 && offsetof(GfxCodeMeshSurf, argCount) == 26 &&
              offsetof(GfxCodeMeshSurf, specialModel) == 28);

// Draw jobs on the workers and the render thread draw lists at once: the log's slot is taken
// atomically.
struct ListDrawGlobals {
  GfxListDrawRecord log[R_LIST_DRAW_LOG_CAPACITY];
  std::atomic<int> count;
};
ListDrawGlobals s_listDraws;

// The technique slot family each drawer draws its list with.
uint32_t R_DrawerTechniqueType(GfxListDrawer drawer) {
  switch (drawer) {
    case R_DRAWER_PREPASS:
    case R_DRAWER_PREPASS_ALTERNATE: return 0;  // the variant of the draw names 0 or 3
    case R_DRAWER_SUN_CASCADE:
    case R_DRAWER_SUN_CACHED_PARTITION:
    case R_DRAWER_SUN_TRANSPARENCY:
    case R_DRAWER_SPOT_SHADOW:
    case R_DRAWER_SPOT_STATIC_MODELS:
    case R_DRAWER_SPOT_WORLD: return R_TECHNIQUE_SHADOW_CASTER;
    case R_DRAWER_EMISSIVE: return R_TECHNIQUE_EMISSIVE;
    case R_DRAWER_MOTIONBLUR:
    case R_DRAWER_POST_MOTIONBLUR: return 57;
    default: return 13;
  }
}

// The view's records hold the world's streams of the list and the scene's model surfaces.
void R_DrawListPart(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                    uint32_t variant, uint32_t part) {
  const int at = s_listDraws.count.fetch_add(1, std::memory_order_relaxed);
  if (at < R_LIST_DRAW_LOG_CAPACITY) s_listDraws.log[at] = {list, drawer, variant, context.cache->renderTarget, part};
  if (!view || list >= GFX_VIEW_DRAW_LIST_COUNT) return;
  GfxDrawSurfList surfs;
  R_InitViewDrawSurfList(&view->drawLists[list], drawer, &surfs, part);
  GfxBackEndData* frame = R_ListDrawFrame();
  if (part != GFX_LIST_PART_WORLD) {
    R_AddViewCodeMeshes(view, list, &surfs);
    R_AddFrameMarks(frame, list, &surfs);
    R_AddFrameClouds(frame, list, &surfs);
  }
  GfxDrawSurfContext draw = {context, &surfs.pass, surfs.pass.techniqueType, nullptr,
                             static_cast<uint8_t>(drawer == R_DRAWER_DEPTH_HACK ? 1 : 0), frame};
  switch (drawer) {
    // The depth prepass lays down the world, the static models and the model surfaces in the
    // technique type of its variant (0, or 3 with model ambient occlusion); the decal and
    // transparent prepass's alternative drawer takes them by distance, as those lists are drawn.
    case R_DRAWER_PREPASS: R_DrawSurfListBasic(&draw, &surfs, variant); break;
    case R_DRAWER_PREPASS_ALTERNATE: R_DrawSurfListBasicByDistance(&draw, &surfs, variant); break;
    // Depth alone: the streams one after another; the cached maps take the world's share
    // (the world-only map) and the static share of a list apart.
    case R_DRAWER_SPOT_SHADOW: R_DrawSurfListInOrder(&draw, &surfs); break;
    case R_DRAWER_SPOT_WORLD: R_DrawWorldRunsInOrder(&draw, &surfs); break;
    case R_DRAWER_SPOT_STATIC_MODELS: R_DrawSurfListInOrderNoWorld(&draw, &surfs); break;
    default: R_DrawSurfList(&draw, &surfs); break;
  }
}
}  // namespace

void R_InitViewDrawSurfList(const GfxDrawList* record, GfxListDrawer drawer, GfxDrawSurfList* out, uint32_t part) {
  *out = {};
  if (part != GFX_LIST_PART_OTHERS) {
    const GfxDrawListWorldStream& a = record->world[0];
    const GfxDrawListWorldStream& b = record->world[1];
    out->worldA = {a.words ? a.wordCount : 0u, a.words, a.keys};
    out->worldB = {b.words ? b.wordCount : 0u, b.words, b.keys};
    // The static models are the world's too.
    for (int k = 0; k < GFX_DRAW_LIST_STATIC_MODEL_STREAMS; k++) {
      const GfxDrawListStaticModels& m = record->staticModels[k];
      out->staticModels[k] = {m.surfs ? m.byteSize : 0u, m.surfs, m.instanceData};
    }
  }
  if (part != GFX_LIST_PART_WORLD) {
    out->models = {record->surfaces, record->surfaces ? record->surfaceCount : 0u};
    out->glass = {record->glass, record->glass ? record->glassCount : 0u};
  }
  out->pass.techniqueType = R_DrawerTechniqueType(drawer);
}

void R_AddViewCodeMeshes(const GfxViewInfo* view, uint32_t list, GfxDrawSurfList* out) {
  // The code-mesh number names the stream the entries index: 1 the translucent, 0 the emissive.
  int stream;
  switch (list) {
    case R_LIST_TRANS: stream = R_CODE_MESH_STREAM_TRANS; out->pass.codeMeshNumber = 1; break;
    case R_LIST_EMISSIVE: stream = R_CODE_MESH_STREAM_EMISSIVE; out->pass.codeMeshNumber = 0; break;
    default: return;
  }
  const GfxDrawList& codeMeshes = view->codeMeshLists[stream];
  out->codeMeshes = {codeMeshes.surfaces, codeMeshes.surfaces ? codeMeshes.surfaceCount : 0u};
}

void R_AddFrameMarks(const GfxBackEndData* frame, uint32_t list, GfxDrawSurfList* out) {
  // Marks lie on what the opaque lists drew: the decal list draws them, before the translucent
  // effects that may pass over them.
  if (list != R_LIST_DECAL || !frame) return;
  out->marks = {frame->markEntries, frame->markEntryCount};
}

void R_AddFrameClouds(const GfxBackEndData* frame, uint32_t list, GfxDrawSurfList* out) {
  // Clouds and sparks glow over the lit scene with the emissive effects.
  if (list != R_LIST_EMISSIVE || !frame) return;
  out->clouds = {frame->cloudEntries, frame->cloudEntryCount};
  out->sparks = {frame->sparkEntries, frame->sparkEntryCount};
}

void R_DrawViewListSurfaces(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant) {
  R_DrawListPart(context, view, list, drawer, variant, GFX_LIST_PART_ALL);
}

void R_DrawSurfListAllParts(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                            uint32_t variant) {
  R_DrawListPart(context, view, list, drawer, variant, GFX_LIST_PART_ALL);
}

void R_DrawSurfListWorldPart(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                             uint32_t variant) {
  R_DrawListPart(context, view, list, drawer, variant, GFX_LIST_PART_WORLD);
}

void R_DrawSurfListOtherParts(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list, GfxListDrawer drawer,
                              uint32_t variant) {
  R_DrawListPart(context, view, list, drawer, variant, GFX_LIST_PART_OTHERS);
}

int R_GetListDrawLog(const GfxListDrawRecord** records) {
  *records = s_listDraws.log;
  const int n = s_listDraws.count.load();
  return n < R_LIST_DRAW_LOG_CAPACITY ? n : R_LIST_DRAW_LOG_CAPACITY;
}

void R_ClearListDrawLog() { s_listDraws.count.store(0); }
