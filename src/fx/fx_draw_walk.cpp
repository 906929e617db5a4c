/*
 * Walks the active effects and turns their elements into draw surfaces, as worker jobs for the
 * translucent, emissive and shadow streams. A job claims a code mesh stream, passes the turnstile
 * and visits the effect ring, where a table indexed by element type picks the draw routine. Quads
 * collect in a pending surface, which is flushed to a per-job deferred list. Trails are drawn
 * after the ring walk, and placeholders in that list put them back in effect order.
 * FX_BeginDeferredSurfs has to come first, since it selects the list and pending surface of the
 * calling thread.
 */
#include <cstring>

#include "fx/fx_beams.h"
#include "fx/fx_clouds.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_particle_sim.h"
#include "fx/fx_sight.h"
#include "fx/fx_sim_anim.h"
#include "fx/marks/fx_marks.h"
#include "render/backend/r_light_grid.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"
#include "render/frontend/r_sparks.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int FX_ELEM_LIST_PRIMARY = 0;
constexpr int FX_ELEM_LIST_SECONDARY = 1;
constexpr int FX_ELEM_LIST_CLOUDS = 2;
// Either flag alone is enough to keep FX_WalkStream from walking.
constexpr uint32_t FX_SYSTEM_NO_WALK = FX_SYSTEM_UPDATES_SUSPENDED | FX_SYSTEM_DRAW_OFF;

// One list per vertex job, so that the three jobs never share one; a job's stream is claimed by
// one walk at a time, so each list and its counters need no lock.
struct FxDeferredSurfList {
  FxDeferredSurf surfs[FX_DEFERRED_SURF_LIMIT];
  int count;
  int emitted;
  GfxCodeMesh* stream;
  // Start of the stream's index buffer. Deferred surfaces store offsets from it, and while it is
  // null FX_FlushPendingSurf drops its batch.
  uint16_t* indexBase;
};
FxDeferredSurfList s_deferredLists[FX_VERT_JOB_COUNT];
// The calling thread's walk: which job's list and pending surface it uses.
thread_local int t_vertJob;

FxDeferredSurfList& FX_Deferred() { return s_deferredLists[t_vertJob]; }

// Slot 0 and below map to list 0, and slots past the last list share that one. With three jobs,
// slots 2, 3 and 4 all use list 2, which works because the shadow job handles its cascades one
// after another.
int FX_VertJobOfStream(GfxCodeMesh* stream) {
  const int slot = R_GetCodeMeshStream(stream);
  return slot <= 0 ? 0 : slot < FX_VERT_JOB_COUNT - 1 ? slot : FX_VERT_JOB_COUNT - 1;
}

// Remembers where a trail effect belongs: its reserved entry in the deferred list, or -1 if the
// list was full, and the ring position to find the effect again.
struct FxTrailPlace {
  int placeholder;
  int ringPosition;
};

using FxElemDrawFn = void (*)(FxDrawState*);
// By element type; the types whose routines are not built draw nothing.
const FxElemDrawFn kElemDraw[14] = {
    FX_DrawSpriteElem,       FX_DrawOrientedElem,   FX_DrawSphereSpriteElem, FX_DrawTailBehindElem,
    FX_DrawTailAheadElem,    nullptr,               FX_DrawFlareElem,     FX_DrawParticleSimElem,
    FX_DrawCloudElem,             FX_DrawSparkCloudElem, FX_DrawParticleSim, FX_DrawModelElem,
    FX_DrawOmniLightElem,         FX_DrawSpotLightElem,
};

// Ring positions keep counting up and are wrapped only here. The mask needs FX_EFFECT_LIMIT to be
// a power of two; with a limit of 8, position 11 would read entry 3.
FxEffect* FX_RingEffect(EffectSystem* system, int position) {
  return FX_EffectFromHandle(system, system->ring[position & (FX_EFFECT_LIMIT - 1)]);
}

void FX_SubmitSurf(GfxCodeMesh* stream, const Material* material, uint32_t baseVertex, const uint16_t* indices,
                   uint32_t indexCount, uint16_t sortKey, uint32_t flags, const char* name, uint32_t firstArg,
                   uint32_t argCount) {
  GfxCodeMeshSurfDesc desc{};
  desc.material = material;
  desc.baseVertex = baseVertex;
  desc.indices = indices;
  desc.indexCount = indexCount;
  desc.firstArg = firstArg;
  desc.argCount = argCount;
  desc.name = name;
  desc.sortValue = sortKey;
  desc.flags = flags;
  R_AddCodeMeshSurf(stream, &desc);
}

