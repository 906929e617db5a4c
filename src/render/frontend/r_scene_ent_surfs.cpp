/*
 * Turns the frame's visible entities into draw-surface lists, for the camera and for the shadow
 * casters of spot lights and sun partitions. The camera job appends to its lists from their stored
 * counts, giving each entity a lighting block or a reflection probe and a distance key before its
 * surfaces are added; the caster functions restart their lists from the base. Both work through
 * cursors bounded by each buffer's end and write the counts back only when all kinds of entity are
 * done, since sorting reads the stored count. Dynamic models and brushes have no scene entry, so
 * they are rebuilt as temporary ones from the map's references and records. Reflection probes must
 * be set first, or each lookup gives probe 0.
 */
#include "render/frontend/r_scene_ent_surfs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "collision/cm_dynent.h"
#include "core/math/math_quat.h"
#include "render/backend/r_model_lighting.h"
#include "render/draw/r_sort.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dyn_brush.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_workers.h"

// The casters the adders keep are those the shadow passes draw.
static_assert(GFX_TECHNIQUE_SHADOW_CASTER == R_TECHNIQUE_SHADOW_CASTER);

namespace {

// The twelve camera slots of the job: their buffers, in slot (region) order; 18: none.
constexpr int kCameraSlotBuffer[GFX_CAMERA_SLOTS] = {0, 1, 2, 3, 4, 5, 6, 7, 18, 8, 16, 17};
constexpr float GFX_PROBE_VOLUME_MARGIN = 0.5f;

// Borrowed from the caller of R_SetReflectionProbes and null until it is set; the lookups read
// null as probe 0.
const GfxReflectionProbeSet* s_probes;
GfxViewDynamicLights s_noLights;  // the views have no dynamic lights until the light code gathers them

// The light set of an entity when the grid has none for it: its box's or sphere's lights.
struct EntityLightVolume {
  // Both pointers are borrowed from the entity, so a volume is only good for the length of the
  // lighting call it is passed to.
  const float* centre;
  const float* halfSize;  // null: a sphere of the radius
  float radius;
};
uint16_t R_EntityLightSet(const void* arg) {
  const auto* v = static_cast<const EntityLightVolume*>(arg);
  const uint32_t set = v->halfSize ? R_GetPrimaryLightsForBox(v->centre, v->halfSize)
                                   : R_GetPrimaryLightsForSphere(v->centre, v->radius);
  return static_cast<uint16_t>(set);
}

// The atlas block of an entity, sampled from the grid at its origin. Views run this job on
// several threads; the atlas's allocator is single-threaded. False: the atlas is full, and the
// entity is not drawn (without an atlas at all, entities go unlit).
bool R_EntityModelLighting(uint32_t owner, const float* origin, const EntityLightVolume* volume, uint32_t* handle) {
  // Being a function static, this one lock is shared by all callers of the function, whichever
  // view they work for.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  uint16_t h = 0;
  h = R_AllocModelLighting(owner, origin, &h, R_EntityLightSet, volume, nullptr, nullptr, nullptr, true);
  *handle = h;
  // A zero handle means failure only if the atlas has dynamic entries at all. With a dynamicCount
  // of 0 the entity is still drawn, with handle 0. The handle is written in either case.
  return h != 0 || R_GetModelLightingGeometry()->dynamicCount == 0;
}

float R_DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

uint32_t R_DistanceSortKey(const float* from, const float* to) {
  // Nearer sorts later among translucent surfaces: the key falls with the distance.
  const float d = std::sqrt(R_DistSq(from, to));
  // Capping before the cast keeps the subtraction from wrapping. A distance of 100.7 truncates to
  // 100 and gives 65435; from 65535 on the key is 0.
  const uint32_t key = static_cast<uint32_t>(std::min(d, 65535.0f));
  return 0xFFFFu - key;
}

// True takes a probe out of the nearest-probe searches: one with volumes is reached through
// R_ProbeInVolumes instead, and one tied to a lighting state counts only while that state is
// active, 0 fitting any. It reads s_probes unchecked, so callers test it first.
bool R_ProbeFiltered(const GfxReflectionProbe& p) {
  return p.volumeCount != 0 || (p.lightingState != 0 && p.lightingState != s_probes->activeLightingState);
}

// Reference r of the map's dynamic models as a scene model placed by its pose: no special
// record, flags value 3 where a scene model has its bits 10-11. False: no such model.
bool R_DynModelSceneModel(const GfxSceneMapBuffers* map, uint32_t r, GfxSceneModel* scene, uint16_t* index) {
  const uint8_t* ref = map->dynModelRefs + size_t{r} * GFX_DYN_MODEL_REF_BYTES;
  uint32_t entry;
  uint16_t m;
  // References are packed at 6 bytes, so reference 1 starts at byte 6 and its 32-bit entry is not
  // aligned; copying avoids a misaligned read.
  std::memcpy(&entry, ref, sizeof(entry));
  std::memcpy(&m, ref + sizeof(entry), sizeof(m));
  // The record count has to be tested before the client record is read. On failure neither output
  // is written, so callers must not look at them.
  if (m >= map->dynModelRecordCount || !map->dynModelClients[m].model) return false;
  const DynEntityPose& pose = map->dynModelPoses[m];
  *scene = {};
  scene->model = map->dynModelClients[m].model;
  std::memcpy(scene->rotation, pose.quat, sizeof(scene->rotation));
  std::memcpy(scene->origin, pose.origin, sizeof(scene->origin));
  scene->scale = 1.0f;
  scene->radius = pose.radius;
  scene->entityWord = uint32_t{GFX_NO_ENTITY} << 8;
  scene->renderFlags = GFX_RF_DYN_MODEL_FLAGS;
  // The level of detail sits in bits 8 to 15 of the entry: 0x00120345 gives 3.
  scene->lod = static_cast<uint8_t>((entry >> 8) & 0xFF);
  scene->surfaceEntry = entry;
  *index = m;
  return true;
}

bool R_HasDynModelRefs(const GfxSceneMapBuffers* map) {
  return map && map->dynModelPoses && map->dynModelClients && map->dynModelRefs;
}

// The map's dynamic models of the range the camera sees.
void R_AddDynModelSurfacesCamera(const GfxSceneEntityRange& range, const GfxViewDynamicLights* lights,
                                 const float* eye, GfxCameraCursors* cursors) {
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  if (!R_HasDynModelRefs(map) || !map->dynModelVis[0]) return;
  uint8_t* camera = map->dynModelVis[0];
  for (uint32_t r = range.dynModelFirst; r < range.dynModelEnd && r < map->dynModelRefCount; r++) {
    GfxSceneModel scene;
    uint16_t m;
    if (!R_DynModelSceneModel(map, r, &scene, &m) || camera[m] != GFX_VIS_VISIBLE) continue;
    XModelBounds bounds{};
    XModel_GetBounds(scene.model, &bounds);
    float sortOrigin[3];
    // The sort point is the model's bounds centre turned and moved by its pose, since a model's
    // origin may lie far from its visible middle. Scale is left out because it is fixed at 1.
    Math_QuatTransformVec3(scene.rotation, bounds.centre, sortOrigin);
    for (int k = 0; k < 3; k++) sortOrigin[k] += scene.origin[k];
    const EntityLightVolume volume = {scene.origin, nullptr, scene.radius};
    // Owner numbers run scene DObjs first, then scene models, then dynamic models, so that no two
    // entities share one in the atlas.
    if (!R_EntityModelLighting(GFX_MAX_SCENE_DOBJS + GFX_MAX_SCENE_MODELS + m, scene.origin, &volume,
                               &scene.lightingHandle)) {
      // The camera byte is withdrawn as well, so that whoever reads slot 0 later does not take the
      // model for drawn.
      camera[m] = GFX_VIS_NOT;
      continue;
    }
    R_LightMaskForSphere(lights, scene.origin, scene.radius, &scene.lightMask);
    R_AddXModelSurfacesCamera(&scene, 0, scene.lightingHandle, cursors, R_DistanceSortKey(eye, sortOrigin));
  }
}

// Reference r of the map's dynamic brushes as a scene brush placed by its record, its block the
// one the preparation allocated. False: no such brush.
bool R_DynBrushSceneBrush(const GfxSceneMapBuffers* map, uint32_t r, GfxSceneBrush* scene, uint16_t* index) {
  uint16_t fields[2];
  std::memcpy(fields, map->dynBrushRefs + size_t{r} * GFX_DYN_BRUSH_REF_BYTES, sizeof(fields));
  // As with models, the index is checked against the record count first. A record whose brushModel
  // is 0 has nothing to draw and is refused too.
  if (fields[1] >= map->dynBrushRecordCount) return false;
  const GfxDynBrushRecord& record = map->dynBrushRecords[fields[1]];
  const GfxBrushModel* brushModel = record.brushModel ? R_GetWorldBrushModel(record.brushModel) : nullptr;
  if (!brushModel) return false;
  *scene = {};
  scene->entityNum = GFX_NO_ENTITY;
  scene->brushModel = brushModel;
  std::memcpy(scene->rotation, record.quat, sizeof(scene->rotation));
  std::memcpy(scene->origin, record.origin, sizeof(scene->origin));
  // The previous pose is set equal to the current one, so the temporary brush shows no movement
  // between frames.
  std::memcpy(scene->prevRotation, record.quat, sizeof(scene->prevRotation));
  std::memcpy(scene->prevOrigin, record.origin, sizeof(scene->prevOrigin));
  scene->surfaceBlock = fields[0];
  *index = fields[1];
  return true;
}

bool R_HasDynBrushRefs(const GfxSceneMapBuffers* map) { return map && map->dynBrushRecords && map->dynBrushRefs; }

// The map's dynamic brushes of the range the camera sees, as scene brushes are drawn.
void R_AddDynBrushSurfacesCamera(const GfxSceneEntityRange& range, const float* eye, GfxCameraCursors* cursors) {
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  if (!R_HasDynBrushRefs(map) || !map->dynBrushVis[0]) return;
  const uint8_t* camera = map->dynBrushVis[0];
  for (uint32_t r = range.dynBrushFirst; r < range.dynBrushEnd && r < map->dynBrushRefCount; r++) {
    GfxSceneBrush scene;
    uint16_t b;
    if (!R_DynBrushSceneBrush(map, r, &scene, &b) || camera[b] != GFX_VIS_VISIBLE) continue;
    scene.probe = R_ProbeForPoint(scene.origin);
    R_AddBModelSurfacesCamera(&scene, static_cast<uint8_t>(scene.probe), cursors, R_DistanceSortKey(eye, scene.origin));
  }
}

void R_SortList(int buffer) {
  // Works on the stored count, so a caller has to write back its cursor before sorting. The
  // entries are sorted in place, viewed as sort pairs.
  GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  R_SortPairsAscending(reinterpret_cast<GfxSortPair*>(b->base[buffer]), b->count[buffer]);
}

// An entity's casters in each of the lists whose slot sees it (a null slot array: none). It is
// walked into the first of them and the surfaces copied into the others, unless that walk filled
// its list (it may have stopped short), a list has less room than the copy (its own walk stops
// where the room ends) or the walk takes override slots (each walk of a model takes its own).
template <typename Add>
void R_AddEntityCasters(const uint8_t* const* vis, uint32_t index, int count, GfxDrawSurf** cursor,
                        GfxDrawSurf* const* end, bool shareable, Add add) {
  const GfxDrawSurf* first = nullptr;
  ptrdiff_t written = 0;
  bool walked = false;
  for (int l = 0; l < count; l++) {
    if (!vis[l] || vis[l][index] != GFX_VIS_VISIBLE) continue;
    GfxDrawSurf* start = cursor[l];
    // first stays null until a complete, shareable walk exists, so this test also sends
    // unshareable entities to a walk of their own in each list.
    if (first && start && end[l] - start >= written) {
      std::memcpy(start, first, static_cast<size_t>(written) * sizeof(GfxDrawSurf));
      cursor[l] = start + written;
      continue;
    }
    cursor[l] = add(start, end[l]);
    // Only the first walk may become the source of copies; later ones just advance their own list.
    if (walked) continue;
    walked = true;
    // Strictly below the end: a cursor that stops exactly at the end may mean a full list or a
    // cut-off walk, and the two can't be told apart.
    if (shareable && cursor[l] && cursor[l] < end[l]) {
      first = start;
      written = cursor[l] - start;
    }
  }
}

// Rebuilds caster lists from their starts, each with the entities visible in its slot, and
// sorts them. A spot list (slot 4 and up) takes the brushes and dynamic models inside its light.
void R_RebuildCasterLists(const int* buffers, const int* slots, int count, uint32_t spotLight) {
  constexpr int kMaxLists = 3;
  // The local arrays hold three lists, so a larger count is cut. A count of 0 leaves the buffers
  // and their stored counts untouched.
  count = std::min(count, kMaxLists);
  GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  GfxSceneLists* lists = R_GetSceneLists();
  GfxDrawSurf* cursor[kMaxLists];
  GfxDrawSurf* end[kMaxLists];
  const uint8_t* dobjVis[kMaxLists];
  const uint8_t* modelVis[kMaxLists];
  for (int l = 0; l < count; l++) {
    cursor[l] = b->base[buffers[l]];
    end[l] = b->base[buffers[l]] + b->capacity[buffers[l]];
    dobjVis[l] = R_SceneDObjVis(slots[l]);
    modelVis[l] = R_SceneModelVis(slots[l]);
  }
  for (uint32_t i = 0; i < std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS); i++) {
    GfxSceneDObj* d = &lists->dobjs[i];
    // A DObj with material overrides is walked afresh for each list, as each walk takes its own
    // override slots.
    R_AddEntityCasters(dobjVis, i, count, cursor, end, !d->dobj || !d->dobj->materialOverrides,
                       [&](GfxDrawSurf* c, GfxDrawSurf* e) {
                         return R_AddDObjSurfacesNoFilter(d, GFX_TECHNIQUE_SHADOW_CASTER, c, e);
                       });
  }
  for (uint32_t i = 0; i < std::min<uint32_t>(lists->modelCount, GFX_MAX_SCENE_MODELS); i++) {
    GfxSceneModel* m = &lists->models[i];
    R_AddEntityCasters(modelVis, i, count, cursor, end, true, [&](GfxDrawSurf* c, GfxDrawSurf* e) {
      return R_AddXModelSurfaces(m, m->model, GFX_TECHNIQUE_SHADOW_CASTER, c, e);
    });
  }
  // Prepared dynamic models that cast shadows and the brushes: by their slot bytes in the sun
  // slots, by their light rows in a spot slot. Scene brushes whose block did not fit cast nowhere.
  const GfxSceneMapBuffers* map = R_GetSceneMapBuffers();
  // One object's bytes, a pointer a list: its byte of the list's slot array, or the spot's byte.
  auto bytesOf = [&](uint8_t* const* slotArrays, uint32_t index, const uint8_t* spotByte, const uint8_t** out) {
    for (int l = 0; l < count; l++) {
      const uint8_t* array = slots[l] < GFX_VIS_FRUSTUM_SLOTS ? slotArrays[slots[l]] : nullptr;
      out[l] = slots[l] < GFX_VIS_FRUSTUM_SLOTS ? (array ? array + index : nullptr) : spotByte;
    }
  };
  auto inSpot = [&](uint32_t rowKind, uint32_t number) {
    return R_LightRowBit(rowKind, number, spotLight) ? GFX_VIS_VISIBLE : GFX_VIS_NOT;
  };
  const uint8_t* one[kMaxLists];
  for (uint32_t r = 0; R_HasDynModelRefs(map) && r < map->dynModelRefCount; r++) {
    GfxSceneModel scene;
    uint16_t m;
    // The model must be resolved before its client flags are read, because m is only set on
    // success.
    if (!R_DynModelSceneModel(map, r, &scene, &m) || (map->dynModelClients[m].flags & DYNENT_CLIENT_NO_SHADOW)) {
      continue;
    }
    const uint8_t spot = inSpot(GFX_LIGHT_ROW_DYN_MODEL, m);
    bytesOf(map->dynModelVis, m, &spot, one);
    R_AddEntityCasters(one, 0, count, cursor, end, true, [&](GfxDrawSurf* c, GfxDrawSurf* e) {
      return R_AddXModelSurfaces(&scene, scene.model, GFX_TECHNIQUE_SHADOW_CASTER, c, e);
    });
  }
  const uint8_t* notDrawn = R_GetSceneBuffers()->brushNotDrawn;
  uint8_t* brushSlots[GFX_VIS_FRUSTUM_SLOTS];
  for (int s = 0; s < GFX_VIS_FRUSTUM_SLOTS; s++) brushSlots[s] = R_SceneBrushVis(s);
  for (uint32_t i = 0; i < std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES); i++) {
    GfxSceneBrush* br = &lists->brushes[i];
    const uint32_t entity = br->entityNum & 0xFFF;
    // Bits run from the least significant: entity 13 is bit 5 of byte 1. A brush without a surface
    // block, or marked as not drawn, gets no place in a spot list even if its light row has it.
    const bool blockless = !br->surfaceBlock || (notDrawn && ((notDrawn[entity >> 3] >> (entity & 7)) & 1u));
    const uint8_t spot = blockless ? GFX_VIS_NOT : inSpot(GFX_LIGHT_ROW_ENTITY, entity);
    bytesOf(brushSlots, i, &spot, one);
    R_AddEntityCasters(one, 0, count, cursor, end, true, [&](GfxDrawSurf* c, GfxDrawSurf* e) {
      return R_AddBModelSurfaces(br, br->brushModel, GFX_TECHNIQUE_SHADOW_CASTER, c, e);
    });
  }
  for (uint32_t r = 0; R_HasDynBrushRefs(map) && r < map->dynBrushRefCount; r++) {
    GfxSceneBrush scene;
    uint16_t b;
    if (!R_DynBrushSceneBrush(map, r, &scene, &b)) continue;
    const uint8_t spot = inSpot(GFX_LIGHT_ROW_DYN_BRUSH, b);
    bytesOf(map->dynBrushVis, b, &spot, one);
    R_AddEntityCasters(one, 0, count, cursor, end, true, [&](GfxDrawSurf* c, GfxDrawSurf* e) {
      return R_AddBModelSurfaces(&scene, scene.brushModel, GFX_TECHNIQUE_SHADOW_CASTER, c, e);
    });
  }
  for (int l = 0; l < count; l++) {
    // The count comes from the distance the cursor moved and has to be stored first, as R_SortList
    // reads it.
    b->count[buffers[l]] = static_cast<int32_t>(cursor[l] - b->base[buffers[l]]);
    R_SortList(buffers[l]);
  }
}

}  // namespace

