#pragma once
// Delta coding: every structured state that crosses the network travels as a delta against an
// older copy that the receiver holds. A field table names the networked members of a state
// kind, their order on the wire and the coding of each (its field kind); a delta sends the
// index of the last changed row, then only the changed rows, each after its field-index step.
// Readers refuse every value that would index a table (the message is discarded, which sets
// `overflowed`); writers refuse to send such values (they set `overflowed` on their message).
// The coders keep no state outside the message and the caller's context: the server thread
// and the main thread run them at the same time.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_agent_state.h"
#include "bgame/bg_client_state.h"
#include "bgame/bg_hud_elem.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "net/msg.h"
#include "net/omnvar.h"

// Field kinds: how one member is coded. Several `bits` values of a table row share a kind.
enum NetFieldKind : uint8_t {
  NETF_BITS,
  NETF_SIGNED_BITS,
  NETF_FLOAT,
  NETF_BYTE,
  NETF_TIME,
  NETF_ENTITY_OR_WORLD,
  NETF_EVENT,
  NETF_BITS31,
  NETF_COORD_X,
  NETF_COORD_Y,
  NETF_COORD_Z,
  NETF_ORIGIN_X,
  NETF_ORIGIN_Y,
  NETF_ORIGIN_Z,
  NETF_XOR32,
  NETF_RAW32,
  NETF_ANGLE12,
  NETF_ANGLE16_DELTA,
  NETF_ANGLE16,
  NETF_SMALL_FLOAT,
  NETF_WHOLE_FLOAT,
  NETF_FLAGS29,
  NETF_ANIM,
  NETF_PACKED_4_2_4,
  NETF_MSEC50,
  NETF_MSEC250,
  NETF_TENTHS6,
  NETF_COLOR,
  NETF_BITS9,
  NETF_SMALL_DELTA,
  NETF_INCREMENT,
  NETF_OFFSET10,
  NETF_KIND_INVALID,
};

// The kind of a row's `bits` value: 1..32 an unsigned integer of that many bits, the rest by
// value.
constexpr NetFieldKind NetField_KindForBits(int bits) {
  if (bits >= 1 && bits <= 32) return NETF_BITS;
  switch (bits) {
    case -8: case -16: return NETF_SIGNED_BITS;
    case 0: case -64: case -65: case -66: case -108: case -111: case -112: return NETF_FLOAT;
    case -77: return NETF_BYTE;
    case -70: case -72: case -74: case -97: return NETF_TIME;
    case -96: return NETF_ENTITY_OR_WORLD;
    case -94: return NETF_EVENT;
    case -93: return NETF_BITS31;
    case -92: case -83: return NETF_COORD_X;
    case -91: case -82: return NETF_COORD_Y;
    case -90: case -81: return NETF_COORD_Z;
    case -106: return NETF_ORIGIN_X;
    case -105: return NETF_ORIGIN_Y;
    case -104: return NETF_ORIGIN_Z;
    case -88: case -61: case -62: case -63: return NETF_XOR32;
    case -68: case -69: case -71: case -73: case -78: case -80: return NETF_RAW32;
    case -79: return NETF_ANGLE12;
    case -100: return NETF_ANGLE16_DELTA;
    case -87: return NETF_ANGLE16;
    case -99: return NETF_SMALL_FLOAT;
    case -89: return NETF_WHOLE_FLOAT;
    case -98: return NETF_FLAGS29;
    case -107: return NETF_ANIM;
    case -110: return NETF_PACKED_4_2_4;
    case -103: return NETF_MSEC50;
    case -102: return NETF_MSEC250;
    case -86: return NETF_TENTHS6;
    case -85: return NETF_COLOR;
    case -84: return NETF_BITS9;
    case -76: return NETF_SMALL_DELTA;
    case -75: return NETF_INCREMENT;
    case -67: return NETF_OFFSET10;
    default: return NETF_KIND_INVALID;
  }
}

