/*
 * Turns the prepared surface records of animated models, plain models and brush models into
 * sort-keyed draw surfaces. The camera functions spread them over per-region cursors and report a
 * full buffer with false, while the plain functions append the surfaces that have a given
 * technique to one list and return the advanced cursor. Model records have no index of their own:
 * a walk steps through them in the order of models and surfaces, so the levels of detail must be
 * the ones the records were built with. Material overrides are copied into slots taken from one of
 * two halves, which R_SwitchMaterialOverrideHalf swaps. Brush surfaces come from the table given
 * to R_SetWorldBrushSurfaces, and without it brushes add nothing.
 */
#include "render/frontend/r_ent_surfs.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_material.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "database/db_pools.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_post_passes.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr uint32_t R_DVAR_HASH_PREPASS = 0xA42A64D5;
constexpr int GFX_PREPASS_NONE = 0;
constexpr uint32_t GFX_SORT_FLAG_DEPTH_HACK_DOF = 8;
constexpr int GFX_REGION_MOTIONBLUR = 10;
constexpr int GFX_REGION_DEPTH_HACK_DOF = 9;
constexpr uint64_t GFX_SORT_INDEX_MASK = 0x1FFFull << 50;
constexpr uint64_t GFX_SORT_DEPTH_MASK = 0xFFFFull << 30;
// These two sizes must equal those of GfxSkinnedSurfaceRecord and GfxRigidBoneRecord, since the
// walk finds the next record by adding them up.
constexpr uint32_t GFX_RIGID_RECORD_BYTES = 56;
constexpr uint32_t GFX_BONE_RECORD_BYTES = 32;
constexpr int GFX_MAX_OVERRIDES_PER_WALK = 32;

// The slots themselves are the material pool's first records, where the material sort gives
// each its sorted index: the back end finds a slot's copy by that index.
struct OverrideSlots {
  // Slots taken so far in each half; half names the one that allocations currently draw from.
  std::atomic<uint32_t> used[2];
  std::atomic<uint32_t> half;
};
OverrideSlots s_overrides;
const GfxBrushSurface* s_brushSurfaces;
uint32_t s_brushSurfaceCount;
constexpr uint32_t GFX_BRUSH_ENTRY_WORDS = 6;  // 24-byte entries behind the block's placement
constexpr int32_t GFX_SURFACE_WORD_NONE = -1;

// One set of words per parity of the frame index, so that two consecutive frames do not write over
// each other's.
int32_t s_frameSurfaceWords[2][GFX_FRAME_SURFACE_WORDS];
const GfxBackEndData* s_entitySurfaceFrame;

uint8_t R_InfoByte(const Material* m, size_t at) { return reinterpret_cast<const uint8_t*>(&m->info)[at]; }

// The material carries a ready-made sort key; it is copied out bytewise and the callers then
// overwrite the bit fields that belong to the single surface.
GfxDrawSurf R_Template(const Material* m) {
  GfxDrawSurf t;
  std::memcpy(&t, reinterpret_cast<const uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF, sizeof(t));
  return t;
}

// The buffer of each camera region; 8 has none.
constexpr int kRegionBuffer[GFX_CAMERA_REGIONS - 1] = {GFX_SEB_OPAQUE1,         GFX_SEB_SSS,
                                                       GFX_SEB_DECAL,           GFX_SEB_TRANS,
                                                       GFX_SEB_EMISSIVE,        GFX_SEB_POST_MOTIONBLUR,
                                                       GFX_SEB_DEPTH_HACK,      GFX_SEB_DEPTH_HACK_SSS,
                                                       -1,                      GFX_SEB_DEPTH_HACK_DOF,
                                                       GFX_SEB_MOTIONBLUR,      GFX_SEB_POST_RESOLVE_LIT};
static_assert(sizeof(kRegionBuffer) / sizeof(kRegionBuffer[0]) == 12);

// The depth takes bits 30 to 45 of the second word; anything above 16 bits is cut off.
void R_SetSortDepth(GfxDrawSurf* s, uint32_t depth) {
  s->kindFields = (s->kindFields & ~GFX_SORT_DEPTH_MASK) | (uint64_t{depth & 0xFFFF} << 30);
}

// The kind takes bits 25 to 29, just below the sort depth, and leaves the other fields alone.
void R_SetKind(GfxDrawSurf* s, uint32_t kind) {
  s->kindFields = (s->kindFields & ~(0x1Full << 25)) | (uint64_t{kind & 0x1F} << 25);
}

// The record's kind, its size and whether it is a model record, by its first word.
struct SurfRecord {
  int32_t t;
  uint32_t bytes;
  bool rigid;
};
SurfRecord R_ReadRecord(const uint8_t* at) {
  int32_t t;
  std::memcpy(&t, at, sizeof(t));
  // A hidden surface has nothing but this one word, so the next record follows 4 bytes later.
  if (t == -3) return {t, 4, false};
  // Rigid records count their vertex lists downwards from -3 and put one bone record per list
  // behind the surface record. A first word of -5 means two lists, which gives 56 + 2 * 32 = 120
  // bytes.
  if (t < -3) return {t, GFX_RIGID_RECORD_BYTES + GFX_BONE_RECORD_BYTES * static_cast<uint32_t>(-t - 3), true};
  // Any larger value is a skinned record, whose first word is a cache offset and which has no bone
  // records behind it.
  return {t, GFX_RIGID_RECORD_BYTES, false};
}

