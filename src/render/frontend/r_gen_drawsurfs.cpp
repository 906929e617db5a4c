/*
 * Builds the draw lists of a scene view in a worker job that runs in four stages and queues itself
 * again after each of the first three. Stage 0 restarts the frame's draw-surface area and sends
 * the scene entities off, stage 1 merges light bits, prepares lights and shadows and builds the
 * opaque lists, stage 2 adds marks, glass, decals and transparent surfaces, and stage 3 adds
 * effects, flares and emissive surfaces. Stages share one static state, indexed by view, so
 * R_SetGenDrawSurfsTarget has to name a view's frame and view info before its job starts. A draw
 * job may start as soon as it is queued, so each list is filled first and queued afterwards.
 */
#include "render/frontend/r_gen_drawsurfs.h"

#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "fx/marks/fx_mark_draw.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_compute_cmds.h"
#include "render/backend/r_device.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_mark_draw.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_flare_submit.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_sparks.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/frontend/r_sun_shadow.h"
#include "render/frontend/r_view_light_lists.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_glass_surfaces.h"

namespace {

constexpr uint32_t R_DVAR_HASH_SUN_SHADOW_DRAW_JOBS = 0xC8FEBB11;
// Bounds both the list records kept per view and the lists R_ViewList hands out. A list number
// from 66 on has no record of its own; R_GetDrawListInfo takes it to the one 66 places lower.
constexpr int R_LIST_RECORDS = 66;
// The job queues a further stage while its own is below this, so raising it also needs a new case
// in the switch.
constexpr int GFX_LAST_STAGE = 3;

// Neither pointer is owned, and either may be null; the helpers below test for that and then do
// nothing for the view.
struct GenTarget {
  GfxBackEndData* frame;
  GfxViewInfo* info;
};

// The one instance is static and so starts zeroed: until a target is set, a view has no frame, no
// view info and no active list record. Targets and records are kept per view, while the light
// sources and the early-draw flag are shared by all views.
struct GenState {
  GenTarget targets[GFX_MAX_SCENE_VIEWS];
  GfxDrawListInfo info[GFX_MAX_SCENE_VIEWS][R_LIST_RECORDS];
  // One row per source of light use and one bit per primary light, 32 lights to a word.
  uint32_t sources[GFX_PLS_COUNT][GFX_PRIMARY_LIGHT_WORDS];
  // Written anew by each view's stage 1, so it holds the answer of the stage that ran last,
  // whichever view that was.
  uint8_t earlyDraw;
};
GenState s_gen;
// Picked by the frame index modulo the number of back-end frames, which keeps frames that are in
// flight together in separate areas.
GfxDrawSurfArea s_drawSurfAreas[GFX_BACKEND_FRAME_COUNT];

// Gives an index that always fits the per-view arrays. A null view or an index out of range falls
// to slot 0 and so works on the first view's target.
int R_ViewSlot(const GfxSceneView* view) {
  return view && view->viewIndex >= 0 && view->viewIndex < GFX_MAX_SCENE_VIEWS ? view->viewIndex : 0;
}

uint32_t R_EntitySortMode(const GfxSceneParms* sceneParms) {
  return sceneParms->def.noDynamicLights ? GFX_SORT_MODE_NO_DYNAMIC_LIGHTS : GFX_SORT_MODE_DEFAULT;
}

// The origin is copied but the view is kept as a pointer, so the view must live as long as anyone
// reads the record. The list number is not checked here: it must be below R_LIST_RECORDS.
void R_SetListInfo(const GfxSceneView* view, uint32_t list, uint32_t sortMode, uint32_t mode0, int32_t mode1) {
  GfxDrawListInfo* info = &s_gen.info[R_ViewSlot(view)][list];
  info->sortMode = sortMode;
  info->view = view;
  for (int k = 0; k < 3; k++) info->origin[k] = view->viewParms.parms.origin[k];
  info->active = 1;
  info->mode0 = mode0;
  info->mode1 = mode1;
}

// Null when the view has no view info yet or the number is past the records, so callers test the
// result instead of the number.
GfxDrawList* R_ViewList(const GfxSceneView* view, uint32_t list) {
  GfxViewInfo* info = s_gen.targets[R_ViewSlot(view)].info;
  return info && list < R_LIST_RECORDS ? &info->drawLists[list] : nullptr;
}

// Appends an entity surface buffer to a view list; a buffer the frame cannot take is dropped whole.
void R_AppendEntityBuffer(const GfxSceneView* view, int buffer, uint32_t list) {
  const GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  GfxDrawList* target = R_ViewList(view, list);
  const GenTarget& t = s_gen.targets[R_ViewSlot(view)];
  // An empty buffer leaves the target exactly as it was, including entity surfaces from earlier.
  // That is why lists that nothing else clears go through R_SetEntityBuffer.
  if (!target || b->count[buffer] <= 0) return;
  R_CopyDrawSurfsToList(R_GetFrameDrawSurfArea(t.frame), b->base[buffer], static_cast<uint32_t>(b->count[buffer]),
                        target);
}

// The same for a list whose entity part nothing else clears each frame: an empty buffer
// empties it.
void R_SetEntityBuffer(const GfxSceneView* view, int buffer, uint32_t list) {
  GfxDrawList* target = R_ViewList(view, list);
  if (!target) return;
  // Empties the entity part alone; the world streams, static models and glass of the list stay
  // attached.
  target->surfaces = nullptr;
  target->surfaceCount = 0;
  R_AppendEntityBuffer(view, buffer, list);
}

bool R_BufferHasSurfaces(int buffer) { return R_GetSceneEntBuffers()->count[buffer] > 0; }

// Works on a copy because the caller's command is const. Everything but the stage number is
// carried on, so the later stages see the same view, scene parameters and shadow setting.
void R_QueueNextStage(const GfxGenDrawSurfsCmd* cmd) {
  GfxGenDrawSurfsCmd next = *cmd;
  next.stage++;
  R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &next);
}