void FX_SubmitDeferred(GfxCodeMesh* stream, const FxDeferredSurf& d) {
  // A trail placeholder is a cleared entry without a material, so it is passed over here, as is a
  // batch that never had one.
  if (!d.material) return;
  FX_SubmitSurf(stream, d.material, d.baseVertex, FX_Deferred().indexBase + d.firstIndex, d.indexCount, d.sortKey,
                d.flags, d.name, 0, 0);
}

// The lighting colours of the effect for a walk that is not a shadow pass.
void FX_SetEffectLighting(FxDrawState* state, const FxEffect* effect) {
  std::memcpy(state->lighting, effect->lighting, sizeof(state->lighting));
  // The walk reuses one state for many effects, so without this reset an effect lacking the
  // dynamic light flag would keep the light of the one before.
  state->dynamicLight[0] = state->dynamicLight[1] = state->dynamicLight[2] = 0.0f;
  if (effect->def->flags & FX_DEF_DYNAMIC_LIGHTS) R_AddDynamicLightsAtPoint(effect->current.origin, 0.0f, state->dynamicLight);
}

// The walk of one claimed stream, under the turnstile, unless updates or drawing are off.
void FX_WalkStream(GfxCodeMesh* stream, EffectSystem* system, int32_t drawTime) {
  // Leaves before the turnstile wait, so every wait here is matched by an arrive.
  if (system->flags.load() & FX_SYSTEM_NO_WALK) return;
  FX_TurnstileWait(system->queueLock);
  FX_DrawEffectsToStream(stream, system, drawTime);
  FX_TurnstileArrive(system->queueLock);
}

}  // namespace

// The job record's bytes as the worker queue holds them.
void FX_QueueVertJob(int type, const FxVertJobContext* ctx) {
  // The context is copied as raw bytes, so it must stay trivially copyable and fit in 96 bytes.
  // The unused tail is zero.
  alignas(8) uint8_t record[96] = {};
  std::memcpy(record, ctx, sizeof(*ctx));
  R_AddWorkerCmd(type, record);
}

FxVertJobContext FX_ReadVertJob(const void* record) {
  FxVertJobContext ctx;
  // Copies into a properly typed local, so the record itself needs no particular alignment.
  std::memcpy(static_cast<void*>(&ctx), record, sizeof(ctx));
  return ctx;
}

// Surface batching

void FX_BatchQuadSurf(GfxCodeMesh* stream, const char* name, EffectSystem* system, const Material* material,
                      uint32_t baseVertex, uint16_t* firstIndex, uint16_t sortKey, uint32_t flags) {
  (void)stream;
  // Either continues the pending batch or starts a new one at firstIndex. It does not count the
  // new indices: indexCount has to be raised separately once they are written.
  FxPendingSurf* p = FX_PendingSurf(system);
  // Continuing needs equal settings and adjacent indices: a batch of 12 starting at index 60
  // accepts only a quad starting at 72. An empty batch always starts afresh.
  if (p->indexCount && p->material == material && p->flags == flags && p->sortKey == sortKey &&
      p->baseVertex == baseVertex && p->firstIndex + p->indexCount == firstIndex)
    return;
  FX_FlushPendingSurf(system);
  p->firstIndex = firstIndex;
  p->material = material;
  p->name = name;
  p->baseVertex = baseVertex;
  p->sortKey = sortKey;
  p->flags = flags;
  p->indexCount = 0;
}

void FX_FlushPendingSurf(EffectSystem* system) {
  FxDeferredSurfList& list = FX_Deferred();
  FxPendingSurf* p = FX_PendingSurf(system);
  const uint32_t count = p->indexCount;
  // Cleared before the checks, so a batch that finds the list full is dropped and not tried again
  // later.
  p->indexCount = 0;
  if (!count || list.count >= FX_DEFERRED_SURF_LIMIT || !list.indexBase) return;
  FxDeferredSurf& d = list.surfs[list.count++];
  d.material = p->material;
  d.baseVertex = p->baseVertex;
  // Kept as an offset; FX_SubmitDeferred adds indexBase back.
  d.firstIndex = static_cast<uint32_t>(p->firstIndex - list.indexBase);
  d.indexCount = static_cast<uint16_t>(count);
  d.sortKey = p->sortKey;
  d.flags = p->flags;
  d.name = p->name;
}

