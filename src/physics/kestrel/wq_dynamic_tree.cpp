/*
 * Keeps a binary tree of boxes in one growable array, where nodes refer to each other by index and
 * unused slots are chained through their parent field. A proxy is a leaf whose id is its slot
 * index, so the id survives both moves and growth, and inner nodes enclose their two children.
 * InsertLeaf and RemoveLeaf change the structure, then walk to the root repairing heights and
 * boxes with the help of Balance. Rebalance is separate, incremental work that reduces area by
 * swapping grandchildren. Taking a node may replace the array, so references into it must not be
 * used afterwards.
 */
#include "physics/kestrel/wq_dynamic_tree.h"

#include <cstring>

// The smallest node array a growing tree gets: doubling a capacity of 0 would stay 0.
constexpr int32_t WQ_TREE_MIN_GROWTH = 16;

static bool wqTree_IsFiniteLane(float v) { return wqIsFinite(v); }

// Finiteness is tested first, so the extent checks never see a NaN. A box of zero thickness passes
// and an inverted one fails.
bool wqAABB_IsValid(const wqAABB& box) {
  if (!wqVec_IsFinite3(box.min) || !wqVec_IsFinite3(box.max)) return false;
  return box.max.x - box.min.x >= 0.0f && box.max.y - box.min.y >= 0.0f &&
         box.max.z - box.min.z >= 0.0f;
}

bool wqTree_RayInputIsFinite(const wqRayCastInput& input) {
  return wqTree_IsFiniteLane(input.start.x) && wqTree_IsFiniteLane(input.start.y) &&
         wqTree_IsFiniteLane(input.start.z) && wqTree_IsFiniteLane(input.end.x) &&
         wqTree_IsFiniteLane(input.end.y) && wqTree_IsFiniteLane(input.end.z);
}

static float wqTree_Area(const wqTreeNode& n) {
  return wqSimd_Area(wqSimd_Load(n.lower), wqSimd_Load(n.upper));
}

static float wqTree_UnionArea(const wqTreeNode& a, const wqTreeNode& b) {
  return wqSimd_Area(_mm_min_ps(wqSimd_Load(a.lower), wqSimd_Load(b.lower)),
                     _mm_max_ps(wqSimd_Load(a.upper), wqSimd_Load(b.upper)));
}

// out = a u b.
static void wqTree_Union(wqTreeNode* out, const wqTreeNode& a, const wqTreeNode& b) {
  wqSimd_Store(&out->lower, _mm_min_ps(wqSimd_Load(a.lower), wqSimd_Load(b.lower)));
  wqSimd_Store(&out->upper, _mm_max_ps(wqSimd_Load(a.upper), wqSimd_Load(b.upper)));
}

// Touching faces count as contained, and the mask leaves the w lane out of the decision.
static bool wqTree_Contains(const wqTreeNode& fat, const wqAABB& box) {
  __m128 below = _mm_cmple_ps(wqSimd_Load(fat.lower), wqSimd_Load(box.min));
  __m128 above = _mm_cmple_ps(wqSimd_Load(box.max), wqSimd_Load(fat.upper));
  return (_mm_movemask_ps(_mm_and_ps(below, above)) & WQ_SIMD_XYZ) == WQ_SIMD_XYZ;
}

// While a node is free, its parent field holds the next free index. A height of -1 is the mark
// that FreeNode and Rebalance test for.
static void wqTree_MarkFree(wqTreeNode* node, int32_t next) {
  node->parent = next;
  node->child1 = WQ_TREE_FREE_CHILD;
  node->child2 = WQ_TREE_FREE_CHILD;
  node->height = -1;
  node->userData = 0;
}

// Links nodes [from, to) into the free list in ascending order, the last one ending it.
static void wqTree_LinkFree(wqTreeNode* nodes, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; i++) wqTree_MarkFree(&nodes[i], i + 1 < to ? i + 1 : WQ_TREE_NULL);
}

