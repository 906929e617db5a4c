/*
 * Turns packets from the server into the client's connection, configstring and snapshot state.
 * CL_PacketEvent checks a packet and reads its header, CL_ParseServerMessage unpacks the rest into
 * a fixed buffer, and CL_ParseServerOps hands each op to its parser. Snapshots are mostly deltas:
 * their entities, clients, agents, omnvars and side blocks sit in shared rings, and a snapshot
 * keeps only where its run starts. The stream carries no record lengths, so the order of reads is
 * the format itself. A snapshot becomes current only after all of it was read without overflow,
 * and a failed packet has its sequence numbers rolled back.
 */
#include "client/cl_parse.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_snapshot_blocks.h"
#include "cgame/glass/cg_glass_states.h"
#include "client/cl_connect.h"
#include "client/cl_connectionless.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_migration.h"
#include "client/cl_predict.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "fx/fx_effect_def.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_const_baselines.h"
#include "net/net_const_strings.h"
#include "net/omnvar.h"
#include "render/backend/r_model.h"

namespace {

constexpr int CL_MAX_AGENTS_DEFAULT = 0;  // the match rules' agent limit (none loaded yet)

// Decoding buffers: one message at a time, main thread only.
uint8_t s_clInflated[CL_COMPRESSED_BUFFER_SIZE];
uint8_t s_clDecoded[CL_DECODED_BUFFER_SIZE];
// The snapshot being built. It is copied into the client's state only when complete, so a failed
// parse leaves the current snapshot as it was.
ClientSnapshot s_clNewSnap;

// Indexed by configstring index minus the first index of the range, and shared by all local
// clients.
XModel* s_clModels[CL_CONFIGSTRING_MODEL_COUNT];
const EffectDef* s_clEffects[CL_CONFIGSTRING_EFFECT_COUNT];

// What one CL_ParseSnapshot call shares with its helpers. They take it by const reference but
// write through its pointers to the stores and the new snapshot.
struct SnapshotParse {
  int localClient;
  ClientSnapshotState* st;
  ClientBaselines* bl;
  ClientSnapshot* snap;
  const ClientSnapshot* base;  // null: none
  // True when the base's entities and side block lie in the baseline records, not in the rings.
  // Its omnvars, scores and agents are then not used as a delta source.
  bool baseIsBaseline;
};

// Does not return, so callers need no cleanup path after it. The text goes through "%s" so that a
// percent sign in it is not read as a format, and abort keeps the noreturn promise to the
// compiler.
[[noreturn]] void CL_ParseError(const char* text) {
  Com_Error(ERR_DROP, "%s", text);
  abort();
}

// Inflates into the fixed buffer; an output that would pass it is an error, never a cut.
int CL_Inflate(const uint8_t* data, int length) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) CL_ParseError("Compressed msg overflow in CL_ParseServerMessage");
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = s_clInflated;
  z.avail_out = sizeof(s_clInflated);
  // Z_FINISH asks for the whole stream in one call, so any result but Z_STREAM_END means the data
  // is damaged, cut short or too large.
  const int result = inflate(&z, Z_FINISH);
  const int produced = static_cast<int>(z.total_out);
  inflateEnd(&z);
  if (result == Z_STREAM_END) return produced;
  // Output full with input left over: the message is larger than the buffer.
  if (z.avail_out == 0) CL_ParseError("Compressed msg overflow in CL_ParseServerMessage");
  // Damaged or truncated input. CL_ParseServerMessage turns the -1 into an overflowed message,
  // which rejects the packet without dropping the connection.
  return -1;
}

}  // namespace

// Configstrings

void CL_ClearConfigstrings(int localClient) {
  Configstrings* cs = &g_clConfigstrings[localClient];
  memset(cs->offsets, 0, sizeof(cs->offsets));
  // Offset 0 is one shared empty string that every unset index points to, so real text starts at
  // 1. After "abc" is stored at offset 1, dataCount is 5, and the next string goes there.
  cs->dataCount = 1;
  cs->text[0] = 0;
}

// An index out of range gives an empty string, never null. The pointer leads into the shared text
// block, which the next configstring block overwrites.
const char* CL_GetConfigstring(int localClient, int index) {
  const Configstrings* cs = &g_clConfigstrings[localClient];
  if (index < 0 || index >= CL_MAX_CONFIGSTRINGS) return "";
  return cs->text + cs->offsets[index];
}

void CL_ParseConfigStrings_Internal(int localClient, NetMsg* msg) {
  Configstrings* cs = &g_clConfigstrings[localClient];
  CL_ClearConfigstrings(localClient);
  const int count = MSG_ReadShort(msg);
  int index = -1;
  for (int i = 0; i < count && !msg->overflowed; i++) {
    // A set bit means the index after the last one; a clear bit is followed by the index in full.
    // Starting from -1, the bits 1, 1, 0 with 20, then 1 give the indices 0, 1, 20 and 21.
    if (MSG_ReadBit(msg)) {
      index++;
    } else {
      index = static_cast<int>(MSG_ReadBits(msg, 13));
    }
    if (index >= CL_MAX_CONFIGSTRINGS) CL_ParseError("\x1f" "configStringIndex >= MAX_CONFIGSTRINGS");
    const char* text = MSG_ReadString(msg);
    // These strings come from the client's own constant table, so a server that sends one does not
    // agree with that table. The reset must come before the error, which does not return.
    if (NetConstStrings_IsConfigstringConst(index) && !NetConstStrings_IsConfigstringOverridable(index)) {
      NetConstStrings_Reset();
      CL_ParseError("XBOXLIVE_CANTJOINSESSION");
    }
    const int length = static_cast<int>(strlen(text));
    // The 1 is the terminating zero. The check comes before the copy, so text is never cut. An
    // index sent twice takes the later text, and the earlier one still uses up space until the
    // next clear.
    if (cs->dataCount + 1 + length > CL_MAX_GAMESTATE_CHARS) CL_ParseError("\x1f" "MAX_GAMESTATE_CHARS exceeded");
    cs->offsets[index] = cs->dataCount;
    memcpy(cs->text + cs->dataCount, text, static_cast<size_t>(length) + 1);
    cs->dataCount += length + 1;
  }
}