// Sends the pending surface straight to the stream, past the deferred list, as trails need. args
// must hold four floats when withArg is set.
void FX_SubmitPendingSurf(GfxCodeMesh* stream, EffectSystem* system, bool withArg, const float* args) {
  FxPendingSurf* p = FX_PendingSurf(system);
  const uint32_t count = p->indexCount;
  p->indexCount = 0;
  if (!count) return;
  uint32_t firstArg = 0, argCount = 0;
  // If no argument slot can be had, the surface is still drawn, only without arguments.
  if (withArg && R_ReserveCodeMeshArgs(stream, 1, &firstArg)) {
    std::memcpy(R_GetCodeMeshArg(stream, firstArg), args, 4 * sizeof(float));
    argCount = 1;
  }
  FX_SubmitSurf(stream, p->material, p->baseVertex, p->firstIndex, count, p->sortKey, p->flags, p->name, firstArg,
                argCount);
}

void FX_BeginDeferredSurfs(GfxCodeMesh* stream) {
  // Must be set before FX_Deferred or FX_PendingSurf is used, as both choose their entry by it.
  t_vertJob = FX_VertJobOfStream(stream);
  FxDeferredSurfList& list = FX_Deferred();
  list.count = 0;
  list.emitted = 0;
  list.stream = stream;
  list.indexBase = R_GetCodeMeshIndices(stream);
}

// Each vertex job has its own pending surface in the system, so the jobs can batch at the same
// time without mixing.
FxPendingSurf* FX_PendingSurf(EffectSystem* system) { return &system->pendingSurf[t_vertJob]; }

// Holds a place in the submission order for something drawn later. The entry is cleared because
// the list keeps old contents between walks, and a stale material would be submitted. Returns -1
// when the list is full.
int FX_ReserveDeferredSlot() {
  FxDeferredSurfList& list = FX_Deferred();
  if (list.count >= FX_DEFERRED_SURF_LIMIT) return -1;
  list.surfs[list.count] = FxDeferredSurf{};
  return list.count++;
}

// Submits what was queued before the placeholder and then steps over it. With nothing emitted yet
// and placeholder 3, entries 0 to 2 go out and the next call starts at 4. A negative placeholder
// changes nothing, so its trail is submitted at the point reached so far.
void FX_SubmitDeferredSurfsUpTo(GfxCodeMesh* stream, int placeholder) {
  FxDeferredSurfList& list = FX_Deferred();
  if (placeholder < 0) return;
  for (int i = list.emitted; i < placeholder && i < list.count; ++i) FX_SubmitDeferred(stream, list.surfs[i]);
  list.emitted = placeholder + 1;
}

void FX_SubmitDeferredSurfs(GfxCodeMesh* stream) {
  FxDeferredSurfList& list = FX_Deferred();
  for (int i = list.emitted; i < list.count; ++i) FX_SubmitDeferred(stream, list.surfs[i]);
  list.count = 0;
  list.emitted = 0;
}

// The walk

void FX_InitDrawState(FxDrawState* state, const FxView* view) {
  // Without a view of its own the caller gets the system's cull view.
  const FxView* v = view ? view : &state->system->cullView;
  state->view = v;
  const float (*axis)[3] = v->axis;
  // A shadow pass faces elements towards its cascade, provided the view holds axes for it;
  // otherwise the view's own axes serve.
  if (state->cascade >= 0 && state->cascade < static_cast<int32_t>(v->cascadeCount)) axis = v->cascades[state->cascade].axis;
  for (int k = 0; k < 3; ++k) {
    // The first two axes are negated and the third is kept.
    state->facing[0][k] = -axis[0][k];
    state->facing[1][k] = -axis[1][k];
    state->facing[2][k] = axis[2][k];
  }
  state->facing[0][3] = state->facing[1][3] = state->facing[2][3] = 0.0f;
}