void wqDynamicTree::Init(int32_t nodeCapacity) {
  capacity = nodeCapacity > 0 ? nodeCapacity : 0;
  nodes = capacity ? static_cast<wqTreeNode*>(
                         wqAlloc(capacity * static_cast<int32_t>(sizeof(wqTreeNode)), 16))
                   : nullptr;
  if (capacity) memset(static_cast<void*>(nodes), 0, sizeof(wqTreeNode) * size_t(capacity));
  wqTree_LinkFree(nodes, 0, capacity);
  // The list starts at slot 0 and ascends, so a fresh tree hands out ids 0, 1, 2 and so on.
  freeList = capacity ? 0 : WQ_TREE_NULL;
  root = WQ_TREE_NULL;
  nodeCount = 0;
  proxyCount = 0;
  rebalanceCursor = 0;
  maxIndex = 0;
}

void wqDynamicTree::Destroy() {
  wqFree(nodes);
  nodes = nullptr;
  // With the capacity at 0, the range checks on ids in the proxy calls reject every id.
  capacity = nodeCount = proxyCount = 0;
  freeList = root = WQ_TREE_NULL;
}

int32_t wqDynamicTree::AllocateNode() {
  // An empty free list means that every slot is in use, so nodeCount equals the capacity. Copying
  // nodeCount nodes therefore keeps them all, and the new free slots begin at that index. A
  // capacity of 3 grows to 16, and one of 20 to 40.
  if (freeList == WQ_TREE_NULL) {
    int32_t grown = capacity * 2 > WQ_TREE_MIN_GROWTH ? capacity * 2 : WQ_TREE_MIN_GROWTH;
    auto* grownNodes =
        static_cast<wqTreeNode*>(wqAlloc(grown * static_cast<int32_t>(sizeof(wqTreeNode)), 16));
    if (nodeCount) memcpy(static_cast<void*>(grownNodes), nodes, sizeof(wqTreeNode) * size_t(nodeCount));
    wqFree(nodes);
    nodes = grownNodes;
    capacity = grown;
    wqTree_LinkFree(nodes, nodeCount, capacity);
    freeList = nodeCount;
  }
  int32_t id = freeList;
  wqTreeNode& node = nodes[id];
  // The next free index must be read from parent before that field is reset.
  freeList = node.parent;
  node.parent = WQ_TREE_NULL;
  node.child1 = WQ_TREE_NULL;
  node.child2 = WQ_TREE_NULL;
  node.height = 0;
  node.userData = 0;
  nodeCount++;
  if (maxIndex < id) maxIndex = id;
  return id;
}

void wqDynamicTree::FreeNode(int32_t id) {
  if (id < 0 || id >= capacity || nodeCount <= 0) return;
  // The freed slot goes to the head of the list, so the next allocation reuses it first.
  wqTree_MarkFree(&nodes[id], freeList);
  nodeCount--;
  freeList = id;
  // Lowering maxIndex past trailing free slots shortens the range that Rebalance has to cycle
  // through.
  if (id == maxIndex) {
    int32_t i = id;
    while (i > 0 && nodes[i].height == -1) i--;
    maxIndex = i;
  }
}

static void wqTree_Refit(wqTreeNode* nodes, int32_t id) {
  wqTreeNode& n = nodes[id];
  const wqTreeNode& c1 = nodes[n.child1];
  const wqTreeNode& c2 = nodes[n.child2];
  wqTree_Union(&n, c1, c2);
  n.height = 1 + (c1.height > c2.height ? c1.height : c2.height);
}

