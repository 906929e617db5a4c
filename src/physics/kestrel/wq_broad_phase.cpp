/*
 * Turns proxy movement into contacts. Proxies that are created with the buffer flag, moved or
 * touched are queued in the move buffer; the pair update queries the tree with the queued boxes,
 * gathers overlaps as ordered key pairs, sorts them and passes the distinct ones to
 * wqWorld_AddPair, which applies the owner, filter and body checks before making a contact. The
 * key on a leaf lets the query drop pairs without reading fixture or body records, so keys must be
 * stored again when a body's type or fixture list changes. A fixture's proxy is -1 while it has no
 * leaf.
 */
#include "physics/kestrel/wq_broad_phase.h"

#include <algorithm>
#include <cstring>

#include "physics/kestrel/wq_contact.h"
#include "physics/kestrel/wq_world.h"

// A zero or negative capacity allocates nothing and leaves data null; the first push then
// allocates.
template <class T>
static void wqGrowArray_Init(wqGrowArray<T>* array, int32_t capacity) {
  array->capacity = capacity > 0 ? capacity : 0;
  array->count = 0;
  array->data = array->capacity
                    ? static_cast<T*>(wqAlloc(array->capacity * static_cast<int32_t>(sizeof(T)), 16))
                    : nullptr;
}

template <class T>
static void wqGrowArray_Destroy(wqGrowArray<T>* array) {
  wqFree(array->data);
  array->data = nullptr;
  array->capacity = array->count = 0;
}

// Doubles with a minimum of 2 entries.
template <class T>
static void wqGrowArray_Grow(wqGrowArray<T>* array) {
  // From empty the capacity runs 2, 4, 8 and so on. Entries move by memcpy, so T must be trivially
  // copyable.
  int32_t capacity = array->capacity * 2 > 2 ? array->capacity * 2 : 2;
  T* data = static_cast<T*>(wqAlloc(capacity * static_cast<int32_t>(sizeof(T)), 16));
  if (array->count) memcpy(data, array->data, sizeof(T) * static_cast<size_t>(array->count));
  wqFree(array->data);
  array->data = data;
  array->capacity = capacity;
}

// The value must not refer to an element of the same array: growing frees the old block before the
// value is read.
template <class T>
static void wqGrowArray_Push(wqGrowArray<T>* array, const T& value) {
  if (array->count == array->capacity) wqGrowArray_Grow(array);
  array->data[array->count++] = value;
}

void wqBroadPhase_GrowPairBuffer(wqGrowArray<wqPair>* pairBuffer) { wqGrowArray_Grow(pairBuffer); }

// Fields are masked, so an oversized value loses its high bits instead of spilling into its
// neighbour. Fixture 5, body type 2, ordinal 1, body 3, owner kind 1 gives 0x4006000180000005. As
// the owner kind and body sit highest, sorting by key groups by owner first and looks at the
// fixture index last.
uint64_t wqProxyKey_Make(uint32_t fixture, uint32_t bodyType, uint32_t ordinal, uint32_t body,
                         uint32_t ownerKind) {
  return (uint64_t{fixture} & WQ_KEY_FIXTURE_MASK) | (uint64_t{bodyType} & 3) << WQ_KEY_BODY_TYPE_SHIFT |
         (uint64_t{ordinal} & 0x1FFFF) << WQ_KEY_ORDINAL_SHIFT |
         (uint64_t{body} & 0x1FFF) << WQ_KEY_BODY_SHIFT | (uint64_t{ownerKind} & 3) << WQ_KEY_OWNER_SHIFT;
}

void wqBroadPhase::Init(int32_t treeCapacity, int32_t moveCapacity, int32_t pairCapacity) {
  tree.Init(treeCapacity);
  wqGrowArray_Init(&moveBuffer, moveCapacity);
  wqGrowArray_Init(&pairBuffer, pairCapacity);
  proxyCount = 0;
}

void wqBroadPhase::Destroy() {
  tree.Destroy();
  wqGrowArray_Destroy(&moveBuffer);
  wqGrowArray_Destroy(&pairBuffer);
}

int32_t wqBroadPhase::CreateProxy(const wqAABB& box, uint64_t key, uint8_t buffer) {
  int32_t id = tree.CreateProxy(box, key);
  proxyCount++;
  // A refused box still enters as -1, which the pair update skips.
  if (buffer) wqGrowArray_Push(&moveBuffer, id);
  return id;
}