void R_SetReflectionProbes(const GfxReflectionProbeSet* set) { s_probes = set; }

// Normals point outwards: a point is refused once it lies more than margin beyond a plane. For the
// plane x = 10, a point at x = 12 is 2 beyond it and passes with a margin of 3. Passing a sphere's
// radius as margin tests the sphere; with no planes the answer is true.
bool R_PointInPlanes(const float (*planes)[4], int count, const float* point, float margin) {
  for (int i = 0; i < count; i++) {
    const float* p = planes[i];
    if (p[0] * point[0] + p[1] * point[1] + p[2] * point[2] - p[3] > margin) return false;
  }
  return true;
}

bool R_BoxInPlanes(const float (*planes)[4], int count, const float* centre, const float* halfSize) {
  for (int i = 0; i < count; i++) {
    const float* p = planes[i];
    // The box's half extent along the plane normal. For the plane x = 10, a box centred at x = 12
    // with half size 3 reaches back to 9 and is kept. A box outside near a corner can still pass,
    // since planes are tested one by one.
    const float reach = std::fabs(p[0]) * halfSize[0] + std::fabs(p[1]) * halfSize[1] + std::fabs(p[2]) * halfSize[2];
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] - p[3] > reach) return false;
  }
  return true;
}

// Bits are only added to the mask, so the caller clears it first. Light i sets bit (i + 15) & 31:
// light 0 sets bit 15, and an index of 17 would wrap to bit 0.
void R_LightMaskForSphere(const GfxViewDynamicLights* lights, const float* centre, float radius, uint32_t* mask) {
  const uint32_t count = std::min<uint32_t>(lights->count, GFX_MAX_VIEW_DYNAMIC_LIGHTS);
  for (uint32_t i = 0; i < count; i++) {
    const GfxViewDynamicLight& l = lights->lights[i];
    const float reach = radius + l.radius;
    // Squares are compared to save the root; a sphere that just touches the light's still counts.
    if (reach * reach < R_DistSq(centre, l.centre)) continue;
    if (!R_PointInPlanes(l.planes, 6, centre, radius)) continue;
    *mask |= 1u << ((i + 15) & 31);
  }
}