// Both record forms keep their previous-frame reference at byte 32, 65535 for none.
bool R_RecordHasPrevious(uint32_t infoIndex) {
  uint16_t previous;
  std::memcpy(&previous, R_GetSceneSurfaceArea() + infoIndex * 4 + 32, sizeof(previous));
  return previous != 0xFFFF;
}

// What a walk needs to know of its entity, filled alike from animated and plain models so that
// both can share the walking code. The dobj flag picks between their rules for regions and kinds.
struct EntityWalk {
  const uint8_t* records;  // in the frame's scene surface area
  uint32_t entityWord;
  uint32_t renderFlags;
  uint8_t entityByte;
  bool special;
  bool dobj;
  uint8_t instanceFlags;
};

// An override of the model's surface material, or the material itself.
const Material* R_OverrideFor(const DObj* dobj, const Material* material, int modelIndex, uint32_t* sortIndex,
                              const DObjMaterialOverride** seen, uint32_t* seenSlots, int* seenCount) {
  // Plain models pass no DObj and keep their own materials.
  if (!dobj) return material;
  // Each override key is a mask of model indices: model 3 tests bit 8. From index 32 on there is
  // no bit left to test, so an override matches if its key has any bit set.
  const uint32_t bit = modelIndex < 32 ? 1u << modelIndex : 0xFFFFFFFFu;
  for (const DObjMaterialOverride* o = dobj->materialOverrides; o; o = o->next) {
    // The first override in the list that fits wins; colour map entries are passed over because
    // they do not replace the material.
    if (o->baseMaterial != material || o->key == DOBJ_COLOR_MAP_KEY || !(o->key & bit)) continue;
    uint32_t slot = GFX_NO_OVERRIDE_SLOT;
    int i = 0;
    for (; i < *seenCount; i++) {
      if (seen[i] == o) break;
    }
    // Surfaces of one model that share an override also share its slot. A failed allocation is
    // remembered as well, so it is not tried again for each surface.
    if (i < *seenCount) {
      slot = seenSlots[i];
    } else {
      // An override without a replacement still gets a slot, filled with a copy of the base
      // material.
      slot = R_AllocMaterialOverride(o->replacement ? o->replacement : o->baseMaterial);
      // With the cache full, a further override still works but takes a new slot for every surface
      // that uses it.
      if (*seenCount < GFX_MAX_OVERRIDES_PER_WALK) {
        seen[*seenCount] = o;
        seenSlots[(*seenCount)++] = slot;
      }
    }
    // Without a slot the surface draws with its own material, and the caller sees it as not
    // overridden because the pointer is unchanged.
    if (slot == GFX_NO_OVERRIDE_SLOT) return material;
    *sortIndex = R_GetMaterialOverrideSlotTable()[R_MATERIAL_OVERRIDE_SLOTS + slot];
    return R_GetOverrideMaterial(slot);
  }
  return material;
}

// Builds the key from the material's template. In the first word, bits 20 to 35 hold the record's
// index, 36 to 43 the entity byte, 44 the special mark and 50 to 62 the sort index. In the second,
// bit 5 holds an entity flag, 6 to 23 the lighting handle, 24 the depth hack and 25 to 29 the
// kind.
GfxDrawSurf R_MakeSurf(const Material* material, uint32_t infoIndex, const EntityWalk& w, uint32_t kind,
                       uint32_t lightingHandle, uint32_t overrideSortIndex, bool overridden) {
  GfxDrawSurf s = R_Template(material);
  s.fields = (s.fields & ~(0xFFFFull << 20)) | (uint64_t{infoIndex & 0xFFFF} << 20);
  s.fields = (s.fields & ~(0xFFull << 36)) | (uint64_t{w.entityByte} << 36);
  if (w.special) s.fields |= 1ull << 44;
  // The slot's index in the sorted material table has to replace the template's, since the back
  // end looks the material up by it.
  if (overridden) s.fields = (s.fields & ~GFX_SORT_INDEX_MASK) | (uint64_t{overrideSortIndex & 0x1FFF} << 50);
  s.kindFields = (s.kindFields & ~(0x3FFFFull << 6)) | (uint64_t{lightingHandle & 0x3FFFF} << 6);
  if (w.renderFlags & GFX_RF_ENTITY_FLAG_100) s.kindFields |= 1ull << 5;
  if (w.renderFlags & GFX_RF_DEPTH_HACK) s.kindFields |= 1ull << 24;
  R_SetKind(&s, kind);
  return s;
}

// A null cursor counts as a full list: nothing is written and the cursor stays where it is.
bool R_Write(GfxDrawSurf** cursor, GfxDrawSurf* end, const GfxDrawSurf& s) {
  if (!*cursor || *cursor >= end) return false;
  *(*cursor)++ = s;
  return true;
}

