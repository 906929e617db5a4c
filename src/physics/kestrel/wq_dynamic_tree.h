#pragma once
// The world's dynamic bounding-box tree: leaves are proxies holding fattened boxes, every
// internal node has two children and the union of their boxes. Insertions descend by surface
// area cost, removals and insertions rebalance by rotations, and Rebalance improves a few nodes
// per pair update. Node ids are array indices (-1 none); a proxy id is its leaf's index.

#include <cstdint>

#include "physics/kestrel/wq_hooks.h"
#include "physics/kestrel/wq_shape.h"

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

inline bool wqTree_Overlaps(const wqVector& lower, const wqVector& upper, const wqAABB& box) {
  // Touching boxes overlap: only a negative gap separates.
  return !(upper.x - box.min.x < 0.0f || upper.y - box.min.y < 0.0f ||
           upper.z - box.min.z < 0.0f || box.max.x - lower.x < 0.0f ||
           box.max.y - lower.y < 0.0f || box.max.z - lower.z < 0.0f);
}

template <class F>
void wqDynamicTree::Query(const wqAABB& box, F&& callback) const {
  if (root == WQ_TREE_NULL) return;
  int32_t stack[WQ_TREE_STACK];
  int count = 0;
  stack[count++] = root;
  while (count > 0) {
    const wqTreeNode& node = nodes[stack[--count]];
    if (!wqTree_Overlaps(node.lower, node.upper, box)) continue;
    if (node.child1 == WQ_TREE_NULL) {
      callback(node.userData);
    } else if (count <= WQ_TREE_STACK - 2) {
      stack[count++] = node.child1;
      stack[count++] = node.child2;
    }
  }
}

struct wqTreeRayStack {
  int32_t inlineIds[WQ_TREE_STACK];
  int32_t* ids;
  int32_t count;
  int32_t capacity;

  wqTreeRayStack() : ids(inlineIds), count(0), capacity(WQ_TREE_STACK) {}
  ~wqTreeRayStack() {
    if (ids != inlineIds) wqFree(ids);
  }
  wqTreeRayStack(const wqTreeRayStack&) = delete;
  wqTreeRayStack& operator=(const wqTreeRayStack&) = delete;
  void Push(int32_t id) {
    if (count == capacity) Grow();
    ids[count++] = id;
  }
  void Grow();
};

// The segment state of a ray cast, clipped as leaves hit.
struct wqTreeRaySegment {
  wqVector start, d, h, centre;
  wqAABB box;
  void Set(const wqVector& from, const wqVector& delta);
  // The separating-axis test of the segment against a node box on the three cross axes.
  bool Misses(const wqTreeNode& node) const;
};

bool wqTree_RayInputIsFinite(const wqRayCastInput& input);

template <class F>
void wqDynamicTree::RayCast(const wqRayCastInput& input, F&& callback) const {
  if (root == WQ_TREE_NULL) return;
  if (!wqTree_RayInputIsFinite(input)) {
    wqPrintf("Bad input to wqDynamicTree::RayCast\n");
    return;
  }
  wqTreeRaySegment seg;
  seg.Set(input.start, wqVec_Xyz(input.end - input.start));
  float maxFraction = input.maxFraction.x;
  wqTreeRayStack stack;
  stack.Push(root);
  while (stack.count > 0) {
    const wqTreeNode& node = nodes[stack.ids[--stack.count]];
    if (!wqTree_Overlaps(node.lower, node.upper, seg.box) || seg.Misses(node)) continue;
    if (node.child1 != WQ_TREE_NULL) {
      stack.Push(node.child1);
      stack.Push(node.child2);
      continue;
    }
    wqVector slot = wqVec_Splat(maxFraction);
    wqRayCastInput sub = input;
    sub.maxFraction = slot;
    int32_t answer = callback(&slot, sub, node.userData);
    if (answer == WQ_RAY_STOP) return;
    if (answer == WQ_RAY_HIT && slot.x < maxFraction) {
      maxFraction = slot.x;
      seg.Set(input.start, wqVec_Xyz(input.end - input.start) * maxFraction);
    }
  }
}
