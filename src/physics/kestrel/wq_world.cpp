/*
 * Keeps the table of worlds, builds and tears down each one's pools and allocators, and answers
 * settings, body walks, box queries and ray casts by slot index. wqWorld_Get turns an index into a
 * world or null, so a bad index gives an empty answer or has no effect. The setters go through
 * wqWorld_GetIdle and therefore do nothing during a step. Queries walk the broad phase tree, whose
 * keys lead back to fixture records, and then apply the caller's filter.
 */
#include "physics/kestrel/wq_world.h"

#include <cstring>

#include "physics/kestrel/wq_jobs.h"

// The world table: created and destroyed on one thread (the game makes its worlds at start-up).
static struct {
  // A null entry marks a free slot; static storage starts them all null.
  wqWorld* worlds[WQ_MAX_WORLDS];
} s_world;

void wqContactListener::OnContact(const wqContactReport*) {}

wqAABBQueryResult::~wqAABBQueryResult() {
  // Until the first growth data points into the object itself, so only a heap array may be freed.
  if (data != inlineEntries) wqFree(data);
}

wqWorld* wqWorld_Get(uint16_t world) {
  // The bound also catches WQ_NO_WORLD, so the result of a failed wqWorld_Create reads as no world
  // in later calls.
  return world < WQ_MAX_WORLDS ? s_world.worlds[world] : nullptr;
}

bool wqWorld_IsStepping(const wqWorld* world) {
  return wqAtomic_GetInt(&world->stepping) != 0;
}

static int32_t wqSettings_JointSum(const wqWorldSettings& settings) {
  // The plane joints are not part of the generic pool's first capacity.
  int32_t sum = 0;
  for (int kind = 0; kind < WQ_JOINT_KIND_COUNT; kind++) {
    // Entry kind holds the capacity of joint type kind + 1. With 10 for each of the seven kinds
    // the sum is 60, not 70.
    if (kind + 1 != WQ_JOINT_PLANE) sum += settings.jointCapacities[kind];
  }
  return sum;
}

static void wqWorld_InitPools(wqWorld* w, const wqWorldSettings& s) {
  wqPool_Init(&w->bodies, s.bodyCapacity);
  wqPool_Init(&w->frames, s.frameCapacity);
  wqPool_Init(&w->fixtures, s.fixtureCapacity);
  // The general contact table holds both kinds together: 1000 convex and 200 mesh contacts need
  // 1200 records here.
  wqPool_Init(&w->contacts, s.contactCapacity + s.meshContactCapacity);
  wqPool_Init(&w->meshContacts, s.meshContactCapacity);
  wqPool_Init(&w->convexContacts, s.contactCapacity);
  wqPool_Init(&w->joints, wqSettings_JointSum(s));
  wqPool_Init(&w->distanceJoints, s.jointCapacities[WQ_JOINT_DISTANCE - 1]);
  wqPool_Init(&w->mouseJoints, s.jointCapacities[WQ_JOINT_MOUSE - 1]);
  wqPool_Init(&w->planeJoints, s.jointCapacities[WQ_JOINT_PLANE - 1]);
  wqPool_Init(&w->revoluteJoints, s.jointCapacities[WQ_JOINT_REVOLUTE - 1]);
  wqPool_Init(&w->shoulderJoints, s.jointCapacities[WQ_JOINT_SHOULDER - 1]);
  wqPool_Init(&w->sphericalJoints, s.jointCapacities[WQ_JOINT_SPHERICAL - 1]);
  wqPool_Init(&w->weldJoints, s.jointCapacities[WQ_JOINT_WELD - 1]);
}

// Applies f to each of the fourteen pools in table order.
template <class F>
static void wqWorld_ForEachPool(wqWorld* w, F&& f) {
  // A pool added to wqWorld has to be listed here as well, or it is neither rebuilt after a step
  // nor destroyed with its world.
  f(&w->bodies);
  f(&w->frames);
  f(&w->fixtures);
  f(&w->contacts);
  f(&w->meshContacts);
  f(&w->convexContacts);
  f(&w->joints);
  f(&w->distanceJoints);
  f(&w->mouseJoints);
  f(&w->planeJoints);
  f(&w->revoluteJoints);
  f(&w->shoulderJoints);
  f(&w->sphericalJoints);
  f(&w->weldJoints);
}

