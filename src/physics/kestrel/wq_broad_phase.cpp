#include "physics/kestrel/wq_broad_phase.h"

#include <cstring>

#include "physics/kestrel/wq_world.h"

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
static void wqGrowArray_Push(wqGrowArray<T>* array, const T& value) {
  if (array->count == array->capacity) {
    int32_t capacity = array->capacity * 2 > 2 ? array->capacity * 2 : 2;
    T* data = static_cast<T*>(wqAlloc(capacity * static_cast<int32_t>(sizeof(T)), 16));
    if (array->count) memcpy(data, array->data, sizeof(T) * static_cast<size_t>(array->count));
    wqFree(array->data);
    array->data = data;
    array->capacity = capacity;
  }
  array->data[array->count++] = value;
}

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

void wqBroadPhase::DestroyProxy(int32_t id) {
  for (int32_t i = 0; i < moveBuffer.count; i++) {
    if (moveBuffer.data[i] == id) moveBuffer.data[i] = -1;
  }
  proxyCount--;
  tree.DestroyProxy(id);
}

void wqBroadPhase::MoveProxy(int32_t id, const wqAABB& box) {
  if (tree.MoveProxy(id, box, wqVec_Zero())) wqGrowArray_Push(&moveBuffer, id);
}

void wqBroadPhase::BufferMove(int32_t id) {
  if (id != -1) wqGrowArray_Push(&moveBuffer, id);
}

void wqFixture_CreateProxy(wqFixture* fixture, wqWorld* world, const wqTransformMatrix& xf,
                           uint8_t buffer) {
  // A fixture without a shape has no box to enter.
  if (!fixture->shape) return;
  fixture->shape->ComputeAABB(&fixture->box, xf);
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

bool wqFixture_SetFatBox(wqFixture* fixture, wqWorld* world, const wqAABB& box) {
  if (fixture->proxy == -1) return false;
  world->broadPhase.tree.SetProxyBox(fixture->proxy, box);
  return true;
}

void wqFixture_SetProxyKey(wqFixture* fixture, wqWorld* world, uint64_t key) {
  world->broadPhase.tree.SetUserData(fixture->proxy, key);
}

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

bool wqShouldCollide(const wqFilter& a, const wqFilter& b) {
  if (a.groupIndex != 0 && b.groupIndex != 0 && a.groupIndex != b.groupIndex) return false;
  if ((b.categoryBits & a.maskBits) == 0) return false;
  return (a.categoryBits & b.maskBits) != 0;
}

void wqCallFilterCallback(wqWorld* world, const wqShape* shape, wqFilter* filter) {
  if (wqFilterCallback callback = wqGetContactFilter()) callback(world, shape, filter);
}

void wqFixture_GetFilter(wqWorld* world, const wqFixture* fixture, wqFilter* out) {
  *out = fixture->filter;
  wqCallFilterCallback(world, fixture->shape, out);
}