void R_LightMaskForBox(const GfxViewDynamicLights* lights, const float* centre, const float* halfSize,
                       uint32_t* mask) {
  const uint32_t count = std::min<uint32_t>(lights->count, GFX_MAX_VIEW_DYNAMIC_LIGHTS);
  for (uint32_t i = 0; i < count; i++) {
    const GfxViewDynamicLight& l = lights->lights[i];
    float d2 = 0.0f;
    for (int k = 0; k < 3; k++) {
      // Sums the squared distance from the light's centre to the box, per axis, with 0 where the
      // centre lies within the box's span. A centre 10 away on one axis with half size 4 gives 6 *
      // 6 = 36, out of reach for a light of radius 5.
      const float out = std::fabs(l.centre[k] - centre[k]) - halfSize[k];
      if (out > 0.0f) d2 += out * out;
    }
    if (d2 > l.radius * l.radius || !R_BoxInPlanes(l.planes, 6, centre, halfSize)) continue;
    *mask |= 1u << ((i + 15) & 31);
  }
}

uint16_t R_ProbeInVolumes(const float* point) {
  if (!s_probes) return 0;
  // Starts at 1 because 0 is the answer for no volume. Where volumes overlap, the lowest probe
  // index wins.
  for (uint32_t p = 1; p < s_probes->probeCount; p++) {
    const GfxReflectionProbe& probe = s_probes->probes[p];
    for (uint32_t v = 0; v < probe.volumeCount; v++) {
      const GfxProbeVolume& volume = probe.volumes[v];
      bool inside = true;
      for (uint32_t i = 0; i < volume.planeCount && inside; i++) {
        const uint16_t index = volume.planeIndices[i];
        // A plane index out of range rules out this volume only; the probe's other volumes are
        // still tried.
        if (index >= s_probes->planeCount) {
          inside = false;
          break;
        }
        const float* pl = s_probes->planes[index];
        // The margin grows the volume by half a unit: with a plane distance of 10, a point at 10.4
        // is inside and one at 10.6 is not.
        inside = pl[0] * point[0] + pl[1] * point[1] + pl[2] * point[2] <= pl[3] + GFX_PROBE_VOLUME_MARGIN;
      }
      if (inside) return static_cast<uint16_t>(p);
    }
  }
  return 0;
}