// Raises the frame's flag for a finished step; stage 0 has none. The job raises flag 1 before it
// builds that stage's entity lists, but flags 2 and 3 after theirs.
void R_MarkStage(const GfxSceneView* view, int stage) {
  GfxBackEndData* frame = s_gen.targets[R_ViewSlot(view)].frame;
  if (!frame) return;
  if (stage == 1) R_SetFrameFlag(frame->stage1Ready);
  if (stage == 2) R_SetFrameFlag(frame->stage2Ready);
  if (stage == 3) R_SetFrameFlag(frame->stage3Ready);
}

// Called in place of the stage flags when the job stops early, so that whoever waits for those
// flags has something else to see.
void R_AbandonViewFrame(const GfxSceneView* view) {
  GfxBackEndData* frame = s_gen.targets[R_ViewSlot(view)].frame;
  if (frame) R_SetFrameFlag(frame->abandoned);
}

// The stream number serves twice, as the source stream and as the index of the view's list that
// receives it.
void R_CopyCodeMeshStreamToView(const GfxSceneView* view, int stream) {
  GfxViewInfo* info = s_gen.targets[R_ViewSlot(view)].info;
  if (info) R_AddCodeMeshSurfsToView(&info->codeMeshLists[stream], stream);
}

// The view's world streams and static-model sub-lists, complete once "add bsp" and "add
// staticmodel" are done, become the world part of its lists.
void R_AttachWorldStreams(const GfxSceneView* view) {
  const GfxBspView* bsp = R_GetSceneBspView(view->viewIndex);
  const GfxStaticModelView* smodel = R_GetSceneStaticModelView(view->viewIndex);
  // Without both outputs the lists are not touched at all, as there is nothing complete to attach.
  if (!bsp || !smodel) return;
  for (uint32_t l = 0; l < GFX_BSP_VIEW_LISTS && l < R_LIST_RECORDS; l++) {
    GfxDrawList* list = R_ViewList(view, l);
    // Within this loop the number is in range, so null means that the view has no view info. That
    // holds for the remaining lists too, and the loop can end.
    if (!list) return;
    for (int k = 0; k < 2; k++) {
      const GfxBspStreamOutput& out = bsp->lists[l][k];
      if (!out.words || !out.keys) {
        // Written as empty instead of skipped, otherwise the list would keep pointing at the
        // stream of an earlier frame.
        list->world[k] = {};
        continue;
      }
      // Done before the stream is attached, so a reader of the list finds the keys already closed
      // up.
      R_CloseUpBspStreamKeys(&out);
      list->world[k] = {out.wordCount, out.words, out.keys};
    }
    for (int k = 0; k < GFX_DRAW_LIST_STATIC_MODEL_STREAMS; k++) {
      const GfxStaticModelListOutput& out = smodel->lists[l][k];
      // A stream needs both a length and a start. With either missing, an empty record replaces
      // whatever the list held before.
      list->staticModels[k] = out.length && out.start ? GfxDrawListStaticModels{out.length, out.start, out.instanceBase}
                                                      : GfxDrawListStaticModels{};
    }
  }
}

