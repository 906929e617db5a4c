#include "render/frontend/r_sphere_query.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_smodel_select.h"

namespace {

void R_SetQueryBit(uint32_t* bits, uint32_t i) { bits[i >> 5] |= 0x80000000u >> (i & 31); }

// Squared distance from the point to the box; 0 inside.
float R_BoxDistSq(const float* p, const float* centre, const float* halfSize) {
  float sum = 0.0f;
  for (int k = 0; k < 3; k++) {
    const float d = std::max(std::fabs(p[k] - centre[k]) - halfSize[k], 0.0f);
    sum += d * d;
  }
  return sum;
}

const GfxCellStaticNode* R_FirstChildNode(const GfxCellStaticNode* node) {
  return reinterpret_cast<const GfxCellStaticNode*>(reinterpret_cast<const uint8_t*>(node) + node->childOffset);
}

// The lookup tree was checked when the world was set: links go forward, nodes name planes.
void R_FindCellsInSphere_r(const GfxCellWorld* w, uint32_t pos, CellSphereQuery* q) {
  const uint32_t leafLimit = w->cellCount + 1;
  for (;;) {
    const uint32_t v = w->lookupTree[pos];
    if (v < leafLimit) {
      if (v > 0) R_SetQueryBit(q->cells, v - 1);
      return;
    }
    const GfxCellLookupPlane& plane = w->lookupPlanes[v - leafLimit];
    const float s = plane.normal[0] * q->centre[0] + plane.normal[1] * q->centre[1] + plane.normal[2] * q->centre[2] -
                    plane.dist;
    if (s >= q->radius) {
      pos += 2;
    } else if (s <= -q->radius) {
      pos += w->lookupTree[pos + 1];
    } else {
      R_FindCellsInSphere_r(w, pos + 2, q);
      pos += w->lookupTree[pos + 1];
    }
  }
}

uint32_t R_Words(uint32_t items) { return (items + 31) / 32; }

}  // namespace

void R_MarkCellTreeInSphere(const GfxCellStaticNode* node, CellSphereQuery* query) {
  if (query->radiusSq < R_BoxDistSq(query->centre, node->centre, node->halfSize)) return;
  if (node->childCount) {
    const GfxCellStaticNode* child = R_FirstChildNode(node);
    for (int c = 0; c < node->childCount; c++) R_MarkCellTreeInSphere(child + c, query);
    return;
  }
  for (uint32_t k = 0; k < node->staticModelCount; k++) R_SetQueryBit(query->staticModelBits, node->staticModelStart + k);
  for (int k = 0; k < node->surfaceCount; k++) R_SetQueryBit(query->surfaceBits, node->surfaces[k]);
}

void R_FindCellsInSphere(CellSphereQuery* query) {
  std::memset(query->cells, 0, sizeof(query->cells));
  const GfxCellWorld* w = R_GetCellWorld();
  const GfxWorldVisData* vis = R_GetWorldVisData();
  if (w && w->lookupTree) R_FindCellsInSphere_r(w, 0, query);
  if (!vis) return;
  std::memset(query->surfaceBits, 0, R_Words(vis->surfaceCount) * sizeof(uint32_t));
  std::memset(query->staticModelBits, 0, R_Words(vis->staticModelIndexCount) * sizeof(uint32_t));
  if (!w || !w->cellStatic) return;
  const uint32_t cellWords = std::min<uint32_t>(R_Words(w->cellCount), GFX_CELL_SET_WORDS);
  for (uint32_t word = 0; word < cellWords; word++) {
    for (uint32_t bits = query->cells[word]; bits;) {
      const int b = std::countl_zero(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t c = word * 32 + static_cast<uint32_t>(b);
      if (c >= w->cellCount) break;
      const auto* root = static_cast<const GfxCellStaticNode*>(w->cellStatic[c]);
      if (root) R_MarkCellTreeInSphere(root, query);
    }
  }
}

int R_SurfacesInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_SurfaceSphereFilter accept,
                       void* context, uint16_t* out, int capacity) {
  const GfxWorldVisData* vis = R_GetWorldVisData();
  if (!vis) return 0;
  int count = 0;
  const uint32_t words = R_Words(vis->surfaceCount);
  for (uint32_t word = 0; word < words; word++) {
    for (uint32_t bits = candidates[word]; bits;) {
      const int b = __builtin_clz(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t s = word * 32 + static_cast<uint32_t>(b);
      if (s >= vis->surfaceCount) break;
      const GfxCullBox& box = vis->surfaceBoxes[s];
      if (R_BoxDistSq(sphere->centre, box.centre, box.halfSize) > sphere->radiusSq) continue;
      if (!accept(s, context)) continue;
      if (count >= capacity) break;  // the rest of this word goes; the next word is still scanned
      out[count++] = static_cast<uint16_t>(s);
    }
  }
  return count;
}

int R_StaticModelsInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_StaticModelSphereFilter accept0,
                           R_StaticModelSphereFilter accept1, void* context, int capacity, int* counts,
                           const GfxStaticModelInst** out0, const GfxStaticModelInst** out1, int mode) {
  const GfxWorldVisData* vis = R_GetWorldVisData();
  const GfxStaticModelWorld* models = R_GetStaticModelWorld();
  if (!vis || !models) return 0;
  const uint32_t words = R_Words(vis->staticModelIndexCount);
  for (uint32_t word = 0; word < words; word++) {
    for (uint32_t bits = candidates[word]; bits;) {
      const int b = __builtin_clz(bits);
      bits &= ~(0x80000000u >> b);
      const uint32_t pos = word * 32 + static_cast<uint32_t>(b);
      if (pos >= vis->staticModelIndexCount) break;
      const uint32_t model = vis->staticModelIndices[pos];
      if (model >= models->count) continue;
      const GfxCullBox& box = vis->staticModelBoxes[model];
      if (R_BoxDistSq(sphere->centre, box.centre, box.halfSize) > sphere->radiusSq) continue;
      if (accept0(model, context)) {
        if (counts[0] >= capacity) return 1;
        out0[counts[0]++] = &models->insts[model];
      }
      if (mode == GFX_SMODEL_SPHERE_FIRST_LIST_ONLY) continue;
      if (accept1(model, context)) {
        if (counts[1] >= capacity) return 1;
        out1[counts[1]++] = &models->insts[model];
      }
    }
  }
  return 0;
}
