#include "render/frontend/r_cell_static.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/va.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr uint32_t R_DVAR_HASH_OCCLUSION_ON = 0x24B9687A;
constexpr uint32_t R_DVAR_HASH_NEAR_FAR_SPLIT = 0xDF9A1737;
constexpr uint32_t R_DVAR_HASH_SPLIT_DISTANCE = 0xF791FF99;
constexpr int GFX_SPLIT_NEAR = 1;  // "Off", "Near", "All"

GfxWorldVisData* s_vis;
thread_local CellStaticPassContext t_pass;

struct PlaneList {
  const PackedPlane* planes[GFX_CELL_STATIC_MAX_PLANES];
  int count;
};

float R_FarDistance(const PackedPlane* p, const float* c, const float* h) {
  return p->n[0] * (c[0] + p->s[0] * h[0]) + p->n[1] * (c[1] + p->s[1] * h[1]) + p->n[2] * (c[2] + p->s[2] * h[2]) +
         p->n[3];
}
float R_NearDistance(const PackedPlane* p, const float* c, const float* h) {
  return p->n[0] * (c[0] - p->s[0] * h[0]) + p->n[1] * (c[1] - p->s[1] * h[1]) + p->n[2] * (c[2] - p->s[2] * h[2]) +
         p->n[3];
}

bool R_BoxInAllPlanes(const GfxCullBox& box, const PlaneList& list) {
  for (int i = 0; i < list.count; i++) {
    if (!(R_FarDistance(list.planes[i], box.centre, box.halfSize) > 0.0f)) return false;
  }
  return true;
}

bool R_TestBit(const std::atomic<uint32_t>* bits, uint32_t i) {
  return bits[i >> 5].load(std::memory_order_relaxed) & (0x80000000u >> (i & 31));
}
bool R_MaskAllows(const uint32_t* mask, uint32_t i) { return !mask || (mask[i >> 5] & (0x80000000u >> (i & 31))); }
void R_SetBit(std::atomic<uint32_t>* bits, uint32_t i) { bits[i >> 5].fetch_or(0x80000000u >> (i & 31)); }


}  // namespace

void R_MarkStaticModel(uint32_t model) {
  const CellStaticPassContext& ctx = t_pass;
  if (ctx.farModelBits && !Dvar_GetBoolByHash(R_DVAR_HASH_OCCLUSION_ON) &&
      Dvar_GetIntByHash(R_DVAR_HASH_NEAR_FAR_SPLIT) == GFX_SPLIT_NEAR &&
      (s_vis->staticModelBoxes[model].extra[11] & 1)) {
    const GfxCullBox& box = s_vis->staticModelBoxes[model];
    float distSq = 0.0f;
    for (int k = 0; k < 3; k++) {
      const float excess = std::fabs(ctx.viewOrigin[k] - box.centre[k]) - box.halfSize[k];
      if (excess > 0.0f) distSq += excess * excess;
    }
    const float split = Dvar_GetFloatByHash(R_DVAR_HASH_SPLIT_DISTANCE);
    if (distSq >= split * split) R_SetBit(ctx.farModelBits, model);
  }
  R_SetBit(ctx.staticModelBits, model);
}

namespace {

// A node's surfaces mostly lie in a few runs of indices: their bits are gathered per word and
// set with one atomic OR, skipped when another view's pass already set them all.
struct SurfaceBitBatch {
  std::atomic<uint32_t>* bits;
  uint32_t word = UINT32_MAX;
  uint32_t mask = 0;