// One entity's drawn surfaces, in record order, with the material each draws with (an override
// slot's when one is used); the visitor returns false to stop the walk.
struct WalkSurface {
  SurfRecord rec;
  uint32_t infoIndex;
  const Material* base;
  const Material* material;
  uint32_t sortIndex;
};
template <typename ForEachModel, typename Visit>
void R_WalkEntitySurfaces(const EntityWalk& w, const DObj* dobj, ForEachModel forEachModel, Visit visit) {
  const uint8_t* area = R_GetSceneSurfaceArea();
  // The walk keeps a byte offset from the start of the whole area, not from the entity's records,
  // because draw surfaces refer to records by their place in the area.
  uint32_t offset = static_cast<uint32_t>(w.records - area);
  // Shared by all models of the entity: once the visitor stops the walk, the loops of the
  // remaining models end before their first surface.
  bool ok = true;
  forEachModel([&](int modelIndex, Material* const* materials, int surfaceCount) {
    const DObjMaterialOverride* seen[GFX_MAX_OVERRIDES_PER_WALK];
    uint32_t seenSlots[GFX_MAX_OVERRIDES_PER_WALK];
    int seenCount = 0;  // the slot cache of this model's walk
    for (int s = 0; s < surfaceCount && ok; s++) {
      const SurfRecord rec = R_ReadRecord(area + offset);
      // The index counts 4-byte words, so a record at byte 168 gets index 42.
      const uint32_t infoIndex = offset / 4;
      // The offset moves on before any surface can be skipped. Were it moved after the tests
      // below, a hidden surface or one without a material would leave every later surface reading
      // the wrong record.
      offset += rec.bytes;
      if (rec.t == -3) continue;
      const Material* base = materials ? materials[s] : nullptr;
      if (!base) continue;
      uint32_t sortIndex = 0;
      const Material* material = R_OverrideFor(dobj, base, modelIndex, &sortIndex, seen, seenSlots, &seenCount);
      ok = visit(WalkSurface{rec, infoIndex, base, material, sortIndex});
    }
  });
}

// The camera walk of one entity's records: DObj (several models) or model (one).
template <typename ForEachModel>
bool R_CameraWalk(const EntityWalk& w, const DObj* dobj, uint32_t lightingHandle, GfxCameraCursors* c,
                  uint32_t sortDepth, const char* name, ForEachModel forEachModel) {
  const bool depthHack = (w.renderFlags & GFX_RF_DEPTH_HACK) != 0;
  const bool noPrepass = Dvar_GetIntByHash(R_DVAR_HASH_PREPASS) == GFX_PREPASS_NONE;
  bool ok = true;
  R_WalkEntitySurfaces(w, dobj, forEachModel, [&](const WalkSurface& ws) {
    const SurfRecord& rec = ws.rec;
    const uint32_t infoIndex = ws.infoIndex;
    const Material* material = ws.material;
    const uint32_t sortIndex = ws.sortIndex;
    const bool overridden = material != ws.base;
    int region = R_MaterialCameraRegion(material);
    // A material without a camera region is left out of the view, but the walk goes on.
    if (region >= GFX_CAMERA_REGION_NONE) return true;
    if (w.dobj) {
      // Region 1 draws as opaque unless subsurface scattering is on and no special record asks
      // for one of its three flags.
      if (region == 1 && !(R_IsSSSEnabled() && !(w.special && (w.renderFlags & GFX_RF_NO_SSS)))) region = 0;
      // Depth-hack entities have their own opaque and subsurface buffers, 6 and 7. This comes
      // after the test above, so a region 1 surface that was turned into opaque ends in 6, not 7.
      if (depthHack && !(w.renderFlags & GFX_RF_POST_RESOLVE)) {
        if (region == 0) region = 6;
        if (region == 1) region = 7;
      } else if ((w.renderFlags & GFX_RF_POST_RESOLVE) && region != 4 && region != 5) {
        // The post-resolve flag takes precedence over the depth hack. Emissive surfaces (4) and
        // those drawn after motion blur (5) keep their region.
        region = 11;
      } else if (noPrepass && (w.renderFlags & GFX_RF_NO_PREPASS_DECAL) && region == 0) {
        // With the prepass off, opaque surfaces of entities with this flag go to the decal buffer
        // instead.
        region = 2;
      }
    } else {
      // This has to come before the post-resolve test: an emissive surface with both flags first
      // becomes translucent and then, no longer exempt, moves on to region 11.
      if (region == 4 && (w.renderFlags & GFX_RF_TRANS_EMISSIVE)) region = 3;
      if ((w.renderFlags & GFX_RF_POST_RESOLVE) && region != 4 && region != 5) region = 11;
    }
    // A region that the view gave no buffer for is treated like a full one: the walk ends with
    // false, and the surfaces already written stay.
    if (!c->cursor[region] || c->cursor[region] >= c->end[region]) {
      R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, name, region);
      ok = false;
      return false;
    }
    const bool secondPass = R_InfoByte(material, MATERIAL_INFO_SECOND_PASS) != 0;
    // Plain models are drawn as rigid whatever their record says; in a DObj the record decides
    // surface by surface. Adding 2 gives the two-pass form of either kind, so the order of the
    // kind constants matters here.
    uint32_t kind = rec.rigid || !w.dobj ? GFX_SURF_KIND_RIGID : GFX_SURF_KIND_SKINNED;
    if (secondPass) kind += 2;
    GfxDrawSurf surf = R_MakeSurf(material, infoIndex, w, kind, lightingHandle, sortIndex, overridden);
    const uint8_t layer = R_InfoByte(material, MATERIAL_INFO_SORT_LAYER);
    uint32_t depth = R_DrawSurfSortDepth(surf);
    if (region == 11) {
      // Sets the low six bits and keeps the rest, so a depth of 0x1234 becomes 0x123F and sorts
      // last within its group of 64.
      if (depthHack) depth = (depth & ~0x3Fu) | 0x3F;
    } else {
      // The template's depth came over with the source material, but the slot kept its own sort
      // layer, so the layer is used for an override.
      if (overridden) depth = layer;
      // One step lower sorts the surface ahead of others of the same layer: layer 20 gives depth
      // 19.
      if (depthHack && w.dobj) depth -= 1;
      // The layer bounds of the frame are the draw-list code's: translucent surfaces sort by distance.
      if (region == 3) depth = sortDepth;
    }
    R_SetSortDepth(&surf, depth);
    *c->cursor[region]++ = surf;
    // Keeps what was written for this surface, one or two entries, so that the motion blur and
    // depth-of-field copies below repeat the same passes.
    GfxDrawSurf pair[2] = {surf, surf};
    int written = 1;
    // The second pass is the same key with another kind. It needs its own test for room, since the
    // first pass may have taken the last place; the first then stays in the buffer alone.
    if (secondPass) {
      GfxDrawSurf second = surf;
      R_SetKind(&second, kind == GFX_SURF_KIND_RIGID_2PASS ? GFX_SURF_KIND_RIGID_SECOND : GFX_SURF_KIND_SKINNED_SECOND);
      if (c->cursor[region] >= c->end[region]) {
        R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, name, region);
        ok = false;
        return false;
      }
      *c->cursor[region]++ = second;
      pair[1] = second;
      written = 2;
    }
    // Motion vectors: a record with previous-frame data of a depth-hack entity (the views draw no
    // object motion blur of their own yet).
    if (depthHack && w.dobj && R_RecordHasPrevious(ws.infoIndex)) {
      if (!R_AddDObjMotionblurSurfaceCamera(pair, written, c)) {
        ok = false;
        return false;
      }
    }
    // Independent of the motion vectors above: a surface may be copied to both extra buffers, to
    // one or to neither.
    if (depthHack && w.dobj && (R_InfoByte(material, MATERIAL_INFO_SORT_FLAGS) & GFX_SORT_FLAG_DEPTH_HACK_DOF)) {
      if (!R_AddDObjDepthHackDofSurfaceCamera(pair, written, c)) {
        ok = false;
        return false;
      }
    }
    return true;
  });
  return ok;
}

