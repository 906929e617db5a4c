/*
 * Creates marks: samples an effect element's look, clips the mark's area against the world and
 * models, and stores the resulting fragments as marks. FX_SpawnMarkElement picks materials and
 * calls FX_ImpactMark, which builds the axes and runs up to two passes of FX_MarkClipPass, world
 * first and then models. Each pass collects its targets and hands the clipper a callback that ends
 * in FX_CreateMark, where the mark is allocated and linked. CRITSECT_FX_2 guards the shared clip
 * buffers, and CRITSECT_FX is taken inside it for the mark pools. Code that holds CRITSECT_FX must
 * therefore not start a clip pass.
 */
#include "fx/marks/fx_mark_place.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_client_game.h"
#include "fx/fx_create.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sample.h"
#include "fx/fx_system.h"
#include "render/backend/r_device.h"
#include "render/draw/r_entity_marks.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// One pass's fragments and points, shared by every pass under the clipper's lock (442 KB of
// fragments would not fit a worker thread's stack).
GfxMarkFragTri s_markFragments[FX_MARK_MAX_FRAGMENTS];
GfxMarkFragVert s_markPoints[FX_MARK_MAX_POINTS];

// Falls back to the default when the dvar is not found; a value of 0 switches the limit off in
// FX_LinkNewMark.
int FX_OverlapLimit() {
  const Dvar* d = FX_GetDvar(FX_DVAR_HASH_OVERLAPPING_MARKS);
  return d ? Dvar_GetInt(d) : FX_MARK_DEFAULT_OVERLAP_LIMIT;
}

// One pass serves both static models and entities, so either dvar is enough to run it; the entity
// targets have a further test of their own in FX_MarkClipPass.
bool FX_ModelPassWanted() {
  return FX_DvarEnabled(FX_DVAR_HASH_STATIC_MODEL_MARKS) || FX_DvarEnabled(FX_DVAR_HASH_ENTITY_MARKS);
}

// Plain ascending order: a wrapping difference is not transitive over words more than 2^31
// apart, and a sort with such an order may run outside the array.
bool FX_Precedes(uint32_t a, uint32_t b) { return a < b; }

// Brings fragments with like surface keys together, because a triangle chunk carries one key and
// each change of key starts another draw run. The order must stay strict, with equal elements
// giving false, or std::sort has undefined behaviour. For animated models only the masked bits of
// modelIndex take part. The first fragment after sorting also supplies the key of the whole mark.
bool FX_FragmentBefore(const MarkFragment& a, const MarkFragment& b) {
  const MarkSurfaceKey& x = a.info;
  const MarkSurfaceKey& y = b.info;
  if (x.kind != y.kind) return FX_Precedes(x.kind, y.kind);
  if (x.surfaceWord != y.surfaceWord) return FX_Precedes(x.surfaceWord, y.surfaceWord);
  if (x.surfaceByte2 != y.surfaceByte2) return FX_Precedes(x.surfaceByte2, y.surfaceByte2);
  if (x.surfaceByte != y.surfaceByte) return FX_Precedes(x.surfaceByte, y.surfaceByte);
  const uint8_t mask = x.kind == MARK_KIND_ANIMATED_MODEL ? MARK_MODEL_BYTE_INDEX_MASK : 0xFF;
  if ((x.modelIndex & mask) != (y.modelIndex & mask)) return FX_Precedes(x.modelIndex & mask, y.modelIndex & mask);
  return a.indices[0] < b.indices[0];
}

// Links a new mark into its list, the overlap limit applied first.
void FX_LinkNewMark(MarkSystem* s, Mark* m, uint32_t slot, const Material* materialA) {
  const int limit = FX_OverlapLimit();
  const MarkSurfaceKey& key = m->surfaceKey;
  if (key.kind == MARK_KIND_STATIC_MODEL) {
    uint32_t head = FX_FindStaticModelListHead(s, key.number);
    // The limit passed is one lower to leave room for the new mark: a limit of 4 asks for 3 older
    // ones. The head found before may have been freed by this, hence the second search.
    if (limit && FX_LimitOverlappingMarks(s, head, m->origin, m->radius, materialA, limit - 1))
      head = FX_FindStaticModelListHead(s, key.number);
    // The first mark on a model forms a list by itself. Having no predecessor is what identifies
    // it as the head, since no head is stored for static models.
    if (head == MARK_NONE) {
      m->prev = m->next = MARK_NONE;
      return;
    }
    FX_InsertMark(s, &head, m);
    return;
  }
  // The address of the stored head is kept and not its value, so the insert below works on
  // whatever head the limit left behind. Only the low two bits of slot count: slot 5 uses list 1.
  uint32_t* headField = FX_IsViewModelMark(key) ? &s->slotListHeads[slot & 3] : FX_MarkListHead(s, key);
  if (limit) FX_LimitOverlappingMarks(s, *headField, m->origin, m->radius, materialA, limit - 1);
  FX_InsertMark(s, headField, m);
  if (FX_IsViewModelMark(key)) s->slotCounts[slot & 3]++;
}

}  // namespace

