/*
 * Culls a cell's tree of static surfaces and static models against a set of planes and sets one
 * bit per surviving item in the view's bit arrays. Setting the world checks the trees, lays the
 * model boxes out for four-wide tests and binds the worker command. Each command then fills a
 * context private to its thread, packs its planes and walks the tree, dropping a plane as soon as
 * a node lies wholly in front of it. A node with no planes left has its items marked untested; a
 * childless node that still straddles some has its items tested one by one. The bit arrays are
 * shared between threads, so bits are set with atomic ORs. The context has to be filled on the
 * same thread before a walk.
 */
#include "render/frontend/r_cell_static.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/va.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_mdao_gather.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr uint32_t R_DVAR_HASH_OCCLUSION_ON = 0x24B9687A;
constexpr uint32_t R_DVAR_HASH_NEAR_FAR_SPLIT = 0xDF9A1737;
constexpr uint32_t R_DVAR_HASH_SPLIT_DISTANCE = 0xF791FF99;
constexpr int GFX_SPLIT_NEAR = 1;  // "Off", "Near", "All"

GfxWorldVisData* s_vis;
// One per thread, so that workers culling different views at the same time do not overwrite each
// other's targets.
thread_local CellStaticPassContext t_pass;

// The static-model boxes in index-list order, one array per coordinate (centre x, y, z, half
// size x, y, z), three positions of padding at the end: a leaf's models are consecutive
// positions, so a straddled leaf tests four boxes at a time. Made when the world is set, 24
// bytes per position.
struct ModelBoxLanes {
  std::vector<float> lanes[6];
  uint32_t count;
};
ModelBoxLanes s_modelLanes;

// Holds pointers only: the packed planes belong to whoever started the walk and must stay in place
// until it ends.
struct PlaneList {
  const PackedPlane* planes[GFX_CELL_STATIC_MAX_PLANES];
  int count;
};

// Distance of the box corner farthest along the normal; the signs in s choose the corner without a
// branch. For normal (1, 0, 0), n[3] -10, centre x 12 and half size 3, the far corner gives 5 and
// the near one -1, so the box straddles the plane.
float R_FarDistance(const PackedPlane* p, const float* c, const float* h) {
  return p->n[0] * (c[0] + p->s[0] * h[0]) + p->n[1] * (c[1] + p->s[1] * h[1]) + p->n[2] * (c[2] + p->s[2] * h[2]) +
         p->n[3];
}
float R_NearDistance(const PackedPlane* p, const float* c, const float* h) {
  return p->n[0] * (c[0] - p->s[0] * h[0]) + p->n[1] * (c[1] - p->s[1] * h[1]) + p->n[2] * (c[2] - p->s[2] * h[2]) +
         p->n[3];
}

bool R_TestBit(const std::atomic<uint32_t>* bits, uint32_t i) {
  // Relaxed is enough: a bit set meanwhile by another thread and missed here only costs a repeated
  // test.
  return bits[i >> 5].load(std::memory_order_relaxed) & (0x80000000u >> (i & 31));
}
// A null mask lets every item through.
bool R_MaskAllows(const uint32_t* mask, uint32_t i) { return !mask || (mask[i >> 5] & (0x80000000u >> (i & 31))); }
// An atomic OR, because two threads may set different bits of one word and a plain write could
// lose one of them.
void R_SetBit(std::atomic<uint32_t>* bits, uint32_t i) { bits[i >> 5].fetch_or(0x80000000u >> (i & 31)); }


// A model of the split whose box lies at least the split distance from the view.
bool R_BeyondSplit(const GfxCullBox& box, float splitSq) {
  if (!(box.extra[11] & 1)) return false;
  float distSq = 0.0f;
  for (int k = 0; k < 3; k++) {
    // Distance from the view to the box along this axis: view at 0, centre 100 and half size 20
    // give 80. A negative value means the view lies within the box's extent on this axis, which
    // then adds nothing.
    const float excess = std::fabs(t_pass.viewOrigin[k] - box.centre[k]) - box.halfSize[k];
    if (excess > 0.0f) distSq += excess * excess;
  }
  return distSq >= splitSq;
}

}  // namespace