void FX_DrawElement(const EffectElemDef* elemDef, FxElem* elem, uint32_t elemHandle, FxDrawState* state) {
  const uint8_t type = elemDef->type;
  if (type == FX_ELEM_TYPE_SOUND || type == FX_ELEM_TYPE_VECTOR_FIELD || !elemDef->visualCount) return;
  // An element can already be in the list before its spawn time is reached.
  if (elem->spawnTime > state->drawTime) return;
  state->elem = elem;
  state->elemDef = elemDef;
  state->elemHandle = elemHandle;
  state->seed = FX_ElemSeed(elem->sequence, state->effect->randomSeed, elemDef->seedOffset,
                            static_cast<uint32_t>(elem->spawnTime));
  // The view's two flags filter elements in pairs, one flag bit requiring the flag and one
  // forbidding it. An element with both bits of a pair is never drawn. state->view must be set by
  // now.
  const bool a = state->view->flags[0] != 0, b = state->view->flags[1] != 0;
  if ((elemDef->flags & FX_ELEM_THERMAL_ONLY) && !a) return;
  if ((elemDef->flags & FX_ELEM_NOT_THERMAL) && a) return;
  if ((elemDef->flags2 & FX_ELEM2_ONLY_B) && !b) return;
  if ((elemDef->flags2 & FX_ELEM2_NOT_B) && b) return;
  // Covers types beyond the table as well as its empty entry.
  if (type >= sizeof(kElemDraw) / sizeof(kElemDraw[0]) || !kElemDraw[type]) return;
  kElemDraw[type](state);
}

// Draws the elements of the primary list that belong to the current stream. The caller must have
// set the state's stream and cascade. A set FX_STATUS_VISIBLE bit makes it return without drawing,
// as in the other element walks here.
void FX_DrawEffectPrimaryList(EffectSystem* system, FxEffect* effect, int32_t drawTime, FxDrawState* state) {
  if ((FX_GetEffectStatus(system, effect) & FX_STATUS_VISIBLE) || effect->firstElem[FX_ELEM_LIST_PRIMARY] == FX_HANDLE_NONE)
    return;
  state->system = system;
  state->effect = effect;
  state->drawTime = drawTime;
  FX_InitDrawState(state, nullptr);
  const bool mainView = state->cascade < 0;
  if (mainView) FX_UpdateEffectOcclusion(state);
  const bool emissiveStream = state->stream && R_GetCodeMeshStream(state->stream) == 1;
  uint32_t h = effect->firstElem[FX_ELEM_LIST_PRIMARY];
  // The counter ends the walk even if the links form a circle.
  for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
    const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
    // Read before drawing, so the walk does not depend on the link afterwards. Links live in an
    // array parallel to the elements.
    const uint32_t next = system->elemNext[index];
    FxElem* elem = &system->elems[index];
    // The mask keeps the definition index within 0 to 63.
    const EffectElemDef* e = &effect->def->elems[elem->defIndex & 63];
    if (e->visualCount) {
      bool draw;
      if (mainView) {
        const bool emissive = (e->flags2 & (FX_ELEM2_EMISSIVE_A | FX_ELEM2_EMISSIVE_B)) || (e->flags & FX_ELEM_OCCLUSION_SCALED);
        draw = emissive == emissiveStream;
      } else {
        draw = (e->flags & FX_ELEM_SHADOW) != 0;
      }
      if (draw) FX_DrawElement(e, elem, h, state);
    }
    h = next;
  }
}

// Walks one list with a state of its own, so the caller's stream and element fields are not
// disturbed. Given a caller, it takes over that walk's lighting and cascade; given null, it lights
// the effect itself and draws for the main view.
void FX_DrawEffectElemList(EffectSystem* system, FxEffect* effect, const FxDrawState* caller, int list,
                           int32_t drawTime) {
  if (FX_GetEffectStatus(system, effect) & FX_STATUS_VISIBLE) return;
  FxDrawState state{};
  state.system = system;
  state.effect = effect;
  state.drawTime = drawTime;
  if (caller) {
    std::memcpy(state.lighting, caller->lighting, sizeof(state.lighting));
    std::memcpy(state.dynamicLight, caller->dynamicLight, sizeof(state.dynamicLight));
    state.cascade = caller->cascade;
  } else {
    FX_SetEffectLighting(&state, effect);
    state.cascade = -1;
  }
  state.stream = nullptr;  // these elements hand the renderer records, not geometry
  FX_InitDrawState(&state, nullptr);
  uint32_t h = effect->firstElem[list];
  for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
    const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
    const uint32_t next = system->elemNext[index];
    FxElem* elem = &system->elems[index];
    const EffectElemDef* e = &effect->def->elems[elem->defIndex & 63];
    // The main view draws the whole list, a shadow pass only the elements flagged for shadows.
    if (state.cascade < 0 || (e->flags & FX_ELEM_SHADOW)) FX_DrawElement(e, elem, h, &state);
    h = next;
  }
}