void CL_ParseConfigstringVector(int localClient) {
  Configstrings* cs = &g_clConfigstrings[localClient];
  // sscanf leaves the components it cannot match untouched, so a short or missing string leaves
  // them 0 rather than at the last map's values.
  cs->vector[0] = cs->vector[1] = cs->vector[2] = 0;
  sscanf(CL_GetConfigstring(localClient, CL_CONFIGSTRING_VECTOR), "%f %f %f", &cs->vector[0], &cs->vector[1],
         &cs->vector[2]);
  MSG_SetClientOriginBase(cs->vector);
}

void CL_UpdateServerId() {
  // The id is kept with local client 0 only, whichever local client parsed the gamestate. Empty
  // text gives 0.
  g_clConfigstrings[0].serverId = atoi(CL_GetConfigstring(0, CL_CONFIGSTRING_SERVERID));
}

void CL_ApplySystemInfo(int localClient) {
  const char* cursor = CL_GetConfigstring(localClient, CL_CONFIGSTRING_SYSTEMINFO);
  static char key[BIG_INFO_STRING];
  static char value[BIG_INFO_STRING];
  for (;;) {
    Info_NextPair(&cursor, key, value);
    // An empty key marks the end of the info string.
    if (!key[0]) break;
    const uint32_t hash = Info_HashKeyName(key);
    Dvar* dvar = Dvar_FindByHash(hash);
    if (dvar) {
      Dvar_SetFromStringWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
    } else {
      Dvar_RegisterString(hash, "", value, DVAR_EXTERNAL);
    }
  }
}

void CL_RegisterConfigstringAsset(int index, const char* name) {
  // An index outside both ranges is ignored, so a caller may pass one that names neither a model
  // nor an effect.
  if (index >= CL_CONFIGSTRING_MODELS && index < CL_CONFIGSTRING_MODELS + CL_CONFIGSTRING_MODEL_COUNT) {
    s_clModels[index - CL_CONFIGSTRING_MODELS] = R_RegisterModel(name);
  } else if (index >= CL_CONFIGSTRING_EFFECTS && index < CL_CONFIGSTRING_EFFECTS + CL_CONFIGSTRING_EFFECT_COUNT) {
    s_clEffects[index - CL_CONFIGSTRING_EFFECTS] = FX_FindEffectDef(name);
  }
}

// Game state

void CL_ParseGamestate(int localClient, NetMsg* msg) {
  ClientConnection* conn = &g_clConn[localClient];
  Configstrings* cs = &g_clConfigstrings[localClient];
  g_clLocal[localClient].keyFocus &= ~1u;
  conn->connectPacketCount = 0;
  CL_ClearState(localClient);
  MSG_ClearLastEntityNum(msg);
  cs->vector[0] = cs->vector[1] = cs->vector[2] = 0;
  // Sets the mark for CL_ParseServerCommands: commands numbered up to this value count as already
  // received.
  conn->serverCommandSequence = MSG_ReadLong(msg);
  MSG_ReadStringToBuffer(msg, cs->mapName, 32);
  // The value is not used, but it must be read to keep the fields after it in place.
  MSG_ReadLong(msg);
  MSG_ReadStringToBuffer(msg, cs->gameType, 32);
  const uint32_t checksum = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (!NetConstStrings_IsLoaded()) NetConstStrings_Load(nullptr);
  // Constant configstrings are not sent, so both sides must hold the same table. A different
  // checksum ends the join here, before any string is stored.
  if (checksum != NetConstStrings_GetChecksum()) CL_ParseError("XBOXLIVE_CANTJOINSESSION");
  for (;;) {
    const int op = static_cast<int>(MSG_ReadBits(msg, 3));
    if (msg->overflowed) return;
    if (op == SVOP_EOF) break;
    // Between the header and the end mark only configstring blocks are valid. Each block clears
    // the earlier strings, so the last one sent stands.
    if (op != SVOP_CONFIGSTRINGS) {
      MSG_DiscardRemaining(msg);
      return;
    }
    CL_ParseConfigStrings_Internal(localClient, msg);
    CL_ParseConfigstringVector(localClient);
  }
  const uint8_t clientNum = static_cast<uint8_t>(MSG_ReadLong(msg));
  if (clientNum >= MSG_MAX_CLIENTS) {
    conn->clientNum = 0;
    MSG_DiscardRemaining(msg);
    return;
  }
  conn->clientNum = clientNum;
  conn->checksumFeed = MSG_ReadLong(msg);
  conn->gameStateBit = static_cast<uint8_t>(MSG_ReadBit(msg));
  if (msg->overflowed) return;
  // Reached only when the whole gamestate was read. The system info dvars are set before
  // CL_BeginLoading, so loading starts with the server's values.
  CL_UpdateServerId();
  CL_ApplySystemInfo(localClient);
  CL_BeginLoading(localClient, cs->mapName, cs->gameType);
  Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 0);
  CL_RestoreMigrationState(localClient);
}

// Server commands