// Room is tested for each entry, so when the buffer fills up the entries before that point remain
// written.
bool R_CopyInto(const GfxDrawSurf* surfs, int count, GfxCameraCursors* c, int region, const char* name) {
  for (int i = 0; i < count; i++) {
    if (!c->cursor[region] || c->cursor[region] >= c->end[region]) {
      R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, name, region);
      return false;
    }
    *c->cursor[region]++ = surfs[i];
  }
  return true;
}

// The walk for lists without camera regions. When the list is full it warns and stops, and the
// returned cursor still stands behind the last surface that was written.
template <typename ForEachModel>
GfxDrawSurf* R_PlainWalk(const EntityWalk& w, const DObj* dobj, int techniqueType, GfxDrawSurf* cursor,
                         GfxDrawSurf* end, const char* filter, const char* name, ForEachModel forEachModel) {
  R_WalkEntitySurfaces(w, dobj, forEachModel, [&](const WalkSurface& ws) {
    const SurfRecord& rec = ws.rec;
    const Material* material = ws.material;
    const uint32_t infoIndex = ws.infoIndex;
    const uint32_t sortIndex = ws.sortIndex;
    const Material* base = ws.base;
    // The filter excludes: a material whose name contains the text is skipped.
    if (filter && material->info.name && std::strstr(material->info.name, filter)) return true;
    // Tested on the override's material, not the base one, so an override can add a surface to the
    // list or keep it out.
    if (!R_MaterialHasTechnique(material, techniqueType)) return true;
    const bool secondPass = R_InfoByte(material, MATERIAL_INFO_SECOND_PASS) != 0;
    uint32_t kind = rec.rigid || !w.dobj ? GFX_SURF_KIND_RIGID : GFX_SURF_KIND_SKINNED;
    if (secondPass) kind += 2;
    EntityWalk plain = w;
    // These lists carry no entity byte or lighting of their own. The fixed values 0xFF and 0x7FFF
    // keep the two fields equal for all entities.
    plain.entityByte = 0xFF;
    GfxDrawSurf surf = R_MakeSurf(material, infoIndex, plain, kind, 0x7FFF, sortIndex, material != base);
    // Bit 49 is the highest of the five bits that brush surfaces fill with their lightmap.
    if (!w.dobj) surf.fields |= 1ull << 49;
    if (!R_Write(&cursor, end, surf)) {
      R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, name, 0);
      return false;
    }
    if (secondPass) {
      // The key can be changed in place because the first pass has already been copied into the
      // list.
      R_SetKind(&surf, kind == GFX_SURF_KIND_RIGID_2PASS ? GFX_SURF_KIND_RIGID_SECOND : GFX_SURF_KIND_SKINNED_SECOND);
      if (!R_Write(&cursor, end, surf)) {
        R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, name, 0);
        return false;
      }
    }
    return true;
  });
  return cursor;
}