Mark* FX_CreateMark(int localClient, uint32_t fragmentCount, uint32_t pointCount, const Material* materialA,
                    const Material* materialB, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                    MarkFragment* fragments, const MarkPoint* points, const float* origin, float radius,
                    const float* axis, const float* color, uint32_t slot) {
  // A pass never hands over more than its buffers hold; the counts are kept in 16 bits.
  if (!fragmentCount || fragmentCount > FX_MARK_MAX_FRAGMENTS || pointCount > FX_MARK_MAX_POINTS) return nullptr;
  // Sorts the caller's array in place, before the lock is taken. The points keep their places, so
  // the indices inside the fragments stay valid.
  std::sort(fragments, fragments + fragmentCount, FX_FragmentBefore);
  MarkSystem* s = FX_GetMarkSystem(localClient);
  // Each return from here on has to leave the section first.
  Sys_EnterCriticalSection(CRITSECT_FX);
  // The view model test looks at the first fragment and thus depends on the sort. It also repeats
  // the slot check of FX_SpawnMarkElement, this time under the lock.
  if (s->slotCounts[slot & 3] >= MARK_SLOT_MAX_MARKS && FX_IsViewModelMark(fragments[0].info)) {
    Sys_LeaveCriticalSection(CRITSECT_FX);
    return nullptr;
  }
  // Both chains are reserved before a mark is taken, so a failure has only chunks to give back. If
  // the triangles fail, points are not requested, and MARK_NONE stands for a chain that does not
  // exist.
  const uint32_t triangles = FX_AllocMarkTriangles(s, fragments, fragmentCount);
  const uint32_t chunkPoints = triangles == MARK_NONE ? MARK_NONE : FX_AllocMarkPoints(s, pointCount);
  if (chunkPoints == MARK_NONE) {
    FX_ReleaseMarkChunks(s, triangles, MARK_NONE);
    Sys_LeaveCriticalSection(CRITSECT_FX);
    return nullptr;
  }
  // With no free mark an old one is given up; the second test covers the case where that released
  // nothing.
  if (s->freeMarkHead == MARK_NONE) FX_FreeLeastRecentMark(s);
  if (s->freeMarkHead == MARK_NONE) {
    FX_ReleaseMarkChunks(s, triangles, chunkPoints);
    Sys_LeaveCriticalSection(CRITSECT_FX);
    return nullptr;
  }
  Mark* m = &s->marks[s->freeMarkHead];
  // Free marks are chained through next, so the head must move on before linking overwrites that
  // field.
  s->freeMarkHead = m->next;
  m->vertexBlocks = FX_AllocMarkVertexBlocks(localClient, pointCount);
  m->surfaceKey = fragments[0].info;
  m->material = m->surfaceKey.kind == MARK_KIND_WORLD_LAYERED ? materialB : materialA;
  m->fadeIn = fadeIn;
  m->fadeOut = fadeOut;
  m->fadeFlags = fadeFlags;
  m->radius = radius;
  std::memcpy(m->origin, origin, sizeof(m->origin));
  std::memcpy(m->axis, axis, sizeof(m->axis));
  std::memcpy(m->color, color, sizeof(m->color));
  m->firstTriangleChunk = triangles;
  m->firstPointChunk = chunkPoints;
  m->triangleCount = static_cast<uint16_t>(fragmentCount);
  m->pointCount = static_cast<uint16_t>(pointCount);
  // Still free while it is linked, so that the search for a static model's first mark does
  // not find the new mark itself.
  FX_LinkNewMark(s, m, slot, materialA);
  // One tick before the current time: at time 5000 the stamp is 4999, which tells a new mark from
  // one drawn this frame, stamped 5000 by FX_DrawMark.
  m->drawStamp = s->time - 1;
  m->createdTime = s->time;
  Sys_LeaveCriticalSection(CRITSECT_FX);
  // The chunks are the mark's own: filled outside the lock.
  FX_CopyMarkTriangles(s, fragments, triangles, fragmentCount);
  FX_CopyMarkPoints(s, points, chunkPoints, pointCount);
  return m;
}