void FX_DrawEffectsToStream(GfxCodeMesh* stream, EffectSystem* system, int32_t drawTime) {
  const int slot = R_GetCodeMeshStream(stream);
  const bool shadow = slot >= 2;
  FxDrawState state{};
  state.system = system;
  state.stream = stream;
  // Slots 2 and up are shadow cascades, so slot 4 is cascade 2. The value -1 marks a view walk
  // throughout this code.
  state.cascade = shadow ? slot - 2 : -1;
  FX_BeginDeferredSurfs(stream);
  // Drops whatever an earlier walk of this job left pending; its indices belong to another claim
  // of the stream.
  FX_PendingSurf(system)->indexCount = 0;
  GfxFlareDesc* flares = nullptr;
  // Only the emissive walk collects flares, and the matching R_EndFlares at the end runs only if
  // this succeeded.
  if (slot == 1 && R_BeginFlares(&flares)) state.flareStream = flares;
  FxTrailPlace trails[FX_DRAW_TRAIL_EFFECT_LIMIT];
  int trailCount = 0;
  for (int p = system->firstActive; p < system->endActive; ++p) {
    FxEffect* effect = FX_RingEffect(system, p);
    const uint32_t defFlags = effect->def->flags;
    if (shadow && !(defFlags & FX_DEF_CASTS_SHADOW)) continue;
    if (slot == 1 && !(defFlags & FX_DEF_EMISSIVE_MASK)) continue;
    if (!shadow) FX_SetEffectLighting(&state, effect);
    FX_DrawEffectPrimaryList(system, effect, drawTime, &state);
    if (effect->firstTrail != FX_HANDLE_NONE && trailCount < FX_DRAW_TRAIL_EFFECT_LIMIT) {
      // The flush must precede the reservation. It puts the quads batched so far ahead of the
      // placeholder, so the trail is drawn over the same surfaces as if it had been drawn here.
      FX_FlushPendingSurf(system);
      trails[trailCount++] = {FX_ReserveDeferredSlot(), p};
    }
    FX_DrawEffectElemList(system, effect, &state, FX_ELEM_LIST_CLOUDS, drawTime);
  }
  // Trails use the same pending surface, so the last quads have to move to the list before the
  // first trail starts.
  FX_FlushPendingSurf(system);
  for (int i = 0; i < trailCount; ++i) {
    FX_SubmitDeferredSurfsUpTo(stream, trails[i].placeholder);
    FxEffect* effect = FX_RingEffect(system, trails[i].ringPosition);
    state.effect = effect;
    FX_DrawEffectTrails(&state, stream, system, effect, drawTime);
    // Sends the trail's remaining indices before the next deferred surfaces, which would otherwise
    // overtake them.
    FX_SubmitPendingSurf(stream, system, false, nullptr);
  }
  FX_SubmitDeferredSurfs(stream);
  if (flares) R_EndFlares(&flares);
}

// Can be run by several workers at once: the shared counter hands each ring position to one of
// them. Each worker also takes one position past the end before it stops, so the counter needs
// resetting before another pass.
void FX_DrawSecondaryListsJobPart(EffectSystem* system, std::atomic<int32_t>* claim) {
  FX_TurnstileWait(system->queueLock);
  // A user of the frame's spark and scene-model buffers for the pass (lock 22).
  R_BeginSparkVerts();
  for (;;) {
    const int32_t p = claim->fetch_add(1);
    if (p - system->endActive >= 0) break;
    FX_DrawEffectElemList(system, FX_RingEffect(system, p), nullptr, FX_ELEM_LIST_SECONDARY, system->time);
  }
  R_EndSparkVerts();
  FX_TurnstileArrive(system->queueLock);
}

// Draws the elements of the spot light effects for the given view, outside any stream. Dynamic
// light stays zero here, as only the effect's stored lighting is copied.
void FX_DrawSpotLightEffects(EffectSystem* system, const FxView* view) {
  for (int s = 0; s < FX_SPOT_LIGHT_LIMIT; ++s) {
    if (system->spotLightEffects[s] == FX_HANDLE_NONE) continue;
    FxEffect* effect = FX_EffectFromHandle(system, system->spotLightEffects[s]);
    if (FX_GetEffectStatus(system, effect) & FX_STATUS_VISIBLE) continue;
    FxDrawState state{};
    state.system = system;
    state.effect = effect;
    state.drawTime = system->time;
    state.cascade = -1;
    std::memcpy(state.lighting, effect->lighting, sizeof(state.lighting));
    FX_InitDrawState(&state, view);
    uint32_t h = effect->firstSpotLightElem;
    for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
      const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
      const uint32_t next = system->elemNext[index];
      FxElem* elem = &system->elems[index];
      FX_DrawElement(&effect->def->elems[elem->defIndex & 63], elem, h, &state);
      h = next;
    }
  }
}