// Row flags.
constexpr uint16_t NETF_ALWAYS_SENT = 0x2;
constexpr uint16_t NETF_PREDICTED = 0x4;  // player state: coded against 0, held back by bit A
constexpr uint16_t NETF_DEFAULT_ZERO = 0x10;
constexpr uint16_t NETF_DEFAULT_MINUS_ONE = 0x20;
constexpr uint16_t NETF_DEFAULT_CLIENT = 0x40;
constexpr uint16_t NETF_DEFAULT_NONE = 0x80;  // 2047
constexpr uint16_t NETF_DEFAULT_ONE = 0x100;  // 1.0
constexpr uint16_t NETF_DEFAULT_MASK = 0x1F0;
constexpr uint16_t NETF_SOUND_LISTED = 0x400;    // held back when the sound-event list flags it
constexpr uint16_t NETF_SOUND_UNLISTED = 0x800;  // held back when it does not
constexpr uint16_t NETF_SUPPRESSIBLE = 0x1000;

struct NetField {
  const char* name;
  uint16_t offset;  // of the member in its state
  int16_t size;     // bytes: 1, 2, 4 or 8; negative for a signed member
  int16_t bits;
  uint16_t flags;
  NetFieldKind kind;
  // The 16-byte blocks of the state the member touches (all set for a member past 1024
  // bytes): writers compare whole blocks first and look at a member only when its block
  // changed.
  uint64_t blockMask;
};

struct NetFieldTable {
  const NetField* rows;
  int rowCount;
};

// NetFieldTableList: entity types 0..19, event entities, then the other state kinds and a
// second reference to the general entity table, through which the entity reader codes the
// type row before it knows the type.
enum NetFieldTableIndex {
  NETF_TABLE_EVENT = 20,
  NETF_TABLE_ARCHIVED = 21,
  NETF_TABLE_CLIENT = 22,
  NETF_TABLE_AGENT = 23,
  NETF_TABLE_PLAYERSTATE = 24,
  NETF_TABLE_SUBRECORD = 25,
  NETF_TABLE_HUDELEM = 26,
  NETF_TABLE_ENTITY_TYPE_ROW = 27,
  NETF_TABLE_COUNT = 28,
};
extern const NetFieldTable NetFieldTableList[NETF_TABLE_COUNT];

constexpr int NETF_ENTITY_ROWS = 62;
constexpr int NETF_AGENT_CORPSE_ROWS = 68;
constexpr int NETF_ARCHIVED_ROWS = 70;
constexpr int NETF_CLIENT_ROWS = 105;
constexpr int NETF_AGENT_ROWS = 58;
constexpr int NETF_PLAYERSTATE_ROWS = 247;
constexpr int NETF_SUBRECORD_ROWS = 7;
constexpr int NETF_HUDELEM_ROWS = 44;
constexpr int NETF_MAX_ROWS = NETF_PLAYERSTATE_ROWS;
constexpr int NETF_ENTITY_LC_LIMIT = 72;  // an entity lc at or beyond it is refused
constexpr int NETF_EVENT_TYPE_COUNT = 183;

constexpr int MSG_MAX_CLIENTS = 18;
constexpr int MSG_ENTITY_NUM_BITS = 11;
constexpr int MSG_CLIENT_NUM_BITS = 5;
constexpr int MSG_AGENT_NUM_BITS = 6;
constexpr int MSG_ENTITY_NONE = 2047;  // also ends an entity list
constexpr int MSG_ENTITY_WORLD = 2046;

// The server's snapshot archive keeps entities with the game entity's link data.
struct ArchivedEntity {
  EntityState s;
  int32_t archFlags;
  float archVec1[3];
  float archVec2[3];
};
static_assert(sizeof(ArchivedEntity) == 284, "ArchivedEntity is 284 bytes");

struct ClientScoreRecord {
  uint8_t a;
  uint16_t b, c, d, e, f, g, h, i;
};
static_assert(sizeof(ClientScoreRecord) == 18);

// Sent after the player state in every snapshot.
struct ClientScoreBlock {
  uint32_t teamValues[2];
  ClientScoreRecord records[MSG_MAX_CLIENTS];
  uint32_t smallValues[MSG_MAX_CLIENTS];
};
static_assert(sizeof(ClientScoreBlock) == 404, "ClientScoreBlock is 404 bytes");

// One entry of a snapshot's sound-event list.
struct SnapshotSoundEvent {
  uint8_t flag;
  uint16_t entityNum;
};