void FX_MarkFragmentsCallback(void* context, uint32_t fragmentCount, MarkFragment* fragments, uint32_t pointCount,
                              GfxMarkFragVert* points, const float* origin, const float* axis) {
  const auto* c = static_cast<const MarkCallbackContext*>(context);
  // The clipper's points are read as MarkPoint without conversion, so the two structures must keep
  // the same layout.
  MarkPoint* asPoints = reinterpret_cast<MarkPoint*>(points);
  // The result is not used: when no mark can be made, the clipped fragments are simply dropped.
  FX_CreateMark(static_cast<int>(c->localClient), fragmentCount, pointCount, c->materialA, c->materialB, c->fadeIn,
                c->fadeOut, c->fadeFlags, fragments, asPoints, origin, c->radius, axis, c->color, c->slot);
}

namespace {

// How far outside (squared) a point lies of the world-aligned box that holds a box of centre c
// and half extents h placed by origin and axes a.
float FX_OutsidePlacedBoxSq(const float* o, const float* origin, const Mat33 a, const float* c, const float* h) {
  float outside = 0;
  for (int k = 0; k < 3; k++) {
    const float centre = origin[k] + c[0] * a[0][k] + c[1] * a[1][k] + c[2] * a[2][k];
    // Projects the half extents on each world axis. A box with half extents 10 and 10 turned 45
    // degrees about z reaches about 14.1 along x and y, so the test may accept a point near a
    // corner that the turned box itself would not.
    const float e = std::fabs(a[0][k]) * h[0] + std::fabs(a[1][k]) * h[1] + std::fabs(a[2][k]) * h[2];
    // Inside the slab the distance is 0, so a point within the box yields 0 overall. A point 5
    // beyond in x and 12 beyond in y yields 25 + 144 = 169.
    const float d = std::max(std::fabs(o[k] - centre) - e, 0.0f);
    outside += d * d;
  }
  return outside;
}

// The world pass's target: the entity's brush model when its placed box reaches the sphere.
void FX_OfferBrushTarget(MarkFragmentRequest* clip, const FxMarkEntity& cent, int entity, const float* origin,
                         float radius) {
  if (!cent.brush) return;
  const GfxBrushModel* brush = R_GetWorldBrushModel(cent.brushModel);
  if (!brush) return;
  const GfxEntityPose& pose = *cent.scene;
  Mat33 a;
  Math_AnglesToAxis(pose.angles, a);
  // The distance is compared squared, which saves a root. A sphere that just touches the box is
  // left out, whereas the model tests below accept equality.
  if (FX_OutsidePlacedBoxSq(origin, pose.origin, a, brush->centre, brush->halfSize) < radius * radius)
    R_MarkAddBrushModel(clip, brush, &pose, static_cast<uint16_t>(entity));
}

// The model pass's target: the entity's model instance when its radius reaches the sphere.
void FX_OfferModelTarget(MarkFragmentRequest* clip, const FxMarkEntity& cent, int entity,
                         const float* origin, float radius) {
  DObj* dobj = Com_GetClientDObj(entity);
  if (!dobj) return;
  float d[3];
  Vec3_Sub(cent.scene->origin, origin, d);
  if (Vec3_Length(d) <= DObj_GetRadius(dobj) + radius)
    R_MarkAddAnimatedModel(clip, dobj, cent.poseContext, static_cast<uint16_t>(entity));
}

// The model pass's target for a view-model effect: the local view model's first hand.
void FX_OfferViewModelTarget(MarkFragmentRequest* clip, int localClient, const float* origin, float radius) {
  float handOrigin[3];
  DObj* hand = g_fxClientGame.viewModelHand(localClient, handOrigin);
  if (!hand) return;
  float d[3];
  Vec3_Sub(handOrigin, origin, d);
  if (Vec3_Length(d) <= DObj_GetRadius(hand) + radius) R_MarkAddSpecialModel(clip, hand, nullptr);
}

}  // namespace

