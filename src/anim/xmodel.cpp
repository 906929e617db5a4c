/*
 * Answers questions about a model asset from its stored data, such as bones, bounds, levels of
 * detail and collision boxes. For a composite, bone and blend shape counts and bounds combine the
 * parts, while base mats and physics data come from the first part alone. The level, surface and
 * collision queries read the model's own fields and do not expand a composite. The two vertex-box
 * queries grow a box that the caller has already filled.
 */
#include "anim/xmodel.h"

#include <algorithm>
#include <cstring>

#include "anim/dobj.h"
#include "core/math/math_matrix.h"
#include "core/memory/mem_heap.h"
#include "database/db_registry.h"
#include "physics/phys_dobj.h"
#include "render/draw/r_skin.h"
#include "render/frontend/r_lod.h"
#include "render/frontend/r_xsurface.h"

static bool XModel_IsComposite(const XModel* model) { return (model->flags & XMODEL_FLAG_COMPOSITE) != 0; }

// Counts whose array a zone may leave out.
static int XModel_NumParts(const XModel* model) { return model->parts ? model->numParts : 0; }
static int XModel_NumCollParts(const XModel* model) { return model->collParts ? model->numCollParts : 0; }

// The part whose data a composite answers with; none for a composite without parts.
static const XModel* XModel_FirstPart(const XModel* model) {
  if (!XModel_IsComposite(model)) return model;
  return XModel_NumParts(model) ? model->parts[0] : nullptr;
}

const char* XModel_GetName(const XModel* model) { return model->name; }
const uint32_t* XModel_GetBoneNames(const XModel* model) { return model->boneNames; }
uint32_t XModel_GetBoneName(const XModel* model, int bone) { return model->boneNames[bone]; }

int XModel_GetNumBones(const XModel* model) {
  if (!XModel_IsComposite(model)) return model->numBones;
  int total = 0;
  for (int i = 0; i < XModel_NumParts(model); i++) total += model->parts[i]->numBones;
  return total;
}

// For a composite this is the first part's array, while XModel_GetNumBones counts the bones of all
// parts, so that total is not a range for indexing the result.
const XModelBaseMat* XModel_GetBaseMats(const XModel* model) {
  const XModel* part = XModel_FirstPart(model);
  return part ? part->baseMats : nullptr;
}

float XModel_GetRadius(const XModel* model) { return model->radius; }

// Merges boxes by going from centre and half size to corners and back. A box at 0 and one at 3,
// both with half size 1, give lo = -1 and hi = 4, so centre 1.5 and half size 2.5. A composite
// without parts answers with its own bounds.
void XModel_GetBounds(const XModel* model, XModelBounds* out) {
  if (!XModel_IsComposite(model) || !XModel_NumParts(model)) {
    *out = model->bounds;
    return;
  }
  *out = model->parts[0]->bounds;
  for (int i = 1; i < XModel_NumParts(model); i++) {
    const XModelBounds& b = model->parts[i]->bounds;
    for (int k = 0; k < 3; k++) {
      const float lo = std::min(out->centre[k] - out->halfSize[k], b.centre[k] - b.halfSize[k]);
      const float hi = std::max(out->centre[k] + out->halfSize[k], b.centre[k] + b.halfSize[k]);
      // The half size below is measured from the new centre, so the centre has to be stored first.
      out->centre[k] = (lo + hi) * 0.5f;
      out->halfSize[k] = out->centre[k] - lo;
    }
  }
}

PhysPreset* XModel_GetPhysPreset(const XModel* model) {
  const XModel* part = XModel_FirstPart(model);
  return part ? part->physPreset : nullptr;
}

PhysCollmap* XModel_GetPhysCollmap(const XModel* model) {
  const XModel* part = XModel_FirstPart(model);
  return part ? part->physCollmap : nullptr;
}

uint16_t XModel_GetNumBlendShapeTargets(const XModel* model) {
  if (!XModel_IsComposite(model)) return model->numBlendShapeTargets;
  uint16_t total = 0;
  for (int i = 0; i < XModel_NumParts(model); i++) total = static_cast<uint16_t>(total + model->parts[i]->numBlendShapeTargets);
  return total;
}

uint16_t XModel_GetNumBlendShapeWeights(const XModel* model) {
  if (!XModel_IsComposite(model)) return model->numBlendShapeWeights;
  uint16_t total = 0;
  for (int i = 0; i < XModel_NumParts(model); i++) total = static_cast<uint16_t>(total + model->parts[i]->numBlendShapeWeights);
  return total;
}