void wqWorld_RebuildFreeLists(wqWorld* world) {
  wqWorld_ForEachPool(world, [](auto* pool) { wqPool_RebuildFreeList(pool); });
}

uint16_t wqWorld_Create(const wqWorldSettings& settings) {
  int slot = 0;
  while (slot < WQ_MAX_WORLDS && s_world.worlds[slot]) slot++;
  // Nothing has been allocated yet, so a full table needs no cleanup.
  if (slot == WQ_MAX_WORLDS) return WQ_NO_WORLD;

  auto* w = static_cast<wqWorld*>(wqAlloc(static_cast<int32_t>(sizeof(wqWorld)), 16));
  // The contact pair set gets no init call below; it starts from these zeros.
  memset(static_cast<void*>(w), 0, sizeof(wqWorld));
  w->broadPhase.Init(settings.treeNodeCapacity, settings.moveBufferCapacity,
                     settings.pairBufferCapacity);
  wqStack_Init(&w->stack, settings.stackCapacity, settings.stackEntryCapacity);
  wqBlockAllocator_Init(&w->blockAllocator);
  w->islandStamp = 0;
  w->contactListener = nullptr;
  w->jobDispatcher = wqGetJobDispatcher();
  // A negative capacity counts as 0, which keeps the byte count below from going negative.
  int32_t toiRoom = settings.bodyCapacity > 0 ? settings.bodyCapacity : 0;
  w->toiBodies = static_cast<int32_t*>(wqAlloc(toiRoom * static_cast<int32_t>(sizeof(int32_t)), 16));
  w->toiCount = 0;
  wqWorld_InitPools(w, settings);
  w->gravity = settings.gravity;
  // A zero here makes dtRatio 0 in the first timed step, so warm starting scales any stored
  // impulse to nothing.
  w->invDt0 = wqVec_Zero();
  wqAtomic_SetInt(&w->stepping, 0);
  // The three defaults make 0x0E; the kinematic option adds 0x40, giving 0x4E.
  w->flags = WQ_WORLD_ALLOW_SLEEP | WQ_WORLD_WARM_START | WQ_WORLD_CONTINUOUS;
  if (settings.continuousAgainstKinematic) w->flags |= WQ_WORLD_CONTINUOUS_KINEMATIC;
  w->index = static_cast<uint16_t>(slot);
  // From here on wqWorld_Get hands the world out, so every part has to be set up before this
  // store.
  s_world.worlds[slot] = w;
  return w->index;
}

void wqWorld_Free(wqWorld* world) {
  // Live mesh contacts release their triangle blocks here once mesh contacts exist.
  // The shapes' memory goes with the block allocator, but a shape may hold arrays outside it
  // (a polytope too large for a block, or scaled into a heap copy): destructors release those.
  for (int32_t i = 0; i < world->fixtures.highWater; i++) {
    wqFixture* fixture = &world->fixtures.records[i];
    if (!wqPool_IsLive(&world->fixtures, i) || !fixture->shape) continue;
    // The destructor is called in place because the object's memory belongs to the block
    // allocator. This has to come before the pools go, since the loop reads the fixture records,
    // and before the block allocator goes, since the shapes live in it.
    fixture->shape->~wqShape();
    fixture->shape = nullptr;
  }
  wqWorld_ForEachPool(world, [](auto* pool) { wqPool_Destroy(pool); });
  wqPairSet_Destroy(&world->contactPairs);
  wqFree(world->toiBodies);
  world->toiBodies = nullptr;
  world->broadPhase.Destroy();
  wqStack_Destroy(&world->stack);
  // Shape objects and manifold blocks go with the block allocator.
  wqBlockAllocator_Destroy(&world->blockAllocator);
}

void wqWorld_Destroy(uint16_t index) {
  wqWorld* world = wqWorld_Get(index);
  if (!world) return;
  // wqWorld_Free releases only what the world owns; the slot and the wqWorld block itself are left
  // to this function.
  wqWorld_Free(world);
  s_world.worlds[index] = nullptr;
  wqFree(world);
}