void wqDynamicTree::InsertLeaf(int32_t leaf) {
  if (root == WQ_TREE_NULL) {
    root = leaf;
    nodes[leaf].parent = WQ_TREE_NULL;
    return;
  }
  const wqTreeNode& L = nodes[leaf];
  int32_t index = root;
  while (nodes[index].child1 != WQ_TREE_NULL) {
    const wqTreeNode& n = nodes[index];
    // Pairing with this node costs twice the combined area. Going down costs the growth of the
    // child plus twice the growth of this node, which is passed on to any choice below. With an
    // area of 10 and a union of 12, stopping costs 24 and inheritance is 4; an inner child growing
    // from 6 to 9 then costs 7, so the descent continues.
    float area = wqTree_Area(n);
    float combined = wqTree_UnionArea(n, L);
    float cost = 2.0f * combined;
    float inheritance = 2.0f * (combined - area);
    float costs[2];
    for (int k = 0; k < 2; k++) {
      const wqTreeNode& c = nodes[k == 0 ? n.child1 : n.child2];
      float grown = wqTree_UnionArea(c, L);
      // A leaf child would need a new parent covering the whole union, so it is charged the full
      // area; an inner child is charged only its growth.
      costs[k] = (c.child1 == WQ_TREE_NULL ? grown : grown - wqTree_Area(c)) + inheritance;
    }
    if (cost < costs[0] && cost < costs[1]) break;
    index = costs[0] < costs[1] ? n.child1 : n.child2;
  }

  int32_t sibling = index;
  int32_t oldParent = nodes[sibling].parent;
  int32_t parent = AllocateNode();  // may move the node array
  // This reference is taken after the allocation, and L is not used again because it may point
  // into the old array.
  wqTreeNode& p = nodes[parent];
  p.parent = oldParent;
  p.userData = 0;
  wqTree_Union(&p, nodes[leaf], nodes[sibling]);
  // The new leaf has height 0, so the sibling alone decides the parent's height.
  p.height = nodes[sibling].height + 1;
  p.child1 = sibling;
  p.child2 = leaf;
  nodes[sibling].parent = parent;
  nodes[leaf].parent = parent;
  if (oldParent == WQ_TREE_NULL) {
    root = parent;
  } else if (nodes[oldParent].child1 == sibling) {
    nodes[oldParent].child1 = parent;
  } else {
    nodes[oldParent].child2 = parent;
  }

  for (index = nodes[leaf].parent; index != WQ_TREE_NULL; index = nodes[index].parent) {
    // Balance may lift a child into this position. The walk continues from the node it returns, or
    // the lifted node would be skipped.
    index = Balance(index);
    wqTree_Refit(nodes, index);
  }
}

// Unlinks the leaf but does not free its slot: DestroyProxy frees it afterwards, while the move
// calls insert it again under the same id.
void wqDynamicTree::RemoveLeaf(int32_t leaf) {
  if (leaf == root) {
    root = WQ_TREE_NULL;
    return;
  }
  int32_t parent = nodes[leaf].parent;
  int32_t grandParent = nodes[parent].parent;
  // Inner nodes have exactly two children, so with the leaf gone the parent is redundant and the
  // sibling takes its place.
  int32_t sibling = nodes[parent].child1 == leaf ? nodes[parent].child2 : nodes[parent].child1;
  if (grandParent == WQ_TREE_NULL) {
    root = sibling;
    nodes[sibling].parent = WQ_TREE_NULL;
    FreeNode(parent);
    return;
  }
  if (nodes[grandParent].child1 == parent) {
    nodes[grandParent].child1 = sibling;
  } else {
    nodes[grandParent].child2 = sibling;
  }
  nodes[sibling].parent = grandParent;
  FreeNode(parent);
  for (int32_t index = grandParent; index != WQ_TREE_NULL; index = nodes[index].parent) {
    index = Balance(index);
    wqTree_Refit(nodes, index);
  }
}

// Replaces A's link in its parent (or the root) by the node that rises in its place.
static void wqTree_ReplaceChild(wqDynamicTree* tree, int32_t parent, int32_t oldChild,
                                int32_t newChild) {
  if (parent == WQ_TREE_NULL) {
    tree->root = newChild;
  } else if (tree->nodes[parent].child1 == oldChild) {
    tree->nodes[parent].child1 = newChild;
  } else {
    tree->nodes[parent].child2 = newChild;
  }
}

static int32_t wqTree_Max(int32_t a, int32_t b) { return a > b ? a : b; }

