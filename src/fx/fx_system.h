#pragma once
// The effects state of each local client: a header and two buffers carved into fixed pools with
// free lists, the ordered ring of active effects, the spawn-request pool and the command queues.
// Nothing is allocated while effects run; a full pool is a renderer warning, never an error.

#include <atomic>
#include <cstdint>

#include "bgame/bg_state.h"
#include "fx/fx_types.h"
#include "render/frontend/r_particle_cloud.h"

constexpr int FX_MAX_LOCAL_CLIENTS = 1;
constexpr int FX_EFFECT_LIMIT = 2048;
constexpr int FX_ELEM_LIMIT = 2048 * 8;
constexpr int FX_TRAIL_LIMIT = 512;
constexpr int FX_TRAIL_ELEM_LIMIT = 4096;
constexpr int FX_BOLT_LIMIT = 512;
constexpr int FX_STATE_BLOCK_LIMIT = 128;
constexpr int FX_PARTICLE_SIM_LIMIT = 256;
constexpr int FX_PARTICLE_BLOCK_LIMIT = 384;
constexpr int FX_PHYS_IMPACT_LIMIT = 16384;
constexpr int FX_SPOT_LIGHT_LIMIT = 2;
constexpr int FX_SIGHT_BLOCKER_LIMIT = 256;
constexpr int FX_SPAWN_REQUEST_LIMIT = 2048;
constexpr int FX_PARTICLE_SIM_MAX_BLOCKS = 16;

// Handle factors: a handle is the pool index times its pool's factor.
constexpr uint32_t FX_EFFECT_HANDLE_SCALE = 17;
constexpr uint32_t FX_ELEM_HANDLE_SCALE = 16;
constexpr uint32_t FX_TRAIL_HANDLE_SCALE = 6;
constexpr uint32_t FX_TRAIL_ELEM_HANDLE_SCALE = 9;
constexpr uint32_t FX_PHYS_IMPACT_HANDLE_SCALE = 9;
constexpr uint32_t FX_HANDLE_NONE = 0xFFFFFFFFu;
constexpr uint16_t FX_HANDLE16_NONE = 65535;

// System flag values.
constexpr uint32_t FX_SYSTEM_UPDATES_SUSPENDED = 1;
constexpr uint32_t FX_SYSTEM_DRAW_OFF = 2;
constexpr uint32_t FX_SYSTEM_SPOT_LIGHT_DRAW_OFF = 4;
constexpr uint32_t FX_SYSTEM_DEFERRED_ELEMS = 64;
constexpr uint32_t FX_SYSTEM_FOURTH_SWITCH_OFF = 128;
constexpr uint32_t FX_SYSTEM_NEEDS_FREE_PASS = 8;
constexpr uint32_t FX_SYSTEM_QUEUES_OPEN = 16;
constexpr uint32_t FX_SYSTEM_ERROR_RECOVERY = 32;

// Renderer warnings the effects report.
constexpr int FX_WARN_SPOT_LIGHT_LIMIT = 65;
constexpr int FX_WARN_EFFECT_LIMIT = 66;
constexpr int FX_WARN_ELEM_LIMIT = 67;
constexpr int FX_WARN_BOLT_LIMIT = 68;
constexpr int FX_WARN_REQUEST_LIMIT = 84;
constexpr int FX_WARN_PRETRIGGER_LIMIT = 90;
constexpr int FX_PRETRIGGER_LIMIT = 2048;

// A placement: unit quaternion, then origin.
struct FxFrame {
  float quat[4];
  float origin[3];
};

struct FxEffect {
  const EffectDef* def;
  std::atomic<int32_t> status;
  uint32_t firstElem[3];
  uint32_t sortCursor;
  uint32_t firstTrail;
  uint32_t firstParticleSim;
  uint32_t firstSpotLightElem;
  uint16_t occlusionQuery;  // 65535: none
  float occlusionVisibility;  // 0..1, eased toward the query's visible fraction
  float restartFloat;
  uint16_t randomSeed;
  uint32_t owner;
  float lighting[3];
  uint16_t updateCount;
  uint16_t markTarget;
  uint16_t followEntity;
  uint16_t flags;
  uint16_t ownerNumber;
  uint8_t partNumber;
  uint8_t tagIndex;
  uint16_t boltIndex;  // 65535: not bolted
  uint8_t levelId;
  uint8_t markOption;
  uint8_t drawOrder;
  uint32_t frameStamp;
  int32_t beginTime;
  int32_t lastUpdateTime;
  float distanceTravelled;
  FxFrame spawn;
  FxFrame current;
  FxFrame previous;
  uint32_t vectorFieldCount;
  uint32_t vectorFields[8];
  Trajectory trajectory;
  int32_t trajectoryEndTime;
  uint32_t word4095;
};