  bool Has(uint32_t s) const { return (s >> 5) == word && (mask & (0x80000000u >> (s & 31))); }
  void Set(uint32_t s) {
    if ((s >> 5) != word) {
      Flush();
      word = s >> 5;
    }
    mask |= 0x80000000u >> (s & 31);
  }
  void SetWord(uint32_t w, uint32_t wordBits) {
    if (w != word) {
      Flush();
      word = w;
    }
    mask |= wordBits;
  }
  void Flush() {
    if (mask && (bits[word].load(std::memory_order_relaxed) & mask) != mask) bits[word].fetch_or(mask);
    mask = 0;
  }
};

// Whether a node's list goes on with the 32 surfaces of one bit word, in order.
bool R_ListsWholeWord(const uint16_t* list) {
  uint32_t differ = 0;
  for (uint32_t i = 0; i < 32; i++) differ |= list[i] ^ (list[0] + i);
  return differ == 0;
}

// Whether a surface's lighting state lets it be drawn: state 0 (every state) or the active one.
struct LightingStates {
  const uint32_t* states;
  uint32_t allowed;  // bit per state
  bool Allows(uint32_t s) const { return (allowed >> ((states[s >> 4] >> (2 * (s & 15))) & 3)) & 1; }
  // The surfaces of bit word w that it lets be drawn, most significant bit first.
  uint32_t AllowedInWord(uint32_t w) const {
    uint32_t fields = 0;  // bit i: surface 32 w + i
    for (uint32_t half = 0; half < 2; half++) {
      const uint32_t x = states[2 * w + half];
      uint32_t ok = 0;  // bit 2 i: field i allowed
      for (uint32_t state = 0; state < 4; state++) {
        if (!((allowed >> state) & 1)) continue;
        const uint32_t y = x ^ (state * 0x55555555u);
        ok |= ~(y | y >> 1) & 0x55555555u;
      }
      ok = (ok | ok >> 1) & 0x33333333u;
      ok = (ok | ok >> 2) & 0x0F0F0F0Fu;
      ok = (ok | ok >> 4) & 0x00FF00FFu;
      ok = (ok | ok >> 8) & 0x0000FFFFu;
      fields |= ok << (16 * half);
    }
    return R_ReverseBits(fields);
  }
};

LightingStates R_NodeLightingStates() {
  const uint32_t active = s_vis->activeLightingState;
  return {s_vis->surfaceLightingStates, 1u | (active < 4 ? 1u << active : 0u)};
}

// Every item of the node, the lighting state and masks still applying.
void R_MarkNodeItems(const GfxCellStaticNode* node) {
  const CellStaticPassContext& ctx = t_pass;
  const LightingStates lighting = R_NodeLightingStates();
  const uint32_t* mask = ctx.surfaceMask;
  const uint16_t* surfaces = node->surfaces;
  SurfaceBitBatch batch{ctx.surfaceBits};
  for (int k = 0, n = node->surfaceCount; k < n;) {
    const uint32_t s = surfaces[k];
    // A big node lists whole words of surfaces in order: their bits go at once.
    if ((s & 31) == 0 && k + 32 <= n && R_ListsWholeWord(surfaces + k)) {
      batch.SetWord(s >> 5, lighting.AllowedInWord(s >> 5) & (mask ? mask[s >> 5] : ~0u));
      k += 32;
      continue;
    }
    if (lighting.Allows(s) && R_MaskAllows(mask, s)) batch.Set(s);
    k++;
  }
  batch.Flush();
  for (int k = 0; k < node->staticModelCount; k++) {
    const uint32_t model = s_vis->staticModelIndices[node->staticModelStart + k];
    if (!R_MaskAllows(ctx.staticModelMask, model)) continue;
    R_MarkStaticModel(model);
  }
}

// The planes by value, four to a group with one plane a lane, padded with planes every box is
// inside; each lane works out R_FarDistance's sum in its order.
using LaneFloats = float __attribute__((vector_size(16)));
using LaneInts = int __attribute__((vector_size(16)));
struct LeafPlaneGroup {
  LaneFloats n[4], s[3];
};
struct LeafPlanes {
  LeafPlaneGroup groups[(GFX_CELL_STATIC_MAX_PLANES + 3) / 4];
  int groupCount;
};

LeafPlanes R_LeafPlanes(const PlaneList& list) {
  LeafPlanes out;
  out.groupCount = (list.count + 3) / 4;
  for (int g = 0; g < out.groupCount; g++) {
    for (int lane = 0; lane < 4; lane++) {
      const int i = 4 * g + lane;
      const PackedPlane pass = {{0, 0, 0, 1}, {0, 0, 0, 0}};
      const PackedPlane& p = i < list.count ? *list.planes[i] : pass;
      for (int k = 0; k < 4; k++) out.groups[g].n[k][lane] = p.n[k];
      for (int k = 0; k < 3; k++) out.groups[g].s[k][lane] = p.s[k];
    }
  }
  return out;
}

bool R_BoxInLeafPlanes(const GfxCullBox& box, const LeafPlanes& list) {
  const float* c = box.centre;
  const float* h = box.halfSize;
  for (int g = 0; g < list.groupCount; g++) {
    const LeafPlaneGroup& p = list.groups[g];
    LaneFloats d = p.n[0] * (c[0] + p.s[0] * h[0]);
    d = d + p.n[1] * (c[1] + p.s[1] * h[1]);
    d = d + p.n[2] * (c[2] + p.s[2] * h[2]);
    d = d + p.n[3];
    const LaneInts inside = d > 0.0f;
    if (!(inside[0] & inside[1] & inside[2] & inside[3])) return false;
  }
  return true;
}

void R_TestLeafItems(const GfxCellStaticNode* node, const PlaneList& list) {
  const CellStaticPassContext& ctx = t_pass;
  const LeafPlanes planes = R_LeafPlanes(list);
  const LightingStates lighting = R_NodeLightingStates();
  const uint32_t* mask = ctx.surfaceMask;
  const GfxCullBox* boxes = s_vis->surfaceBoxes;
  const uint16_t* surfaces = node->surfaces;
  SurfaceBitBatch batch{ctx.surfaceBits};
  constexpr int ahead = 8;  // boxes are read a leaf's row at a time, far apart: ask for them early
  for (int k = 0, n = node->surfaceCount; k < n; k++) {
    if (k + ahead < n) __builtin_prefetch(&boxes[surfaces[k + ahead]]);
    const uint32_t s = surfaces[k];
    if (!lighting.Allows(s) || !R_MaskAllows(mask, s) || R_TestBit(ctx.surfaceBits, s) || batch.Has(s)) continue;
    if (R_BoxInLeafPlanes(boxes[s], planes)) batch.Set(s);
  }
  batch.Flush();
  for (int k = 0; k < node->staticModelCount; k++) {
    const uint32_t model = s_vis->staticModelIndices[node->staticModelStart + k];
    if (R_TestBit(ctx.staticModelBits, model) || !R_MaskAllows(ctx.staticModelMask, model)) continue;
    if (R_BoxInAllPlanes(s_vis->staticModelBoxes[model], list)) R_MarkStaticModel(model);
  }
}

const GfxCellStaticNode* R_FirstChild(const GfxCellStaticNode* node) {
  return reinterpret_cast<const GfxCellStaticNode*>(reinterpret_cast<const uint8_t*>(node) + node->childOffset);
}

// Steps 1 and 2: false when the node is outside; else the planes it straddles.
bool R_ClassifyNode(const GfxCellStaticNode* node, const PackedPlane* const* planes, int count, PlaneList* kept) {
  kept->count = 0;
  for (int i = 0; i < count; i++) {
    if (R_FarDistance(planes[i], node->centre, node->halfSize) <= 0.0f) return false;
    if (R_NearDistance(planes[i], node->centre, node->halfSize) < 0.0f) kept->planes[kept->count++] = planes[i];
  }
  return true;
}

// Marking and the per-item tests of a node whose children are not walked.
void R_FinishNode(const GfxCellStaticNode* node, const PlaneList& kept) {
  if (kept.count == 0) {
    R_MarkNodeItems(node);
  } else {
    R_TestLeafItems(node, kept);
  }
}

// The map's name first, then what is wrong and where.
void R_RefuseTree(const GfxWorldVisData* vis, const char* what) {
  Com_Error(ERR_DROP, "map %s: %s", vis->name ? vis->name : "?", what);
}

// Refuses trees with children behind their parent, outside the node array, reached twice or
// deeper than the bound, so that the pass ends on any map.
void R_CheckCellTree(const GfxWorldVisData* vis, uint32_t root, std::vector<uint8_t>& refs, int depth) {
  if (depth > GFX_CELL_STATIC_TREE_MAX_DEPTH) R_RefuseTree(vis, va("cell static tree deeper than %i at node %u", GFX_CELL_STATIC_TREE_MAX_DEPTH, root));
  const GfxCellStaticNode& node = vis->nodes[root];
  for (int k = 0; k < node.surfaceCount; k++) {
    if (node.surfaces[k] >= vis->surfaceCount) R_RefuseTree(vis, va("cell static node %u lists surface %u", root, node.surfaces[k]));
  }
  if (uint64_t{node.staticModelStart} + node.staticModelCount > vis->staticModelIndexCount) {
    R_RefuseTree(vis, va("cell static node %u lists models past the index list", root));
  }
  for (int k = 0; k < node.staticModelCount; k++) {
    if (vis->staticModelIndices[node.staticModelStart + k] >= vis->staticModelCount) {
      R_RefuseTree(vis, va("cell static node %u lists a model past the models", root));
    }
  }
  if (!node.childCount) return;
  if (node.childOffset <= 0 || node.childOffset % static_cast<int32_t>(sizeof(GfxCellStaticNode)) != 0) {
    R_RefuseTree(vis, va("cell static node %u has its children behind it", root));
  }
  const uint64_t first = root + static_cast<uint32_t>(node.childOffset) / sizeof(GfxCellStaticNode);
  if (first + node.childCount > vis->nodeCount) R_RefuseTree(vis, va("cell static node %u has children past the tree", root));
  for (uint32_t c = 0; c < node.childCount; c++) {
    const uint32_t child = static_cast<uint32_t>(first) + c;
    if (refs[child]++) R_RefuseTree(vis, va("cell static node %u is reached twice", child));
    R_CheckCellTree(vis, child, refs, depth + 1);
  }
}

}  // namespace