// The low byte of the entity word decides whether the entity counts as special; a null DObj is
// allowed for here and gives zero flags.
EntityWalk R_DObjWalk(const GfxSceneDObj* entry) {
  return {entry->surfaceRecords,  entry->entityWord, entry->renderFlags, entry->entityByte,
          (entry->entityWord & 0xFF) != 0, true,   entry->dobj ? entry->dobj->flags : uint8_t{0}};
}

// Visits the models that have a level of detail and passes their original index, not a running
// count, because override keys test that index. A skipped model must have no records either, or
// the walk loses its place.
template <typename Visit>
void R_ForEachDObjModel(const GfxSceneDObj* entry, Visit visit) {
  const int count = std::min(DObj_GetNumModels(entry->dobj), GFX_SCENE_MODEL_MAX_PARTS);
  for (int m = 0; m < count; m++) {
    const XModel* model = DObj_GetModel(entry->dobj, m);
    if (!model || entry->lods[m] < 0) continue;
    int surfaces = 0;
    XModel_GetSurfaces(model, &surfaces, entry->lods[m]);
    visit(m, XModel_GetLodMaterials(model, entry->lods[m]), surfaces);
  }
}

}  // namespace

// Multiplied by 4, the index of a model surface gives the byte offset of its record in the scene
// surface area.
uint32_t R_DrawSurfInfoIndex(const GfxDrawSurf& surf) { return static_cast<uint32_t>((surf.fields >> 20) & 0xFFFF); }
uint32_t R_DrawSurfKind(const GfxDrawSurf& surf) { return static_cast<uint32_t>((surf.kindFields >> 25) & 0x1F); }
uint32_t R_DrawSurfSortDepth(const GfxDrawSurf& surf) { return static_cast<uint32_t>((surf.kindFields >> 30) & 0xFFFF); }

// A byte outside the known regions becomes GFX_CAMERA_REGION_NONE, so callers can index the
// cursors after a single comparison.
uint8_t R_MaterialCameraRegion(const Material* material) {
  const uint8_t region = R_InfoByte(material, MATERIAL_INFO_CAMERA_REGION);
  return region < GFX_CAMERA_REGIONS ? region : GFX_CAMERA_REGION_NONE;
}

// Out-of-range technique types and materials without a technique set give false.
bool R_MaterialHasTechnique(const Material* material, int techniqueType) {
  return techniqueType >= 0 && techniqueType < TECHSET_TECHNIQUE_COUNT && material->techniqueSet &&
         material->techniqueSet->techniques[techniqueType];
}

// The next half's count is cleared before the half is made current, so an allocation that sees the
// new half also finds its count at zero. The slots of the half left behind stay as they are until
// a later switch returns to it.
void R_SwitchMaterialOverrideHalf() {
  const uint32_t next = s_overrides.half.load() ^ 1;
  s_overrides.used[next].store(0);
  s_overrides.half.store(next);
}

uint32_t R_AllocMaterialOverride(const Material* source) {
  const uint32_t half = s_overrides.half.load();
  // The atomic add gives each caller its own number, so concurrent jobs cannot get the same slot.
  // Past the limit the count keeps growing and further requests fail until this half is reset.
  const uint32_t n = s_overrides.used[half].fetch_add(1);
  if (n >= GFX_MATERIAL_OVERRIDE_SLOTS) {
    R_WarnRateLimited(R_WARN_MATERIAL_OVERRIDE_LIMIT, GFX_MATERIAL_OVERRIDE_SLOTS);
    return GFX_NO_OVERRIDE_SLOT;
  }
  // The second half's slots follow the first's, so number 5 of half 1 is slot
  // GFX_MATERIAL_OVERRIDE_SLOTS + 5.
  const uint32_t slot = half * GFX_MATERIAL_OVERRIDE_SLOTS + n;
  Material* m = static_cast<Material*>(DB_GetMaterialAtIndex(slot));
  // The slot keeps its own name, sort layer and sort index; the rest is the source's.
  const char* name = m->info.name;
  // Name, layer and key word must be read before the assignment below, which overwrites the whole
  // record.
  const uint8_t layer = R_InfoByte(m, MATERIAL_INFO_SORT_LAYER);
  uint64_t keyWord;
  std::memcpy(&keyWord, reinterpret_cast<uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF, sizeof(keyWord));
  *m = *source;
  m->info.name = name;
  reinterpret_cast<uint8_t*>(&m->info)[MATERIAL_INFO_SORT_LAYER] = layer;
  uint64_t sourceWord;
  std::memcpy(&sourceWord, reinterpret_cast<uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF, sizeof(sourceWord));
  // Only the 13 index bits return to the slot's value; the rest of the key word, like the
  // remaining material, follows the source.
  sourceWord = (sourceWord & ~GFX_SORT_INDEX_MASK) | (keyWord & GFX_SORT_INDEX_MASK);
  std::memcpy(reinterpret_cast<uint8_t*>(&m->info) + MATERIAL_INFO_DRAW_SURF, &sourceWord, sizeof(sourceWord));
  return slot;
}