// The world when it exists and is not stepping: what every refused-while-stepping call needs.
static wqWorld* wqWorld_GetIdle(uint16_t index) {
  wqWorld* world = wqWorld_Get(index);
  return world && !wqWorld_IsStepping(world) ? world : nullptr;
}

void wqWorld_SetGravity(uint16_t index, const wqVector& gravity) {
  if (wqWorld* world = wqWorld_GetIdle(index)) world->gravity = gravity;
}

wqVector wqWorld_GetGravity(uint16_t index) {
  wqWorld* world = wqWorld_Get(index);
  return world ? world->gravity : wqVec_Zero();
}

static void wqWorld_SetFlag(uint16_t index, uint8_t bit, uint8_t on) {
  wqWorld* world = wqWorld_GetIdle(index);
  if (!world) return;
  // Only the lowest bit of on counts: 1 and 3 switch the flag on, 2 switches it off. The other
  // flags stay, so clearing 0x04 in 0x0E leaves 0x0A.
  world->flags = static_cast<uint8_t>((world->flags & ~bit) | ((on & 1) ? bit : 0));
}

void wqWorld_SetContinuousPhysics(uint16_t world, uint8_t on) {
  wqWorld_SetFlag(world, WQ_WORLD_CONTINUOUS, on);
}

void wqWorld_SetAllowSleeping(uint16_t world, uint8_t on) {
  wqWorld_SetFlag(world, WQ_WORLD_ALLOW_SLEEP, on);
}

void wqWorld_SetWarmStarting(uint16_t world, uint8_t on) {
  wqWorld_SetFlag(world, WQ_WORLD_WARM_START, on);
}

void wqWorld_SetStepOption(uint16_t world, int option, uint8_t on) {
  // The range keeps callers off the internal bits: option 0 would reach WQ_WORLD_NEW_FIXTURE and
  // option 6 WQ_WORLD_CONTINUOUS_KINEMATIC.
  if (option < 1 || option > 3) return;
  wqWorld_SetFlag(world, static_cast<uint8_t>(1u << option), on);
}

void wqWorld_SetContactListener(uint16_t index, wqContactListener* listener) {
  if (wqWorld* world = wqWorld_GetIdle(index)) world->contactListener = listener;
}

int32_t wqWorld_GetBodyCount(uint16_t index) {
  wqWorld* world = wqWorld_Get(index);
  return world ? world->bodies.count : 0;
}

// The first live body at or above from, as a handle.
static wqBodyHandle wqWorld_ScanBodies(const wqWorld* world, int32_t from) {
  const wqPool<wqBody>& pool = world->bodies;
  // Dead records can lie between live ones, so the scan runs to the high water mark and not to
  // count.
  for (int32_t i = from; i < pool.highWater; i++) {
    if (wqPool_IsLive(&pool, i)) {
      return {static_cast<uint32_t>(i), pool.records[i].generation, world->index};
    }
  }
  return wqHandle_Invalid<wqBodyHandle>();
}

wqBodyHandle wqWorld_GetFirstBody(uint16_t index) {
  wqWorld* world = wqWorld_Get(index);
  return world ? wqWorld_ScanBodies(world, 0) : wqHandle_Invalid<wqBodyHandle>();
}

// The handle must still name a live body. A loop that destroys bodies as it goes has to fetch the
// next handle first, or the walk ends early with an invalid one.
wqBodyHandle wqWorld_GetNextBody(wqBodyHandle handle) {
  wqWorld* world;
  if (!wqBody_FromHandle(handle, &world)) return wqHandle_Invalid<wqBodyHandle>();
  return wqWorld_ScanBodies(world, static_cast<int32_t>(handle.index) + 1);
}

static void wqAABBQueryResult_Append(wqAABBQueryResult* result, wqFixtureHandle entry) {
  if (result->count == result->capacity) {
    // The 33rd entry moves the list from the 32 inline places to a heap array of 64, the 65th to
    // one of 128. The old array is freed only if it was itself on the heap.
    int32_t capacity = result->capacity * 2;
    auto* data = static_cast<wqFixtureHandle*>(
        wqAlloc(capacity * static_cast<int32_t>(sizeof(wqFixtureHandle)), 16));
    memcpy(data, result->data, sizeof(wqFixtureHandle) * static_cast<size_t>(result->count));
    if (result->data != result->inlineEntries) wqFree(result->data);
    result->data = data;
    result->capacity = capacity;
  }
  result->data[result->count++] = entry;
}