GfxWorldVisData* R_GetWorldVisData() { return s_vis; }

void R_SetWorldVisData(GfxWorldVisData* vis, const GfxCellStaticNode* const* cellRoots, uint32_t cellCount) {
  if (vis) {
    std::vector<uint8_t> refs(vis->nodeCount, 0);
    for (uint32_t c = 0; c < cellCount; c++) {
      if (!cellRoots[c]) continue;
      const ptrdiff_t root = cellRoots[c] - vis->nodes;
      if (root < 0 || static_cast<uint64_t>(root) >= vis->nodeCount) {
        R_RefuseTree(vis, va("cell %u has its static tree outside the tree array", c));
      }
      if (refs[root]++) R_RefuseTree(vis, va("cell static node %u is reached twice", static_cast<uint32_t>(root)));
      R_CheckCellTree(vis, static_cast<uint32_t>(root), refs, 0);
    }
    R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, R_CellStaticWorkerCmd);
  }
  s_vis = vis;
}

void R_PackCullPlane(const float* plane, PackedPlane* out) {
  for (int k = 0; k < 3; k++) {
    out->n[k] = plane[k];
    out->s[k] = plane[k] >= 0.0f ? 1.0f : -1.0f;
  }
  out->n[3] = plane[3];
  out->s[3] = 0.0f;
}

