#pragma once
// The world's dynamic bounding-box tree: leaves are proxies holding fattened boxes, every
// internal node has two children and the union of their boxes. Insertions descend by surface
// area cost, removals and insertions rebalance by rotations, and Rebalance improves a few nodes
// per pair update. Node ids are array indices (-1 none); a proxy id is its leaf's index.

#include <cstdint>

#include "physics/kestrel/wq_array.h"
#include "physics/kestrel/wq_hooks.h"
#include "physics/kestrel/wq_shape.h"
#include "physics/kestrel/wq_simd.h"

// Added below the lower and above the upper corner of every box entering through CreateProxy
// or MoveProxy, so that small motions do not touch the tree.
constexpr float WQ_TREE_MARGIN = 3.937008f;
constexpr int32_t WQ_TREE_NULL = -1;
// Both children of a free node: never a valid index and never -1, so no leaf test takes a free
// node for a leaf.
constexpr int32_t WQ_TREE_FREE_CHILD = 111111111;
constexpr int WQ_TREE_STACK = 128;

struct alignas(16) wqTreeNode {
  wqVector lower, upper;  // a leaf's fat box; an internal node's union of its children
  uint64_t userData;
  int32_t parent;  // on a free node: the next free node
  int32_t child1, child2;
  int32_t height;  // 0 leaf, -1 free
};
static_assert(sizeof(wqTreeNode) == 64, "one node per cache line");

// A leaf answer from a ray-cast callback: 0 stops, 1 is a hit whose fraction was written into
// the slot, anything else goes on.
constexpr int32_t WQ_RAY_STOP = 0;
constexpr int32_t WQ_RAY_HIT = 1;
constexpr int32_t WQ_RAY_CONTINUE = 2;

struct wqDynamicTree {
  wqTreeNode* nodes;
  int32_t capacity;
  int32_t nodeCount;
  int32_t freeList;
  int32_t root;
  int32_t proxyCount;
  uint32_t rebalanceCursor;
  int32_t maxIndex;  // the highest node index in use; the cursor wraps after it

  void Init(int32_t nodeCapacity);
  void Destroy();
  // -1 for a box that is inverted or not finite (nothing allocated).
  int32_t CreateProxy(const wqAABB& box, uint64_t userData);
  void DestroyProxy(int32_t id);
  // True when the leaf was re-inserted with a new fat box.
  bool MoveProxy(int32_t id, const wqAABB& box, const wqVector& displacement);
  void SetProxyBox(int32_t id, const wqAABB& box);
  void SetUserData(int32_t id, uint64_t userData);
  uint64_t GetUserData(int32_t id) const;
  // An all-zero box for an id outside the node array.
  wqAABB GetFatBox(int32_t id) const;
  void Rebalance(int32_t iterations);

  // callback(userData) for every leaf whose fat box overlaps or touches the box; its answer is
  // ignored. Children that would push the pending stack past 128 are skipped.
  template <class F>
  void Query(const wqAABB& box, F&& callback) const;
  // callback(fractionSlot, subInput, userData) -> WQ_RAY_STOP / WQ_RAY_HIT / other, for the
  // leaves the segment may reach, nearer ones clipping it as they hit.
  template <class F>
  void RayCast(const wqRayCastInput& input, F&& callback) const;

  int32_t AllocateNode();
  void FreeNode(int32_t id);
  void InsertLeaf(int32_t leaf);
  void RemoveLeaf(int32_t leaf);
  int32_t Balance(int32_t a);
  void RotateNodes(int32_t a);
  bool IsLeaf(int32_t id) const { return nodes[id].child1 == WQ_TREE_NULL; }
};

bool wqAABB_IsValid(const wqAABB& box);

// Touching boxes overlap: only a negative gap (sign bit set) on x, y or z separates.
inline bool wqTree_Overlaps(const wqTreeNode& node, __m128 boxMin, __m128 boxMax) {
  __m128 gaps = _mm_or_ps(_mm_sub_ps(wqSimd_Load(node.upper), boxMin),
                          _mm_sub_ps(boxMax, wqSimd_Load(node.lower)));
  return wqSimd_SignsXyz(gaps) == 0;
}