// Marks a single model outside a node's batch, reading the settings on each call. It writes to the
// calling thread's context, which must have been filled.
void R_MarkStaticModel(uint32_t model) {
  const CellStaticPassContext& ctx = t_pass;
  if (ctx.farModelBits && !Dvar_GetBoolByHash(R_DVAR_HASH_OCCLUSION_ON) &&
      Dvar_GetIntByHash(R_DVAR_HASH_NEAR_FAR_SPLIT) == GFX_SPLIT_NEAR) {
    const float split = Dvar_GetFloatByHash(R_DVAR_HASH_SPLIT_DISTANCE);
    // The far bit comes on top of the ordinary bit, not in its place.
    if (R_BeyondSplit(s_vis->staticModelBoxes[model], split * split)) R_SetBit(ctx.farModelBits, model);
  }
  R_SetBit(ctx.staticModelBits, model);
}

namespace {

// A node's surfaces mostly lie in a few runs of indices: their bits are gathered per word and
// set with one atomic OR, skipped when another view's pass already set them all.
struct SurfaceBitBatch {
  std::atomic<uint32_t>* bits;
  // Stands for no word yet. The first Set flushes an empty mask, which touches no memory, so this
  // index is never used.
  uint32_t word = UINT32_MAX;
  uint32_t mask = 0;

  // Knows just the word being gathered; bits already flushed must be looked up in the shared
  // array.
  bool Has(uint32_t s) const { return (s >> 5) == word && (mask & (0x80000000u >> (s & 31))); }
  void Set(uint32_t s) {
    if ((s >> 5) != word) {
      Flush();
      word = s >> 5;
    }
    mask |= 0x80000000u >> (s & 31);
  }
  // There is no destructor to do this, so the owner has to call it after the last item or the
  // final word is lost.
  void Flush() {
    // The plain load first avoids a locked write to a word that other threads may be using when it
    // would change nothing.
    if (mask && (bits[word].load(std::memory_order_relaxed) & mask) != mask) bits[word].fetch_or(mask);
    mask = 0;
  }
};

// The static-model marks of a node: the near/far split's settings read once, the bits gathered
// per word as the surfaces' are.
struct ModelMarks {
  SurfaceBitBatch seen;
  SurfaceBitBatch far;
  bool split;
  float splitSq;