// The frame's glass, both surface lists in their drawing order, is drawn with the view's "glass
// opaque" list; the first view takes the lists, later views of the frame draw the same.
void R_AttachGlassSurfaces(const GfxSceneView* view) {
  GfxBackEndData* frame = s_gen.targets[R_ViewSlot(view)].frame;
  GfxDrawList* list = R_ViewList(view, R_LIST_GLASS_OPAQUE);
  if (!frame || !list) return;
  // A count other than zero doubles as the mark that an earlier view has collected the glass. In a
  // frame without glass the count stays 0 and each view asks again, which costs two count calls.
  if (!frame->glassSurfaceCount && (R_GetGlassSurfaceCount(0) || R_GetGlassSurfaceCount(1))) {
    GlassSurfaceList first = {frame->glassSurfaces, 0};
    R_CollectGlassSurfacesFirst(&first, GFX_GLASS_SURF_LIMIT);
    // The second collection continues right behind the first and gets what room is left: with a
    // limit of 100 and 30 surfaces from the first, it starts at entry 30 and may add 70. Both
    // together therefore stay within the frame's array.
    GlassSurfaceList second = {frame->glassSurfaces + first.count, 0};
    R_CollectGlassSurfacesSecond(&second, GFX_GLASS_SURF_LIMIT - first.count);
    frame->glassSurfaceCount = first.count + second.count;
  }
  // The list points into the frame's array instead of holding a copy, so that array must stay
  // unchanged while draw jobs of any view can read it.
  list->glass = frame->glassSurfaceCount ? frame->glassSurfaces : nullptr;
  list->glassCount = frame->glassSurfaceCount;
}

// Queues draw jobs for the depth-hack lists and the prepasses; the main opaque, lightmap and
// subsurface lists are filled here but queued in stage 2, once the light lists are handed over.
// The world streams come first because the lightmap lists below are copied from the first of them
// and need its world part.
void R_BuildEntityListsStage1(const GfxSceneView* view, const GfxSceneParms* sceneParms) {
  R_AttachWorldStreams(view);
  const uint8_t flags = view->sceneFlags;
  const uint32_t sort = R_EntitySortMode(sceneParms);
  R_SetListInfo(view, R_LIST_DEPTH_HACK, sort, 0, 0);
  R_AppendEntityBuffer(view, GFX_SEB_DEPTH_HACK, R_LIST_DEPTH_HACK);
  R_QueueDrawListJob(view, R_LIST_DEPTH_HACK, WRKCMD_DRAW);
  if (!(flags & GFX_SCENE_NO_SUBSURFACE)) {
    R_SetListInfo(view, R_LIST_DEPTH_HACK_SSS, sort, 0, 0);
    R_AppendEntityBuffer(view, GFX_SEB_DEPTH_HACK_SSS, R_LIST_DEPTH_HACK_SSS);
    R_QueueDrawListJob(view, R_LIST_DEPTH_HACK_SSS, WRKCMD_DRAW);
  }
  R_SetListInfo(view, R_LIST_OPAQUE, sort, 0, -1);
  if (!(flags & GFX_SCENE_NO_PREPASS)) R_QueueDrawListJob(view, R_LIST_OPAQUE_PREPASS, WRKCMD_DRAW);
  R_SetListInfo(view, R_LIST_LIGHTMAP_FIRST, sort, 1, 0);
  const bool twelve = (flags & GFX_SCENE_TWELVE_LIGHTMAP_LISTS) != 0;
  for (uint32_t l = R_LIST_LIGHTMAP_FIRST + 1; l <= R_LIST_LIGHTMAP_FIRST + 11; l++) {
    // The world's split by lightmap fills the twelve lists; each starts as list 1.
    s_gen.info[R_ViewSlot(view)][l] = s_gen.info[R_ViewSlot(view)][R_LIST_LIGHTMAP_FIRST];
    // The copy takes the stream pointers, not the surfaces, so all twelve lists refer to the same
    // data. Without the twelve-list flag the other eleven are emptied, which drops what an earlier
    // frame left there.
    GfxDrawList* list = R_ViewList(view, l);
    GfxDrawList* first = R_ViewList(view, R_LIST_LIGHTMAP_FIRST);
    if (list && first) *list = twelve ? *first : GfxDrawList{};
  }
  if (!(flags & GFX_SCENE_NO_LIGHTMAP_PREPASS)) {
    // Either twelve prepass jobs, first to first + 11, or just the first, to match the lists
    // filled above.
    const uint32_t last = twelve ? R_LIST_LIGHTMAP_PREPASS_FIRST + 11 : R_LIST_LIGHTMAP_PREPASS_FIRST;
    for (uint32_t l = R_LIST_LIGHTMAP_PREPASS_FIRST; l <= last; l++) R_QueueDrawListJob(view, l, WRKCMD_DRAW);
  }
  R_SetListInfo(view, R_LIST_OPAQUE1, sort, 0, -1);
  R_AppendEntityBuffer(view, GFX_SEB_OPAQUE1, R_LIST_OPAQUE1);
  if (!(flags & GFX_SCENE_NO_PREPASS)) R_QueueDrawListJob(view, R_LIST_OPAQUE1_PREPASS, WRKCMD_DRAW);
  if (!(flags & GFX_SCENE_NO_SUBSURFACE)) {
    R_SetListInfo(view, R_LIST_SSS, sort, 0, -1);
    R_AppendEntityBuffer(view, GFX_SEB_SSS, R_LIST_SSS);
    if (!(flags & GFX_SCENE_NO_PREPASS)) R_QueueDrawListJob(view, R_LIST_SSS_PREPASS, WRKCMD_DRAW);
  }
  // This list and the next take a fixed sort mode, whatever the scene says about dynamic lights.
  // Their jobs are queued in stage 2, and then only if their buffers have surfaces.
  R_SetListInfo(view, R_LIST_POST_RESOLVE_LIT, GFX_SORT_MODE_DEFAULT, 0, 0);
  R_AppendEntityBuffer(view, GFX_SEB_POST_RESOLVE_LIT, R_LIST_POST_RESOLVE_LIT);
  R_SetListInfo(view, R_LIST_DEPTH_HACK_DOF, GFX_SORT_MODE_NO_DYNAMIC_LIGHTS, 1, -1);
  R_AppendEntityBuffer(view, GFX_SEB_DEPTH_HACK_DOF, R_LIST_DEPTH_HACK_DOF);
}