template <class F>
void wqDynamicTree::Query(const wqAABB& box, F&& callback) const {
  if (root == WQ_TREE_NULL) return;
  __m128 boxMin = wqSimd_Load(box.min), boxMax = wqSimd_Load(box.max);
  if (!wqTree_Overlaps(nodes[root], boxMin, boxMax)) return;
  // Children are tested before they are pushed: the stack only ever holds overlapping nodes,
  // visited in the same order as when each popped node is tested.
  int32_t stack[WQ_TREE_STACK];
  int count = 0;
  stack[count++] = root;
  while (count > 0) {
    const wqTreeNode& node = nodes[stack[--count]];
    if (node.child1 == WQ_TREE_NULL) {
      callback(node.userData);
      continue;
    }
    if (count > WQ_TREE_STACK - 2) continue;
    if (wqTree_Overlaps(nodes[node.child1], boxMin, boxMax)) stack[count++] = node.child1;
    if (wqTree_Overlaps(nodes[node.child2], boxMin, boxMax)) stack[count++] = node.child2;
  }
}

using wqTreeRayStack = wqInlineArray<int32_t, WQ_TREE_STACK>;

// The segment of a ray cast, clipped as leaves hit.
struct wqTreeRaySegment {
  __m128 start, d, h, centre, boxMin, boxMax;

  void Set(__m128 from, __m128 delta) {
    start = from;
    d = delta;
    __m128 end = _mm_add_ps(from, delta);
    h = _mm_add_ps(wqSimd_Abs(delta), _mm_set1_ps(WQ_FLT_EPSILON));
    centre = _mm_mul_ps(_mm_add_ps(from, end), _mm_set1_ps(0.5f));
    boxMin = _mm_min_ps(from, end);
    boxMax = _mm_max_ps(from, end);
  }
  // The segment's box overlaps the node's, and no cross axis d x (x, y, z) separates them:
  // |(t x d)_k| against e.yzx h.zxy + e.zxy h.yzx, t the centre offset, e the half extent.
  bool Reaches(const wqTreeNode& node) const {
    if (!wqTree_Overlaps(node, boxMin, boxMax)) return false;
    __m128 lower = wqSimd_Load(node.lower), upper = wqSimd_Load(node.upper);
    __m128 half = _mm_set1_ps(0.5f);
    __m128 m = _mm_mul_ps(_mm_add_ps(lower, upper), half);
    __m128 e = _mm_mul_ps(_mm_sub_ps(upper, lower), half);
    __m128 c = wqSimd_Abs(wqSimd_Cross(_mm_sub_ps(centre, m), d));
    __m128 r = _mm_add_ps(_mm_mul_ps(wqSimd_Yzx(e), wqSimd_Zxy(h)), _mm_mul_ps(wqSimd_Zxy(e), wqSimd_Yzx(h)));
    return (_mm_movemask_ps(_mm_cmpgt_ps(c, r)) & WQ_SIMD_XYZ) == 0;
  }
};

bool wqTree_RayInputIsFinite(const wqRayCastInput& input);

template <class F>
void wqDynamicTree::RayCast(const wqRayCastInput& input, F&& callback) const {
  if (root == WQ_TREE_NULL) return;
  if (!wqTree_RayInputIsFinite(input)) {
    wqPrintf("Bad input to wqDynamicTree::RayCast\n");
    return;
  }
  __m128 start = wqSimd_Load(input.start);
  __m128 delta = _mm_sub_ps(wqSimd_Load(input.end), start);
  wqTreeRaySegment seg;
  seg.Set(start, delta);
  if (!seg.Reaches(nodes[root])) return;
  float maxFraction = input.maxFraction.x;
  wqRayCastInput sub = input;
  wqTreeRayStack stack;
  stack.Push(root);
  // Children are tested as they are pushed (their two loads overlap); entries below
  // staleBelow were tested before the segment was last clipped and are tested again.
  int32_t staleBelow = 0;
  while (stack.count > 0) {
    const wqTreeNode& node = nodes[stack.items[--stack.count]];
    if (stack.count < staleBelow) {
      staleBelow = stack.count;
      if (!seg.Reaches(node)) continue;
    }
    if (node.child1 != WQ_TREE_NULL) {
      bool reach1 = seg.Reaches(nodes[node.child1]);
      bool reach2 = seg.Reaches(nodes[node.child2]);
      if (reach1) stack.Push(node.child1);
      if (reach2) stack.Push(node.child2);
      continue;
    }
    wqVector slot = wqVec_Splat(maxFraction);
    sub.maxFraction = slot;
    int32_t answer = callback(&slot, static_cast<const wqRayCastInput&>(sub), node.userData);
    if (answer == WQ_RAY_STOP) return;
    if (answer == WQ_RAY_HIT && slot.x < maxFraction) {
      maxFraction = slot.x;
      staleBelow = stack.count;
      seg.Set(start, _mm_mul_ps(delta, _mm_set1_ps(maxFraction)));
    }
  }
}