void FX_BuildSceneMarkRequest(const float* origin, float radius, int targetEntity, GfxMarkEntityRequest* out) {
  const GfxSceneLists* lists = R_GetSceneLists();
  // The counts are capped at the scene limits, and the loops below use the capped values, so
  // entries past a limit are neither tested nor reported.
  out->dobjCount = static_cast<uint16_t>(std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS));
  out->modelCount = static_cast<uint16_t>(std::min<uint32_t>(lists->publishedModelCount, GFX_MAX_SCENE_MODELS));
  out->brushCount = static_cast<uint16_t>(std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES));
  out->ownerIndex = FX_MARK_REQUEST_NO_OWNER;
  out->slotLimit = MARK_ENTITY_LISTS;
  out->markValue = 0;
  const float r2 = radius * radius;
  static const Mat33 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static const float kZero[3] = {};
  for (uint32_t i = 0; i < out->dobjCount; i++) {
    const GfxSceneDObj& d = lists->dobjs[i];
    // The instance's box is already in world space, so it is tested with a zero origin and
    // identity axes.
    const bool touched = d.dobj && FX_OutsidePlacedBoxSq(origin, kZero, kIdentity, d.boxCentre, d.boxHalfSize) < r2;
    out->dobjTouched[i] = touched ? 1 : 0;
    // The entity number is in bits 8 to 19 of the word: 0x2A05 gives 0x2A, entity 42. When several
    // instances match, the last one becomes the owner.
    if (targetEntity != FX_MARK_TARGET_NONE && static_cast<int>((d.entityWord >> 8) & 0xFFF) == targetEntity)
      out->ownerIndex = static_cast<uint16_t>(i);
  }
  for (uint32_t i = 0; i < out->modelCount; i++) {
    const GfxSceneModel& m = lists->models[i];
    float d[3];
    Vec3_Sub(m.origin, origin, d);
    out->modelTouched[i] = m.model && Vec3_Length(d) <= m.radius * m.scale + radius ? 1 : 0;
  }
  for (uint32_t i = 0; i < out->brushCount; i++) {
    const GfxSceneBrush& b = lists->brushes[i];
    // The rotation is converted only for entries that have a brush model; for the others the axes
    // stay zero and the test below stops before using them.
    Mat33 a = {};
    if (b.brushModel) Quat_UnitToAxis(b.rotation, a);
    out->brushTouched[i] =
        b.brushModel && FX_OutsidePlacedBoxSq(origin, b.origin, a, b.brushModel->centre, b.brushModel->halfSize) < r2
            ? 1
            : 0;
  }
}

void FX_MarkClipPass(MarkFragmentRequest* clip, int localClient, int pass, const Material* materialA,
                     const Material* materialB, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                     const float* origin, const float (*axes)[3], const float* color, float radius, int targetEntity,
                     bool noWorld, bool viewModel, uint32_t slot) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_MARKS)) return;
  if (pass == FX_MARK_PASS_MODEL && !FX_ModelPassWanted()) return;
  const EffectSystem* system = FX_GetSystem(localClient);
  R_MarkSetup(clip, pass, axes, system ? system->cullView.offset : nullptr, materialA, 0, 0, noWorld, slot);
  FxMarkEntity cent;
  const bool live = targetEntity != FX_MARK_TARGET_NONE && g_fxClientGame.markEntity(localClient, targetEntity, &cent);
  if (FX_DvarEnabled(FX_DVAR_HASH_ENTITY_MARKS)) {
    // In the model pass a view model effect is offered the hand in place of its target entity; in
    // the world pass it is handled like any other effect.
    if (pass != FX_MARK_PASS_WORLD && viewModel) {
      FX_OfferViewModelTarget(clip, localClient, origin, radius);
    } else if (live) {
      if (pass == FX_MARK_PASS_WORLD) {
        FX_OfferBrushTarget(clip, cent, targetEntity, origin, radius);
      } else {
        FX_OfferModelTarget(clip, cent, targetEntity, origin, radius);
      }
    }
  }
  // The context is on this stack frame and borrows the caller's colour pointer, so it may be used
  // only while this call runs. The initialiser is positional and must follow the order of the
  // structure's fields.
  MarkCallbackContext context = {static_cast<uint32_t>(localClient), materialA, materialB, radius, color,
                                 fadeIn, fadeOut, fadeFlags, slot};
  Sys_EnterCriticalSection(CRITSECT_FX_2);
  // The scene's entities the mark touches go to the mark system's add operations, with the same
  // buffers as the clip: the brush entities join the world pass, the models the model pass.
  if (FX_DvarEnabled(FX_DVAR_HASH_ENTITY_MARKS) && !R_IsDeviceLost()) {
    // Static, and hence shared by all threads: it may be touched only while CRITSECT_FX_2 is held.
    static GfxMarkEntityRequest request;
    FX_BuildSceneMarkRequest(origin, radius, targetEntity, &request);
    R_AddMarksToSceneEntities(s_markFragments, &context, &request, clip, slot);
  }
  // Comes after every target has been added, since the clip request carries the brushes and models
  // to be cut.
  R_MarkFragments(clip, FX_MarkFragmentsCallback, &context, FX_MARK_MAX_FRAGMENTS, s_markFragments,
                  FX_MARK_MAX_POINTS, s_markPoints);
  Sys_LeaveCriticalSection(CRITSECT_FX_2);
}