// What the snapshot writer tells the coders, per client and per entity.
struct SnapshotWriteContext {
  uint8_t clientNum;     // of the receiving client
  float originBase[3];   // the world centre of the running level
  // Entity deltas.
  bool positionForce;    // set by the entry writer: the entity was linked and no longer is
  bool exactOrigin;      // set by the entry writer: a player or agent riding a mover
  bool suppressFlagged;  // hold back rows flagged 0x1000
  bool suppressPlayerEvents;
  bool corpseBitWanted;
  uint8_t corpseBit;
  bool skip[2];          // both set: the entry is not written
  const SnapshotSoundEvent* soundEvents;
  int soundEventCount;
  // Per client number and event slot of player entities: send that slot in full once.
  uint8_t eventForce[MSG_MAX_CLIENTS][BG_EVENT_RING_SIZE];
  // Player-state deltas.
  bool archiveMode;
  bool allowPredictionShortcut;
  float predictedOrigin[3];  // as the client last reported it
  int32_t predictedCommandTime;
  bool allowDefaultMode;
  const EntityState* playerEntity;  // the player's own game entity, or null
};

// What the client's player-state reader knows of itself (the server's archive reader passes
// the archived client's number).
struct MsgClientContext {
  int localClient;
  int clientNum;
};

// Field coding. A writer with force set skips the change test; without useOld the value is
// coded against 0. The readers take the origin base vector their side keeps.
int MSG_EventParmBits(uint32_t eventType);  // -1 for a type outside the event table
bool MSG_WriteDeltaField(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                         const void* to, const NetField* field, int fieldIndex, bool force,
                         bool useOld, int* lastWrittenIndex, int indexStepWidth,
                         bool writeIndex, bool playerEntity);
void MSG_ReadDeltaField(NetMsg* msg, int time, const void* from, void* to,
                        const NetField* field, bool zeroOld, const float* originBase);
// 1 + the last row that changed, 0 when none did.
int MSG_LastChangedField(const SnapshotWriteContext* ctx, const void* from, const void* to,
                         int rowCount, const NetField* table);
void MSG_CopyField(const NetField* table, const void* from, void* to, int rowIndex);
// The generic delta: lastChanged is the last changed row (-1 none, which writes the no-change
// bit); force sends every row up to it; the extra bit is the entity position-force bit; the
// type check codes every row against 0 when row 0 (the type) differs.
void MSG_WriteDeltaStruct(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                          const void* to, bool force, int lastChanged, int rowCount,
                          const NetField* table, int indexStepWidth, bool extraBit,
                          bool typeCheck);
void MSG_ReadDeltaStruct(NetMsg* msg, int time, const void* from, void* to, int rowCount,
                         const NetField* table, int indexStepWidth, bool typeCheck,
                         const float* originBase);

// The origin base vectors the readers use: the client's copy (taken from configstring 8,
// main thread) and the server's copy for its snapshot archive (server thread).
void MSG_SetClientOriginBase(const float* base);
void MSG_SetServerOriginBase(const float* base);
const float* MSG_ClientOriginBase();
const float* MSG_ServerOriginBase();

// Entity state. Numbers are coded against the message's lastEntityRef; a reader returns the
// all-ones number of its width (2047 ends an entity list) for one past the width.
const NetFieldTable* MSG_GetEntityFieldTable(uint32_t eType);
void MSG_WriteEntityIndex(NetMsg* msg, int number, int width);
int MSG_ReadEntityIndex(NetMsg* msg, int width);
// An entity entry coded once and issued again on other messages. The recording starts one
// number below the entry's, so its number codes as a single bit; the end keeps that bit as the
// number and joins the rest in place at log->ops + 1. It returns the writes with the number
// (0: the entry wrote nothing, -1: it cannot be replayed) and the room beyond the message's size
// a replay needs. The replay codes the number against the message's last one, then the joined
// writes.
void MSG_InitEntityEntryRecording(NetMsg* recording, MsgWriteLog* log, int number);
int MSG_EndEntityEntryRecording(const NetMsg* recording, MsgWriteLog* log, int* maxBytes);
void MSG_ReplayEntityEntry(NetMsg* msg, int number, const MsgWriteOp* ops, int count);
bool MSG_WriteDeltaEntityEntry(SnapshotWriteContext* ctx, NetMsg* msg, int oldTimeShift,
                               int newTimeShift, int time, const EntityState* from,
                               const EntityState* to, bool force);
