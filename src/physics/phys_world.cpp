/*
 * Owns the game's fixed set of physics worlds, each a slot that may hold one world of the kestrel
 * library, with the heap, user data pools and settings behind them. Phys_Startup registers the
 * settings and Phys_Init empties the slots and sets up memory; only then can worlds be created.
 * Client worlds are created and destroyed as a group, the server world by itself. Everything sits
 * in s_phys and is indexed by game world number, while libraryWorldMap leads back from a library
 * world to that number.
 */
#include "physics/phys_world.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/fixed_pool.h"
#include "core/memory/small_heap.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_hooks.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_hooks.h"
#include "physics/phys_local.h"
#include "physics/phys_vehicle.h"
#include "physics/phys_dobj.h"

namespace {

constexpr float FLOAT_MAX = 3.4028235e38f;

// Capacities per world kind: 0, 1, 2, the model-instance worlds, 35.
constexpr int KIND_COUNT = 5;
// CAPACITIES fills this by position, so field order matters. Phys_InitWorldSettings copies
// contactsB to the mesh contact capacity, trees to the tree node, move buffer and pair buffer
// capacities in that order, and option to continuousAgainstKinematic.
struct WorldCapacity {
  int32_t bodies, fixtures, contactsA, contactsB;
  int32_t joints[WQ_JOINT_KIND_COUNT];  // distance, mouse, plane, revolute, shoulder, spherical, weld
  int32_t stackBytes, stackEntries;
  int32_t trees[3];
  uint8_t option;
};
constexpr WorldCapacity CAPACITIES[KIND_COUNT] = {
    {1536, 2048, 1024, 1024, {0, 0, 0, 0, 0, 0, 0}, 3651584, 43008, {4096, 2048, 2048}, 0},
    {1536, 2048, 1024, 1024, {0, 0, 0, 512, 0, 0, 0}, 3652096, 43520, {4096, 2048, 2048}, 0},
    {1536, 2048, 1024, 1024, {0, 0, 0, 512, 512, 0, 0}, 3652608, 44032, {4096, 2048, 2048}, 0},
    {59, 75, 32, 32, {0, 0, 16, 16, 16, 16, 0}, 114176, 1452, {150, 75, 64}, 0},
    {1544, 2056, 1032, 1032, {0, 0, 0, 0, 0, 0, 0}, 3708640, 43328, {4112, 2056, 2064}, 1},
};
// Must equal the body capacities summed over all worlds: 4608 + 1888 + 1544 = 8040.
// Phys_InitBodyUserDataPools cuts its slices by the table alone, so raising a capacity there
// without raising this would run the last slice past s_userData.
constexpr int USER_DATA_TOTAL = 1536 * 3 + 59 * 32 + 1544;

// Picks the CAPACITIES row: the first worlds have a row each, the model worlds share row 3, and
// any higher number gets row 4.
int WorldKind(int world) {
  if (world <= PHYS_WORLD_RAGDOLL) return world;
  if (world <= PHYS_WORLD_LAST_MODEL) return 3;
  return 4;
}

struct PhysGlobals {
  PhysWorld worlds[PHYS_WORLD_COUNT];
  int32_t libraryWorldMap[WQ_MAX_WORLDS];
  PhysContactEffects listeners[PHYS_WORLD_COUNT];
  wqWorldSettings settings[KIND_COUNT];
  FixedPool userDataPools[PHYS_WORLD_COUNT];
  PhysEntityBodySlots entityBodies[PHYS_WORLD_COUNT];
  SmallHeapArena arena;
  SmallHeap heap;
  bool clientWorldsExist;
  bool serverWorldExists;
  PhysTimeSource clientClock;
  PhysTimeSource serverClock;
};
PhysGlobals s_phys;
alignas(16) uint8_t s_physHeapBlock[PHYS_HEAP_SIZE];
PhysBodyUserData s_userData[USER_DATA_TOTAL];

void Phys_IgnoreText(const char*) {}

void Phys_LibraryFree(void* block) { Phys_HeapFree(block); }
// Adapter for the library's allocator signature; the text and number arguments are dropped and
// blocks come from the same locked heap as the game's own.
void* Phys_LibraryAlloc(int32_t size, int32_t alignment, const char*, int32_t, const char*) {
  return Phys_HeapAlloc(size, alignment);
}

void Phys_ClearEntityBodySlots(int world) {
  for (PhysEntityBodySlot& slot : s_phys.entityBodies[world].slots) slot = {};
}

// Gives the world its fixed body, which carries collision model 0 when collision models are
// loaded. On failure staticBody stays invalid, and Phys_WorldDestroy checks for that.
void Phys_CreateWorldStaticBody(int world) {
  PhysWorld* w = &s_phys.worlds[world];
  PhysBodyUserData* data = Phys_AllocBodyUserData(world);
  if (!data) return;
  std::memset(data, 0, sizeof(*data));
  // The memset left an all-zero quaternion, which is no rotation; w = 1 makes it the identity.
  data->previousRotation[3] = 1.0f;
  data->impactSoundClass = PHYS_NO_IMPACT_SOUND;
  data->friction = 0.6f;
  data->contentsMask = 0xFFFFFFFFu;
  wqBodyDef def = {};
  def.rotation = wqQuat_Identity();
  def.type = 2;
  def.linearDamping = Dvar_GetFloatByHash(PHYS_DVAR_LINEAR_DAMPING);
  def.angularDamping = Dvar_GetFloatByHash(PHYS_DVAR_ANGULAR_DAMPING);
  def.inertiaScale = 1.0f;
  def.gravityScale = 1.0f;
  def.sleepingAllowed = 1;
  def.asleep = 1;
  def.active = 1;
  def.userData = reinterpret_cast<uint64_t>(data);
  Phys_LockWorld(world);
  w->staticBody = wqBody_Create(w->libraryWorld, def);
  Phys_UnlockWorld(world);
  if (w->staticBody.index == WQ_INVALID_INDEX) {
    // No body holds the record now, so it goes back to the pool here or would be lost to it.
    Phys_FreeBodyUserData(world, data);
    return;
  }
  if (Phys_GetCollisionModels()) Phys_ObjAddCollisionModel(world, w->staticBody, 0, false);
}

}  // namespace