const Material* R_GetOverrideMaterial(uint32_t slot) {
  return slot < GFX_NO_OVERRIDE_SLOT ? static_cast<const Material*>(DB_GetMaterialAtIndex(slot)) : nullptr;
}

// Frames alternate between the two sets: frame index 7 uses set 1, frame index 8 set 0. A missing
// frame or an index past the end gives null.
int32_t* R_GetFrameSurfaceWord(const GfxBackEndData* frame, uint32_t index) {
  if (!frame || index >= GFX_FRAME_SURFACE_WORDS) return nullptr;
  return &s_frameSurfaceWords[frame->frameIndex & 1][index];
}

// Sets the frame whose surface words the motion blur test reads; null goes back to the current
// front-end frame.
void R_SetEntitySurfaceFrame(const GfxBackEndData* frame) { s_entitySurfaceFrame = frame; }

// A two-pass skinned surface whose frame word is -1 is left out of the motion blur buffer. That
// returns true, as false would stop the caller's whole walk. At most two entries are copied.
bool R_AddDObjMotionblurSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors) {
  if (count > 0 && R_DrawSurfKind(surfs[0]) == GFX_SURF_KIND_SKINNED_2PASS) {
    const GfxBackEndData* frame = s_entitySurfaceFrame ? s_entitySurfaceFrame : R_GetCurrentFrontEndFrame();
    const int32_t* word = R_GetFrameSurfaceWord(frame, R_DrawSurfInfoIndex(surfs[0]));
    if (word && *word == GFX_SURFACE_WORD_NONE) return true;
  }
  GfxDrawSurf copies[2];
  for (int i = 0; i < count && i < 2; i++) copies[i] = surfs[i];
  return R_CopyInto(copies, count, cursors, GFX_REGION_MOTIONBLUR, "R_AddDObjSurfacesCamera motionblur");
}

bool R_AddXModelMotionblurSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors) {
  return R_CopyInto(surfs, count, cursors, GFX_REGION_MOTIONBLUR, "R_AddXModelSurfacesCamera motionblur");
}

bool R_AddDObjDepthHackDofSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors) {
  return R_CopyInto(surfs, count, cursors, GFX_REGION_DEPTH_HACK_DOF, "R_AddDObjDepthHackDofSurfaceCamera");
}

bool R_AddDObjSurfacesCamera(GfxSceneDObj* entry, uint16_t, uint32_t lightingHandle, GfxCameraCursors* cursors,
                             uint32_t sortDepth) {
  // An entity without records has nothing to draw, which is not a failure: false is kept for a
  // full buffer.
  if (!entry->surfaceRecords || !entry->dobj) return true;
  return R_CameraWalk(R_DObjWalk(entry), entry->dobj, lightingHandle, cursors, sortDepth, "R_AddDObjSurfacesCamera",
                      [&](auto visit) { R_ForEachDObjModel(entry, visit); });
}

bool R_AddXModelSurfacesCamera(GfxSceneModel* entry, uint16_t, uint32_t lightingHandle, GfxCameraCursors* cursors,
                               uint32_t sortDepth) {
  if (!entry->model || entry->lod == 255) return true;
  // The upper half of the entry is the place of the first record in 4-byte words: 0x002A0000 gives
  // word 42, byte 168.
  const uint8_t* records = R_GetSceneSurfaceArea() + (entry->surfaceEntry >> 16) * 4;
  const EntityWalk w = {records, entry->entityWord, entry->renderFlags, 0, (entry->entityWord & 0xFF) != 0, false, 0};
  return R_CameraWalk(w, nullptr, lightingHandle, cursors, sortDepth, "R_AddXModelSurfacesCamera", [&](auto visit) {
    int surfaces = 0;
    XModel_GetSurfaces(entry->model, &surfaces, entry->lod);
    // A plain model is walked as a single model with index 0.
    visit(0, XModel_GetLodMaterials(entry->model, entry->lod), surfaces);
  });
}

GfxDrawSurf* R_AddDObjSurfaces(GfxSceneDObj* entry, int techniqueType, GfxDrawSurf* cursor, GfxDrawSurf* end,
                               const char* materialFilter) {
  if (!entry->surfaceRecords || !entry->dobj) return cursor;
  return R_PlainWalk(R_DObjWalk(entry), entry->dobj, techniqueType, cursor, end, materialFilter, "R_AddDObjSurfaces",
                     [&](auto visit) { R_ForEachDObjModel(entry, visit); });
}

GfxDrawSurf* R_AddDObjSurfacesNoFilter(GfxSceneDObj* entry, int techniqueType, GfxDrawSurf* cursor, GfxDrawSurf* end) {
  return R_AddDObjSurfaces(entry, techniqueType, cursor, end, nullptr);
}

// The model is passed apart from the entry, but the records and the level of detail are the
// entry's. Its surfaces must therefore match those records in number and order.
GfxDrawSurf* R_AddXModelSurfaces(GfxSceneModel* entry, const XModel* model, int techniqueType, GfxDrawSurf* cursor,
                                 GfxDrawSurf* end) {
  if (!model || entry->lod == 255) return cursor;
  const uint8_t* records = R_GetSceneSurfaceArea() + (entry->surfaceEntry >> 16) * 4;
  const EntityWalk w = {records, entry->entityWord, entry->renderFlags, 0xFF, (entry->entityWord & 0xFF) != 0, false, 0};
  return R_PlainWalk(w, nullptr, techniqueType, cursor, end, nullptr, "R_AddXModelSurfaces", [&](auto visit) {
    int surfaces = 0;
    XModel_GetSurfaces(model, &surfaces, entry->lod);
    visit(0, XModel_GetLodMaterials(model, entry->lod), surfaces);
  });
}