void FX_ImpactMark(int localClient, const Material* worldMaterial, const Material* layeredWorldMaterial,
                   const Material* modelMaterial, uint8_t fadeIn, uint8_t fadeOut, uint8_t fadeFlags,
                   const float* origin, const float* rotationQuat, float rotation, const float* color, float radius,
                   int targetEntity, bool noWorld, bool viewModel, uint32_t slot) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_MARKS) || radius < FX_MARK_MIN_RADIUS) return;
  Mat33 q;
  Quat_UnitToAxis(rotationQuat, q);
  float axes[3][3];
  std::memcpy(axes[0], q[0], sizeof(axes[0]));
  // The rotation arrives in radians and is turned into degrees: 1.5708 becomes 90. The second axis
  // is spun about the first, and the cross product completes the frame. With an identity
  // quaternion and no rotation, axes[2] is (0, 1, 0) and axes[1] is (0, 0, 1).
  Math_RotatePointAroundVector(axes[2], q[0], q[1], rotation * 57.295776f);
  Vec3_Cross(axes[0], axes[2], axes[1]);
  MarkFragmentRequest clip = {};
  std::memcpy(clip.centre, origin, sizeof(clip.centre));
  clip.radius = radius;
  // Each thread has its own query words, so the sphere query needs no lock. It is made once and
  // its result serves both passes.
  thread_local uint32_t surfaceBits[GFX_MARK_QUERY_WORDS], staticModelBits[GFX_MARK_QUERY_WORDS];
  R_MarkSphereQuery(&clip, surfaceBits, staticModelBits);
  if (!noWorld)
    FX_MarkClipPass(&clip, localClient, FX_MARK_PASS_WORLD, worldMaterial, layeredWorldMaterial, fadeIn, fadeOut,
                    fadeFlags, origin, axes, color, radius, targetEntity, noWorld, viewModel, slot);
  if (FX_ModelPassWanted())
    FX_MarkClipPass(&clip, localClient, FX_MARK_PASS_MODEL, modelMaterial, nullptr, fadeIn, fadeOut, fadeFlags, origin,
                    axes, color, radius, targetEntity, noWorld, viewModel, slot);
}

void FX_SpawnMarkElement(int localClient, const EffectElemDef* elemDef, const FxFrame* frame, uint32_t seed,
                         int targetEntity, bool viewModel, bool noWorld, uint32_t slot) {
  if (FX_IsRestartingCollected()) return;
  MarkSystem* s = FX_GetMarkSystem(localClient);
  if (viewModel && s->slotCounts[slot & 3] >= MARK_SLOT_MAX_MARKS) {
    // A full slot gets one chance: faded marks are freed and the count is read again before the
    // spawn is given up.
    FX_FreeFadedMarks(s, s->slotListHeads[slot & 3]);
    if (s->slotCounts[slot & 3] >= MARK_SLOT_MAX_MARKS) return;
  }
  FxVisualSample sampler;
  FX_BeginVisualSample(elemDef, nullptr, seed, 0.0f, &sampler);
  FxVisualState state = {};
  FX_SampleSizes(&sampler, &state);
  FX_SampleColourAndRotation(&sampler, 1.0f, &state);
  // No lighting sample is at hand for a mark: the colour stays untinted.
  if (!elemDef->visualCount || !elemDef->triples) return;
  // Scales a 16-bit random number to an index below visualCount: with 3 visuals, 0 gives 0, 32768
  // gives 1 and 65535 gives 2. The count of zero was ruled out above.
  const uint32_t pick = (FX_Random16(seed, 21) * elemDef->visualCount) >> 16;
  const EffectMaterialTriple& t = elemDef->triples[pick];
  const uint8_t fadeFlags = (elemDef->flags2 & 0x80) ? 1 : 0;
  // The triple is stored in another order than the parameters: element 0 is the model material, 1
  // the world material and 2 the layered world material.
  FX_ImpactMark(localClient, t.materials[1], t.materials[2], t.materials[0], elemDef->bytes121[0],
                elemDef->bytes121[1], fadeFlags, frame->origin, frame->quat, state.rotation, state.colour,
                state.size[0], targetEntity, noWorld, viewModel, slot);
}