uint16_t R_NearestProbeInCell(int cell, const float* point) {
  const GfxCellWorld* w = R_GetCellWorld();
  // The range of cell is settled here, so an invalid cell gives probe 0 instead of a read outside
  // the cell array.
  if (!s_probes || !w || cell < 0 || static_cast<uint32_t>(cell) >= w->cellCount) return 0;
  const GfxCell& c = w->cells[cell];
  uint16_t best = 0;
  float bestDist = INFINITY;
  for (uint32_t i = 0; c.probes && i < c.probeCount; i++) {
    const uint8_t p = c.probes[i];
    if (p >= s_probes->probeCount || R_ProbeFiltered(s_probes->probes[p])) continue;
    const float d = R_DistSq(point, s_probes->probes[p].origin);
    if (d < bestDist) {
      bestDist = d;
      best = p;
    }
  }
  // Probe points compete with the probes above for the same best distance, and a tie keeps the
  // earlier find.
  for (uint32_t i = 0; c.probePoints && i < c.probePointCount; i++) {
    const uint8_t pt = c.probePoints[i];
    if (pt >= s_probes->pointCount) continue;
    const float d = R_DistSq(point, s_probes->points[pt]);
    if (d < bestDist) {
      bestDist = d;
      // pointProbes counts from the first real probe, so a stored 0 means probe 1.
      best = static_cast<uint16_t>(s_probes->pointProbes[pt] + 1);
    }
  }
  return best;
}