int XModel_GetLodClass(const XModel* model) { return model->lodClass; }

// A level's count is plain data of the zone; its surfaces record says how many exist.
XModelSurface* XModel_GetSurfaces(const XModel* model, int* count, int lod) {
  const XModelLod& level = model->lods[lod];
  *count = level.surfaces ? level.numsurfs : 0;
  if (level.surfs) *count = std::min<int>(*count, level.surfs->surfaceCount);
  return level.surfaces;
}

Material** XModel_GetLodMaterials(const XModel* model, int lod) { return model->materials + model->lods[lod].surfIndex; }

int XModel_GetLodSurfaceCount(const XModel* model, int lod) { return model->lods[lod].numsurfs; }

bool XModel_IsDefault(const XModel* model) { return DB_IsXAssetDefault(ASSET_TYPE_XMODEL, model->name); }

XModel* XModel_Register(const char* name, XModelAllocFn, XModelAllocFn) {
  const int allowDefault = DB_XAssetExists(ASSET_TYPE_XMODEL, g_defaultAssetNames[ASSET_TYPE_XMODEL]) ? 1 : 0;
  return static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, allowDefault));
}

XModel* XModel_FindByName(const char* name) {
  return static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 1));
}

// Takes the first level from minLod on that ends beyond dist: with ends 100, 300 and 900, a dist
// of 150 gives level 1. The last level is tested against cullDist instead of dist, so at 500 level
// 2 is chosen as long as cullDist is below 900. A minLod at or past the last level leaves just
// that final test.
int XModel_GetLodForDist(const XModel* model, float dist, float cullDist) {
  // The level count comes from the zone: only the six stored levels exist.
  const int count = std::min<int>(model->numLods, XMODEL_LOD_COUNT);
  if (count <= 0) return -1;
  const int last = count - 1;
  for (int i = std::max(g_lodSettings.minLod, 0); i < last; i++) {
    if (model->lods[i].dist > dist) return i;
  }
  return model->lods[last].dist > cullDist ? last : -1;
}

void XModel_GetLodTable(const XModel* model, XModelLodTable* table) {
  const int count = std::min<int>(model->numLods, XMODEL_LOD_COUNT);
  table->last = std::max(count - 1, 0);
  // NaN compares false with any cull distance, so XModel_GetLodsForDist4 answers -1 for a model
  // without levels although last is 0.
  table->lastDist = count > 0 ? model->lods[table->last].dist : __builtin_nanf("");
  table->searched = 0;
  for (int i = 0; i < XMODEL_LOD_COUNT - 1; i++) {
    table->dist[i] = i < table->last ? model->lods[i].dist : 0.0f;
    // A negative minLod excludes nothing, which matches the clamp to 0 in XModel_GetLodForDist.
    // With three levels and minLod 1, last is 2 and searched is binary 10.
    if (i >= g_lodSettings.minLod && i < table->last) table->searched |= 1u << i;
  }
}

bool XModel_GetCollisionBounds(const XModel* model, XModelBounds* out) {
  if (!XModel_NumCollParts(model)) {
    for (int k = 0; k < 3; k++) {
      out->centre[k] = 0.0f;
      // The negative half size turns the box inside out: its low corner lies at +131072 and its
      // high corner at -131072.
      out->halfSize[k] = XMODEL_EMPTY_HALF_SIZE;
    }
    return false;
  }
  float lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = model->collParts[0].centre[k] - model->collParts[0].halfSize[k];
    hi[k] = model->collParts[0].centre[k] + model->collParts[0].halfSize[k];
  }
  for (int i = 1; i < XModel_NumCollParts(model); i++) {
    const XModelCollPart& p = model->collParts[i];
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], p.centre[k] - p.halfSize[k]);
      hi[k] = std::max(hi[k], p.centre[k] + p.halfSize[k]);
    }
  }
  for (int k = 0; k < 3; k++) {
    out->centre[k] = (lo[k] + hi[k]) * 0.5f;
    out->halfSize[k] = out->centre[k] - lo[k];
  }
  return true;
}

// Searches the model's own bone list, so a composite has to be searched part by part. *index is
// untouched on failure, and base + i must stay below 255, the value that stands for not found.
bool XModel_GetBoneIndex(const XModel* model, uint32_t name, int base, uint8_t* index) {
  for (int i = 0; i < model->numBones; i++) {
    if (model->boneNames[i] == name) {
      *index = static_cast<uint8_t>(base + i);
      return true;
    }
  }
  return false;
}