// The fixture a proxy key names, or null for an index outside the table.
static wqFixture* wqWorld_FixtureOfKey(wqWorld* world, uint64_t key) {
  uint64_t index = key & WQ_KEY_FIXTURE_MASK;
  // This bounds the index by the table's size only; it does not tell whether the record is live.
  if (index >= static_cast<uint64_t>(world->fixtures.capacity)) return nullptr;
  return &world->fixtures.records[index];
}

static bool wqWorld_FixturePassesFilter(wqWorld* world, const wqFixture* fixture,
                                        const wqFilter& filter) {
  wqFilter own;
  wqFixture_GetFilter(world, fixture, &own);
  return wqShouldCollide(own, filter);
}

void wqWorld_QueryAABB(uint16_t index, wqAABBQueryResult* result, const wqVector& min,
                       const wqVector& max, const wqFilter& filter) {
  wqWorld* world = wqWorld_Get(index);
  if (!world) return;
  // A reused result is refilled from the start and keeps its grown array. Without a world the
  // result stays as it was.
  result->count = 0;
  world->broadPhase.tree.Query({min, max}, [&](uint64_t key) {
    wqFixture* fixture = wqWorld_FixtureOfKey(world, key);
    if (!fixture || !wqWorld_FixturePassesFilter(world, fixture, filter)) return;
    wqAABBQueryResult_Append(result, {fixture->index, fixture->generation, world->index});
  });
}

int32_t wqWorld_RayCast(uint16_t index, wqBodyHandle ignoredBody, const wqWorldRayCastInput& input,
                        wqWorldRayCastOutput* output) {
  wqWorld* world = wqWorld_Get(index);
  if (!world) return 0;
  // An invalid handle means that no body is left out.
  bool ignoring = wqHandle_NotEqual(ignoredBody, wqHandle_Invalid<wqBodyHandle>());
  wqRayCastInput treeInput = {input.start, input.end, wqVec_Splat(1.0f), wqVec_Zero(),
                              input.triangleMask};
  int32_t hit = 0;
  world->broadPhase.tree.RayCast(
      treeInput, [&](wqVector* fraction, const wqRayCastInput& sub, uint64_t key) -> int32_t {
        wqFixture* fixture = wqWorld_FixtureOfKey(world, key);
        if (!fixture || !fixture->shape || !wqWorld_FixturePassesFilter(world, fixture, input.filter)) {
          return WQ_RAY_CONTINUE;
        }
        if (ignoring && fixture->body == static_cast<int32_t>(ignoredBody.index)) {
          return WQ_RAY_CONTINUE;
        }
        const wqBody& body = world->bodies.records[fixture->body];
        wqRayCastResult result;
        // Set before the cast, so a shape that fills in neither field reports no triangle and
        // material 0.
        result.triangleIndex = -1;
        result.material = 0;
        if (!fixture->shape->RayCast(&result, sub, wqBody_GetTransformInternal(&body))) {
          return WQ_RAY_CONTINUE;
        }
        float f = result.fraction.x;
        output->fraction = f;
        output->triangleIndex = result.triangleIndex;
        output->material = result.material;
        output->normal = result.normal;
        // The fraction is measured along the caller's whole ray: from x = 0 to x = 10, a fraction
        // of 0.25 puts the point at x = 2.5.
        output->point = wqVec_Xyz(input.start + (input.end - input.start) * f);
        output->fixtureIndex = fixture->index;
        output->fixtureGeneration = fixture->generation;
        output->worldIndex = world->index;
        // Handing the fraction back shortens the ray for the rest of the walk. A later hit is then
        // a nearer one and may overwrite the output; on a miss the output is not written at all.
        hit = 1;
        *fraction = wqVec_Splat(f);
        return WQ_RAY_HIT;
      });
  return hit;
}