// Fills everything that remains for the lit pass and queues its jobs at the end. The order
// matters: the jobs may run at once, so marks, glass and light lists have to be in place before
// the first main list is queued.
void R_BuildEntityListsStage2(const GfxSceneView* view) {
  const uint8_t flags = view->sceneFlags;
  // The frame's marks: the first view takes them. The glass copies join with their owner.
  if (GfxBackEndData* frame = s_gen.targets[R_ViewSlot(view)].frame) {
    // Emitted into local lists first, because the call may find nothing for a later view.
    GfxMarkList world = {}, models = {};
    R_EmitWorldMarkSurfs(frame->worldMarks, &world, GFX_MARK_SURF_LIMIT, frame->worldMarkInfos);
    R_EmitModelMarkSurfs(frame->modelMarks, &models, GFX_MARK_SURF_LIMIT);
    // Stored only when something was emitted, so a later view that finds no marks does not wipe
    // out the lists an earlier view took.
    if (world.count) frame->worldMarkList = world;
    if (models.count) frame->modelMarkList = models;
    if (world.count || models.count) R_BuildFrameMarkEntries(frame);
  }
  R_SetListInfo(view, R_LIST_GLASS_OPAQUE, GFX_SORT_MODE_DEFAULT, 0, -1);
  R_AttachGlassSurfaces(view);
  R_CopyCodeMeshStreamToView(view, R_CODE_MESH_STREAM_TRANS);
  R_SetListInfo(view, R_LIST_DECAL, GFX_SORT_MODE_DEFAULT, 0xFFFFFFFFu, 0);
  R_SetListInfo(view, R_LIST_TRANS, GFX_SORT_MODE_DEFAULT, 0, 0);
  R_SetListInfo(view, R_LIST_MOTIONBLUR, GFX_SORT_MODE_MOTIONBLUR, 0xFFFFFFFFu, 0);
  R_AppendEntityBuffer(view, GFX_SEB_MOTIONBLUR, R_LIST_MOTIONBLUR);
  R_AppendEntityBuffer(view, GFX_SEB_DECAL, R_LIST_DECAL);
  GfxDynamicLightView* lights = R_GetViewDynamicLights(R_ViewSlot(view));
  GfxViewInfo* info = s_gen.targets[R_ViewSlot(view)].info;
  // The light views are set up for this view's origin before the lit view is built and both are
  // handed over.
  if (lights && lights->dynamicLightCount) R_SetupDynamicLightViews(lights, view->viewParms.parms.origin);
  const GfxLitView* litView = nullptr;
  if (lights && lights->dynamicLightCount) {
    litView = R_BuildLightListLitView(view->viewIndex, lights->lights->lights, lights->lights->count,
                                      lights->shadowedLights);
  }
  // Called even when the view has no dynamic light. It then gets null for the lights and the lit
  // view, so the hand-over still takes place for this view.
  R_HandOverLightLists(lights && lights->dynamicLightCount ? lights : nullptr, &view->viewParms.parms, info, litView);
  R_AppendEntityBuffer(view, GFX_SEB_TRANS, R_LIST_TRANS);
  // With no surfaces in the buffer no job is queued for the list below either, so the view's
  // switch is turned off to agree with that.
  if (info && !R_BufferHasSurfaces(GFX_SEB_DEPTH_HACK_DOF)) info->depthHackDof = 0;
  if (!(flags & GFX_SCENE_NO_PREPASS)) {
    R_QueueDrawListJob(view, R_LIST_DECAL_PREPASS, WRKCMD_DRAW);
    R_QueueDrawListJob(view, R_LIST_TRANS_PREPASS, WRKCMD_DRAW);
  }
  R_QueueDrawListJob(view, R_LIST_OPAQUE, WRKCMD_DRAW);
  if (!(flags & GFX_SCENE_NO_SUBSURFACE)) R_QueueDrawListJob(view, R_LIST_SSS, WRKCMD_DRAW);
  const uint32_t lastLightmap = (flags & GFX_SCENE_TWELVE_LIGHTMAP_LISTS) ? R_LIST_LIGHTMAP_FIRST + 11 : R_LIST_LIGHTMAP_FIRST;
  for (uint32_t l = R_LIST_LIGHTMAP_FIRST; l <= lastLightmap; l++) R_QueueDrawListJob(view, l, WRKCMD_DRAW);
  // These four are queued even if their entity part is empty, since world, glass or code-mesh
  // surfaces may fill them. The lists after them depend on an entity buffer or on the view's
  // motion blur and are queued under that condition.
  for (uint32_t l : {R_LIST_OPAQUE1, R_LIST_GLASS_OPAQUE, R_LIST_DECAL, R_LIST_TRANS}) {
    R_QueueDrawListJob(view, l, WRKCMD_DRAW);
  }
  if (R_BufferHasSurfaces(GFX_SEB_POST_RESOLVE_LIT)) R_QueueDrawListJob(view, R_LIST_POST_RESOLVE_LIT, WRKCMD_DRAW);
  if (R_BufferHasSurfaces(GFX_SEB_DEPTH_HACK_DOF)) R_QueueDrawListJob(view, R_LIST_DEPTH_HACK_DOF, WRKCMD_DRAW);
  if (info && info->motionBlur) R_QueueDrawListJob(view, R_LIST_MOTIONBLUR, WRKCMD_DRAW);
}