// What an entry of that pair leaves in the context (position force, exact origin).
void MSG_SetEntityEntryContext(SnapshotWriteContext* ctx, const EntityState* from, const EntityState* to);
int MSG_WriteDeltaEntity(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                         const EntityState* from, const EntityState* to, bool force,
                         int rowCount, int numberWidth, const NetField* table);
// 1 when the entity was removed. A corpse bit the writer appends on request is the
// snapshot parser's to read.
int MSG_ReadDeltaEntity(NetMsg* msg, int time, const EntityState* from, EntityState* to,
                        int number, bool baseline);
void MSG_SetEntityBaselineDefaults(EntityState* state, uint32_t eType, int number);
void MSG_ShiftEntityTimes(EntityState* state, int shift);

// Player state. A null old state is the default player state; the reader's from and to must
// be different records.
void MSG_SetDefaultPlayerState(PlayerState* ps);
const PlayerState* MSG_DefaultPlayerState();
void MSG_WriteDeltaPlayerstate(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                               const PlayerState* from, const PlayerState* to);
void MSG_ReadDeltaPlayerstate(const MsgClientContext* client, NetMsg* msg, int time,
                              const PlayerState* from, PlayerState* to, bool clientFlag);
void MSG_WriteDeltaHudElems(NetMsg* msg, int time, const HudElem* from, const HudElem* to,
                            int capacity, int countBits, const float* originBase);
void MSG_ReadDeltaHudElems(NetMsg* msg, int time, const HudElem* from, HudElem* to,
                           int capacity, int countBits, const float* originBase);
void MSG_WriteDeltaOmnvars(NetMsg* msg, int time, int count, int indexBits,
                           const OmnvarSlot* from, const OmnvarSlot* to, int firstIndex);
void MSG_ReadDeltaOmnvars(NetMsg* msg, int time, int count, int indexBits,
                          const OmnvarSlot* from, OmnvarSlot* to, int firstIndex);
bool Omnvar_ValueChanged(const OmnvarDef* def, const OmnvarSlot* from, const OmnvarSlot* to);

// Client, agent, score and archive lists. The list readers run after the parser has taken the
// entry bit and the number, and return 1 for a removed entry.
const ClientState* MSG_DefaultClientState();
void MSG_WriteDeltaClient(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                          const ClientState* from, const ClientState* to, bool force);
int MSG_ReadDeltaClient(NetMsg* msg, int time, const ClientState* from, ClientState* to,
                        int number);
void MSG_WriteDeltaAgent(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                         const AgentState* from, const AgentState* to, bool force);
int MSG_ReadDeltaAgent(NetMsg* msg, int time, const AgentState* from, AgentState* to,
                       int number);
bool MSG_WriteDeltaArchivedEntity(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                                  const ArchivedEntity* from, const ArchivedEntity* to,
                                  bool force);
int MSG_ReadDeltaArchivedEntity(NetMsg* msg, int time, const ArchivedEntity* from,
                                ArchivedEntity* to, int number);
void MSG_WriteClientScores(NetMsg* msg, const ClientScoreBlock* from, const ClientScoreBlock* to);
void MSG_ReadClientScores(NetMsg* msg, const ClientScoreBlock* from, ClientScoreBlock* to);
void MSG_WriteDeltaClientOmnvars(NetMsg* msg, int time, const OmnvarSlot* from,
                                 const OmnvarSlot* to);
void MSG_ReadDeltaClientOmnvars(NetMsg* msg, int time, const OmnvarSlot* from, OmnvarSlot* to);

// User commands; the reader answers whether the end marker matched the form it read.
void MSG_WriteDeltaUsercmdKey(NetMsg* msg, uint32_t key, const UserCmd* from, const UserCmd* to);
bool MSG_ReadDeltaUsercmdKey(NetMsg* msg, uint32_t key, const UserCmd* from, UserCmd* to);
void MSG_UserCmdFromPlayerState(const PlayerState* ps, UserCmd* cmd);