// Effect status: references in the low bits, the view's visibility bit, the looping reference,
// then the children.
constexpr int32_t FX_STATUS_REF_MASK = 0x1FFF;
constexpr int32_t FX_STATUS_VISIBLE = 0x2000;
constexpr int32_t FX_STATUS_LOOPING = 0x4000;
constexpr int32_t FX_STATUS_CHILD = 0x8000;
constexpr int32_t FX_STATUS_TOP_LEVEL = 0x4000000;
constexpr int32_t FX_STATUS_LIT = 0x8000000;

// Effect flags set at creation.
constexpr uint16_t FX_EFFECT_SPOT_LIGHT = 0x20;
constexpr uint16_t FX_EFFECT_BOLTED_TO_ENTITY = 0x400;

struct FxElem {
  uint8_t defIndex;  // bits 0-5; bit 7 while in use
  uint8_t sequence;
  uint16_t value255;
  int32_t spawnTime;
  float velocity[3];
  float origin[3];
  float followOffset[3];
  uint32_t word;
  uint64_t physBody;
  uint32_t physImpact;
  uint32_t nextFree;
};

constexpr uint8_t FX_ELEM_IN_USE = 128;
constexpr uint8_t FX_ELEM_FINISHED = 64;  // a spot-light element the main thread found finished

struct FxTrail {
  uint32_t next;
  uint32_t firstElem;
  uint32_t lastElem;
  uint8_t defIndex;
  uint8_t sequence;
  float spawnRemainder;
};

struct FxTrailElem {
  float origin[3];
  float distance;
  int32_t spawnTime;
  uint32_t next;
  uint16_t value16;
  int8_t basis[2][3];
  uint8_t sequence;
};

struct FxBolt {
  uint32_t packed;  // bits 0-11 entity (4095 none), bit 12 entity flag, bits 13-23 tag (2047 none)
  FxFrame relative;
  uint32_t nextFree;
};

// A spark cloud's history: entry i in slot i mod 32, the newest count - 1, the oldest kept first.
constexpr uint32_t FX_SPARK_HISTORY_SLOTS = 32;
struct FxElemStateBlock {
  uint32_t first;
  uint32_t count;
  float lastSample;  // elapsed ms of the newest entry
  GfxParticleCloudData entries[FX_SPARK_HISTORY_SLOTS];
  uint32_t nextFree;
};
static_assert(sizeof(FxElemStateBlock) == 2576);

struct FxParticleSim {
  uint32_t next;
  uint8_t defIndex;
  uint8_t initialised;
  uint8_t blockCount;
  // The path pre-pass: the next block and particle (steps of 16) it traces.
  uint8_t cursorBlock;
  uint8_t cursorParticle;
  uint16_t blocks[FX_PARTICLE_SIM_MAX_BLOCKS];
  uint32_t nextFree;
};

// A particle's path: up to four ballistic arcs, each from its start time (the largest float for
// an arc not in use) at its start position and velocity.
constexpr int FX_PARTICLE_SEGMENTS = 4;
constexpr int FX_PARTICLES_PER_BLOCK = 64;
struct FxParticleState {
  float times[FX_PARTICLE_SEGMENTS];
  float positions[FX_PARTICLE_SEGMENTS][3];
  float velocities[FX_PARTICLE_SEGMENTS][3];
};
static_assert(sizeof(FxParticleState) == 112);

struct FxParticleBlock {
  FxParticleState particles[FX_PARTICLES_PER_BLOCK];
  uint32_t nextFree;
};

struct FxPhysImpact {
  float position[3];
  float normal[3];
  float value;
  uint32_t lastContactTime;  // all-ones: none yet
  uint8_t surface[2];
  uint32_t nextFree;
};

struct FxSightBlocker {
  float origin[3];
  uint16_t radius16;         // radius x 16
  uint16_t transmittance16;  // transmittance x 65536
};