void R_BuildEmissiveList(const GfxSceneView* view, const GfxSceneParms* sceneParms) {
  // Without spot-shadow slots (the spot shadows are not set up yet) the lit pass's modes apply.
  const uint32_t sort = sceneParms->def.noDynamicLights ? GFX_SORT_MODE_NO_DYNAMIC_LIGHTS : 9;
  R_SetListInfo(view, R_LIST_EMISSIVE, sort, 1, 0);
  R_AppendEntityBuffer(view, GFX_SEB_EMISSIVE, R_LIST_EMISSIVE);
  R_QueueDrawListJob(view, R_LIST_EMISSIVE, WRKCMD_DRAW);
}

void R_BuildPostMotionblurList(const GfxSceneView* view) {
  R_SetListInfo(view, R_LIST_POST_MOTIONBLUR, GFX_SORT_MODE_DEFAULT, 0xFFFFFFFFu, 0);
  R_AppendEntityBuffer(view, GFX_SEB_POST_MOTIONBLUR, R_LIST_POST_MOTIONBLUR);
  R_QueueDrawListJob(view, R_LIST_POST_MOTIONBLUR, WRKCMD_DRAW);
}

// Runs before the emissive and post-motion-blur lists are built and queued, so the streams of
// effects are in the frame by the time those jobs can read them.
void R_BuildStage3Streams(const GfxSceneView* view) {
  R_CopyCodeMeshStreamToView(view, R_CODE_MESH_STREAM_EMISSIVE);
  // The effects' jobs are done by now: their clouds and sparks become the frame's streams. The
  // first view that finds some takes them; later views draw the same, while the draw jobs of
  // earlier views may be reading them.
  GfxBackEndData* frame = s_gen.targets[R_ViewSlot(view)].frame;
  if (!frame) return;
  const GfxSceneLists* lists = R_GetSceneLists();
  if (!frame->cloudEntryCount) R_CopyFrameClouds(frame, lists->clouds, lists->cloudCount);
  frame->sortedSparkCount = R_GetSparkSurfs(frame->sortedSparks, GFX_SPARK_SURF_LIMIT);
  if (!frame->sparkEntryCount) R_BuildFrameSparkEntries(frame);
  // The view takes what its scene's flare pass wrote: its sun-post list.
  GfxFlareSubmission flares;
  R_SubmitFlares(&flares);
  GfxViewInfo* info = s_gen.targets[R_ViewSlot(view)].info;
  // The whole submission is copied into the view, since the local one ends with this call.
  if (info) info->sunPostList = flares;
}