// Keeps the pointer, not a copy, so the table must stay in place as long as brush surfaces are
// added. A null table sets the count to zero.
void R_SetWorldBrushSurfaces(const GfxBrushSurface* surfaces, uint32_t count) {
  s_brushSurfaces = surfaces;
  s_brushSurfaceCount = surfaces ? count : 0;
}

namespace {

// The brush model's surfaces that the table holds: its first and its count, clipped.
uint32_t R_BrushSurfaceRange(const GfxBrushModel* brushModel, uint32_t* first) {
  *first = brushModel->firstSurface;
  // Tested before the subtraction below, which would otherwise wrap around. With 100 surfaces in
  // the table, a model that starts at 90 and asks for 20 gets 10.
  if (*first >= s_brushSurfaceCount) return 0;
  return std::min(brushModel->surfaceCount, s_brushSurfaceCount - *first);
}

GfxDrawSurf R_MakeBrushSurf(const Material* material, uint32_t recordIndex, uint8_t entityByte, uint32_t lightmap,
                            uint32_t lighting) {
  GfxDrawSurf surf = R_Template(material);
  // For brushes the index leads to an entry of the surface block. Entries are 6 words long, so the
  // third surface lies 12 words behind the first.
  surf.fields = (surf.fields & ~(0xFFFFull << 20)) | (uint64_t{recordIndex & 0xFFFF} << 20);
  surf.fields = (surf.fields & ~(0xFFull << 36)) | (uint64_t{entityByte} << 36);
  surf.fields = (surf.fields & ~(0x1Full << 45)) | (uint64_t{lightmap & 0x1F} << 45);
  // No tessellation until the surface's reservation is made.
  surf.kindFields &= ~0x7ull;
  surf.kindFields = (surf.kindFields & ~(0x3FFFFull << 6)) | (uint64_t{lighting & 0x3FFFF} << 6);
  R_SetKind(&surf, GFX_SURF_KIND_BRUSH);
  return surf;
}

constexpr uint32_t R_DVAR_HASH_TESSELLATION = 0xDF9A1737;  // "Off", "Near", "All"
constexpr uint32_t GFX_TESS_MODE_MASK = 0x7;
constexpr uint64_t GFX_TESS_OFFSET_MASK = 0xFFFFF;

// The compute pass reads a brush run's placement when the frame's compute lists run: the scene
// entry's rotation and origin, laid out as a placement's, live until then.
static_assert(offsetof(GfxSceneBrush, origin) == offsetof(GfxSceneBrush, rotation) + 16);
static_assert(offsetof(GfxPlacement, origin) == offsetof(GfxPlacement, quat) + 16);
const GfxPlacement* R_BrushTessPlacement(const GfxSceneBrush* entry) {
  return reinterpret_cast<const GfxPlacement*>(entry->rotation);
}

// Whether the brush model's surfaces that leave the choice to the draw (mode 3) are
// tessellated: never with the renderer's tessellation off. No setting names the distance that
// "Near" measures against, so "Near" tessellates them as "All" does.
bool R_BrushTessellates() { return Dvar_GetIntByHash(R_DVAR_HASH_TESSELLATION) != 0; }

// The world surface's culling box carried by the brush model's placement.
GfxCullBox R_PlacedSurfaceBox(const GfxSceneBrush* entry, const GfxCullBox& box) {
  Mat33 axis;
  Quat_UnitToAxis(entry->rotation, axis);
  GfxCullBox out = box;
  for (int j = 0; j < 3; j++) {
    out.centre[j] = entry->origin[j];
    out.halfSize[j] = 0.0f;
    for (int i = 0; i < 3; i++) {
      out.centre[j] += box.centre[i] * axis[i][j];
      out.halfSize[j] += box.halfSize[i] * std::fabs(axis[i][j]);
    }
  }
  return out;
}

// A tessellated surface's level, reservation and command; the draw surface takes the factor
// offset in its low 20 bits and tessellation mode 1. False when the surface cannot be
// tessellated this frame (buffer or list full): it is not drawn.
bool R_TessellateBrushSurface(const GfxSceneBrush* entry, uint32_t mapIndex, uint32_t kind3, GfxDrawSurf* surf) {
  const GfxDrawWorld* world = R_GetDrawWorld();
  if (!world || !world->surfaces || !world->surfaceBoxes) return false;
  // The brush model names the map's surface; the pass reads the world's, in material order.
  const uint32_t surfaceIndex = R_WorldSurfacePlace(world, mapIndex);
  // Also covers a map index for which the lookup gives a place beyond the world's surfaces.
  if (surfaceIndex >= world->surfaceCount) return false;
  const GfxCullBox box = R_PlacedSurfaceBox(entry, world->surfaceBoxes[surfaceIndex]);
  const uint32_t S = R_BspTessLevelForSurface(0, &box, &world->surfaces[surfaceIndex]);
  uint32_t offset16 = 0;
  // The factors are reserved first because the command needs their offset. The draw surface is
  // changed after both steps have succeeded, so a failure leaves it untouched.
  if (!R_AllocTessFactors(S, surfaceIndex, 1, &offset16)) return false;
  if (!R_AddBspTessCmd(R_GetCurrentComputeCmdList(), 0, R_BrushTessPlacement(entry), S, surfaceIndex, 1, offset16,
                       kind3)) {
    return false;
  }
  surf->fields = (surf->fields & ~GFX_TESS_OFFSET_MASK) | (offset16 & GFX_TESS_OFFSET_MASK);
  // The mode bits are cleared before 1 is set; a material with mode 3 would otherwise keep its
  // second bit.
  surf->kindFields = (surf->kindFields & ~uint64_t{GFX_TESS_MODE_MASK}) | 1u;
  return true;
}

// The material's tessellation mode with the brush model's choice taken: 1 tessellated, else 0.
uint32_t R_BrushSurfaceTessMode(const Material* material, bool tessellates) {
  const uint32_t mode = static_cast<uint32_t>(R_Template(material).kindFields & GFX_TESS_MODE_MASK);
  // Returns the material's own mode, 1 or 3, rather than a plain yes, because the callers pass on
  // whether it was 3 to the tessellation command.
  return tessellates && (mode == 1 || mode == 3) ? mode : 0;
}

}  // namespace