void CL_ParseBinaryServerCommand(int, NetMsg* msg, bool store, char* buffer, int size) {
  // The length is sent as 16 bits. Without the cast, 0x9000 would come out negative and pass the
  // upper limit checks below. The 4 is the header written in front of the data.
  const int length = static_cast<uint16_t>(MSG_ReadShort(msg));
  static uint8_t data[CL_BINARY_COMMAND_MAX];
  if (msg->overflowed || length > CL_BINARY_COMMAND_MAX || length + 4 > size) {
    CL_ParseError("\x1f" "Invalid binary server command");
  }
  MSG_ReadData(msg, data, length);
  if (msg->overflowed) CL_ParseError("\x1f" "Invalid binary server command");
  // A command already received is still read in full, because the next one starts right after it.
  if (!store) return;
  // The stored form is 'Z', a zero, the length with its low byte first, then the data. As a C
  // string it reads "Z", and the length is needed to find the end: 300 is stored as 0x2C, 0x01.
  buffer[0] = 'Z';
  buffer[1] = 0;
  buffer[2] = static_cast<char>(length & 0xFF);
  buffer[3] = static_cast<char>(length >> 8);
  memcpy(buffer + 4, data, static_cast<size_t>(length));
}

void CL_ParseServerCommands(int localClient, NetMsg* msg, int count) {
  ClientConnection* conn = &g_clConn[localClient];
  // Commands are numbered in a row from this value and may repeat ones already received. With 10
  // as the last sequence, a first of 9 and a count of 4, commands 9 and 10 are read and skipped,
  // and 11 and 12 are stored.
  const int32_t first = MSG_ReadLong(msg);
  const uint8_t flag = static_cast<uint8_t>(MSG_ReadBit(msg));
  // A sequence the counter cannot reach is a forged message, not a wrap.
  if (count > 0 && first > INT32_MAX - (count - 1)) CL_ParseError("\x1f" "Invalid server command sequence");
  static char text[CL_COMMAND_SIZE];
  for (int i = 0; i < count && !msg->overflowed; i++) {
    const int32_t sequence = first + i;
    const bool isNew = sequence > conn->serverCommandSequence;
    const int slot = sequence & CL_RELIABLE_MASK;
    if (MSG_ReadBit(msg)) {
      CL_ParseBinaryServerCommand(localClient, msg, isNew, conn->serverCommands[slot], CL_COMMAND_SIZE);
    } else {
      MSG_ReadStringToBuffer(msg, text, sizeof(text));
      if (isNew) I_strncpy(conn->serverCommands[slot], text, CL_COMMAND_SIZE);
    }
    // The sequence moves only after a complete read, so a command cut off by an overflow still
    // counts as new when it is sent again.
    if (isNew && !msg->overflowed) {
      conn->serverCommandSequence = sequence;
      // One flag bit is sent for the whole batch, and each new command in it gets a copy.
      conn->serverCommandFlags[slot] = flag;
    }
  }
}

void CL_ParseMatchList(int, NetMsg* msg) {
  const int count = MSG_ReadByte(msg);
  if (count >= CL_MATCH_LIST_MAX) CL_ParseError("EXE_TRANSMITERROR");
  for (int i = 0; i < count; i++) {
    g_clMatchList.playerIds[i] = static_cast<uint64_t>(MSG_ReadInt64(msg));
    g_clMatchList.values[i] = static_cast<uint16_t>(MSG_ReadShort(msg));
  }
  // The entries were written while reading, so after an overflow some hold no real data. A count
  // of 0 hides them.
  g_clMatchList.count = msg->overflowed ? 0 : count;
}

// Snapshots

bool CL_IsDeltaBaseUsable(const ClientSnapshotState* state, const ClientSnapshot* base, int deltaNum) {
  // The slot may by now hold another message or have been marked invalid for a lost one, so the
  // number must match as well.
  if (!base->valid || base->messageNum != deltaNum) return false;
  // Snapshots share the ring, so a base lasts only until the counter has gone round to it. The
  // margin leaves room for a full new snapshot, whose entities are written while the base is still
  // being read.
  if (state->parseEntitiesNum - base->firstEntity > CL_MAX_PARSE_ENTITIES - CL_MAX_BASELINE_ENTITIES) return false;
  const int maxClients = Dvar_GetIntByHash(CL_DVAR_MAX_CLIENTS);
  if (state->parseClientsNum - base->firstClient > CL_MAX_PARSE_CLIENTS - maxClients) return false;
  if (state->agentCapacity && state->parseAgentsNum - base->firstAgent > CL_MAX_PARSE_AGENTS - CL_MAX_AGENTS_DEFAULT) {
    return false;
  }
  // The new set goes where the sixteenth set after the base's is: then the base is gone.
  return state->parseOmnvarsNum - base->firstOmnvar < CL_MAX_PARSE_OMNVARS;
}