// Prepares the range of models and queues the job that adds the entity surfaces. The job's own
// stage 1 is queued after it.
void R_StageAddSceneEnt(const GfxGenDrawSurfsCmd* cmd) {
  GfxSceneLists* lists = R_GetSceneLists();
  // The first view of a frame starts the frame's draw-surface area.
  if (cmd->view->viewIndex == 0) {
    // Copying into the area starts in stage 1, so at this point it can be restarted for the frame.
    // View 0 must therefore pass here before any view of the frame appends surfaces; a later reset
    // would let new surfaces overwrite theirs.
    R_GetFrameDrawSurfArea(s_gen.targets[0].frame)->used.store(0, std::memory_order_relaxed);
  }
  GfxSceneEntityRange range = {};
  range.view = cmd->view;
  range.sortFlag = 1;
  // Covers the models from the published count on: with 10 published and 14 in the scene it runs
  // from 10 to 14. The end is clamped so that it cannot pass the scene's model array.
  range.modelFirst = lists->publishedModelCount;
  range.modelEnd = std::min<uint32_t>(lists->modelCount, GFX_MAX_SCENE_MODELS);
  // Has to finish before the command is queued, as the worker may pick the range up immediately.
  R_FinishSceneEntityVisibility(&range, cmd->view->viewIndex);
  R_AddWorkerCmd(WRKCMD_ADD_SCENE_ENT, &range);
}

}  // namespace

// Gives direct access to a source's words with no range check, unlike R_MarkPrimaryLight; the
// source must be below GFX_PLS_COUNT.
uint32_t* R_GetPrimaryLightSource(int source) { return s_gen.sources[source]; }
// A plain memset, not atomic, so it must run while no worker is marking lights and before the
// marks of the new scene.
void R_ClearPrimaryLightSources() { std::memset(s_gen.sources, 0, sizeof(s_gen.sources)); }

// Workers may mark lights at the same time; a source or light out of range is ignored.
void R_MarkPrimaryLight(int source, uint32_t light) {
  if (source < 0 || source >= GFX_PLS_COUNT || light >= GFX_PRIMARY_LIGHT_WORDS * 32) return;
  // Light 37 sets bit 5 of word 1 (37 >> 5 = 1, 37 & 31 = 5). The atomic OR keeps marks that other
  // threads make in the same word. Relaxed order gives the reader no guarantee of its own, so the
  // order of the jobs must put the marks before the merge.
  std::atomic_ref<uint32_t>(s_gen.sources[source][light >> 5]).fetch_or(1u << (light & 31), std::memory_order_relaxed);
}

// Folds the sources into two results for the view. A light is visible if any source uses it, and
// shadowed if models, entities, brushes or static models touch it while neither the spot nor the
// world-use source has it. With touched 0110 and direct 0011, visible is 0111 and shadowed 0100.
void R_MergePrimaryLightBits(int viewIndex) {
  if (viewIndex < 0 || viewIndex >= GFX_PRIMARY_LIGHT_RESULT_VIEWS) return;
  uint32_t* visible = R_GetVisibleLightBits(viewIndex);
  uint32_t* shadowed = R_GetShadowedLightBits(viewIndex);
  const auto& s = s_gen.sources;
  for (int w = 0; w < GFX_PRIMARY_LIGHT_WORDS; w++) {
    const uint32_t touched = s[GFX_PLS_MODELS][w] | s[GFX_PLS_DOBJS][w] | s[GFX_PLS_BRUSHES][w] | s[GFX_PLS_STATIC_MODELS][w];
    const uint32_t direct = s[GFX_PLS_SPOT][w] | s[GFX_PLS_WORLD_USE][w];
    visible[w] = touched | direct;
    shadowed[w] = touched & ~direct;
  }
}

// Keeps the pointers without taking ownership. Later stages look them up again through the view's
// slot, so they must stay set until stage 3 is done. An index out of range is ignored.
void R_SetGenDrawSurfsTarget(int viewIndex, GfxBackEndData* frame, GfxViewInfo* info) {
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS) return;
  s_gen.targets[viewIndex] = {frame, info};
}

// A null frame gets area 0, so the result is never null.
GfxDrawSurfArea* R_GetFrameDrawSurfArea(const GfxBackEndData* frame) {
  return &s_drawSurfAreas[frame ? frame->frameIndex % GFX_BACKEND_FRAME_COUNT : 0];
}

const GfxDrawListInfo* R_GetDrawListInfo(int viewIndex, uint32_t listIndex) {
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS) return nullptr;
  // Numbers from 66 on share the record 66 lower: list 70 reads record 4. This folds once, so the
  // number must stay below 132.
  return &s_gen.info[viewIndex][listIndex < R_LIST_RECORDS ? listIndex : listIndex - R_LIST_RECORDS];
}

bool R_GetEarlyDrawFlag() { return s_gen.earlyDraw != 0; }