// The child of A on the given side rises into A's place: A becomes its first child, the taller
// of its own children stays with it and the other goes down to A, in the rising child's slot.
static int32_t wqTree_Raise(wqDynamicTree* tree, int32_t ia, bool secondRises) {
  wqTreeNode* nodes = tree->nodes;
  wqTreeNode* A = &nodes[ia];
  int32_t ir = secondRises ? A->child2 : A->child1;
  int32_t is = secondRises ? A->child1 : A->child2;
  // With a sibling of height 0 and a rising child of height 2 whose children have heights 1 and 0,
  // the taller stays and the other moves to A. A ends at height 1 and the risen node at 2, where A
  // stood at 3 before.
  wqTreeNode* R = &nodes[ir];
  int32_t r1 = R->child1, r2 = R->child2;
  R->child1 = ia;
  R->parent = A->parent;
  A->parent = ir;
  wqTree_ReplaceChild(tree, R->parent, ia, ir);
  int32_t keep = nodes[r1].height <= nodes[r2].height ? r2 : r1;
  int32_t move = keep == r2 ? r1 : r2;
  R->child2 = keep;
  (secondRises ? A->child2 : A->child1) = move;
  nodes[move].parent = ia;
  // A must be refitted first, because the risen node's box and height are computed from A's.
  wqTree_Union(A, nodes[is], nodes[move]);
  wqTree_Union(R, *A, nodes[keep]);
  A->height = 1 + wqTree_Max(nodes[is].height, nodes[move].height);
  R->height = 1 + wqTree_Max(A->height, nodes[keep].height);
  return ir;
}

int32_t wqDynamicTree::Balance(int32_t ia) {
  const wqTreeNode& A = nodes[ia];
  if (A.child1 == WQ_TREE_NULL || A.height < 2) return ia;
  // A height difference of 1 is tolerated. A difference of 2 or more means the taller child is an
  // inner node, so it has the two children that raising it needs.
  int32_t balance = nodes[A.child2].height - nodes[A.child1].height;
  if (balance > 1) return wqTree_Raise(this, ia, true);
  if (balance < -1) return wqTree_Raise(this, ia, false);
  return ia;
}

void wqDynamicTree::RotateNodes(int32_t ia) {
  if (ia == WQ_TREE_NULL) return;
  wqTreeNode& A = nodes[ia];
  if (A.height < 2) return;
  int32_t ib = A.child1, ic = A.child2;
  wqTreeNode& B = nodes[ib];
  wqTreeNode& C = nodes[ic];
  if (B.height < 1 || C.height < 1) return;
  int32_t d = B.child1, e = B.child2, f = C.child1, g = C.child2;
  const wqTreeNode &D = nodes[d], &E = nodes[e], &F = nodes[f], &G = nodes[g];
  // Compares the summed areas of B and C as they stand with the sums after exchanging E with G or
  // E with F. Equal sums change nothing, so a node is not swapped back and forth without gain.
  float current = wqTree_UnionArea(D, E) + wqTree_UnionArea(F, G);
  float swapEG = wqTree_UnionArea(D, G) + wqTree_UnionArea(E, F);
  float swapEF = wqTree_UnionArea(D, F) + wqTree_UnionArea(E, G);
  if (current <= (swapEG < swapEF ? swapEG : swapEF)) return;
  if (swapEG <= swapEF) {
    B.child2 = g;
    nodes[g].parent = ib;
    C.child2 = e;
    nodes[e].parent = ic;
  } else {
    B.child2 = f;
    nodes[f].parent = ib;
    C.child1 = e;
    nodes[e].parent = ic;
  }
  // B and C are refitted before A, which reads them. The swap can change heights, so the ancestors
  // follow up to the root.
  wqTree_Refit(nodes, ib);
  wqTree_Refit(nodes, ic);
  wqTree_Refit(nodes, ia);
  for (int32_t index = A.parent; index != WQ_TREE_NULL; index = nodes[index].parent) {
    wqTree_Refit(nodes, index);
  }
}