namespace {

// Looks only at the entities stored so far for the new snapshot, so a complete search needs the
// whole list parsed. Null when the number is not there.
const EntityState* CL_FindSnapshotEntity(const SnapshotParse& p, int number) {
  for (int i = 0; i < p.snap->numEntities; i++) {
    const EntityState* es = (p.snap->snapFlags & CL_SNAPFLAG_BASELINE)
                                ? &p.bl->entities[i]
                                : &p.st->parseEntities[(p.snap->firstEntity + i) & (CL_MAX_PARSE_ENTITIES - 1)];
    if (es->number == number) return es;
  }
  return nullptr;
}

// Returns the next free slot without claiming it; CL_AdvanceEntityStore does that. An entity found
// to be removed is thus dropped by not advancing, and the next one reuses its slot. The ring may
// overwrite its oldest entries, but the baseline list has a fixed end and is checked.
EntityState* CL_NextEntityStore(const SnapshotParse& p) {
  if (p.snap->snapFlags & CL_SNAPFLAG_BASELINE) {
    if (p.bl->entityCount >= CL_MAX_BASELINE_ENTITIES) {
      CL_ParseError("\x1f" "CL_ParsePacketEntities: more than 1024 baseline entities");
    }
    return &p.bl->entities[p.bl->entityCount];
  }
  return &p.st->parseEntities[p.st->parseEntitiesNum & (CL_MAX_PARSE_ENTITIES - 1)];
}

void CL_AdvanceEntityStore(const SnapshotParse& p) {
  if (p.snap->snapFlags & CL_SNAPFLAG_BASELINE) {
    p.bl->entityCount++;
  } else {
    p.st->parseEntitiesNum++;
  }
  p.snap->numEntities++;
}

bool CL_IsSoundAliasEvent(const EntityState& es) {
  // An event entity carries its event number in its type, added to ET_EVENTS.
  return es.eType == static_cast<int>(ET_EVENTS) + static_cast<int>(EV_SOUND_ALIAS) ||
         es.eType == static_cast<int>(ET_EVENTS) + static_cast<int>(EV_SOUND_ALIAS_AS_MASTER);
}

void CL_DeltaEntity(const SnapshotParse& p, NetMsg* msg, const EntityState* from, int number) {
  // Copied because the source can lie in the same store that the result is written to.
  const EntityState base = *from;
  EntityState* to = CL_NextEntityStore(p);
  // True means the entity was removed: the slot is not claimed and the snapshot does not count it.
  if (MSG_ReadDeltaEntity(msg, p.snap->serverTime, &base, to, number, p.snap->newEntity != 0)) return;
  // A sound event at exactly zero that names another entity takes its position from that entity.
  // Its number is noted for CL_FixZeroOrigins because the other entity may come later in the list.
  // Once the list is full, further events keep the zero origin.
  if (CL_IsSoundAliasEvent(*to) && to->otherEntityNum != MSG_ENTITY_NONE && to->pos.trBase[0] == 0.0f &&
      to->pos.trBase[1] == 0.0f && to->pos.trBase[2] == 0.0f && p.snap->zeroOrigins->count < CL_MAX_ZERO_ORIGIN) {
    p.snap->zeroOrigins->numbers[p.snap->zeroOrigins->count++] = to->number;
  }
  // The bit is in the stream only for a new corpse, so the two tests before the read must stay in
  // front of it. When set, the corpse takes the player's origin and client number, which is why
  // the player state is parsed before the entities.
  if (p.snap->newEntity && to->eType == ET_CORPSE && MSG_ReadBit(msg) == 1) {
    memcpy(to->pos.trBase, p.snap->ps.origin, sizeof(to->pos.trBase));
    to->clientNum = p.snap->ps.clientNum;
  }
  CL_AdvanceEntityStore(p);
}

void CL_FixZeroOrigins(const SnapshotParse& p) {
  for (int i = 0; i < p.snap->zeroOrigins->count; i++) {
    EntityState* es = const_cast<EntityState*>(CL_FindSnapshotEntity(p, p.snap->zeroOrigins->numbers[i]));
    if (!es) continue;
    const int related = es->otherEntityNum;
    // For the snapshot's own player the origin comes from the player state, without a search of
    // the entity list.
    if (related >= 0 && related < MSG_MAX_CLIENTS && related == p.snap->ps.clientNum) {
      memcpy(es->pos.trBase, p.snap->ps.origin, sizeof(es->pos.trBase));
      continue;
    }
    // If the related entity is not in this snapshot, the event keeps its zero origin.
    if (const EntityState* source = CL_FindSnapshotEntity(p, related)) {
      memcpy(es->pos.trBase, source->pos.trBase, sizeof(es->pos.trBase));
    }
  }
}

void CL_ParsePacketEntities(const SnapshotParse& p, NetMsg* msg) {
  ClientSnapshot* snap = p.snap;
  // Taken before anything is stored, since this is where the snapshot's run in the ring begins.
  snap->firstEntity = p.st->parseEntitiesNum;
  snap->numEntities = 0;
  snap->zeroOrigins->count = 0;
  const int oldCount = p.base ? (p.baseIsBaseline ? p.bl->entityCount : p.base->numEntities) : 0;
  auto oldAt = [&](int i) -> const EntityState* {
    if (p.baseIsBaseline) return &p.bl->entities[i];
    return &p.st->parseEntities[(p.base->firstEntity + i) & (CL_MAX_PARSE_ENTITIES - 1)];
  };
  // A baseline snapshot stores into the list it reads from only when it has no base.
  static EntityState s_oldCopy;
  int oldIndex = 0;
  // The end mark must be above every entity number, so that a finished old list never looks
  // smaller than a new number.
  int oldNum = oldIndex < oldCount ? oldAt(oldIndex)->number : CL_ENTITY_LIST_END;
  auto copyOld = [&]() {
    // Goes through a copy because source and target are slots of the same store.
    s_oldCopy = *oldAt(oldIndex);
    *CL_NextEntityStore(p) = s_oldCopy;
    CL_AdvanceEntityStore(p);
  };
  auto nextOld = [&]() {
    oldIndex++;
    oldNum = oldIndex < oldCount ? oldAt(oldIndex)->number : CL_ENTITY_LIST_END;
  };
  int newEntities = 0;
  for (;;) {
    // Merges two lists in ascending order: the base's entities and the numbers in the message.
    // With 3, 5 and 9 in the base and 5 and 7 in the message, 3 is copied, 5 is updated, 7 is new
    // and 9 is copied at the end. MSG_ENTITY_NONE closes the message's list.
    const int newNum = MSG_ReadEntityIndex(msg, MSG_ENTITY_NUM_BITS);
    if (msg->overflowed || newNum == MSG_ENTITY_NONE) break;
    if (msg->readcount > msg->cursize) CL_ParseError("\x1f" "CL_ParsePacketEntities: end of message");
    while (oldNum < newNum) {
      copyOld();
      nextOld();
    }
    if (oldNum == newNum) {
      CL_DeltaEntity(p, msg, oldAt(oldIndex), newNum);
      nextOld();
      continue;
    }
    EntityState start{};
    // A constant baseline is picked by the count of new entities so far, not by entity number, so
    // both sides must count alike. That is why newEntities also rises for an entity that then
    // turns out to be removed.
    const EntityState* constant =
        (snap->snapFlags & CL_SNAPFLAG_CONST_BASELINES) ? ConstBaselines_Get(newEntities) : nullptr;
    if (constant) {
      start = *constant;
    } else {
      // The zeroed field would otherwise name entity 0.
      start.otherEntityNum = MSG_ENTITY_NONE;
    }
    newEntities++;
    start.number = static_cast<uint16_t>(newNum);
    // Set for this one call only: it tells CL_DeltaEntity that the entity is new, which also
    // decides whether a corpse bit is read.
    snap->newEntity = 1;
    CL_DeltaEntity(p, msg, &start, newNum);
    snap->newEntity = 0;
  }
  while (oldNum != CL_ENTITY_LIST_END) {
    copyOld();
    nextOld();
  }
  // Waits for the complete list, including the entities copied over from the base.
  if (snap->zeroOrigins->count) CL_FixZeroOrigins(p);
}

// Removed clients are neither stored nor counted.
void CL_DeltaClient(const SnapshotParse& p, NetMsg* msg, const ClientState* from, int number) {
  ClientState* to = &p.st->parseClients[p.st->parseClientsNum % CL_MAX_PARSE_CLIENTS];
  if (MSG_ReadDeltaClient(msg, p.snap->serverTime, from, to, number)) return;
  p.st->parseClientsNum++;
  p.snap->numClients++;
}

// The same merge as for entities, but the base is passed in because it can differ from the
// snapshot's own.
void CL_ParsePacketClients(const SnapshotParse& p, NetMsg* msg, const ClientSnapshot* base) {
  ClientSnapshot* snap = p.snap;
  ClientSnapshotState* st = p.st;
  snap->firstClient = st->parseClientsNum;
  snap->numClients = 0;
  const int oldCount = base ? base->numClients : 0;
  auto oldAt = [&](int i) { return &st->parseClients[(base->firstClient + i) % CL_MAX_PARSE_CLIENTS]; };
  auto store = [&]() { return &st->parseClients[st->parseClientsNum % CL_MAX_PARSE_CLIENTS]; };
  int oldIndex = 0;
  auto oldNum = [&]() { return oldIndex < oldCount ? static_cast<int>(oldAt(oldIndex)->clientNum) : CL_ENTITY_LIST_END; };
  auto copyOld = [&]() {
    const ClientState copy = *oldAt(oldIndex++);
    *store() = copy;
    st->parseClientsNum++;
    snap->numClients++;
  };
  // A 1 bit comes before each changed client and a 0 ends the list, so no number is reserved as an
  // end mark.
  while (MSG_ReadBit(msg) == 1 && !msg->overflowed) {
    const int number = MSG_ReadEntityIndex(msg, MSG_CLIENT_NUM_BITS);
    if (msg->readcount > msg->cursize) CL_ParseError("\x1f" "CL_ParsePacketClients: end of message");
    if (msg->overflowed) break;
    while (oldNum() < number) copyOld();
    ClientState from{};
    const ClientState* fromPtr = MSG_DefaultClientState();
    // A client in the base is read against its old state, any other against the default state. The
    // old state is copied first because the result goes into the same ring.
    if (oldNum() == number) {
      from = *oldAt(oldIndex++);
      fromPtr = &from;
    }
    CL_DeltaClient(p, msg, fromPtr, number);
  }
  while (oldNum() != CL_ENTITY_LIST_END) copyOld();
}

void CL_ParsePacketAgents(const SnapshotParse& p, NetMsg* msg) {
  ClientSnapshot* snap = p.snap;
  ClientSnapshotState* st = p.st;
  const ClientSnapshot* base = p.baseIsBaseline ? nullptr : p.base;
  snap->firstAgent = st->parseAgentsNum;
  snap->numAgents = 0;
  const int oldCount = base ? base->numAgents : 0;
  auto oldAt = [&](int i) { return &st->parseAgents[(base->firstAgent + i) % CL_MAX_PARSE_AGENTS]; };
  auto store = [&]() { return &st->parseAgents[st->parseAgentsNum % CL_MAX_PARSE_AGENTS]; };
  int oldIndex = 0;
  auto oldNum = [&]() { return oldIndex < oldCount ? static_cast<int>(oldAt(oldIndex)->agentNum) : CL_ENTITY_LIST_END; };
  auto copyOld = [&]() {
    const AgentState copy = *oldAt(oldIndex++);
    *store() = copy;
    st->parseAgentsNum++;
    snap->numAgents++;
  };
  while (MSG_ReadBit(msg) == 1 && !msg->overflowed) {
    const int number = MSG_ReadEntityIndex(msg, MSG_AGENT_NUM_BITS);
    if (msg->readcount > msg->cursize) CL_ParseError("\x1f" "CL_ParsePacketAgents: end of message");
    if (msg->overflowed) break;
    while (oldNum() < number) copyOld();
    AgentState from{};
    if (oldNum() == number) from = *oldAt(oldIndex++);
    // On removal the counter stays put, so the next agent is written over this slot. An agent that
    // the base lacks is read against a zeroed state.
    if (MSG_ReadDeltaAgent(msg, snap->serverTime, &from, store(), number)) continue;
    st->parseAgentsNum++;
    snap->numAgents++;
  }
  while (oldNum() != CL_ENTITY_LIST_END) copyOld();
}

void CL_ParseOmnvars(const SnapshotParse& p, NetMsg* msg, bool useBase) {
  static ClientOmnvarSet s_defaults;
  const ClientOmnvarSet* from;
  ClientOmnvarSet copy;
  if (useBase && p.base && !p.baseIsBaseline) {
    copy = p.st->parseOmnvars[p.base->firstOmnvar & (CL_MAX_PARSE_OMNVARS - 1)];
    from = &copy;
  } else {
    Omnvar_CopyGlobalDefaults(s_defaults.slots);
    // One array holds both kinds: the global omnvars first, then the client's own.
    Omnvar_CopyClientDefaults(s_defaults.slots + Omnvar_GetGlobalCount());
    from = &s_defaults;
  }
  p.snap->firstOmnvar = p.st->parseOmnvarsNum;
  ClientOmnvarSet* to = &p.st->parseOmnvars[p.st->parseOmnvarsNum & (CL_MAX_PARSE_OMNVARS - 1)];
  // Each snapshot stores a full set in one ring slot, so a later delta needs only that slot and
  // not the chain of snapshots before it.
  MSG_ReadDeltaClientOmnvars(msg, p.snap->serverTime, from->slots, to->slots);
  p.st->parseOmnvarsNum++;
}

void CL_ParseSideBlock(const SnapshotParse& p, NetMsg* msg) {
  p.snap->sideBlockPresent = 1;
  // Recorded before the counter moves, so that a later delta finds the slot written below.
  p.snap->sideBlockPosition = p.st->parseSideBlocksNum;
  // A copy by value, since for a baseline snapshot the source and the target can be the same
  // record.
  ClientSideBlock from{};
  if (p.base) {
    from = p.baseIsBaseline ? p.bl->sideBlock
                            : p.st->sideBlocks[p.base->sideBlockPosition & (CL_SIDE_BLOCK_RING - 1)];
  }
  ClientSideBlock* to;
  if (p.snap->snapFlags & CL_SNAPFLAG_BASELINE) {
    to = &p.bl->sideBlock;
  } else {
    to = &p.st->sideBlocks[p.st->parseSideBlocksNum & (CL_SIDE_BLOCK_RING - 1)];
    // Starts again at 0 before the signed counter can overflow.
    p.st->parseSideBlocksNum = p.st->parseSideBlocksNum >= 0x7FFFFFFE ? 0 : p.st->parseSideBlocksNum + 1;
  }
  CG_ReadSnapshotSideBlock(p.localClient, msg, from.words, to->words, CL_SIDE_BLOCK_WORDS);
}

// Searches from the newest sent packet back to the first whose server time is not past the command
// time the server reports. The ping is the time since that packet was sent: at realtime 5000, one
// sent at 4940 gives 60. It reads st->snap, so the new snapshot must be in place first.
int CL_FindPing(const ClientSnapshotState* st, const ClientConnection* conn) {
  for (int i = 1; i <= CL_PACKET_BACKUP; i++) {
    const ClientOutPacket& packet = st->outPackets[(conn->netchan.outgoingSequence - i) & CL_PACKET_MASK];
    if (packet.serverTime <= st->snap.ps.commandTime) return g_clRuntime.realtime - packet.realtime;
  }
  return CL_NO_PING;
}

}  // namespace