struct FxSightBlockerList {
  FxSightBlocker blockers[FX_SIGHT_BLOCKER_LIMIT];
  int32_t count;
};

struct FxViewPlane {
  float normal[3];
  float dist;
};

// A sun-shadow cascade as the effects cull and face it.
struct FxShadowCascade {
  FxViewPlane planes[6];
  uint32_t planeCount;
  float axis[3][3];
};
constexpr int FX_SHADOW_CASCADE_LIMIT = 3;

struct FxView {
  float origin[3];
  uint32_t valid;
  FxViewPlane planes[6];
  float axis[3][3];
  uint32_t planeCount;
  uint8_t flags[2];  // thermal view, second view condition
  float offset[3];
  float tanHalfFov[2];
  float extra;
  // The renderer's part: the cascades it draws shadows for, and the view's index for cells.
  uint32_t cascadeCount;
  FxShadowCascade cascades[FX_SHADOW_CASCADE_LIMIT];
  int32_t viewIndex;
};

struct FxSpawnRequest {
  const EffectDef* def;
  FxFrame spawn;
  FxFrame boltRelative;
  int32_t startTime;
  uint16_t boltEntity;  // 4095: not bolted
  uint16_t boltTag;     // 2047: the entity itself
  uint8_t drawOrder;
  uint32_t ownerHandle;
  int32_t markTarget;
  int32_t followEntity;
  uint32_t markOption;
  Trajectory trajectory;
  int32_t trajectoryEndTime;
  uint16_t flags;
  uint16_t ownerNumber;
  uint8_t partNumber;
  uint8_t tagIndex;
  uint8_t levelId;
  uint32_t release;
  uint32_t elemHandle;
  uint32_t elemEffectHandle;
  uint32_t elemListIndex;
  int16_t receivingEntity;
  uint32_t receivedValue;
  int32_t next;
};

// Request flags.
constexpr uint16_t FX_REQUEST_SPECIAL_OBJECT = 0x8;
constexpr uint16_t FX_REQUEST_TRAJECTORY = 0x10;
constexpr uint16_t FX_REQUEST_MARK_BIT_80 = 0x80;
constexpr uint16_t FX_REQUEST_MARK_BIT_100 = 0x100;
constexpr uint16_t FX_REQUEST_KILL_ON_RELEASE = 0x200;
constexpr uint16_t FX_BOLT_ENTITY_NONE = 4095;
constexpr uint16_t FX_BOLT_TAG_NONE = 2047;

// Command-queue entries.
struct FxCmdStopTag {
  const EffectDef* def;
  uint32_t entity;
  uint32_t tagAndKill;  // tag in bits 0-30, kill in bit 31
};
struct FxCmdStopLevel {
  uint32_t idAndKill;
};
struct FxCmdStopPart {
  const EffectDef* def;
  uint16_t ownerNumber;
  uint8_t partNumber;
  uint8_t tagIndex;
  uint8_t kill;
};
struct FxCmdStopOne {
  FxEffect* effect;
  uint8_t immediate;
};
struct FxCmdKillDef {
  const EffectDef* def;
  int32_t time;
};
struct FxCmdRebolt {
  const EffectDef* def;
  uint32_t entity;
  uint8_t oldTag;
  uint8_t newTag;
};

enum FxCmdQueueIndex { FX_CMDQ_TAG, FX_CMDQ_LEVEL, FX_CMDQ_PART, FX_CMDQ_ONE, FX_CMDQ_KILLDEF, FX_CMDQ_REBOLT, FX_CMDQ_COUNT };
constexpr int FX_CMDQ_TAG_LIMIT = 512;
constexpr int FX_CMDQ_LEVEL_LIMIT = 256;
constexpr int FX_CMDQ_PART_LIMIT = 256;
constexpr int FX_CMDQ_ONE_LIMIT = 2048;
constexpr int FX_CMDQ_KILLDEF_LIMIT = 64;
constexpr int FX_CMDQ_REBOLT_LIMIT = 64;

struct FxCommandQueues {
  FxCmdStopTag tag[FX_CMDQ_TAG_LIMIT];
  FxCmdStopLevel level[FX_CMDQ_LEVEL_LIMIT];
  FxCmdStopPart part[FX_CMDQ_PART_LIMIT];
  FxCmdStopOne one[FX_CMDQ_ONE_LIMIT];
  FxCmdKillDef killDef[FX_CMDQ_KILLDEF_LIMIT];
  FxCmdRebolt rebolt[FX_CMDQ_REBOLT_LIMIT];
};