// The id may be queued more than once, so the whole buffer is scanned. Each match becomes a hole;
// otherwise the pair update would query a leaf that is gone, or another proxy that took over the
// id.
void wqBroadPhase::DestroyProxy(int32_t id) {
  for (int32_t i = 0; i < moveBuffer.count; i++) {
    if (moveBuffer.data[i] == id) moveBuffer.data[i] = -1;
  }
  proxyCount--;
  tree.DestroyProxy(id);
}

// Queues the proxy only when the tree reports a change, so a move the tree absorbs costs no pair
// query.
void wqBroadPhase::MoveProxy(int32_t id, const wqAABB& box) {
  if (tree.MoveProxy(id, box, wqVec_Zero())) wqGrowArray_Push(&moveBuffer, id);
}

// Asks for a new pair query without changing the box. Ignoring -1 lets wqFixture_SetFilter call
// this for a fixture that has no proxy.
void wqBroadPhase::BufferMove(int32_t id) {
  if (id != -1) wqGrowArray_Push(&moveBuffer, id);
}

void wqFixture_CreateProxy(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf,
                           uint8_t buffer) {
  // A fixture without a shape has no box to enter.
  if (!fixture->shape) return;
  fixture->shape->ComputeAABB(&fixture->box, xf);
  // The first key is the bare fixture index, with owner kind 0. Until wqBody_SetProxyKeys stores
  // the full key, the query cannot reject by owner, and wqWorld_AddPair does so from the records.
  fixture->proxy = world->broadPhase.CreateProxy(fixture->box, fixture->index, buffer);
}

void wqFixture_DestroyProxy(wqFixture* fixture, wqWorld* world) {
  if (fixture->proxy == -1) return;
  world->broadPhase.DestroyProxy(fixture->proxy);
  fixture->proxy = -1;
}

void wqFixture_Synchronize(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf) {
  if (fixture->proxy == -1) return;
  fixture->shape->ComputeAABB(&fixture->box, xf);
  world->broadPhase.MoveProxy(fixture->proxy, fixture->box);
}

// The box covers the motion from xf0 to xf1, so pairs met along the way are found as well as those
// at the end.
void wqFixture_SynchronizeSwept(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf0,
                                const wqTransformMatrix& xf1) {
  if (fixture->proxy == -1) return;
  fixture->shape->ComputeSweptAABB(&fixture->box, xf0, xf1);
  world->broadPhase.MoveProxy(fixture->proxy, fixture->box);
}

void wqFixture_TouchProxy(wqFixture* fixture, wqWorld* world) {
  if (fixture->proxy != -1) world->broadPhase.BufferMove(fixture->proxy);
}

bool wqFixture_GetFatBox(const wqFixture* fixture, const wqWorld* world, wqAABB* out) {
  if (fixture->proxy == -1) return false;
  *out = world->broadPhase.tree.GetFatBox(fixture->proxy);
  return true;
}

// Writes the leaf's box directly and does not queue the proxy, so this alone starts no search for
// new pairs.
bool wqFixture_SetFatBox(wqFixture* fixture, wqWorld* world, const wqAABB& box) {
  if (fixture->proxy == -1) return false;
  world->broadPhase.tree.SetProxyBox(fixture->proxy, box);
  return true;
}

void wqFixture_SetProxyKey(wqFixture* fixture, wqWorld* world, uint64_t key) {
  world->broadPhase.tree.SetUserData(fixture->proxy, key);
}

// The body type is a parameter, not read from the body. Ordinals follow list order, so adding or
// removing a fixture can shift those of the others.
void wqBody_SetProxyKeys(wqBody* body, wqWorld* world, uint32_t bodyType) {
  uint32_t ordinal = 0;
  for (int32_t f = body->fixtureList; f != -1; ordinal++) {
    wqFixture* fixture = &world->fixtures.records[f];
    wqFixture_SetProxyKey(fixture, world,
                          wqProxyKey_Make(fixture->index, bodyType, ordinal, body->index,
                                          fixture->ownerKind));
    f = fixture->next;
  }
}