// Does nothing unless both the early hand-off setting and the view's early-draw flag are on, so
// callers queue without asking. The list must be complete by then, because the job may start at
// once.
void R_QueueDrawListJob(const GfxSceneView* view, uint32_t listIndex, int jobType) {
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF) || !(view->sceneFlags & GFX_SCENE_EARLY_DRAW)) return;
  const GenTarget& t = s_gen.targets[R_ViewSlot(view)];
  if (t.frame && listIndex < GFX_DRAW_LIST_TYPE_COUNT) {
    // The draw job clears the busy word; the scene passes wait on it.
    t.frame->recordedLists[listIndex].recorded = 1;
    // Set before the command is queued. The other way round, a quick job could clear the word
    // first and this store would leave it busy with nobody left to clear it.
    std::atomic_ref<int32_t>(t.frame->recordedLists[listIndex].busy).store(1, std::memory_order_relaxed);
  }
  // The cascade and spot counts are those of this moment, so they must be final before a list that
  // depends on them is queued.
  GfxDrawListCmd cmd = {t.frame, t.info, listIndex,
                        {t.frame ? t.frame->sunCascadeCount : 0u, t.frame ? t.frame->spotShadowCount : 0u}};
  R_AddWorkerCmd(jobType, &cmd);
}

void R_QueueSunShadowDrawJobs(const GfxSceneView* view) {
  const GenTarget& t = s_gen.targets[R_ViewSlot(view)];
  // Runs even if the draw jobs are switched off, as the test comes after it.
  R_SetupSunShadowDrawRecords(view);
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SUN_SHADOW_DRAW_JOBS) || !t.frame || !t.frame->sunCascadeCount) return;
  const uint32_t cascades = std::min<uint32_t>(t.frame->sunCascadeCount, GFX_MAX_SUN_CASCADES);
  for (uint32_t i = 0; i < cascades; i++) {
    R_QueueDrawListJob(view, R_LIST_SHADOW_MAP_FIRST + i, WRKCMD_DRAW);
    if (t.info && t.info->cachedSun) {
      for (uint32_t j = 0; j < GFX_SUN_PARTITIONS; j++) {
        // Cached lists lie nine apart per cascade, with the partition added: cascade 2, partition
        // 1 is the 19th after the first. Those without surfaces get no job.
        const GfxDrawList* part = R_ViewList(view, R_LIST_SUN_CACHED_FIRST + 9 * i + j);
        if (part && part->surfaceCount) R_QueueDrawListJob(view, R_LIST_SUN_CACHED_FIRST + 9 * i + j, WRKCMD_DRAW);
      }
    }
    R_QueueDrawListJob(view, R_LIST_TRANS_SHADOW_MAP_FIRST + i, WRKCMD_DRAW);
  }
}

// Sets up the view's dynamic lights, then its sun and spot shadows. Lights are culled before they
// are gathered, and the world and entities are culled against them only once the gathering has
// produced a count.
void R_PrepareDynamicLights(const GfxSceneView* view, const GfxSceneParms* sceneParms, uint32_t sunShadows) {
  const GfxSceneLists* lists = R_GetSceneLists();
  const GenTarget& t = s_gen.targets[R_ViewSlot(view)];
  GfxDynamicLightView* lights = R_BeginViewDynamicLights(R_ViewSlot(view), view->viewParms.parms.origin,
                                                         t.frame ? R_GetFrameDrawSurfArea(t.frame) : nullptr, t.info,
                                                         t.frame ? t.frame->primaryLights : nullptr);
  // Points at the bits that R_MergePrimaryLightBits writes. Views past the result views have none
  // and get null.
  lights->shadowedLights = view->viewIndex < GFX_PRIMARY_LIGHT_RESULT_VIEWS ? R_GetShadowedLightBits(view->viewIndex) : nullptr;
  R_SetCurrentViewLights(lights->lights->lights, lights->lights->count);
  if (lists->dynamicLightLimit > 0 && !sceneParms->def.noDynamicLights) {
    R_CullDynamicLightsForView(view->viewIndex);
    R_CullSpotLightsForView(view->viewIndex);
    // The scene set-up's share: the spot lights the view keeps are in its list before the gathering.
    R_AddSceneSpotLightsToView(lights);
    R_GatherDynamicLights(lights);
  }
  if (lights->dynamicLightCount) {
    R_CullWorldForDynamicLights(lights);
    R_AddEntitySurfacesForDynamicLights(lights);
  }
  if (t.frame) {
    // The frame takes its own copy, so the scene's list can change afterwards. The count is
    // clamped first to keep the copy within the array.
    const uint32_t specials = std::min<uint32_t>(lists->specialModelCount, GFX_MAX_SCENE_SPECIAL_MODELS);
    std::memcpy(t.frame->specialModels, lists->specialModels, specials * sizeof(GfxSceneSpecialModel));
    t.frame->specialModelCount = specials;
  }
  // Exactly 1 turns this part on; any other value skips the sun's shadows and the spot shadows
  // alike.
  if (sunShadows == 1) {
    if (t.frame && t.frame->sunShadow.partitionCount) {
      R_AddSunShadowCasters(view);
      // Each partition's entity casters join its cascade's list before its draw job is queued.
      const uint32_t parts = std::min<uint32_t>(t.frame->sunShadow.partitionCount, GFX_MAX_SUN_CASCADES);
      for (uint32_t p = 0; p < parts; p++) {
        R_SetEntityBuffer(view, GFX_SEB_SUN_CASTERS_1 + static_cast<int>(p), R_LIST_SHADOW_MAP_FIRST + p);
      }
      R_QueueSunShadowDrawJobs(view);
    }
    // The back end copies the cached strips in, in the cache's mode, while the cache's maps exist.
    if (t.info) t.info->spotShadowMode = R_SpotShadowCacheViewMode();
    R_SetupSpotShadows(view);
    // Each spot record's entity casters join its list.
    const uint32_t spots = t.frame ? std::min<uint32_t>(t.frame->spotShadowCount, GFX_VIEW_SPOT_SHADOWS) : 0;
    // Starts after R_SetupSpotShadows, as the lists are filled for the spot records counted in the
    // frame. An empty caster buffer also empties its list, so no casters of an earlier frame
    // remain.
    for (uint32_t s = 0; s < spots; s++) {
      R_SetEntityBuffer(view, GFX_SEB_SPOT_CASTERS_0 + static_cast<int>(s), R_LIST_SPOT_SHADOW_FIRST + s);
    }
  }
}