// The jobs

void FX_BuildVertJobContext(EffectSystem* system, FxVertJobContext* out) {
  *out = FxVertJobContext{};
  // Gathers what the jobs need into one record. The view origin and axes are copied by value, the
  // rest are pointers and the client number.
  out->system = system;
  out->beams = FX_GetBeamList();
  out->postLights = FX_GetPostLights();
  out->sprites = FX_GetSprites();
  out->marks = FX_GetMarkSystem(system->localClientNum);
  out->localClient = system->localClientNum;
  std::memcpy(out->viewOrigin, system->cullView.origin, sizeof(out->viewOrigin));
  std::memcpy(out->viewAxis, system->cullView.axis, sizeof(out->viewAxis));
}

// The translucent and emissive jobs: the emissive one draws the frame's lists before the effects.
static void FX_RunViewStreamJob(const void* record, uint32_t owner, int slot) {
  const FxVertJobContext ctx = FX_ReadVertJob(record);
  EffectSystem* system = ctx.system;
  const int32_t drawTime = system->time;
  // Returns before the light grid cache is opened, so the begin and end calls stay paired.
  if (drawTime < 0) return;
  R_BeginFxLightGridCache();
  GfxCodeMesh* mesh = nullptr;
  if (R_BeginCodeMesh(owner, slot, &mesh)) {
    if (slot == 1) {
      const FxMeshContext context = {mesh, &system->cullView};
      FX_DrawSprites(&context, &system->cullView);
      FX_DrawBeams(mesh, &ctx);
      if (ctx.postLights) FX_DrawPostLights(&context, ctx.postLights);
    }
    // May return without drawing when the system is suspended; the mesh is still ended below, and
    // beams and sprites drawn above remain in it.
    FX_WalkStream(mesh, system, drawTime);
    R_EndCodeMesh(mesh, owner);
  }
  R_EndFxLightGridCache();
}

void FX_GenerateTransVertsJob(const void* record) { FX_RunViewStreamJob(record, R_CODE_MESH_OWNER_TRANS, 0); }
void FX_GenerateVertsJob(const void* record) { FX_RunViewStreamJob(record, R_CODE_MESH_OWNER_EMISSIVE, 1); }

void FX_GenerateShadowVertsJob(const void* record) {
  const FxVertJobContext ctx = FX_ReadVertJob(record);
  EffectSystem* system = ctx.system;
  const int32_t drawTime = system->time;
  if (!FX_DvarEnabled(FX_DVAR_HASH_DRAW_SHADOWS) || drawTime < 0) return;
  // Only the cascades the view holds planes and axes for.
  int count = R_GetSunShadowCascadeCount();
  // If the renderer has 3 cascades but the view holds 2, only 2 are drawn.
  if (count > static_cast<int>(system->cullView.cascadeCount)) count = static_cast<int>(system->cullView.cascadeCount);
  for (int c = 0; c < count; ++c) {
    GfxCodeMesh* mesh = nullptr;
    // A cascade whose mesh cannot be claimed is skipped and the others still run.
    // FX_DrawEffectsToStream recovers the cascade number by subtracting 2 from the slot.
    if (!R_BeginCodeMesh(R_CODE_MESH_OWNER_SHADOW, 2 + c, &mesh)) continue;
    FX_WalkStream(mesh, system, drawTime);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_SHADOW);
  }
}

// Connects the three command types queued by FX_QueueVertJobs to their job functions.
void FX_BindVertJobs() {
  R_SetWorkerCmdHandler(WRKCMD_FX_TRANS_VERTS, FX_GenerateTransVertsJob);
  R_SetWorkerCmdHandler(WRKCMD_FX_SHADOW_VERTS, FX_GenerateShadowVertsJob);
  R_SetWorkerCmdHandler(WRKCMD_FX_VERTS, FX_GenerateVertsJob);
}

// The three jobs share one snapshot, each getting its own copy of the record. They may overlap
// because every job works on its own deferred list and pending surface.
void FX_QueueVertJobs(EffectSystem* system) {
  FxVertJobContext ctx;
  FX_BuildVertJobContext(system, &ctx);
  FX_QueueVertJob(WRKCMD_FX_TRANS_VERTS, &ctx);
  FX_QueueVertJob(WRKCMD_FX_SHADOW_VERTS, &ctx);
  FX_QueueVertJob(WRKCMD_FX_VERTS, &ctx);
}