CellStaticPassContext* R_GetCellStaticPassContext() { return &t_pass; }

void R_CullCellStaticNode(const GfxCellStaticNode* node, const PackedPlane* const* planes, int count) {
  PlaneList kept;
  if (!R_ClassifyNode(node, planes, count, &kept)) return;
  if (kept.count && node->childCount) {
    const GfxCellStaticNode* child = R_FirstChild(node);
    for (int c = 0; c < node->childCount; c++) R_CullCellStaticNode(child + c, kept.planes, kept.count);
    return;
  }
  R_FinishNode(node, kept);
}

void R_CullCellStaticTree(const GfxCellStaticNode* root, const PackedPlane* const* planes, int count) {
  struct Entry {
    const GfxCellStaticNode* node;
    PlaneList list;
  };
  Entry stack[GFX_CELL_STATIC_STACK];
  int top = 0;
  stack[top].node = root;
  stack[top].list.count = count < GFX_CELL_STATIC_MAX_PLANES ? count : GFX_CELL_STATIC_MAX_PLANES;
  if (stack[top].list.count > 0) std::memcpy(stack[top].list.planes, planes, stack[top].list.count * sizeof(planes[0]));
  top++;
  while (top > 0) {
    const Entry e = stack[--top];
    PlaneList kept;
    if (!R_ClassifyNode(e.node, e.list.planes, e.list.count, &kept)) continue;
    if (!kept.count || !e.node->childCount) {
      R_FinishNode(e.node, kept);
      continue;
    }
    const GfxCellStaticNode* child = R_FirstChild(e.node);
    if (top + e.node->childCount > GFX_CELL_STATIC_STACK) {
      for (int c = 0; c < e.node->childCount; c++) R_CullCellStaticNode(child + c, kept.planes, kept.count);
      continue;
    }
    for (int c = 0; c < e.node->childCount; c++) stack[top++] = {child + c, kept};
  }
}

void R_CellStaticJob(const void* record) {
  GfxCellStaticCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  if (!cmd.cellStatic || !s_vis) return;
  PackedPlane packed[GFX_CELL_STATIC_MAX_PLANES];
  const PackedPlane* list[GFX_CELL_STATIC_MAX_PLANES];
  const int count = cmd.planeCount < GFX_CELL_STATIC_MAX_PLANES ? cmd.planeCount : GFX_CELL_STATIC_MAX_PLANES;
  for (int i = 0; i < count; i++) {
    R_PackCullPlane(cmd.planes[i], &packed[i]);
    list[i] = &packed[i];
  }
  R_CullCellStaticTree(static_cast<const GfxCellStaticNode*>(cmd.cellStatic), list, count);
}

void R_CellStaticWorkerCmd(const void* record) {
  GfxCellStaticCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  if (!s_vis || cmd.viewType >= GFX_VIS_VIEW_COUNT) return;
  const int v = cmd.viewType;
  CellStaticPassContext& ctx = t_pass;
  ctx.surfaceBits = s_vis->surfaceBits[v];
  ctx.staticModelBits = s_vis->staticModelBits[v];
  if (!ctx.surfaceBits || !ctx.staticModelBits) return;
  ctx.surfaceMask = v < 4 ? s_vis->surfaceMasks[v] : nullptr;
  ctx.staticModelMask = v < 4 ? s_vis->staticModelMasks[v] : nullptr;
  ctx.farModelBits = v == 0 ? s_vis->farModelBits : nullptr;
  const float* eye = R_GetPortalViewParms()->eye;
  for (int k = 0; k < 3; k++) ctx.viewOrigin[k] = eye[k];
  R_CellStaticJob(record);
}