// The view's emissive world surfaces (range E) that the camera sees: list 27's world stream.
static void R_AddEmissiveWorldSurfaces(const GfxSceneView* view) {
  GfxBspView* bsp = R_GetSceneBspView(view->viewIndex);
  // Without camera visibility bits there is nothing to test the range against, and the stream
  // stays as it is.
  if (!bsp || !bsp->world || !bsp->cameraBits) return;
  const GfxBspWorld* world = bsp->world;
  // Must run before R_AttachWorldStreams in the same stage, which passes the stream's word count
  // and pointers on to the view's list.
  R_AddBspCameraRange(world, world->ranges[GFX_BSP_RANGE_E][0], world->ranges[GFX_BSP_RANGE_E][1], bsp->cameraBits,
                      GFX_EMISSIVE_REQUEST, &bsp->lists[GFX_BSP_LIST_EMISSIVE][0]);
}

// The worker entry point, called once per stage. A command without a view or scene parameters ends
// the chain here, with no further stage queued.
void R_GenerateDrawSurfsJob(const void* record) {
  GfxGenDrawSurfsCmd cmd;
  // Copied out because the record arrives as untyped bytes, which need not be aligned for the
  // command's type.
  std::memcpy(&cmd, record, sizeof(cmd));
  GfxSceneView* view = cmd.view;
  if (!view || !cmd.sceneParms) return;
  switch (cmd.stage) {
    case 0: R_StageAddSceneEnt(&cmd); break;
    case 1: {
      R_AddEmissiveWorldSurfaces(view);
      // Comes before the dynamic lights, which are given the shadowed bits written here. If the
      // scene sets mergeLightBits, this stage leaves the results as they stand.
      if (!cmd.sceneParms->def.mergeLightBits) R_MergePrimaryLightBits(view->viewIndex);
      R_PrepareDynamicLights(view, cmd.sceneParms, cmd.sunShadows);
      s_gen.earlyDraw = Dvar_GetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF) &&
                                Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD) &&
                                !R_IsRenderThreadPaused()
                            ? 1
                            : 0;
      // Nothing more is built for a lost device; a back end that already holds the frame
      // (an early hand-off) would wait for ever for stages that never come, and the reset it
      // runs with them: the frame is given up instead.
      if (R_IsDeviceLost()) {
        R_AbandonViewFrame(view);
        return;
      }
      R_QueueComputeCmds();
      // Raised once lights, shadows and compute commands are ready, and before the entity lists,
      // so a waiting back end can go on while those are built.
      R_MarkStage(view, 1);
      R_BuildEntityListsStage1(view, cmd.sceneParms);
      break;
    }
    case 2:
      FX_GenerateGlassMarkVerts(static_cast<int>(cmd.sceneParms->def.activeClient));
      R_BuildEntityListsStage2(view);
      R_MarkStage(view, 2);
      break;
    case 3:
      R_BuildStage3Streams(view);
      R_BuildEmissiveList(view, cmd.sceneParms);
      R_BuildPostMotionblurList(view);
      R_MarkStage(view, 3);
      return;
    default: return;
  }
  // Queued last, so the next stage cannot start before this one has finished its own work.
  if (cmd.stage < GFX_LAST_STAGE) R_QueueNextStage(&cmd);
}

// Has to run before the first command of this type is processed, including the ones the job queues
// for itself.
void R_BindGenDrawSurfsJob() { R_SetWorkerCmdHandler(WRKCMD_GEN_DRAWSURFS, R_GenerateDrawSurfsJob); }