// On false, CL_ParseServerOps marks the packet as overflowed, and CL_PacketEvent then takes back
// its sequence numbers.
bool CL_ParseSnapshot(int localClient, NetMsg* msg) {
  ClientConnection* conn = &g_clConn[localClient];
  SnapshotParse p{localClient, &g_clSnap[localClient], &g_clBaselines[localClient], &s_clNewSnap, nullptr, false};
  ClientSnapshot* snap = &s_clNewSnap;
  memset(snap, 0, sizeof(*snap));
  ClientZeroOriginList zeroOrigins{};
  snap->zeroOrigins = &zeroOrigins;
  snap->serverCommandNum = conn->serverCommandSequence;
  snap->serverTime = MSG_ReadLong(msg);
  snap->messageNum = conn->serverMessageSequence;
  const int delta = MSG_ReadByte(msg);
  // The byte is a distance back: message 100 with 3 is a delta from message 97. A 0 means no base,
  // held as -1.
  snap->deltaNum = delta ? snap->messageNum - delta : -1;
  snap->snapFlags = MSG_ReadByte(msg);
  if (msg->overflowed) return false;
  // A baseline snapshot replaces the stored entity list, so its entities are stored from the start
  // again.
  if (snap->snapFlags & CL_SNAPFLAG_BASELINE) p.bl->entityCount = 0;
  // Without a delta base, an ordinary snapshot is read against the saved baseline and fails if
  // there is none. A baseline snapshot is read against nothing.
  if (snap->deltaNum < 1) {
    if (!(snap->snapFlags & CL_SNAPFLAG_BASELINE)) {
      // A baseline without entities is still a baseline.
      if (!p.bl->snap.valid) return false;
      p.base = &p.bl->snap;
      p.baseIsBaseline = true;
    }
  } else {
    const ClientSnapshot* base = &p.st->snapshots[snap->deltaNum & CL_PACKET_MASK];
    if (!CL_IsDeltaBaseUsable(p.st, base, snap->deltaNum)) return false;
    p.base = base;
    // A baseline snapshot's entities and side block are in the baseline records.
    p.baseIsBaseline = (base->snapFlags & CL_SNAPFLAG_BASELINE) != 0;
  }
  snap->valid = 1;
  const bool psAgainstBase = MSG_ReadBit(msg) == 1;
  if (psAgainstBase && !p.base) return false;
  const MsgClientContext context{localClient, static_cast<int>(conn->clientNum)};
  static PlayerState s_basePs;
  const PlayerState* psFrom = nullptr;
  if (psAgainstBase) {
    s_basePs = p.base->ps;
    psFrom = &s_basePs;
  }
  MSG_ReadDeltaPlayerstate(&context, msg, snap->serverTime, psFrom, &snap->ps, true);
  // The view kick scale is the server's alone and never sent; the client's damage kick takes
  // the scale every player starts with, not the zero of an unsent member.
  snap->ps.viewKickScale = 1.0f;
  ClientScoreBlock scoresFrom{};
  const bool scoresBase = p.base && !p.baseIsBaseline;
  if (scoresBase) scoresFrom = p.base->scores;
  MSG_ReadClientScores(msg, scoresBase ? &scoresFrom : nullptr, &snap->scores);
  CL_ParseOmnvars(p, msg, delta != 0);
  MSG_ClearLastEntityNum(msg);
  CL_ParsePacketEntities(p, msg);
  MSG_ClearLastEntityNum(msg);
  const ClientSnapshot* clientBase = p.baseIsBaseline ? nullptr : p.base;
  // A snapshot without a delta base sends a distance of its own for the clients, where 0 means
  // that they have no base.
  if (!delta) {
    const int back = MSG_ReadByte(msg);
    clientBase = back ? &p.st->snapshots[(snap->messageNum - back) & CL_PACKET_MASK] : nullptr;
  }
  CL_ParsePacketClients(p, msg, clientBase);
  MSG_ClearLastEntityNum(msg);
  CL_ParsePacketAgents(p, msg);
  CG_ParseGlassStates(localClient, msg);
  CL_ParseSideBlock(p, msg);
  // One check covers all the reads above. Nothing has been made current yet, so values read past
  // the end are simply left behind.
  if (msg->overflowed) return false;

  ClientSnapshotState* st = p.st;
  // The list lives on this function's stack, so the pointer must be gone before the snapshot is
  // copied.
  snap->zeroOrigins = nullptr;
  if (st->snap.valid) {
    // Messages missed since the last snapshot have their slots marked invalid, so that no older
    // snapshot there passes for one of them. Going from 40 to 43 clears the slots of 41 and 42. A
    // longer gap is cut to one round of the ring.
    int old = st->snap.messageNum + 1;
    if (snap->messageNum - old >= CL_PACKET_BACKUP) old = snap->messageNum - (CL_PACKET_BACKUP - 1);
    for (; old < snap->messageNum; old++) {
      if ((old & CL_PACKET_MASK) != (snap->messageNum & CL_PACKET_MASK)) st->snapshots[old & CL_PACKET_MASK].valid = 0;
    }
  }
  if (snap->snapFlags & CL_SNAPFLAG_BASELINE) p.bl->snap = *snap;
  // Must be read before the next line replaces the snapshot it comes from.
  st->oldFrameServerTime = st->snap.serverTime;
  st->snap = *snap;
  st->snap.ping = CL_FindPing(st, conn);
  // Stores st->snap rather than the parsed one, so the history entry has the ping as well.
  st->snapshots[snap->messageNum & CL_PACKET_MASK] = st->snap;
  st->latestArrivalTime = g_clRuntime.realtime;
  st->newSnapshots = 1;
  return true;
}

