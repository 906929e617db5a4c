#pragma once
// The snapshot archive: the last 60 seconds of the world as one compressed archived frame per
// tick (a keyframe, or a delta against a recent keyframe) in a 4 MiB byte ring, and the cache of
// decoded frames that killcams, spectating and hit rewind read back. Server thread only.

#include <cstdint>

#include "bgame/bg_agent_state.h"
#include "bgame/bg_client_state.h"
#include "bgame/bg_state.h"
#include "net/msg_delta.h"
#include "server/sv_snapshot.h"

struct NetMsg;

constexpr int SV_ARCHIVE_BUFFER_SIZE = 0x400000;
constexpr int32_t SV_ARCHIVE_COUNTER_WRAP = 40 * SV_ARCHIVE_BUFFER_SIZE;
constexpr int SV_ARCHIVED_FRAMES = 1200;
constexpr int SV_ARCHIVE_MESSAGE_SIZE = 0x20000;
constexpr int SV_CACHED_FRAMES = 512;
constexpr int SV_CACHED_FRAME_ENTITIES = 1200;
constexpr int SV_CACHED_ENTITIES = 9 * SV_CACHED_FRAME_ENTITIES;
constexpr int SV_CACHED_CLIENTS = 18 * 18;
constexpr int SV_CACHED_AGENTS = 18 * 24;
constexpr int SV_CACHED_SCRIPTABLES = 18;
constexpr int SV_KEYFRAME_INTERVAL = 20;
constexpr int32_t SV_ARCHIVE_COUNTER_LIMIT = 0x7FFFFFFE;
// A player state travels in the archive only with this bit of its status word.
constexpr uint32_t PS_STATUS_ARCHIVED = 0x8000;

struct CachedSnapshotFrame {
  int32_t archivedFrame;
  int32_t time;
  int32_t numEntities;
  int32_t firstEntity;
  int32_t numClients;
  int32_t firstClient;
  int32_t numAgents;
  int32_t firstAgent;
  uint32_t hasScriptables;
  int32_t scriptableIndex;
  uint32_t fromDelta;
};

struct CachedSnapshotClient {
  PlayerState ps;
  uint32_t hasPlayerState;
  ClientState cs;
  uint8_t pad[8];
};
static_assert(sizeof(CachedSnapshotClient) == 18816, "a cached client is 18816 bytes");
static_assert(sizeof(ArchivedEntity) == 284, "a cached entity is 284 bytes");

struct ArchivedSnapshotFrame {
  int32_t start;  // a value of the byte counter
  int32_t size;
};

// Writing: once a tick after the snapshots went out.
void SV_ArchiveTick();
void SV_ArchiveSnapshot(NetMsg* msg);
void SV_StoreArchivedSnapshot(const NetMsg* msg);
// The writer's copy of the five cache counters: taken with the server statics' header,
// copied back after the tick's archiving and after a game state went out.
void SV_CopyCachedSnapshotCounters();
void SV_RestoreCachedSnapshotCounters();
// Map start and fast restart: the archive starts empty (agent and scriptable counters go on).
void SV_ResetSnapshotArchive();

// Reading.
const CachedSnapshotFrame* SV_GetCachedSnapshot(int32_t archivedFrame, int depth);
// The archive time is corrected to the frame found (0 with none).
const CachedSnapshotFrame* SV_GetArchivedSnapshotAtTime(int32_t* archiveTime);
// SV_GetMaxArchiveTime and SV_GetArchivedClientState (sv_snapshot.h) and
// SV_GetArchivedEntityPositions (sv_history.h) read the archive too.
// Whether an archived frame's bytes are still in the ring.
bool SV_ArchivedFrameIsPresent(int32_t archivedFrame);
// Off: every tick's entities are coded anew instead of replaying the last tick's coding of the
// unchanged ones. The replays of the last frame written, and a stored frame's bytes (-1 when
// it is gone or larger than the capacity).
void SV_SetArchiveDeltaSharingForTest(bool on);
int SV_GetArchiveDeltaReplaysForTest();
int SV_CopyArchivedFrameForTest(int32_t archivedFrame, uint8_t* out, int capacity);

// The cached rings, by counter value.
const ArchivedEntity* SV_CachedSnapshotEntity(int32_t index);
const CachedSnapshotClient* SV_CachedSnapshotClient(int32_t index);
const AgentState* SV_CachedSnapshotAgent(int32_t index);
const uint8_t* SV_CachedSnapshotScriptable(int32_t index);