  // The far array may be null. The split is then off, no far bit is gathered, and the flush of the
  // empty mask never touches the pointer.
  ModelMarks() : seen{t_pass.staticModelBits}, far{t_pass.farModelBits} {
    split = t_pass.farModelBits && !Dvar_GetBoolByHash(R_DVAR_HASH_OCCLUSION_ON) &&
            Dvar_GetIntByHash(R_DVAR_HASH_NEAR_FAR_SPLIT) == GFX_SPLIT_NEAR;
    const float distance = split ? Dvar_GetFloatByHash(R_DVAR_HASH_SPLIT_DISTANCE) : 0.0f;
    // Squared once here, so that the per-model comparison needs no square root.
    splitSq = distance * distance;
  }
  void Mark(uint32_t model) {
    if (split && R_BeyondSplit(s_vis->staticModelBoxes[model], splitSq)) far.Set(model);
    seen.Set(model);
  }
  bool Has(uint32_t model) const { return seen.Has(model); }
  void Flush() {
    far.Flush();
    seen.Flush();
  }
};

// The lighting-state test with the world's table read once for a node.
struct LightingStates {
  const uint32_t* states;
  uint32_t active;
  bool Allows(uint32_t s) const {
    // Two bits per surface, lowest first, unlike the visibility bits: surface 35 is in word 2 at
    // shift 6.
    const uint32_t state = (states[s >> 4] >> (2 * (s & 15))) & 3;
    // State 0 shows under any lighting; another state shows only while it is the active one.
    return state == 0 || state == active;
  }
};

LightingStates R_NodeLightingStates() { return {s_vis->surfaceLightingStates, s_vis->activeLightingState}; }

// Every item of the node, the lighting state and masks still applying.
void R_MarkNodeItems(const GfxCellStaticNode* node) {
  // No box is tested here: the node was found in front of all its planes, or was given none. Its
  // own lists are used without a look at its children, so they have to name all that should appear
  // for the whole node.
  const CellStaticPassContext& ctx = t_pass;
  const LightingStates lighting = R_NodeLightingStates();
  const uint32_t* mask = ctx.surfaceMask;
  const uint16_t* surfaces = node->surfaces;
  SurfaceBitBatch batch{ctx.surfaceBits};
  for (int k = 0, n = node->surfaceCount; k < n; k++) {
    const uint32_t s = surfaces[k];
    if (!lighting.Allows(s) || !R_MaskAllows(mask, s)) continue;
    batch.Set(s);
  }
  batch.Flush();
  // Leaving here spares nodes without models the settings lookups in the ModelMarks constructor.
  if (!node->staticModelCount) return;
  ModelMarks marks;
  const uint32_t* indices = s_vis->staticModelIndices + node->staticModelStart;
  for (int k = 0; k < node->staticModelCount; k++) {
    const uint32_t model = indices[k];
    if (!R_MaskAllows(ctx.staticModelMask, model)) continue;
    marks.Mark(model);
  }
  marks.Flush();
}

// The planes by value, in the layout the box test reads.
struct LeafPlanes {
  PackedPlane planes[GFX_CELL_STATIC_MAX_PLANES];
  int count;
};

bool R_BoxInLeafPlanes(const GfxCullBox& box, const LeafPlanes& list) {
  for (int i = 0; i < list.count; i++) {
    // Only a far corner strictly in front passes: a box just touching the plane from behind is
    // out, and so is one with a NaN.
    if (!(R_FarDistance(&list.planes[i], box.centre, box.halfSize) > 0.0f)) return false;
  }
  return true;
}

// Bit j: the box at position at + j lies inside every plane; each lane makes the one-box test's
// operations in its order, so the answer is the same to the bit.
uint32_t R_LaneBoxesInPlanes(uint32_t at, const LeafPlanes& list) {
  const std::vector<float>* lane = s_modelLanes.lanes;
  const __m128 c[3] = {_mm_loadu_ps(&lane[0][at]), _mm_loadu_ps(&lane[1][at]), _mm_loadu_ps(&lane[2][at])};
  const __m128 h[3] = {_mm_loadu_ps(&lane[3][at]), _mm_loadu_ps(&lane[4][at]), _mm_loadu_ps(&lane[5][at])};
  // Starts with all lanes set, so an empty plane list lets all four boxes through.
  __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (int i = 0; i < list.count; i++) {
    const PackedPlane& p = list.planes[i];
    __m128 far = _mm_mul_ps(_mm_set1_ps(p.n[0]), _mm_add_ps(c[0], _mm_mul_ps(_mm_set1_ps(p.s[0]), h[0])));
    far = _mm_add_ps(far, _mm_mul_ps(_mm_set1_ps(p.n[1]), _mm_add_ps(c[1], _mm_mul_ps(_mm_set1_ps(p.s[1]), h[1]))));
    far = _mm_add_ps(far, _mm_mul_ps(_mm_set1_ps(p.n[2]), _mm_add_ps(c[2], _mm_mul_ps(_mm_set1_ps(p.s[2]), h[2]))));
    far = _mm_add_ps(far, _mm_set1_ps(p.n[3]));
    // A comparison with NaN is false in each lane, matching the negated test for a single box.
    inside = _mm_and_ps(inside, _mm_cmpgt_ps(far, _mm_setzero_ps()));
  }
  return static_cast<uint32_t>(_mm_movemask_ps(inside));
}

void R_BuildModelBoxLanes(const GfxWorldVisData* vis) {
  const uint32_t count = vis->staticModelIndices ? vis->staticModelIndexCount : 0;
  s_modelLanes.count = count;
  // A load takes four positions, so one at the last index needs three more behind it: with 10
  // positions, a load at 9 reads 9 to 12 of 13.
  for (std::vector<float>& lane : s_modelLanes.lanes) lane.assign(count + 3, 0.0f);
  for (uint32_t p = 0; p < count; p++) {
    // A position no node lists may name anything; it is never tested.
    const uint32_t model = vis->staticModelIndices[p];
    if (!vis->staticModelBoxes || model >= vis->staticModelCount) continue;
    const GfxCullBox& box = vis->staticModelBoxes[model];
    for (int k = 0; k < 3; k++) {
      s_modelLanes.lanes[k][p] = box.centre[k];
      s_modelLanes.lanes[3 + k][p] = box.halfSize[k];
    }
  }
}

void R_TestLeafItems(const GfxCellStaticNode* node, const PlaneList& list) {
  const CellStaticPassContext& ctx = t_pass;
  LeafPlanes planes;
  planes.count = list.count;
  // Copied once per leaf, so the item loops read the planes directly and not through a pointer
  // each time.
  for (int i = 0; i < list.count; i++) planes.planes[i] = *list.planes[i];
  const LightingStates lighting = R_NodeLightingStates();
  const uint32_t* mask = ctx.surfaceMask;
  const GfxCullBox* boxes = s_vis->surfaceBoxes;
  const uint16_t* surfaces = node->surfaces;
  SurfaceBitBatch batch{ctx.surfaceBits};
  for (int k = 0, n = node->surfaceCount; k < n; k++) {
    const uint32_t s = surfaces[k];
    // The cheap refusals come before the box test. A surface can be listed by several nodes or
    // seen by another job, so both the shared bits and the batch's pending word are checked.
    if (!lighting.Allows(s) || !R_MaskAllows(mask, s) || R_TestBit(ctx.surfaceBits, s) || batch.Has(s)) continue;
    if (R_BoxInLeafPlanes(boxes[s], planes)) batch.Set(s);
  }
  batch.Flush();
  if (!node->staticModelCount) return;
  ModelMarks marks;
  const uint32_t* indices = s_vis->staticModelIndices + node->staticModelStart;
  for (int k = 0; k < node->staticModelCount; k += 4) {
    // The lanes follow the index list's order, so the node's start plus k addresses the same
    // models as indices[k] onwards.
    const uint32_t inside = R_LaneBoxesInPlanes(node->staticModelStart + k, planes);
    // The last group may be partial: with 6 models the second load covers positions 4 to 7, and
    // the lanes for 6 and 7 are ignored as they belong to other nodes or the padding.
    for (int j = k, end = std::min(k + 4, static_cast<int>(node->staticModelCount)); j < end; j++) {
      const uint32_t model = indices[j];
      if (R_TestBit(ctx.staticModelBits, model) || marks.Has(model) || !R_MaskAllows(ctx.staticModelMask, model)) continue;
      if (inside & (1u << (j - k))) marks.Mark(model);
    }
  }
  marks.Flush();
}

// The offset is in bytes from the node itself, and the children lie next to each other from there.
// Meaningful only when childCount is not zero.
const GfxCellStaticNode* R_FirstChild(const GfxCellStaticNode* node) {
  return reinterpret_cast<const GfxCellStaticNode*>(reinterpret_cast<const uint8_t*>(node) + node->childOffset);
}

// Steps 1 and 2: false when the node is outside; else the planes it straddles.
bool R_ClassifyNode(const GfxCellStaticNode* node, const PackedPlane* const* planes, int count, PlaneList* kept) {
  // The kept list can be as long as the given one, so count must not exceed
  // GFX_CELL_STATIC_MAX_PLANES.
  kept->count = 0;
  for (int i = 0; i < count; i++) {
    if (R_FarDistance(planes[i], node->centre, node->halfSize) <= 0.0f) return false;
    // A plane with the whole node in front of it is not passed on, as it cannot cut anything
    // inside the node's box. The list therefore only shrinks on the way down.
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
  // The checks have no return after a refusal and would go on to use the bad index, so they rely
  // on Com_Error not coming back.
  Com_Error(ERR_DROP, "map %s: %s", vis->name ? vis->name : "?", what);
}

// Refuses trees with children behind their parent, outside the node array, reached twice or
// deeper than the bound, so that the pass ends on any map.
void R_CheckCellTree(const GfxWorldVisData* vis, uint32_t root, std::vector<uint8_t>& refs, int depth) {
  // Comes before the node is read or its children followed, so the recursion of this check is
  // bounded as well.
  if (depth > GFX_CELL_STATIC_TREE_MAX_DEPTH) R_RefuseTree(vis, va("cell static tree deeper than %i at node %u", GFX_CELL_STATIC_TREE_MAX_DEPTH, root));
  const GfxCellStaticNode& node = vis->nodes[root];
  for (int k = 0; k < node.surfaceCount; k++) {
    if (node.surfaces[k] >= vis->surfaceCount) R_RefuseTree(vis, va("cell static node %u lists surface %u", root, node.surfaces[k]));
  }
  // Added in 64 bits, since a large start could wrap a 32-bit sum round to a small and seemingly
  // valid one.
  if (uint64_t{node.staticModelStart} + node.staticModelCount > vis->staticModelIndexCount) {
    R_RefuseTree(vis, va("cell static node %u lists models past the index list", root));
  }
  for (int k = 0; k < node.staticModelCount; k++) {
    if (vis->staticModelIndices[node.staticModelStart + k] >= vis->staticModelCount) {
      R_RefuseTree(vis, va("cell static node %u lists a model past the models", root));
    }
  }
  if (!node.childCount) return;
  // Children must lie a positive whole number of nodes ahead. Each step down then raises the
  // index, so no path can come back to a node.
  if (node.childOffset <= 0 || node.childOffset % static_cast<int32_t>(sizeof(GfxCellStaticNode)) != 0) {
    R_RefuseTree(vis, va("cell static node %u has its children behind it", root));
  }
  // Turns the byte offset into an index: three node sizes ahead of node 5 is node 8.
  const uint64_t first = root + static_cast<uint32_t>(node.childOffset) / sizeof(GfxCellStaticNode);
  if (first + node.childCount > vis->nodeCount) R_RefuseTree(vis, va("cell static node %u has children past the tree", root));
  for (uint32_t c = 0; c < node.childCount; c++) {
    const uint32_t child = static_cast<uint32_t>(first) + c;
    // The counts are shared by the trees of all cells, so a node used by two cells is refused too.
    if (refs[child]++) R_RefuseTree(vis, va("cell static node %u is reached twice", child));
    R_CheckCellTree(vis, child, refs, depth + 1);
  }
}

}  // namespace

GfxWorldVisData* R_GetWorldVisData() { return s_vis; }

// Passing null drops the world and its lanes. Nothing here is locked, so no cull job may be
// running during the call.
void R_SetWorldVisData(GfxWorldVisData* vis, const GfxCellStaticNode* const* cellRoots, uint32_t cellCount) {
  if (vis) {
    std::vector<uint8_t> refs(vis->nodeCount, 0);
    for (uint32_t c = 0; c < cellCount; c++) {
      // A cell may have no static tree.
      if (!cellRoots[c]) continue;
      const ptrdiff_t root = cellRoots[c] - vis->nodes;
      if (root < 0 || static_cast<uint64_t>(root) >= vis->nodeCount) {
        R_RefuseTree(vis, va("cell %u has its static tree outside the tree array", c));
      }
      if (refs[root]++) R_RefuseTree(vis, va("cell static node %u is reached twice", static_cast<uint32_t>(root)));
      R_CheckCellTree(vis, static_cast<uint32_t>(root), refs, 0);
    }
    // Comes after the checks, and the world pointer is stored last, so a refused map never becomes
    // the current one.
    R_BuildModelBoxLanes(vis);
    R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, R_CellStaticWorkerCmd);
  } else {
    s_modelLanes = {};
  }
  s_vis = vis;
}