bool R_AddBModelSurfacesCamera(GfxSceneBrush* entry, uint8_t entityByte, GfxCameraCursors* cursors,
                               uint32_t sortDepth) {
  if (!entry->brushModel) return true;
  uint32_t first;
  const uint32_t count = R_BrushSurfaceRange(entry->brushModel, &first);
  const bool tessellates = R_BrushTessellates();
  for (uint32_t s = 0; s < count; s++) {
    const GfxBrushSurface& bs = s_brushSurfaces[first + s];
    if (!bs.material) continue;
    const int region = R_MaterialCameraRegion(bs.material);
    if (region >= GFX_CAMERA_REGION_NONE) continue;
    // Room is checked before tessellation, so a surface that has no place in the buffer does not
    // use up factors or a command.
    if (!cursors->cursor[region] || cursors->cursor[region] >= cursors->end[region]) {
      R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, "R_AddBModelSurfacesCamera", region);
      return false;
    }
    GfxDrawSurf surf = R_MakeBrushSurf(bs.material, entry->surfaceBlock + GFX_BRUSH_ENTRY_WORDS * s, entityByte,
                                       bs.lightmap, bs.lightListIndex);
    // Lights are marked for each surface that reaches this point, even if tessellation then fails
    // and the surface is not drawn.
    for (uint8_t l = 0; bs.lights && l < bs.lightCount; l++) R_MarkPrimaryLight(GFX_PLS_BRUSHES, bs.lights[l]);
    // Translucent surfaces take the caller's depth; the others keep the one from the material.
    if (region == 3) R_SetSortDepth(&surf, sortDepth);
    const uint32_t mode = R_BrushSurfaceTessMode(bs.material, tessellates);
    // A failed tessellation drops this surface alone, and the loop goes on with the next one.
    if (mode && !R_TessellateBrushSurface(entry, first + s, mode == 3, &surf)) continue;
    *cursors->cursor[region]++ = surf;
    // The copy is made after tessellation, so the motion blur entry carries the same factor offset
    // and mode as the drawn one.
    if (entry->brushModel->motionVectors &&
        !R_CopyInto(&surf, 1, cursors, GFX_REGION_MOTIONBLUR, "R_AddBModelMotionblurSurfaceCamera motionblur")) {
      return false;
    }
  }
  return true;
}

// Takes the surfaces from the given model but the placement and surface block from the entry, so
// the two must belong together. A full list ends the loop with a warning, and the cursor covers
// what was written.
GfxDrawSurf* R_AddBModelSurfaces(GfxSceneBrush* entry, const GfxBrushModel* brushModel, int techniqueType,
                                 GfxDrawSurf* cursor, GfxDrawSurf* end) {
  if (!brushModel) return cursor;
  uint32_t first;
  const uint32_t count = R_BrushSurfaceRange(brushModel, &first);
  const bool tessellates = R_BrushTessellates();
  for (uint32_t s = 0; s < count; s++) {
    const GfxBrushSurface& bs = s_brushSurfaces[first + s];
    if (!bs.material || !R_MaterialHasTechnique(bs.material, techniqueType)) continue;
    // The plain form: no entity byte, every lightmap bit and the lighting bits 6 to 20.
    GfxDrawSurf surf =
        R_MakeBrushSurf(bs.material, entry->surfaceBlock + GFX_BRUSH_ENTRY_WORDS * s, 0xFF, 0x1F, 0x7FFF);
    const uint32_t mode = R_BrushSurfaceTessMode(bs.material, tessellates);
    if (mode && !R_TessellateBrushSurface(entry, first + s, mode == 3, &surf)) continue;
    if (!R_Write(&cursor, end, surf)) {
      R_WarnRateLimited(R_WARN_MAX_SCENE_DRAWSURFS, "R_AddBModelSurfaces", 0);
      return cursor;
    }
  }
  return cursor;
}
