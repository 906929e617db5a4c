#pragma once
// The world's broad phase: the dynamic tree of fixture proxies, the proxies that moved since
// the last pair update, and the candidate pairs that update finds; plus the fixture-level
// proxy operations and the collision filter of fixtures.

#include <cstdint>

#include "physics/kestrel/wq_dynamic_tree.h"
#include "physics/kestrel/wq_handle.h"

struct wqWorld;
struct wqFixture;
struct wqBody;

// The categories a fixture belongs to, those it may touch, and its group (0 none).
struct wqFilter {
  uint32_t categoryBits;
  uint32_t maskBits;
  uint32_t groupIndex;
};
static_assert(sizeof(wqFilter) == 12, "the filter is 12 bytes");

// Two proxy keys, the smaller first.
struct wqPair {
  uint64_t keyA;
  uint64_t keyB;
};

// Unsigned order on the first key, then the second.
inline bool wqPair_Less(const wqPair& a, const wqPair& b) {
  return a.keyA < b.keyA || (a.keyA == b.keyA && a.keyB < b.keyB);
}

template <class T>
struct wqGrowArray {
  T* data;
  int32_t capacity;
  int32_t count;
};

// The proxy key a leaf carries, from the lowest bit: fixture index (30 bits), body type (2),
// the fixture's ordinal in its body's list (17), body index (13), ownerKind (2). Every reader
// takes the fixture index from the low 30 bits only.
constexpr uint64_t WQ_KEY_FIXTURE_MASK = 0x3FFFFFFFull;
constexpr int WQ_KEY_BODY_TYPE_SHIFT = 30;
constexpr int WQ_KEY_ORDINAL_SHIFT = 32;
constexpr int WQ_KEY_BODY_SHIFT = 49;
constexpr int WQ_KEY_OWNER_SHIFT = 62;
constexpr int32_t WQ_KEY_MAX_BODIES = 8192;
constexpr int32_t WQ_KEY_MAX_ORDINALS = 131072;

uint64_t wqProxyKey_Make(uint32_t fixture, uint32_t bodyType, uint32_t ordinal, uint32_t body,
                         uint32_t ownerKind);

struct wqBroadPhase {
  wqDynamicTree tree;
  wqGrowArray<int32_t> moveBuffer;  // -1 entries are holes
  wqGrowArray<wqPair> pairBuffer;
  int32_t proxyCount;

  void Init(int32_t treeCapacity, int32_t moveCapacity, int32_t pairCapacity);
  void Destroy();
  int32_t CreateProxy(const wqAABB& box, uint64_t key, uint8_t buffer);
  void DestroyProxy(int32_t id);
  void MoveProxy(int32_t id, const wqAABB& box);
  void BufferMove(int32_t id);
};

// The pair update: every proxy of the move buffer is queried against the tree, and each
// distinct overlapping pair goes once to wqWorld_AddPair.
struct wqPairContext {
  wqBroadPhase* broadPhase;
  int32_t queryProxy;
  uint64_t queryKey;
};

void wqBroadPhase_UpdatePairs(wqBroadPhase* broadPhase, wqWorld* world);
void wqBroadPhase_QueryProxy(wqBroadPhase* broadPhase, wqPairContext* context, const wqAABB& box);
// The query's leaf callback; the query always goes on.
bool wqBroadPhase_AddPairCandidate(wqPairContext* context, int32_t proxyId);
void wqBroadPhase_GrowPairBuffer(wqGrowArray<wqPair>* pairBuffer);

// Makes a contact for the pair unless one exists or the owners or filters refuse it.
void wqWorld_AddPair(wqWorld* world, uint64_t keyA, uint64_t keyB);

// Fixture level: each takes the fixture and its world.
void wqFixture_CreateProxy(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf,
                           uint8_t buffer);
void wqFixture_DestroyProxy(wqFixture* fixture, wqWorld* world);
void wqFixture_Synchronize(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf);
void wqFixture_SynchronizeSwept(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf0,
                                const wqTransformMatrix& xf1);
void wqFixture_TouchProxy(wqFixture* fixture, wqWorld* world);
bool wqFixture_GetFatBox(const wqFixture* fixture, const wqWorld* world, wqAABB* out);
bool wqFixture_SetFatBox(wqFixture* fixture, wqWorld* world, const wqAABB& box);
void wqFixture_SetProxyKey(wqFixture* fixture, wqWorld* world, uint64_t key);
// Stores the full key of every fixture of the body, ordinals counted from the list head.
void wqBody_SetProxyKeys(wqBody* body, wqWorld* world, uint32_t bodyType);

// Filtering.
bool wqShouldCollide(const wqFilter& a, const wqFilter& b);
// The fixture's filter, passed through the contact-filter hook when one is installed.
void wqFixture_GetFilter(wqWorld* world, const wqFixture* fixture, wqFilter* out);
void wqCallFilterCallback(wqWorld* world, const wqShape* shape, wqFilter* filter);
// Stores a changed filter, destroys the contacts it now forbids and, with refilter, lets the
// fixture look for the pairs it now allows at the next pair update.
void wqFixture_SetFilter(wqFixture* fixture, wqWorld* world, const wqFilter& filter, uint8_t refilter);
void wqFixture_SetFilterData(wqFixtureHandle fixture, const wqFilter& filter, uint8_t refilter);