// Two different nonzero groups refuse each other: 1 and 2 fail, while 1 and 1, or 1 and 0, go on
// to the masks. An equal group does not bypass the masks, and both sides must accept the other's
// category.
bool wqShouldCollide(const wqFilter& a, const wqFilter& b) {
  if (a.groupIndex != 0 && b.groupIndex != 0 && a.groupIndex != b.groupIndex) return false;
  if ((b.categoryBits & a.maskBits) == 0) return false;
  return (a.categoryBits & b.maskBits) != 0;
}

// The hook receives a copy of the filter from its callers here, so its changes affect the decision
// at hand and not the fixture's stored filter.
void wqCallFilterCallback(wqWorld* world, const wqShape* shape, wqFilter* filter) {
  if (wqFilterCallback callback = wqGetContactFilter()) callback(world, shape, filter);
}

void wqFixture_GetFilter(wqWorld* world, const wqFixture* fixture, wqFilter* out) {
  *out = fixture->filter;
  wqCallFilterCallback(world, fixture->shape, out);
}

void wqFixture_SetFilter(wqFixture* fixture, wqWorld* world, const wqFilter& filter, uint8_t refilter) {
  const wqFilter& old = fixture->filter;
  if (old.categoryBits == filter.categoryBits && old.maskBits == filter.maskBits &&
      old.groupIndex == filter.groupIndex) {
    // An unchanged filter returns here even with refilter set, so no new pair search is queued.
    return;
  }
  fixture->filter = filter;
  wqFilter own = filter;
  wqCallFilterCallback(world, fixture->shape, &own);
  for (int32_t key = fixture->contactList; key != -1;) {
    int32_t c = wqContactEdge_Contact(key);
    wqContact* contact = &world->contacts.records[c];
    bool sideB = wqContactEdge_Side(key) != 0;
    // The next edge is read before the contact can be destroyed, since destroying it unlinks the
    // edge being walked.
    key = (sideB ? contact->edgeB : contact->edgeA).next;
    const wqFixture* other = &world->fixtures.records[(sideB ? contact->edgeA : contact->edgeB).fixture];
    wqFilter theirs;
    wqFixture_GetFilter(world, other, &theirs);
    if (!wqShouldCollide(own, theirs)) wqWorld_DestroyContact(world, c);
  }
  if (refilter) {
    // Pairs are searched only for queued proxies, so a resting fixture would otherwise not meet
    // the partners its new filter allows.
    world->broadPhase.BufferMove(fixture->proxy);
    world->flags |= WQ_WORLD_NEW_FIXTURE;
  }
}

void wqFixture_SetFilterData(wqFixtureHandle handle, const wqFilter& filter, uint8_t refilter) {
  wqWorld* world;
  wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  // Refused during a step because changing the filter can destroy contacts.
  if (fixture && !wqWorld_IsStepping(world)) wqFixture_SetFilter(fixture, world, filter, refilter);
}

// The pair update.

static uint32_t wqProxyKey_OwnerKind(uint64_t key) { return static_cast<uint32_t>(key >> WQ_KEY_OWNER_SHIFT); }
static uint32_t wqProxyKey_Owner(uint64_t key) {
  return static_cast<uint32_t>(key >> WQ_KEY_BODY_SHIFT) & 0x1FFFu;
}
static uint32_t wqProxyKey_BodyType(uint64_t key) {
  return static_cast<uint32_t>(key >> WQ_KEY_BODY_TYPE_SHIFT) & 3u;
}

bool wqBroadPhase_AddPairCandidate(wqPairContext* context, int32_t proxyId) {
  if (proxyId == context->queryProxy) return true;
  uint64_t a = context->queryKey;
  uint64_t b = context->broadPhase->tree.nodes[proxyId].userData;
  uint32_t kind = wqProxyKey_OwnerKind(a);
  // Owner kind 0 marks a key that is not filled in yet, so its body and type fields cannot be used
  // to reject the pair.
  if (kind != 0 && kind == wqProxyKey_OwnerKind(b)) {
    // Two fixtures of one body never touch; nor do two bodies of which neither is dynamic.
    if (wqProxyKey_Owner(a) == wqProxyKey_Owner(b)) return true;
    if (kind == WQ_OWNER_BODY && wqProxyKey_BodyType(a) != 0 && wqProxyKey_BodyType(b) != 0) return true;
  }
  wqGrowArray<wqPair>* pairs = &context->broadPhase->pairBuffer;
  if (pairs->count == pairs->capacity) wqBroadPhase_GrowPairBuffer(pairs);
  // With the smaller key first, a pair found from either side gives the same entry, which the
  // duplicate check in the pair update relies on.
  pairs->data[pairs->count++] = a < b ? wqPair{a, b} : wqPair{b, a};
  return true;
}