// Producers append to the set named by setIndex; each set keeps its own counts, so that a
// producer that may not flush can append to the other set.
struct FxQueueCounts {
  uint32_t setIndex;
  uint32_t counts[2][FX_CMDQ_COUNT];
  uint32_t jobCounts[2];
};

struct alignas(128) FxQueueLine {
  std::atomic<int32_t> word;
};

// The request free list is popped from any thread while the update pushes to it, so its head
// carries a change count beside the index: a head that was popped and pushed back between a
// reader's load and its compare-and-swap no longer compares equal.
struct alignas(128) FxTaggedHead {
  std::atomic<uint64_t> word;
};
int32_t FX_TaggedHeadIndex(uint64_t word);

// The frame's two update lists (handles, ended by all-ones when shorter than the limit): list A
// the free-standing effects, list B the bolted and trajectory-driven ones; and the pass-5 claim
// position and job counter.
struct FxFrameLists {
  uint32_t listA[FX_EFFECT_LIMIT];
  uint32_t listB[FX_EFFECT_LIMIT];
  int32_t countA;
  int32_t countB;
  std::atomic<int32_t> pass5Claim;
  std::atomic<int32_t> pass5Jobs;
};

// An effect to run ahead to a time in the next pass 4.
struct FxPretrigger {
  uint32_t effectHandle;
  int32_t time;
};

// The first buffer: the pools the update changes.
struct FxSystemBuffer {
  uint32_t ring[FX_EFFECT_LIMIT];
  FxEffect effects[FX_EFFECT_LIMIT];
  FxElem elems[FX_ELEM_LIMIT];
  uint16_t elemMap[FX_ELEM_LIMIT][2];
  uint32_t elemNext[FX_ELEM_LIMIT];
  uint32_t elemPrev[FX_ELEM_LIMIT];
  FxTrail trails[FX_TRAIL_LIMIT];
  FxTrailElem trailElems[FX_TRAIL_ELEM_LIMIT];
  FxBolt bolts[FX_BOLT_LIMIT];
  FxElemStateBlock stateBlocks[FX_STATE_BLOCK_LIMIT];
  FxParticleSim particleSims[FX_PARTICLE_SIM_LIMIT];
  FxParticleBlock particleBlocks[FX_PARTICLE_BLOCK_LIMIT];
  FxPhysImpact physImpacts[FX_PHYS_IMPACT_LIMIT];
  FxSightBlockerList sightBlockers[2];
  FxEffect* effectList[FX_EFFECT_LIMIT];
};

struct FxDeadElemNotice {
  uint32_t effectHandle;
  uint32_t elemHandle;
  uint32_t elemDefIndex;
};

struct FxNewElem {
  uint32_t effectHandle;
  uint32_t elemHandle;
};

// The second buffer: what producers on any thread touch.
struct FxQueueBuffer {
  FxSpawnRequest requests[FX_SPAWN_REQUEST_LIMIT];
  FxQueueLine pendingHead;
  FxTaggedHead freeHead;
  FxQueueLine lock;
  FxDeadElemNotice deadElems[FX_ELEM_LIMIT];
  FxNewElem newElems[FX_ELEM_LIMIT];
  FxCommandQueues queues[2];
  FxQueueCounts counts;
  FxView incomingView;
  FxFrameLists frameLists;
  FxPretrigger pretriggers[2][FX_PRETRIGGER_LIMIT];  // one set per command-queue set
  uint32_t pretriggerCounts[2];
};

constexpr int FX_VERT_JOB_COUNT = 3;

// The surface the drawing batches quads into until a different one starts.
struct FxPendingSurf {
  uint16_t* firstIndex;
  const Material* material;
  const char* name;
  uint32_t indexCount;  // 0: nothing pending
  uint32_t baseVertex;
  uint16_t sortKey;
  uint32_t flags;
};