// Prediction history

void CL_RecordPredictionHistory(ClientSnapshotState* state, int time) {
  // historyIndex is the next slot to write, so the newest entry is the one before it. Adding the
  // size first keeps index 0 from giving a negative remainder.
  const int newest = (state->historyIndex + CL_PREDICTION_HISTORY - 1) % CL_PREDICTION_HISTORY;
  // A second call for the same time changes nothing, and the first record stands.
  if (state->history[newest].time == time) return;
  ClientPredictionEntry* entry = &state->history[state->historyIndex];
  entry->time = time;
  memcpy(entry->values, state->predictedSent, sizeof(state->predictedSent));
  memcpy(entry->values + 3, state->predictedMore, sizeof(state->predictedMore));
  memcpy(entry->words, state->predictedWords, sizeof(entry->words));
  state->historyIndex = (state->historyIndex + 1) % CL_PREDICTION_HISTORY;
}

bool CL_FindPredictionHistory(const ClientSnapshotState* state, int time, PlayerState* ps) {
  // Searches from newest to oldest and takes the first entry that is not later than the time asked
  // for: with entries at 100, 150 and 200, time 180 gives 150. Only the origin, velocity, bobCycle
  // and psMember050 are written; the rest of ps stays as the caller filled it.
  for (int i = 1; i <= CL_PREDICTION_HISTORY; i++) {
    const ClientPredictionEntry& entry = state->history[(state->historyIndex + CL_PREDICTION_HISTORY - i) % CL_PREDICTION_HISTORY];
    // A time of 0 is an entry never written: a fresh history holds no prediction.
    if (entry.time == 0 || entry.time > time) continue;
    memcpy(ps->origin, entry.values, sizeof(ps->origin));
    memcpy(ps->velocity, entry.values + 3, sizeof(ps->velocity));
    ps->bobCycle = static_cast<uint32_t>(entry.words[0]) & 0xFFFFu;
    ps->psMember050 = entry.words[1];
    return true;
  }
  return false;
}