// Walks the tree depth first with an explicit stack. A null child1 marks a leaf; an inner node
// needs two free slots, one for each child.
void wqBroadPhase_QueryProxy(wqBroadPhase* broadPhase, wqPairContext* context, const wqAABB& box) {
  const wqDynamicTree& tree = broadPhase->tree;
  if (tree.root == WQ_TREE_NULL) return;
  __m128 boxMin = wqSimd_Load(box.min), boxMax = wqSimd_Load(box.max);
  int32_t stack[WQ_TREE_STACK];
  int count = 0;
  stack[count++] = tree.root;
  while (count > 0) {
    int32_t id = stack[--count];
    const wqTreeNode& node = tree.nodes[id];
    if (!wqTree_Overlaps(node, boxMin, boxMax)) continue;
    if (node.child1 == WQ_TREE_NULL) {
      wqBroadPhase_AddPairCandidate(context, id);
    } else if (count <= WQ_TREE_STACK - 2) {
      // Deeper than the stack holds, a subtree is skipped; the tree's balance keeps it shallow.
      stack[count++] = node.child1;
      stack[count++] = node.child2;
    }
  }
}

void wqBroadPhase_UpdatePairs(wqBroadPhase* bp, wqWorld* world) {
  // Rebalancing comes before the queries, so they walk a tree that no longer changes.
  bp->tree.Rebalance(4);
  bp->pairBuffer.count = 0;
  wqPairContext context = {bp, -1, 0};
  for (int32_t i = 0; i < bp->moveBuffer.count; i++) {
    int32_t id = bp->moveBuffer.data[i];
    if (id == -1) continue;
    context.queryProxy = id;
    context.queryKey = bp->tree.GetUserData(id);
    wqBroadPhase_QueryProxy(bp, &context, bp->tree.GetFatBox(id));
  }
  bp->moveBuffer.count = 0;
  wqPair* pairs = bp->pairBuffer.data;
  int32_t n = bp->pairBuffer.count;
  // Two overlapping proxies that both moved find each other twice, as does a proxy queued twice.
  // Sorting puts equal pairs side by side for the check below, and makes the order of contact
  // creation follow the keys, not the tree's layout.
  std::sort(pairs, pairs + n, wqPair_Less);
  for (int32_t i = 0; i < n; i++) {
    if (i > 0 && pairs[i].keyA == pairs[i - 1].keyA && pairs[i].keyB == pairs[i - 1].keyB) continue;
    wqWorld_AddPair(world, pairs[i].keyA, pairs[i].keyB);
  }
}

// Repeats the owner check from the fixture records because the keys may have been incomplete. An
// index beyond the pool's capacity is dropped before any record is read.
void wqWorld_AddPair(wqWorld* world, uint64_t keyA, uint64_t keyB) {
  uint64_t a = keyA & WQ_KEY_FIXTURE_MASK, b = keyB & WQ_KEY_FIXTURE_MASK;
  uint64_t capacity = static_cast<uint64_t>(world->fixtures.capacity);
  if (a >= capacity || b >= capacity) return;
  int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
  const wqFixture* fa = &world->fixtures.records[ia];
  const wqFixture* fb = &world->fixtures.records[ib];
  if (fa->ownerKind == fb->ownerKind && fa->body == fb->body) return;
  wqFilter filterA, filterB;
  wqFixture_GetFilter(world, fa, &filterA);
  wqFixture_GetFilter(world, fb, &filterB);
  if (!wqShouldCollide(filterA, filterB)) return;
  // A pair that already has a contact stops here, so queuing a touching fixture again does not
  // duplicate it.
  if (wqPairSet_Contains(&world->contactPairs, ia, ib)) return;
  if (fa->ownerKind == WQ_OWNER_BODY && fb->ownerKind == WQ_OWNER_BODY &&
      !wqBody_ShouldCollide(world, &world->bodies.records[fa->body], &world->bodies.records[fb->body])) {
    return;
  }
  wqWorld_CreateContact(world, ia, ib);
}