bool XModel_FindBoneInEntries(const DObjModelEntry* entries, int numEntries, const XModel* onlyModel, uint32_t name,
                              uint8_t* bone, int* entryIndex) {
  if (*bone == 255) {
    *entryIndex = -1;
    return false;
  }
  int base = 0;
  for (int e = 0; e < numEntries; e++) {
    const XModel* model = entries[e].model;
    if (!onlyModel || onlyModel == model) {
      if (XModel_IsComposite(model)) {
        // Parts are numbered one after another from the entry's base. After an entry of 10 bones,
        // position 2 in a composite's second part, behind a first part of 4 bones, becomes 10 + 4
        // + 2 = 16.
        int partBase = base;
        for (int p = 0; p < XModel_NumParts(model); p++) {
          if (XModel_GetBoneIndex(model->parts[p], name, partBase, bone)) {
            *entryIndex = e;
            return true;
          }
          partBase += model->parts[p]->numBones;
        }
      } else if (XModel_GetBoneIndex(model, name, base, bone)) {
        *entryIndex = e;
        return true;
      }
    }
    // Entries passed over because of onlyModel still take up bone numbers, so the base moves on
    // for them too.
    base += XModel_GetNumBones(model);
  }
  *bone = 255;
  *entryIndex = -1;
  return false;
}

static void XModel_GrowBox(const float* position, const Mat43 transform, XModelMinMax* box) {
  float p[3] = {position[0], position[1], position[2]};
  if (transform) Mat43_TransformPoint(p, transform, p);
  for (int k = 0; k < 3; k++) {
    box->mins[k] = std::min(box->mins[k], p[k]);
    box->maxs[k] = std::max(box->maxs[k], p[k]);
  }
}

// The box is grown but never reset, so the caller starts it with mins above maxs to get a tight
// result. One buffer serves the surfaces in turn and is freed at the end.
void XModel_GetTransformedBounds(const XModel* model, const Mat43 transform, XModelMinMax* box) {
  auto* positions = static_cast<float*>(Mem_VirtualAllocCommitted(XMODEL_MAX_SURFACE_VERTS * 3 * sizeof(float)));
  int count = 0;
  const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, 0);
  for (int s = 0; s < count; s++) {
    const int verts = std::min(R_GetSurfaceVertexCount(&surfaces[s]), XMODEL_MAX_SURFACE_VERTS);
    R_UnpackSurfaceVertices(&surfaces[s], positions, nullptr, nullptr);
    for (int v = 0; v < verts; v++) XModel_GrowBox(positions + 3 * v, transform, box);
  }
  Mem_VirtualFree(positions);
}

void XModel_GetSkinnedBounds(const XModel* model, const DObj* dobj, const Mat43 transform, XModelMinMax* box) {
  auto* skinned = static_cast<float*>(
      Mem_VirtualAllocCommitted(XMODEL_MAX_SURFACE_VERTS * R_SKINNED_VERTEX_FLOATS * sizeof(float)));
  int count = 0;
  const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, 0);
  for (int s = 0; s < count; s++) {
    const int verts = std::min(R_SkinSurfaceForBounds(dobj, model, &surfaces[s], skinned), XMODEL_MAX_SURFACE_VERTS);
    // A skinned vertex takes R_SKINNED_VERTEX_FLOATS floats, and the box uses the first three as
    // its position.
    for (int v = 0; v < verts; v++) XModel_GrowBox(skinned + R_SKINNED_VERTEX_FLOATS * v, transform, box);
  }
  Mem_VirtualFree(skinned);
}

bool DObj_AddPhysicsBones(const DObj* dobj, uint32_t* bones) {
  const DObjPhysics* physics = dobj->physics;
  if (!physics) return false;
  bool meets = false;
  // The whole 256-bit set is tested before any bit is added, so an answer of false leaves bones as
  // it was. A kinematic bone alone does not trigger the addition, but kinematic bones are added
  // once a dynamic or driven one is met.
  for (int w = 0; w < 8; w++) meets = meets || (bones[w] & (physics->dynamicBones[w] | physics->drivenBones[w]));
  if (!meets) return false;
  for (int w = 0; w < 8; w++) bones[w] |= physics->dynamicBones[w] | physics->kinematicBones[w] | physics->drivenBones[w];
  return true;
}

void XModel_EmptyHook(int) {}
