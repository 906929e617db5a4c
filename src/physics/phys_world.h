#pragma once
// The game's 36 physics worlds over the physics library: 0 client objects, 1 client effects and
// glass, 2 ragdolls, 3 to 34 one per animated model instance, 35 the server game. The table,
// the library capacities, the physics heap, the per-body game data, creation and destruction,
// the world locks and the physics settings.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_world.h"

constexpr int PHYS_WORLD_COUNT = 36;
constexpr int PHYS_CLIENT_WORLD_COUNT = 35;  // worlds 0 to 34
constexpr int PHYS_WORLD_CLIENT_OBJECTS = 0;
constexpr int PHYS_WORLD_CLIENT_EFFECTS = 1;
constexpr int PHYS_WORLD_RAGDOLL = 2;
constexpr int PHYS_WORLD_FIRST_MODEL = 3;
constexpr int PHYS_WORLD_LAST_MODEL = 34;
constexpr int PHYS_WORLD_SERVER = 35;
constexpr int PHYS_MAX_JOLTS = 16;
constexpr int PHYS_MAX_WATER_PIECES = 16;
constexpr int PHYS_MAX_EXPLOSION_WAVES = 16;
constexpr int PHYS_ENTITY_BODY_SLOTS = 2048;
constexpr uint16_t PHYS_NO_LIBRARY_WORLD = 0xFFFF;
constexpr uint32_t PHYS_SEED_OFFSET = 0x76543211u;
constexpr uint32_t PHYS_NO_IMPACT_SOUND = 128;
constexpr uint64_t PHYS_HEAP_SIZE = 46958528;

// Setting hashes.
constexpr uint32_t PHYS_DVAR_LINEAR_DAMPING = 0x491a6f7b;
constexpr uint32_t PHYS_DVAR_ANGULAR_DAMPING = 0xb74def8c;
constexpr uint32_t PHYS_DVAR_GRAVITY = 0x2c6bcb40;
constexpr uint32_t PHYS_DVAR_RAGDOLL_GRAVITY = 0x2c3ac050;
constexpr uint32_t PHYS_DVAR_JOLT_MASS_CAP = 0xff2623ca;
constexpr uint32_t PHYS_DVAR_SERVER_SUBSTEPS = 0x14d553ee;

struct PhysJolt {
  float position[3];
  float spare;  // stored, never read
  float radius;
  float lowHeight;
  float highHeight;
};

struct PhysExplosionWave {
  float position[3];
  float radius;
  float invRadius;
  float strength;
  int32_t startTime;  // ms on the world's clock
  int32_t duration;   // ms
  uint8_t active;
};

struct PhysWaterPiece {
  uint64_t key;
  const void* volume;
  wqBodyHandle body;
  uint16_t entityNum;  // 2047 none
};

// Contact callbacks. Bodies are 0 when none. The world's: once per contact with its strongest
// impact (body B, body A, point, normal, impulse, the point's second value, both bodies dynamic,
// the surface type on side A), and per point that touches glass of a glass-breaking body.
using PhysContactCallback = void (*)(wqBodyHandle bodyB, wqBodyHandle bodyA, const float* point,
                                     const float* normal, float impulse, float secondValue,
                                     bool bothDynamic, int surfaceA);
using PhysPointContactCallback = void (*)(const float* point, const float* normal);
// A body's own: this body, the other, the point, the normal, the impulse, the second value, the
// surface types on this and the other side, and its context.
using PhysBodyContactCallback = void (*)(wqBodyHandle self, wqBodyHandle other, const float* point,
                                         const float* normal, float impulse, float secondValue,
                                         int surfaceSelf, int surfaceOther, void* context);

struct PhysWorld {
  uint16_t libraryWorld;  // PHYS_NO_LIBRARY_WORLD when the world does not exist
  wqBodyHandle staticBody;
  int32_t previousTime;  // ms
  int32_t currentTime;   // ms
  float interpolationFraction;
  PhysContactCallback contactCallback;
  PhysPointContactCallback pointContactCallback;
  int32_t joltCount;
  PhysJolt jolts[PHYS_MAX_JOLTS];
  uint32_t waterPieceCount;
  PhysWaterPiece waterPieces[PHYS_MAX_WATER_PIECES];
  PhysExplosionWave explosionWaves[PHYS_MAX_EXPLOSION_WAVES];
  float gravityDirection[3];
  uint32_t randomSeed;
};

struct PhysBodyUserData {
  float previousPosition[3];
  float previousRotation[4];
  uint32_t impactSoundClass;  // PHYS_NO_IMPACT_SOUND none
  float friction;
  float restitution;
  float mass;
  uint32_t userValue;
  uint32_t contentsMask;
  PhysBodyContactCallback contactCallback;
  void* callbackContext;
  uint32_t group;
  int32_t lastSplashTime;  // ms, of the last water splash it made
};

// The body a world keeps for a game entity: its shape kind and the key it was built from.
struct PhysEntityBodySlot {
  wqBodyHandle body;  // 0 when empty
  uint64_t shapeKey;
  uint32_t kind;
};

// The bodies a world keeps for game entities, by entity number.
struct PhysEntityBodySlots {
  PhysEntityBodySlot slots[PHYS_ENTITY_BODY_SLOTS];
};

// The contact listener of one world; its world number is its place in the listener array.
class PhysContactEffects : public wqContactListener {
 public:
  void OnContact(const wqContactReport* report) override;
};

void Phys_RegisterSettings();
void Phys_Startup();
void Phys_Init();
void Phys_InitMemory();
void Phys_ShutdownMemory();
void* Phys_HeapAlloc(int32_t size, int32_t alignment);
void Phys_HeapFree(void* block);

void Phys_InitWorldSettings();
void Phys_InitBodyUserDataPools();
const wqWorldSettings* Phys_GetWorldSettings(int world);
int Phys_GetMaxBodies(int world);
PhysBodyUserData* Phys_AllocBodyUserData(int world);
void Phys_FreeBodyUserData(int world, PhysBodyUserData* data);

void Phys_WorldCreate(int world);
void Phys_WorldDestroy(int world);
void Phys_CreateClientWorlds();
void Phys_DestroyClientWorlds();
void Phys_CreateServerWorld();
void Phys_DestroyServerWorld();
bool Phys_ClientWorldsExist();
bool Phys_ServerWorldExists();

void Phys_LockWorld(int world);
void Phys_UnlockWorld(int world);
void Phys_SetContactCallback(int world, PhysContactCallback callback);
void Phys_SetPointContactCallback(int world, PhysPointContactCallback callback);

PhysWorld* Phys_GetWorld(int world);
uint16_t Phys_GetLibraryWorld(int world);
wqBodyHandle Phys_GetWorldStaticBody(int world);
PhysEntityBodySlots* Phys_GetEntityBodySlots(int world);
int Phys_GetNominalStepMsec(int world);
void Phys_GetGravity(int world, float* out);
// Clocks of the explosion waves: the client game's time and the server level time (ms).
using PhysTimeSource = int (*)();
void Phys_SetTimeSources(PhysTimeSource client, PhysTimeSource server);
// The game world number of a library world, -1 for none.
int Phys_GetWorldForLibraryWorld(uint16_t libraryWorld);