void R_PackCullPlane(const float* plane, PackedPlane* out) {
  for (int k = 0; k < 3; k++) {
    out->n[k] = plane[k];
    // The sign picks the far corner on this axis. A zero normal gets +1, which does no harm
    // because the term is multiplied by zero: plane (-1, 0, 0, 20) packs its signs as -1, 1, 1, 0.
    out->s[k] = plane[k] >= 0.0f ? 1.0f : -1.0f;
  }
  out->n[3] = plane[3];
  out->s[3] = 0.0f;
}

// The result belongs to the calling thread; filling it has no effect on a walk made by another
// thread.
CellStaticPassContext* R_GetCellStaticPassContext() { return &t_pass; }

void R_CullCellStaticNode(const GfxCellStaticNode* node, const PackedPlane* const* planes, int count) {
  PlaneList kept;
  if (!R_ClassifyNode(node, planes, count, &kept)) return;
  // Children are visited only while some plane still cuts the node. The kept list lives in this
  // frame, which outlasts the calls below it.
  if (kept.count && node->childCount) {
    const GfxCellStaticNode* child = R_FirstChild(node);
    for (int c = 0; c < node->childCount; c++) R_CullCellStaticNode(child + c, kept.planes, kept.count);
    return;
  }
  R_FinishNode(node, kept);
}