struct EffectSystem {
  int32_t time;
  int32_t prevTime;
  int32_t frameCount;
  int32_t frameTime;
  float viewOrigin[3];
  int32_t localClientNum;
  float farFloat;
  float nearFloat;
  // The active-effect ring: positions first..end are live, oldest first; reserve runs ahead of
  // end while an effect is being created.
  int32_t firstActive;
  int32_t endActive;
  int32_t reserveActive;
  uint32_t* ring;
  FxEffect* effects;
  FxElem* elems;
  uint16_t (*elemMap)[2];
  uint32_t* elemNext;
  uint32_t* elemPrev;
  FxTrail* trails;
  FxTrailElem* trailElems;
  FxBolt* bolts;
  FxElemStateBlock* stateBlocks;
  FxParticleSim* particleSims;
  FxParticleBlock* particleBlocks;
  FxPhysImpact* physImpacts;
  // Free-list heads (pool indices; all-ones: empty).
  uint32_t freeElem;
  uint32_t freeTrail;
  uint32_t freeTrailElem;
  uint32_t freeBolt;
  uint32_t freeStateBlock;
  uint32_t freeParticleSim;
  uint32_t freeParticleBlock;
  uint32_t freePhysImpact;
  uint32_t spotLightEffects[FX_SPOT_LIGHT_LIMIT];
  int32_t spotLightCount;
  FxSightBlockerList* sightBlockerLists;
  FxSightBlockerList* sightBlockersRead;
  FxSightBlockerList* sightBlockersWrite;
  FxEffect** effectList;
  int32_t effectListCount;
  FxSpawnRequest* requests;
  std::atomic<int32_t>* pendingHead;
  std::atomic<uint64_t>* requestFreeHead;  // index in the low 32 bits, negative = empty
  std::atomic<int32_t>* queueLock;
  std::atomic<uint32_t> flags;
  FxDeadElemNotice* deadElems;
  int32_t deadElemCount;
  FxNewElem* newElems;
  int32_t newElemCount;
  FxCommandQueues* cmdQueues;
  FxQueueCounts* cmdCounts;
  FxView* incomingView;
  FxFrameLists* frameLists;
  FxPretrigger (*pretriggers)[FX_PRETRIGGER_LIMIT];
  uint32_t* pretriggerCounts;
  FxView updateView;
  FxView cullView;
  // One per vertex job (translucent, emissive, shadow): each walk batches into its own.
  FxPendingSurf pendingSurf[FX_VERT_JOB_COUNT];
  // Cloud records this frame's drawing asked for: 1 per particle cloud, 3 per spark cloud.
  std::atomic<uint32_t> cloudCount;
};

EffectSystem* FX_GetSystem(int localClient);
FxSystemBuffer* FX_GetSystemBuffer(int localClient);
FxQueueBuffer* FX_GetSystemQueueBuffer(int localClient);
void FX_InitSystem(int localClient);
void FX_SetupSystemPointers(EffectSystem* system, FxSystemBuffer* buffer1, FxQueueBuffer* buffer2);
void FX_InitPools(EffectSystem* system);
void FX_ShutdownSystem(int localClient);
int32_t FX_GetEffectStatus(const EffectSystem* system, const FxEffect* effect);
void FX_SetEffectStatus(EffectSystem* system, FxEffect* effect, int32_t value);

// Handles and records; only the pool's code turns one into the other.
FxEffect* FX_EffectFromHandle(EffectSystem* system, uint32_t handle);
uint32_t FX_EffectToHandle(const EffectSystem* system, const FxEffect* effect);

// The queue lock: a ticket lock in one word (byte 0 now serving, byte 1 releases, byte 2 next
// ticket). Lock returns the ticket it waited for; unlock returns the new byte 0.
uint32_t FX_LockQueues(std::atomic<int32_t>* lockWord);
uint32_t FX_UnlockQueues(std::atomic<int32_t>* lockWord);
void FX_TurnstileWait(std::atomic<int32_t>* word);
void FX_TurnstileArrive(std::atomic<int32_t>* word);
// True while this thread holds a ticket on the queue lock (an update job waiting to run, or
// running, holds one).
bool FX_ThreadHoldsQueueTicket();
void FX_SetThreadHoldsQueueTicket(bool held);

void FX_SetNewElemListEnabled(bool flag);
void FX_AddNewElem(EffectSystem* system, int record, uint32_t effectHandle, uint32_t elemHandle);
void FX_AddNewElemAlways(EffectSystem* system, uint32_t effectHandle, uint32_t elemHandle);
FxDeadElemNotice* FX_AddDeadElemNotice(EffectSystem* system);
void FX_RelocateSightBlockers(EffectSystem* system, intptr_t delta);
void* FX_GetGlobalsBlock();
void FX_ResetAfterError();