// Phys_CreateWorldStaticBody reads the damping settings, so this has to run before the first world
// is created.
void Phys_RegisterSettings() {
  DObjPhysics_RegisterSettings();
  Dvar_RegisterFloat(0xb4427410, "", 0.9f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterFloat(0x4164d974, "", 0.5f, 0.0f, 2.0f, 4);
  Dvar_RegisterFloat(0x08688f7c, "", 3.0f, -1.0f, 100.0f, 0x44);
  Dvar_RegisterFloat(PHYS_DVAR_LINEAR_DAMPING, "", 0.03f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterFloat(PHYS_DVAR_ANGULAR_DAMPING, "", 0.5f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterFloat(PHYS_DVAR_GRAVITY, "", -800.0f, -FLOAT_MAX, FLOAT_MAX, 4);
  Dvar_RegisterFloat(PHYS_DVAR_RAGDOLL_GRAVITY, "", -800.0f, -FLOAT_MAX, FLOAT_MAX, 4);
  Dvar_RegisterFloat(0x92bf9088, "", 20.0f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterFloat(0x47526ebb, "", 120.0f, 0.0f, FLOAT_MAX, 0x40);
  Dvar_RegisterFloat(PHYS_DVAR_JOLT_MASS_CAP, "", 200.0f, 0.1f, FLOAT_MAX, 0);
  // The raw hashes here and in the last two calls equal the vehicle header's
  // PHYS_DVAR_VEHICLE_CONTACT_THRESHOLD, PHYS_DVAR_VEHICLE_SCATTER_RADIUS and
  // PHYS_DVAR_VEHICLE_LIFT; keep both places in step.
  Dvar_RegisterFloat(0xbc98380c, "", 60.0f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterInt(PHYS_DVAR_SERVER_SUBSTEPS, "", 3, 1, 50, 0x44);
  Dvar_RegisterFloat(PHYS_DVAR_VEHICLE_COLLISION_IMPULSE, "", 17.6f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterFloat(PHYS_DVAR_VEHICLE_EXPLOSION_IMPULSE, "", 800.0f, 0.0f, FLOAT_MAX, 0x44);
  Dvar_RegisterFloat(0xb9ede526, "", 3.0f, 0.0f, FLOAT_MAX, 4);
  Dvar_RegisterBool(0x864803cf, "", false, 4);
}

void Phys_Startup() {
  Phys_RegisterSettings();
  Phys_Init();
}

void Phys_Init() {
  // Clears the contact callbacks too, so they must be set after this call. Handles and world
  // numbers get explicit invalid values below because zero is a usable index.
  std::memset(s_phys.worlds, 0, sizeof(s_phys.worlds));
  for (PhysWorld& w : s_phys.worlds) {
    w.libraryWorld = PHYS_NO_LIBRARY_WORLD;
    w.staticBody = wqHandle_Invalid<wqBodyHandle>();
  }
  for (int32_t& e : s_phys.libraryWorldMap) e = -1;
  s_phys.clientWorldsExist = false;
  s_phys.serverWorldExists = false;
  Phys_InitMemory();
  wqSetExtraHandler(Phys_IgnoreText);
  wqSetWarningHandler(Phys_IgnoreText);
  wqSetPrintHandler(Phys_IgnoreText);
  wqSetContactFilter(Phys_ContactFilter);
}

void Phys_InitMemory() {
  // s_phys starts zeroed, so the first run skips this; a later run detaches the heap before its
  // arena is rebuilt. Blocks handed out earlier must not be used after that.
  if (s_phys.heap.arena) SmallHeap_Detach(&s_phys.heap);
  SmallHeap_InitArena(&s_phys.arena, s_physHeapBlock, sizeof(s_physHeapBlock));
  SmallHeap_Attach(&s_phys.heap, &s_phys.arena, SMALL_HEAP_UP);
  wqSetAllocator(Phys_LibraryAlloc, Phys_LibraryFree);
  // Has to precede the pools, whose sizes are read from these settings; with the settings still
  // zero every pool would get a count of 0.
  Phys_InitWorldSettings();
  Phys_InitBodyUserDataPools();
}

void Phys_ShutdownMemory() {
  if (s_phys.heap.arena) SmallHeap_Detach(&s_phys.heap);
}

void* Phys_HeapAlloc(int32_t size, int32_t alignment) {
  // A negative size would turn into a huge unsigned one in the cast below, so it is refused along
  // with zero.
  if (size < 1) return nullptr;
  Sys_EnterCriticalSection(CRITSECT_PHYSICS);
  void* p = SmallHeap_Alloc(&s_phys.heap, static_cast<uint64_t>(size), static_cast<uint32_t>(alignment), 0);
  Sys_LeaveCriticalSection(CRITSECT_PHYSICS);
  return p;
}

void Phys_HeapFree(void* block) {
  if (!block) return;
  Sys_EnterCriticalSection(CRITSECT_PHYSICS);
  SmallHeap_Free(&s_phys.heap, block);
  Sys_LeaveCriticalSection(CRITSECT_PHYSICS);
}

void Phys_InitWorldSettings() {
  for (int k = 0; k < KIND_COUNT; k++) {
    const WorldCapacity& c = CAPACITIES[k];
    wqWorldSettings& s = s_phys.settings[k];
    s = {};
    s.bodyCapacity = c.bodies;
    s.frameCapacity = 0;
    s.fixtureCapacity = c.fixtures;
    s.contactCapacity = c.contactsA;
    s.meshContactCapacity = c.contactsB;
    for (int j = 0; j < WQ_JOINT_KIND_COUNT; j++) s.jointCapacities[j] = c.joints[j];
    s.stackCapacity = c.stackBytes;
    s.stackEntryCapacity = c.stackEntries;
    s.treeNodeCapacity = c.trees[0];
    s.moveBufferCapacity = c.trees[1];
    s.pairBufferCapacity = c.trees[2];
    s.continuousAgainstKinematic = c.option;
  }
}

// Cuts s_userData into consecutive slices, one per world, each as long as that world's body
// capacity. One world running out of records therefore takes none from another.
void Phys_InitBodyUserDataPools() {
  PhysBodyUserData* next = s_userData;
  for (int w = 0; w < PHYS_WORLD_COUNT; w++) {
    const uint32_t count = static_cast<uint32_t>(Phys_GetMaxBodies(w));
    FixedPool_AddBlock(&s_phys.userDataPools[w], next, sizeof(PhysBodyUserData), count);
    next += count;
  }
}

const wqWorldSettings* Phys_GetWorldSettings(int world) { return &s_phys.settings[WorldKind(world)]; }
int Phys_GetMaxBodies(int world) { return Phys_GetWorldSettings(world)->bodyCapacity; }

PhysBodyUserData* Phys_AllocBodyUserData(int world) {
  return static_cast<PhysBodyUserData*>(FixedPool_Alloc(&s_phys.userDataPools[world]));
}

// The world must be the one the record was allocated for, as each has its own pool. Null is
// ignored, so bodies without user data can be passed straight through.
void Phys_FreeBodyUserData(int world, PhysBodyUserData* data) {
  if (data) FixedPool_Free(data, &s_phys.userDataPools[world]);
}

void Phys_WorldCreate(int world) {
  PhysWorld* w = &s_phys.worlds[world];
  const uint16_t lib = wqWorld_Create(*Phys_GetWorldSettings(world));
  w->gravityDirection[0] = 0.0f;
  w->gravityDirection[1] = 0.0f;
  w->gravityDirection[2] = -1.0f;
  w->libraryWorld = lib;
  w->interpolationFraction = 1.0f;
  // A failed creation returns a number outside the map, hence the check before indexing.
  if (lib < WQ_MAX_WORLDS) s_phys.libraryWorldMap[lib] = world;
  w->staticBody = wqHandle_Invalid<wqBodyHandle>();
  // Unsigned arithmetic wraps, so the subtraction is well defined and each world starts from its
  // own repeatable seed.
  w->randomSeed = static_cast<uint32_t>(world) - PHYS_SEED_OFFSET;
  if (lib >= WQ_MAX_WORLDS) return;  // every later library call on it is refused
  wqWorld_SetContactListener(lib, &s_phys.listeners[world]);
  Phys_CreateWorldStaticBody(world);
  if (world == PHYS_WORLD_SERVER) Phys_ClearEntityBodySlots(world);
  if (world < PHYS_CLIENT_WORLD_COUNT) g_physClientGame.createWaterVolumes(world);
}

void Phys_WorldDestroy(int world) {
  // Stops the explosion waves of every world, not just of the one being destroyed.
  for (PhysWorld& any : s_phys.worlds) {
    for (PhysExplosionWave& wave : any.explosionWaves) wave.active = 0;
  }
  PhysWorld* w = &s_phys.worlds[world];
  if (world < PHYS_CLIENT_WORLD_COUNT && w->libraryWorld < WQ_MAX_WORLDS) g_physClientGame.destroyWaterVolumes(world);
  if (w->libraryWorld < WQ_MAX_WORLDS) Phys_RemoveAllEntityBodies(world);
  if (w->staticBody.index != WQ_INVALID_INDEX) {
    Phys_LockWorld(world);
    // The record is reached through the body, so it is fetched before the body is destroyed. With
    // the body gone, the sweep below can't free the same record twice.
    Phys_FreeBodyUserData(world, reinterpret_cast<PhysBodyUserData*>(wqBody_GetUserData(w->staticBody)));
    wqBody_Destroy(w->staticBody);
    Phys_UnlockWorld(world);
  }
  w->staticBody = wqHandle_Invalid<wqBodyHandle>();
  if (w->libraryWorld < WQ_MAX_WORLDS) {
    // Bodies their owners left go with the library world: their game data goes back too, or the
    // pool would shrink with every level.
    Phys_LockWorld(world);
    for (wqBodyHandle b = wqWorld_GetFirstBody(w->libraryWorld); b.index != WQ_INVALID_INDEX;
         b = wqWorld_GetNextBody(b)) {
      Phys_FreeBodyUserData(world, reinterpret_cast<PhysBodyUserData*>(wqBody_GetUserData(b)));
    }
    Phys_UnlockWorld(world);
    wqWorld_Destroy(w->libraryWorld);
    // Needs the old library number, so the slot is reset only afterwards.
    s_phys.libraryWorldMap[w->libraryWorld] = -1;
  }
  w->libraryWorld = PHYS_NO_LIBRARY_WORLD;
}

void Phys_CreateClientWorlds() {
  if (s_phys.clientWorldsExist) return;
  for (int w = 0; w < PHYS_CLIENT_WORLD_COUNT; w++) Phys_WorldCreate(w);
  s_phys.clientWorldsExist = true;
}

void Phys_DestroyClientWorlds() {
  if (!s_phys.clientWorldsExist) return;
  for (int w = 0; w < PHYS_CLIENT_WORLD_COUNT; w++) Phys_WorldDestroy(w);
  s_phys.clientWorldsExist = false;
}

// The glass-breaking and vehicle collision callbacks of world 35 belong to the breakable glass
// and the vehicles, neither built yet: the slots are left as they are.
void Phys_CreateServerWorld() {
  Phys_WorldCreate(PHYS_WORLD_SERVER);
  s_phys.serverWorldExists = true;
}

void Phys_DestroyServerWorld() {
  if (!s_phys.serverWorldExists) return;
  Phys_WorldDestroy(PHYS_WORLD_SERVER);
  s_phys.serverWorldExists = false;
}

bool Phys_ClientWorldsExist() { return s_phys.clientWorldsExist; }
bool Phys_ServerWorldExists() { return s_phys.serverWorldExists; }

// One critical section per world, numbered consecutively from CRITSECT_PHYSICS_WORLD, so that many
// ids must stay reserved. The heap uses CRITSECT_PHYSICS instead.
void Phys_LockWorld(int world) { Sys_EnterCriticalSection(CRITSECT_PHYSICS_WORLD + world); }
void Phys_UnlockWorld(int world) { Sys_LeaveCriticalSection(CRITSECT_PHYSICS_WORLD + world); }

// The callback belongs to the slot, not the library world: it survives Phys_WorldDestroy and
// Phys_WorldCreate.
void Phys_SetContactCallback(int world, PhysContactCallback callback) {
  s_phys.worlds[world].contactCallback = callback;
}
void Phys_SetPointContactCallback(int world, PhysPointContactCallback callback) {
  s_phys.worlds[world].pointContactCallback = callback;
}

PhysWorld* Phys_GetWorld(int world) { return &s_phys.worlds[world]; }
uint16_t Phys_GetLibraryWorld(int world) { return s_phys.worlds[world].libraryWorld; }
wqBodyHandle Phys_GetWorldStaticBody(int world) { return s_phys.worlds[world].staticBody; }
PhysEntityBodySlots* Phys_GetEntityBodySlots(int world) { return &s_phys.entityBodies[world]; }

int Phys_GetNominalStepMsec(int world) {
  // Tested first because the server world's number also passes the model world test below.
  if (world == PHYS_WORLD_SERVER) return 50;
  if (world >= PHYS_WORLD_FIRST_MODEL) return 1;
  return 17;
}

float Phys_GravitySetting(int world) {
  return Dvar_GetFloatByHash(world == PHYS_WORLD_RAGDOLL ? PHYS_DVAR_RAGDOLL_GRAVITY : PHYS_DVAR_GRAVITY);
}

// The setting is negative for a downward pull and the direction already points down, so the sign
// is flipped: with -800 and direction (0, 0, -1), z becomes 800 * -1 = -800.
void Phys_GetGravity(int world, float* out) {
  const float g = Phys_GravitySetting(world);
  for (int i = 0; i < 3; i++) out[i] = -g * s_phys.worlds[world].gravityDirection[i];
}

// Gives -1 for a number out of range or one no game world holds.
int Phys_GetWorldForLibraryWorld(uint16_t libraryWorld) {
  return libraryWorld < WQ_MAX_WORLDS ? s_phys.libraryWorldMap[libraryWorld] : -1;
}

// Works by position in the array, so the listener must be an element of s_phys.listeners.
int Phys_WorldNumberOfListener(const PhysContactEffects* listener) {
  return static_cast<int>(listener - s_phys.listeners);
}

void Phys_SetTimeSources(PhysTimeSource client, PhysTimeSource server) {
  s_phys.clientClock = client;
  s_phys.serverClock = server;
}

// Worlds other than the server's all run on the client clock; without a source the time is 0.
int Phys_WorldClock(int world) {
  const PhysTimeSource clock = world == PHYS_WORLD_SERVER ? s_phys.serverClock : s_phys.clientClock;
  return clock ? clock() : 0;
}
