#pragma once
// The snapshot stores shared by the builder and the writer: the entity index ring over
// reference-counted 256-byte state blocks, the client, agent, scriptable and omnvar rings, the
// initial entity list and the cache of shared frames. Server thread only.

#include <cstdint>

#include "bgame/bg_agent_state.h"
#include "bgame/bg_client_state.h"
#include "bgame/bg_state.h"
#include "game/g_snapshot_parts.h"
#include "net/omnvar.h"
#include "server/server.h"

// The stores at their largest (18 slots, 16 frames); the server sets the sizes in use.
constexpr int SV_MAX_SNAPSHOT_ENTITY_ENTRIES = (SV_MAX_CLIENTS / 4 + 1) * SV_MAX_FRAME_BACKUP * 1024;
constexpr int SV_MAX_SNAPSHOT_BLOCKS = (SV_MAX_FRAME_BACKUP * 300 + 724) * (SV_MAX_CLIENTS / 4 + 1);
constexpr int SV_MAX_SNAPSHOT_CLIENT_ENTRIES = SV_MAX_CLIENTS * SV_MAX_CLIENTS * SV_MAX_FRAME_BACKUP;
constexpr int SV_MAX_SNAPSHOT_AGENT_ENTRIES = SV_MAX_CLIENTS * SV_MAX_FRAME_BACKUP * 24;
constexpr int SV_MAX_SNAPSHOT_SCRIPTABLE_ENTRIES = SV_MAX_CLIENTS * SV_MAX_FRAME_BACKUP;
constexpr int SV_MAX_SNAPSHOT_OMNVAR_ENTRIES = SV_MAX_CLIENTS * SV_MAX_FRAME_BACKUP * 3 / 2;
static_assert(SV_MAX_SNAPSHOT_BLOCKS <= 0xFFFF, "block numbers are 16 bits");

struct SharedSnapshotFrame {
  int32_t numEntities;
  int32_t firstEntity;
  int32_t numClients;
  int32_t firstClient;
  int32_t numAgents;
  int32_t firstAgent;
  uint32_t hasScriptables;
  int32_t scriptableIndex;
};

struct SvSnapshotGlobals {
  uint16_t entityRing[SV_MAX_SNAPSHOT_ENTITY_ENTRIES];
  EntityState blocks[SV_MAX_SNAPSHOT_BLOCKS];
  uint16_t freeList[SV_MAX_SNAPSHOT_BLOCKS];
  int32_t freeCount;
  int32_t blockLimit;  // tests: a smaller pool
  int32_t liveSnapshotEntities;
  int32_t neededEntity;  // the oldest entry a client may use as a base, for the frame being built
  ClientState clientRing[SV_MAX_SNAPSHOT_CLIENT_ENTRIES];
  AgentState agentRing[SV_MAX_SNAPSHOT_AGENT_ENTRIES];
  uint8_t scriptableRing[SV_MAX_SNAPSHOT_SCRIPTABLE_ENTRIES][G_SCRIPTABLE_STATE_SIZE];
  OmnvarSlot omnvarRing[SV_MAX_SNAPSHOT_OMNVAR_ENTRIES][OMNVAR_MAX_COUNT];
  int32_t nextSnapshotOmnvars;
  EntityState initialEntities[1024];
  int32_t initialSnapshotEntityCount;
  uint8_t initialScriptable[G_SCRIPTABLE_STATE_SIZE];
  int32_t initialBuiltTime;
  SharedSnapshotFrame shared[SV_MAX_FRAME_BACKUP];
  int32_t sharedTimes[SV_MAX_FRAME_BACKUP];  // 0: empty
  int32_t nextSharedSnapshotFrame;
  // The entity states of a backlogged client's last frame, kept past their blocks.
  EntityState savedEntities[SV_MAX_CLIENTS][1024];
  int32_t savedMessage[SV_MAX_CLIENTS];
  int32_t nextQualityTime;
  uint32_t quality[SV_MAX_CLIENTS];
  uint32_t entityCount600;
  uint32_t entityCount1024;
};

extern SvSnapshotGlobals g_svSnap;

int32_t SV_OldestLiveEntity();
OmnvarSlot* SV_OmnvarEntry(int32_t index);

// What a new entity of a snapshot is sent against: a zero state with related entity 2047, or in
// an initial snapshot with constant baselines the baseline of its position among the new
// entities, then the type's baseline over it.
EntityState SV_EntityBaseline(const EntityState* to, int visibleIndex, bool initialConst);