uint16_t R_NearestProbe(const float* point) {
  // Probe 0 is the fallback and is never searched, so with fewer than two probes there is nothing
  // to compare.
  if (!s_probes || s_probes->probeCount < 2) return 0;
  uint16_t best = 0;
  float bestDist = INFINITY;
  for (uint32_t p = 1; p < s_probes->probeCount; p++) {
    if (R_ProbeFiltered(s_probes->probes[p])) continue;
    const float d = R_DistSq(point, s_probes->probes[p].origin);
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<uint16_t>(p);
    }
  }
  return best;
}

// Volumes take precedence over distance. A point inside a cell gets that cell's answer even when
// it is 0; the search over all probes serves only points outside the cells.
uint16_t R_ProbeForPoint(const float* point) {
  if (!s_probes) return 0;
  if (const uint16_t p = R_ProbeInVolumes(point)) return p;
  const int cell = R_CellForPoint(point);
  if (cell >= 0) return R_NearestProbeInCell(cell, point);
  return R_NearestProbe(point);
}

void R_AddSceneEntSurfacesJob(const void* record) {
  GfxSceneEntityRange range;
  std::memcpy(&range, record, sizeof(range));
  if (!range.view) return;
  GfxSceneEntBuffers* b = R_GetSceneEntBuffers();
  GfxSceneLists* lists = R_GetSceneLists();
  GfxCameraCursors cursors = {};
  for (int s = 0; s < GFX_CAMERA_SLOTS; s++) {
    const int l = kCameraSlotBuffer[s];
    if (l >= GFX_SEB_COUNT) continue;
    // Starting after the stored count appends to what earlier ranges left in the list. A slot
    // without a buffer keeps null for both cursor and end.
    cursors.cursor[s] = b->base[l] + b->count[l];
    cursors.end[s] = b->base[l] + b->capacity[l];
  }
  const float* eye = range.view->viewParms.parms.origin;
  const GfxViewDynamicLights* lights = &s_noLights;
  uint8_t* dobjVis = R_SceneDObjVis(0);
  for (uint32_t i = range.dobjFirst; i < range.dobjEnd && i < lists->dobjCount; i++) {
    if (dobjVis[i] != GFX_VIS_VISIBLE) continue;
    GfxSceneDObj* d = &lists->dobjs[i];
    const EntityLightVolume volume = {d->boxCentre, d->boxHalfSize, 0.0f};
    if (!R_EntityModelLighting(i, d->origin, &volume, &d->lightingHandle)) {
      // Out of lighting blocks: the visibility byte is cleared so that slot 0 agrees with what is
      // drawn.
      dobjVis[i] = 0;
      continue;
    }
    // Scene entries live on in the shared lists and the mask functions only set bits, so an old
    // mask has to be cleared. The temporary dynamic models start zeroed and need no such step.
    d->lightMask = 0;
    R_LightMaskForBox(lights, d->boxCentre, d->boxHalfSize, &d->lightMask);
    R_AddDObjSurfacesCamera(d, 0, d->lightingHandle, &cursors, R_DistanceSortKey(eye, d->origin));
  }
  uint8_t* modelVis = R_SceneModelVis(0);
  for (uint32_t i = range.modelFirst; i < range.modelEnd && i < GFX_MAX_SCENE_MODELS; i++) {
    if (modelVis[i] != GFX_VIS_VISIBLE) continue;
    GfxSceneModel* m = &lists->models[i];
    const EntityLightVolume volume = {m->origin, nullptr, m->radius};
    if (!R_EntityModelLighting(GFX_MAX_SCENE_DOBJS + i, m->origin, &volume, &m->lightingHandle)) {
      modelVis[i] = 0;
      continue;
    }
    m->lightMask = 0;
    R_LightMaskForSphere(lights, m->origin, m->radius, &m->lightMask);
    R_AddXModelSurfacesCamera(m, 0, m->lightingHandle, &cursors, R_DistanceSortKey(eye, m->origin));
  }
  R_AddDynModelSurfacesCamera(range, lights, eye, &cursors);
  uint8_t* brushVis = R_SceneBrushVis(0);
  for (uint32_t i = range.brushFirst; i < range.brushEnd && i < lists->brushCount; i++) {
    if (brushVis[i] != GFX_VIS_VISIBLE) continue;
    GfxSceneBrush* br = &lists->brushes[i];
    // The probe is stored in the scene entry as well as passed on, so it stays readable there
    // after the job.
    br->probe = R_ProbeForPoint(br->origin);
    R_AddBModelSurfacesCamera(br, static_cast<uint8_t>(br->probe), &cursors, R_DistanceSortKey(eye, br->origin));
  }
  R_AddDynBrushSurfacesCamera(range, eye, &cursors);
  for (int s = 0; s < GFX_CAMERA_SLOTS; s++) {
    const int l = kCameraSlotBuffer[s];
    if (l >= GFX_SEB_COUNT) continue;
    b->count[l] = static_cast<int32_t>(cursors.cursor[s] - b->base[l]);
    // The sort covers the whole list, including surfaces appended by earlier ranges, so the flag
    // belongs on the range that completes it.
    if (range.sortFlag) R_SortList(l);
  }
}