bool CL_GetPredictedPlayerStateAtTime(int localClient, int commandTime, PlayerState* out) {
  if (localClient < 0 || localClient >= CL_MAX_LOCAL_CLIENTS) return false;
  return CL_FindPredictionHistory(&g_clSnap[localClient], commandTime, out);
}

// Messages

void CL_ParseServerOps(int localClient, NetMsg* decoded, NetMsg* msg) {
  for (;;) {
    // decoded holds the unpacked ops, while msg is the packet itself, used here to report failure
    // to the caller.
    if (decoded->overflowed || msg->overflowed) break;
    const int op = static_cast<int>(MSG_ReadBits(decoded, 3));
    if (decoded->overflowed) break;
    bool failed = false;
    switch (op) {
      case SVOP_GAMESTATE: CL_ParseGamestate(localClient, decoded); break;
      case SVOP_SERVERCOMMAND: CL_ParseServerCommands(localClient, decoded, 1); break;
      // Seven bits plus one give a batch of 1 to 128 commands.
      case SVOP_SERVERCOMMANDS: CL_ParseServerCommands(localClient, decoded, static_cast<int>(MSG_ReadBits(decoded, 7)) + 1); break;
      case SVOP_MATCHLIST: CL_ParseMatchList(localClient, decoded); break;
      case SVOP_MATCHDATA:
        MSG_ReadStringToBuffer(decoded, g_clMatchData.ddlName, CL_MATCH_DATA_NAME_SIZE);
        MSG_ReadData(decoded, g_clMatchData.data, CL_MATCH_DATA_SIZE);
        // Leaves only the switch. The test at the top of the loop then sees the overflow, so the
        // data is neither marked present nor acknowledged.
        if (decoded->overflowed) break;
        g_clMatchData.present = 1;
        CL_AddReliableCommand(localClient, "matchdatadone");
        break;
      case SVOP_SNAPSHOT:
        // A snapshot that comes before CA_PRIMED is not read and fails the packet. The state test
        // must come first.
        failed = g_clLocal[localClient].connectionState < CA_PRIMED || !CL_ParseSnapshot(localClient, decoded);
        break;
      case SVOP_EOF:
        // The only successful way out. Any other end of the loop falls through to the failure
        // marking below.
        if (!decoded->overflowed) return;
        break;
      default: failed = true; break;
    }
    if (failed) break;
  }
  MSG_DiscardRemaining(msg);
  msg->overflowed = 1;
}

