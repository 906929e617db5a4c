#pragma once
// The server's snapshots: every tick each due client gets a frame built from one shared frame
// of the tick (entity states stored once in reference-counted blocks), written as a message of
// its reliable commands and the snapshot delta-coded against the frame it acknowledged,
// compressed and paced by its rate; and the archived player poses that hit-box traces may use.

#include <cstdint>

#include "bgame/bg_state.h"
#include "server/sv_history.h"

struct NetMsg;
struct ServerClient;

constexpr int SV_MAX_SNAPSHOT_ENTITIES = 1024;
constexpr int SV_MAX_SOUND_EVENTS = 100;
constexpr int SV_MESSAGE_BUFFER_SIZE = 0x20000;
constexpr int SV_DEFLATE_MAX_SIZE = 16384;
constexpr int SV_RATE_PACKET_CAP = 1262;
constexpr int SV_RATE_PACKET_OVERHEAD = 48;
constexpr int SV_RATE_CAP = 25000;
constexpr int SV_MAX_INTERVAL_MULTIPLIER = 256;
constexpr int SV_NOT_ACTIVE_SNAPSHOT_MSEC = 1000;

// Server message operations (3 bits).
constexpr uint32_t SVC_GAMESTATE = 0;
constexpr uint32_t SVC_CONFIGSTRINGS = 1;
constexpr uint32_t SVC_SERVER_COMMAND = 2;
constexpr uint32_t SVC_SERVER_COMMANDS = 3;
constexpr uint32_t SVC_PLAYER_VALUES = 4;
constexpr uint32_t SVC_MATCH_DATA = 5;
constexpr uint32_t SVC_SNAPSHOT = 6;
constexpr uint32_t SVC_EOF = 7;

// Settings of the connection quality column.
constexpr uint32_t SV_DVAR_QUALITY_FAIR = 0x76A6BFBC;
constexpr uint32_t SV_DVAR_QUALITY_POOR = 0x76793B82;

// Codes of SV_CheckSnapshotFrameStores.
constexpr int SV_FRAME_VALID = 0;
constexpr int SV_FRAME_INITIAL = 4;
constexpr int SV_FRAME_ENTITIES_RELEASED = 5;
constexpr int SV_FRAME_CLIENTS_RELEASED = 6;
constexpr int SV_FRAME_AGENTS_RELEASED = 7;
constexpr int SV_FRAME_OMNVARS_RELEASED = 8;
constexpr int SV_FRAME_SCRIPTABLES_RELEASED = 9;

// One entry of the sound-event list handed to the entity coder.
struct SvSoundEventList {
  int32_t count;
  struct Entry {
    uint8_t flag;
    uint8_t spare;
    uint16_t entityNum;
  } entries[SV_MAX_SOUND_EVENTS];
};

// A player's pose as the snapshot archive keeps it.
struct SvArchivedPose {
  PositionHistoryBone bones[SV_HISTORY_BONES];
};

// The snapshot stores (server start) and their settings.
void SV_InitSnapshotEntityPool();
void SV_RegisterSnapshotDvars();
// Building.
void SV_BuildClientSnapshot(ServerClient* client);
void SV_BuildInitialSnapshotEntities();
int SV_CheckSnapshotFrameStores(const ServerClient* client, const struct ClientSnapshotFrame* frame);
// Writing and sending; once per tick on the server thread.
void SV_SendClientMessages();
void SV_BeginClientMessage(ServerClient* client, NetMsg* msg, uint8_t* buffer);
void SV_WriteSnapshotToClient(ServerClient* client, NetMsg* msg, bool writeEntities);
void SV_WriteReliableCommands(ServerClient* client, NetMsg* msg);
// The next transmitted message is deflated when it is small enough.
void SV_MarkMessageForDeflate(bool on);
// Off: every client's entity deltas are coded anew instead of replayed from the first client's.
void SV_SetEntityDeltaSharingForTest(bool on);
// The changed entities of the last send pass written from another client's coding.
int SV_GetEntityDeltaReplaysForTest();
// Sees every message before it is compressed.
using SvMessageObserver = void (*)(int clientNum, const uint8_t* data, int size);
void SV_SetMessageObserverForTest(SvMessageObserver observer);
void SV_EndClientMessage(ServerClient* client, NetMsg* msg, uint8_t* buffer);
void SV_TransmitClientMessage(NetMsg* msg, ServerClient* client);
void SV_SendNextFragment(ServerClient* client);
void SV_CopyServerStaticHeader();
const SvSoundEventList::Entry* SV_FindSoundEventEntry(const SvSoundEventList* list, int entityNum);

// Inspection of the stores, for tests and benchmarks: the state block an entity entry holds,
// its reference count, the blocks in use and the live entries.
const EntityState* SV_GetSnapshotEntity(int32_t entry);
int SV_GetSnapshotBlockRefCount(int32_t entry);
int SV_GetSnapshotBlocksInUse();
int32_t SV_GetLiveSnapshotEntities();
// Test hook: the pool holds at most this many blocks (0: its configured size).
void SV_SetSnapshotBlockLimitForTest(int limit);

// Not built yet: clears the calling thread's current-snapshot pointer.
void SV_ClearCurrentSnapshot();
// Not built yet: whether hit-box traces may use archived player poses (the server's setting).
bool SV_AllowArchivedPoses();
// Not built yet: the player's pose interpolated between the two archived snapshots around the
// time the shooting client saw; false when the archive has none.
bool SV_GetArchivedClientPose(int entityNum, SvArchivedPose* out);
// Whether the client's last acknowledged snapshot exists, is not an initial snapshot and has a
// server time at or after the given time.
bool SV_ClientAcknowledgedSince(int clientNum, int serverTime);
// The snapshot archive's answers to the game (sv_archive.h): the ms of history that can be
// played back, and client k's state at the archive time (moved to the present; the archive
// time is corrected to the frame found; any out pointer may be null).
int SV_GetMaxArchiveTime();
bool SV_GetArchivedClientState(int clientNum, int* archiveTime, PlayerState* ps, struct ClientState* cs,
                               float* origin, int* health, uint32_t* status);
// A shared frame of the world at the time, from the snapshot archive; false when the archive
// has none.
bool SV_BuildArchivedSnapshotFrame(int serverTime);