void wqDynamicTree::Rebalance(int32_t iterations) {
  if (root == WQ_TREE_NULL || iterations < 1) return;
  uint32_t wrap = static_cast<uint32_t>(maxIndex);
  for (int32_t i = 0; i < iterations; i++) {
    // The cursor persists between calls, so it can lie beyond the highest index after nodes were
    // freed.
    if (rebalanceCursor > wrap) rebalanceCursor = 0;
    // The search for a used slot ends because a non-empty tree has at least its root. Leaves also
    // use up an iteration, though RotateNodes does nothing for them.
    while (nodes[rebalanceCursor].height == -1) {
      rebalanceCursor = rebalanceCursor >= wrap ? 0 : rebalanceCursor + 1;
    }
    RotateNodes(static_cast<int32_t>(rebalanceCursor));
    rebalanceCursor = rebalanceCursor >= wrap ? 0 : rebalanceCursor + 1;
  }
}

static void wqTree_StoreFat(wqTreeNode* node, const wqAABB& box) {
  wqVector margin = wqVec(WQ_TREE_MARGIN, WQ_TREE_MARGIN, WQ_TREE_MARGIN, 0.0f);
  node->lower = box.min - margin;
  node->upper = box.max + margin;
}

// Returns WQ_TREE_NULL for an invalid box and leaves the tree untouched. Otherwise the id stays
// valid until DestroyProxy.
int32_t wqDynamicTree::CreateProxy(const wqAABB& box, uint64_t userData) {
  if (!wqAABB_IsValid(box)) return WQ_TREE_NULL;
  int32_t id = AllocateNode();
  wqTreeNode& node = nodes[id];
  wqTree_StoreFat(&node, box);
  node.userData = userData;
  node.height = 0;
  InsertLeaf(id);
  proxyCount++;
  return id;
}

void wqDynamicTree::DestroyProxy(int32_t id) {
  if (id < 0 || id >= capacity || !IsLeaf(id)) return;
  RemoveLeaf(id);
  FreeNode(id);
  proxyCount--;
}

bool wqDynamicTree::MoveProxy(int32_t id, const wqAABB& box, const wqVector& displacement) {
  if (!wqVec_IsFinite3(displacement) || !wqAABB_IsValid(box)) return false;
  if (id < 0 || id >= capacity || !IsLeaf(id)) return false;
  // Small movements stay within the fat box and cost no tree update. The result is true only if
  // the leaf was reinserted.
  if (wqTree_Contains(nodes[id], box)) return false;
  // Removing a leaf that has a sibling frees one node, and the insertion takes one back, so a move
  // does not grow the array.
  RemoveLeaf(id);
  wqTreeNode& node = nodes[id];
  wqTree_StoreFat(&node, box);
  // The box is extended only towards the motion. For a displacement of 2 in x, upper.x grows by 2
  // and lower.x stays as it is.
  node.lower = wqVec_Min(node.lower, node.lower + displacement);
  node.upper = wqVec_Max(node.upper, node.upper + displacement);
  InsertLeaf(id);
  return true;
}

void wqDynamicTree::SetProxyBox(int32_t id, const wqAABB& box) {
  if (id < 0 || id >= capacity || !IsLeaf(id)) return;
  // A box within the stored one can shrink in place, because the ancestors still enclose it.
  // Unlike MoveProxy, this stores the exact box without a margin.
  if (wqTree_Contains(nodes[id], box)) {
    nodes[id].lower = box.min;
    nodes[id].upper = box.max;
    return;
  }
  RemoveLeaf(id);
  nodes[id].lower = box.min;
  nodes[id].upper = box.max;
  InsertLeaf(id);
}

void wqDynamicTree::SetUserData(int32_t id, uint64_t userData) {
  if (id >= 0 && id < capacity) nodes[id].userData = userData;
}

uint64_t wqDynamicTree::GetUserData(int32_t id) const {
  // Zero is returned for an id out of range and for a freed slot, so it cannot be told from a
  // proxy that stores 0.
  return id >= 0 && id < capacity ? nodes[id].userData : 0;
}

wqAABB wqDynamicTree::GetFatBox(int32_t id) const {
  // An id out of range gives a zero box at the origin, not an error.
  if (id < 0 || id >= capacity) return {wqVec_Zero(), wqVec_Zero()};
  return {nodes[id].lower, nodes[id].upper};
}