// Marks the same items as the recursive walk, but with its own stack, turning to recursion only
// when that is full.
void R_CullCellStaticTree(const GfxCellStaticNode* root, const PackedPlane* const* planes, int count) {
  struct Entry {
    const GfxCellStaticNode* node;
    PlaneList list;
  };
  Entry stack[GFX_CELL_STATIC_STACK];
  int top = 0;
  stack[top].node = root;
  // Planes past the limit are left out. That can only let more through, never hide something
  // visible.
  stack[top].list.count = count < GFX_CELL_STATIC_MAX_PLANES ? count : GFX_CELL_STATIC_MAX_PLANES;
  if (stack[top].list.count > 0) std::memcpy(stack[top].list.planes, planes, stack[top].list.count * sizeof(planes[0]));
  top++;
  while (top > 0) {
    // A copy, because pushing the children reuses the slot this entry came from.
    const Entry e = stack[--top];
    PlaneList kept;
    if (!R_ClassifyNode(e.node, e.list.planes, e.list.count, &kept)) continue;
    if (!kept.count || !e.node->childCount) {
      R_FinishNode(e.node, kept);
      continue;
    }
    const GfxCellStaticNode* child = R_FirstChild(e.node);
    // Either all children fit or none are pushed; the recursive walk then finishes this subtree
    // and the loop goes on with what is stacked.
    if (top + e.node->childCount > GFX_CELL_STATIC_STACK) {
      for (int c = 0; c < e.node->childCount; c++) R_CullCellStaticNode(child + c, kept.planes, kept.count);
      continue;
    }
    // Each child gets its own copy of the kept planes. The last child is popped first, which does
    // not matter because the marks are only ORed together.
    for (int c = 0; c < e.node->childCount; c++) stack[top++] = {child + c, kept};
  }
}