void R_BindSceneEntSurfacesJob() { R_SetWorkerCmdHandler(WRKCMD_ADD_SCENE_ENT, R_AddSceneEntSurfacesJob); }

void R_AddSpotShadowCasters(int spot, uint32_t primaryLight) {
  // Scene models by their spot slot; brushes and dynamic models by their light rows.
  if (spot < 0 || spot > 3) return;
  // Spot 2, for instance, fills the third spot buffer from visibility slot 6; slots 0 to 3 belong
  // to the camera and the sun partitions.
  const int buffer = GFX_SEB_SPOT_CASTERS_0 + spot;
  const int slot = spot + 4;
  R_RebuildCasterLists(&buffer, &slot, 1, primaryLight);
}

void R_AddSunShadowCasters(const GfxSceneView* view) {
  const int partitions = std::clamp(view->shadowSettings.sunCascadeCount, 0, 3);
  const int buffers[] = {GFX_SEB_SUN_CASTERS_1, GFX_SEB_SUN_CASTERS_1 + 1, GFX_SEB_SUN_CASTERS_1 + 2};
  const int slots[] = {1, 2, 3};
  // Two cascades rebuild the first two lists from slots 1 and 2 and leave the third as it was. The
  // light number 0 is a filler, because sun slots take their visibility from the slot arrays.
  R_RebuildCasterLists(buffers, slots, partitions, 0);
}
