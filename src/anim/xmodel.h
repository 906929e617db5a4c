#pragma once
// Queries of model assets. A composite model (XMODEL_FLAG_COMPOSITE) stands for its parts:
// instances expand it, and most queries answer from the parts.

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "anim/xmodel_types.h"
#include "core/math/math_types.h"

struct DObj;
struct DObjModelEntry;

// What an empty box holds: centre 0, this half size on every axis.
constexpr float XMODEL_EMPTY_HALF_SIZE = -131072.0f;
constexpr int XMODEL_MAX_SURFACE_VERTS = 65535;

// A box grown by points.
struct XModelMinMax {
  float mins[3];
  float maxs[3];
};

const char* XModel_GetName(const XModel* model);
const uint32_t* XModel_GetBoneNames(const XModel* model);
uint32_t XModel_GetBoneName(const XModel* model, int bone);
int XModel_GetNumBones(const XModel* model);
const XModelBaseMat* XModel_GetBaseMats(const XModel* model);
float XModel_GetRadius(const XModel* model);
void XModel_GetBounds(const XModel* model, XModelBounds* out);
PhysPreset* XModel_GetPhysPreset(const XModel* model);
PhysCollmap* XModel_GetPhysCollmap(const XModel* model);
uint16_t XModel_GetNumBlendShapeTargets(const XModel* model);
uint16_t XModel_GetNumBlendShapeWeights(const XModel* model);
int XModel_GetLodClass(const XModel* model);
// The level's surface array; its count in *count.
XModelSurface* XModel_GetSurfaces(const XModel* model, int* count, int lod);
Material** XModel_GetLodMaterials(const XModel* model, int lod);
int XModel_GetLodSurfaceCount(const XModel* model, int lod);

// True when the database holds only the default placeholder of the model's name.
bool XModel_IsDefault(const XModel* model);
// The model of that name, a default one when missing.
XModel* XModel_FindByName(const char* name);
// The registration of a model by name: the asset lookup, falling back to the default model while
// the database holds one (without it a missing name finds nothing rather than ending the
// process). The two allocators are not used by the lookup.
using XModelAllocFn = void* (*)(size_t size);
XModel* XModel_Register(const char* name, XModelAllocFn allocA, XModelAllocFn allocB);
// The level of detail for a distance; -1 when the model is beyond cullDist and not drawn.
int XModel_GetLodForDist(const XModel* model, float dist, float cullDist);
// The same rule for a loop over many instances of one model: the model's level distances read
// once, then four instances' levels at a time.
struct XModelLodTable {
  float dist[XMODEL_LOD_COUNT - 1];  // the levels that end at a distance
  uint32_t searched;                 // bit i: level i is a candidate
  int last;                          // the last level, drawn up to lastDist
  float lastDist;                    // NaN for a model without levels: never drawn
};
// Takes the renderer's lowest allowed level as it stands.
void XModel_GetLodTable(const XModel* model, XModelLodTable* table);
// Each lane: the first candidate level that ends beyond its distance, else the last level when it
// reaches the cull distance, else -1.
inline __m128i XModel_GetLodsForDist4(const XModelLodTable& table, __m128 dist, __m128 cullDist) {
  __m128i level = _mm_set1_epi32(table.last);
  for (int i = table.last - 1; i >= 0; i--) {
    if (!((table.searched >> i) & 1)) continue;
    const __m128i ends = _mm_castps_si128(_mm_cmpgt_ps(_mm_set1_ps(table.dist[i]), dist));
    level = _mm_or_si128(_mm_and_si128(ends, _mm_set1_epi32(i)), _mm_andnot_si128(ends, level));
  }
  const __m128i atLast = _mm_cmpeq_epi32(level, _mm_set1_epi32(table.last));
  const __m128i drawn = _mm_castps_si128(_mm_cmpgt_ps(_mm_set1_ps(table.lastDist), cullDist));
  return _mm_or_si128(level, _mm_andnot_si128(drawn, atLast));  // all ones: -1
}
// False with an empty box when the model has no collision parts.
bool XModel_GetCollisionBounds(const XModel* model, XModelBounds* out);
// The first bone of that name; *index = base + its position.
bool XModel_GetBoneIndex(const XModel* model, uint32_t name, int base, uint8_t* index);
// A bone by name across model entries before an instance exists: *bone (instance numbering)
// and *entryIndex, or 255 and -1. A cached 255 answers "not found" without a search.
bool XModel_FindBoneInEntries(const DObjModelEntry* entries, int numEntries, const XModel* onlyModel, uint32_t name,
                              uint8_t* bone, int* entryIndex);
// Grows box by every vertex of the level-0 surfaces, transformed (as stored, or skinned by the
// instance's skeleton).
void XModel_GetTransformedBounds(const XModel* model, const Mat43 transform, XModelMinMax* box);
void XModel_GetSkinnedBounds(const XModel* model, const DObj* dobj, const Mat43 transform, XModelMinMax* box);
// Adds the physics parts' bone sets when bones meets one of their driven sets.
bool DObj_AddPhysicsBones(const DObj* dobj, uint32_t* bones);
void XModel_EmptyHook(int index);