void CL_ParseServerMessage(int localClient, NetMsg* msg, bool compressed) {
  if (g_clLocal[localClient].connectionState == CA_DISCONNECTED) {
    MSG_DiscardRemaining(msg);
    return;
  }
  const int rest = msg->cursize - msg->readcount;
  const uint8_t* data = msg->data + msg->readcount;
  int length;
  const uint8_t* decodedData;
  if (compressed) {
    length = rest > 0 ? CL_Inflate(data, rest) : 0;
    decodedData = s_clInflated;
  } else {
    length = rest > 0 ? Huff_Decompress(data, rest, s_clDecoded, sizeof(s_clDecoded)) : 0;
    // A negative length is an error that drops here for Huffman data, while a failed inflate goes
    // on and is marked as overflowed below.
    if (length < 0) CL_ParseError("Compressed msg overflow in CL_ParseServerMessage");
    decodedData = s_clDecoded;
  }
  NetMsg decoded;
  MSG_InitReadOnly(&decoded, decodedData, length < 0 ? 0 : length);
  if (length < 0) decoded.overflowed = 1;
  MSG_BeginReading(&decoded);
  CL_ParseServerOps(localClient, &decoded, msg);
}

bool CL_PacketEvent(int localClient, NetAdr* from, NetMsg* msg, uint32_t) {
  ClientConnection* conn = &g_clConn[localClient];
  // Four 0xFF bytes mark a packet outside the channel. It is handled in any connection state and
  // before the sender is compared with the server's address.
  if (msg->cursize >= 4 && msg->data[0] == 0xFF && msg->data[1] == 0xFF && msg->data[2] == 0xFF &&
      msg->data[3] == 0xFF) {
    return CL_DispatchConnectionless(localClient, *from, msg);
  }
  if (g_clLocal[localClient].connectionState < CA_CONNECTED) return false;
  if (msg->cursize < 4) return false;
  if (!NET_CompareAdr(*from, conn->netchan.remoteAddress)) return false;
  conn->lastPacketTime = g_clRuntime.realtime;
  if (!Netchan_Process(&conn->netchan, msg)) return false;
  // Kept so that a packet that fails to parse can be undone below.
  const int32_t savedSequence = conn->serverMessageSequence;
  const int32_t savedAcknowledge = conn->reliableAcknowledge;
  MSG_BeginReading(msg);
  conn->serverMessageSequence = MSG_ReadLong(msg);
  const uint32_t word = static_cast<uint32_t>(MSG_ReadLong(msg));
  // The top bit says how the rest is packed and the low 31 bits are the acknowledge: 0x80000005 is
  // a compressed message that acknowledges command 5.
  conn->reliableAcknowledge = static_cast<int32_t>(word & 0x7FFFFFFFu);
  const bool compressed = (word & 0x80000000u) != 0;
  // An acknowledge this far behind refers to commands that no longer fit in the reliable ring. The
  // client counts them all as acknowledged and skips the message.
  if (conn->reliableAcknowledge < conn->reliableSequence - CL_MAX_RELIABLE_COMMANDS) {
    conn->reliableAcknowledge = conn->reliableSequence;
    return true;
  }
  CL_ParseServerMessage(localClient, msg, compressed);
  // Restored so that the client does not go on as if it had received a message it could not use.
  // Server commands stored before the failure stay, and their own sequence keeps them from being
  // stored twice.
  if (msg->overflowed) {
    conn->serverMessageSequence = savedSequence;
    conn->reliableAcknowledge = savedAcknowledge;
  }
  return true;
}

bool CL_NetchanTransmit(int localClient, int size, const uint8_t* data) {
  return Netchan_Transmit(&g_clConn[localClient].netchan, size, data);
}

bool CL_NetchanTransmitNextFragment(int localClient) {
  return Netchan_TransmitNextFragment(&g_clConn[localClient].netchan);
}