// Expects the thread's context to be filled already, as R_CellStaticWorkerCmd does. The packed
// planes live in this frame, which is long enough since the walk ends before it returns.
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
  // The camera's static models may cast ambient shadows; the marks let each add once however
  // many jobs see it.
  const CellStaticPassContext& ctx = t_pass;
  // Only view 0 feeds the ambient shadows, and only while there is a current view for them.
  if (cmd.viewType == 0 && ctx.staticModelBits && R_GetCurrentMdaoView()) {
    // Rounded up, so 33 models take 2 words.
    const uint32_t words = (s_vis->staticModelCount + 31) / 32;
    uint32_t bits[GFX_MAX_STATIC_MODELS / 32];
    for (uint32_t w = 0; w < words && w < GFX_MAX_STATIC_MODELS / 32; w++) {
      // The gather takes plain words, so the atomic ones are copied. The copy holds the marks that
      // all jobs of this view have made so far, not just this one's.
      bits[w] = ctx.staticModelBits[w].load(std::memory_order_relaxed);
    }
    // Passes on only the words filled above; the rest of the array is uninitialised.
    R_GatherMdaoCellModels(bits, std::min<uint32_t>(words, GFX_MAX_STATIC_MODELS / 32));
  }
}

void R_CellStaticWorkerCmd(const void* record) {
  GfxCellStaticCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  // The view type indexes the bit arrays below, so it is checked first.
  if (!s_vis || cmd.viewType >= GFX_VIS_VIEW_COUNT) return;
  const int v = cmd.viewType;
  CellStaticPassContext& ctx = t_pass;
  ctx.surfaceBits = s_vis->surfaceBits[v];
  ctx.staticModelBits = s_vis->staticModelBits[v];
  // A view without both arrays has nowhere to put its marks, so its cells are not walked.
  if (!ctx.surfaceBits || !ctx.staticModelBits) return;
  // Masks are kept for the first four views; the others get null, which admits every item.
  ctx.surfaceMask = v < 4 ? s_vis->surfaceMasks[v] : nullptr;
  ctx.staticModelMask = v < 4 ? s_vis->staticModelMasks[v] : nullptr;
  // A null far array turns the near/far split off, so it applies to view 0 alone.
  ctx.farModelBits = v == 0 ? s_vis->farModelBits : nullptr;
  const float* eye = R_GetPortalViewParms()->eye;
  // Used only for the split distance; the planes already carry all that the culling needs.
  for (int k = 0; k < 3; k++) ctx.viewOrigin[k] = eye[k];
  R_CellStaticJob(record);
}
