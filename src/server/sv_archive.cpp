/*
 * Encodes the connected clients, agents, scriptable state and entities once per server tick into a
 * byte ring, and decodes old frames on demand so that past moments can be played or queried. A
 * tick writes either a keyframe or a delta against a recent keyframe, and decoded frames land in
 * ring caches that the writer and the readers share. Readers append at the svs counters, while the
 * writer appends at a private copy that is published after its frame is coded. That copy has to be
 * refreshed with SV_CopyCachedSnapshotCounters if readers decoded since the last tick. Pointers
 * into the caches stay valid until later appends come round to the same slots.
 */
#include "server/sv_archive.h"

#include <algorithm>
#include <cstring>

#include "bgame/bg_trajectory.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "game/g_snapshot_parts.h"
#include "net/msg.h"
#include "net/net_signature.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_history.h"

namespace {

constexpr uint32_t EF_NOT_ARCHIVED = 1u << 29;

// The five cache counters, as the svs record and the writer's header copy hold them.
struct SvCacheCounters {
  // Running indexes, not slot numbers: the slot is the index modulo the size of its cache. An
  // entry made at index i is intact until the counter goes past i plus that size, which is how the
  // code tells whether a cached range still holds its data.
  int32_t frames;
  int32_t entities;
  int32_t clients;
  int32_t agents;
  int32_t scriptables;
};

struct SvArchiveGlobals {
  uint8_t archivedSnapshotBuffer[SV_ARCHIVE_BUFFER_SIZE];
  ArchivedSnapshotFrame archivedSnapshotFrames[SV_ARCHIVED_FRAMES];
  CachedSnapshotFrame cachedSnapshotFrames[SV_CACHED_FRAMES];
  ArchivedEntity cachedSnapshotEntities[SV_CACHED_ENTITIES];
  CachedSnapshotClient cachedSnapshotClients[SV_CACHED_CLIENTS];
  AgentState cachedSnapshotAgents[SV_CACHED_AGENTS];
  // One slot takes G_SCRIPTABLE_STATE_SIZE copied bytes, so that size must not exceed the 504
  // given here.
  uint8_t cachedSnapshotScriptables[SV_CACHED_SCRIPTABLES][504];
  uint8_t message[SV_ARCHIVE_MESSAGE_SIZE];
  SvCacheCounters svsHeader;
  // Null when the tick wrote a delta, because a delta leaves no cache record.
  CachedSnapshotFrame* writtenKeyframe;  // the cache record of the keyframe being written
  uint8_t zeroScriptable[G_SCRIPTABLE_STATE_SIZE];
};

SvArchiveGlobals s_arch;

// Each tick's frame is a delta against one keyframe for 20 ticks: an entity that did not move
// since the last tick codes as it did then. One slot per entity number keeps that coding with
// the state and the base it was made from.
constexpr int SV_ARCHIVE_DELTA_OPS = 64;

struct SvArchivedDeltaSlot {
  ArchivedEntity to;
  // Compared with the cache's generation, so raising that one number empties all slots at once.
  uint32_t generation;  // 0: empty
  int32_t baseFrame;    // the keyframe's number, or -1 for the zero baselines
  int32_t baseFirst;
  int16_t opCount;
  // The room a replay needs in the message; with less left, the entry is coded in full instead.
  int16_t maxBytes;
  // The entry's writes without the first one, for which MSG_ReplayEntityEntry gets the entity
  // number instead.
  MsgWriteOp ops[SV_ARCHIVE_DELTA_OPS];
};

struct SvArchivedDeltaCache {
  uint32_t generation = 1;  // a new one for every archive reset or origin base
  float originBase[3];
  bool disabledForTest;
  int32_t replays;
  SvArchivedDeltaSlot slots[MAX_GENTITIES];
};

SvArchivedDeltaCache s_archDeltas;

SvCacheCounters SV_SvsCounters() {
  return {g_svs.nextCachedSnapshotFrames, g_svs.nextCachedSnapshotEntities, g_svs.nextCachedSnapshotClients,
          g_svs.nextCachedSnapshotAgents, g_svs.nextCachedSnapshotScriptables};
}

// While this buffer exists the archive neither takes new frames nor plays old ones.
bool SV_MigrationBufferExists() { return NET_GetMigrationBuffer() != nullptr; }

// Every counter stops the process before it wraps.
void SV_GrowCounter(int32_t* counter, const char* text) {
  // The test comes before the increment, so a counter can reach the limit but not pass it. The
  // slot functions take the counter modulo a cache size, and a counter that wrapped to a negative
  // value would index before the array.
  if (*counter >= SV_ARCHIVE_COUNTER_LIMIT) Com_Error(ERR_FATAL, "\x1f%s", text);
  (*counter)++;
}

struct CounterNames {
  const char* frames;
  const char* entities;
  const char* clients;
  const char* agents;
  const char* scriptables;
};

// Two sets of texts, so that the fatal error tells whether a reader or the writer ran into the
// limit.
constexpr CounterNames kReadNames = {
    "svs.nextCachedSnapshotFrames wrapped", "svs.nextCachedSnapshotEntities wrapped",
    "svs.nextCachedSnapshotClients wrapped", "svs.nextCachedSnapshotAgents wrapped",
    "svs nextCachedSnapshotScriptables wrapped"};
constexpr CounterNames kWriteNames = {
    "svsHeader.nextCachedSnapshotFrames wrapped", "svsHeader.nextCachedSnapshotEntities wrapped",
    "svsHeader.nextCachedSnapshotClients wrapped", "svsHeader.nextCachedSnapshotAgents wrapped",
    "svsHeader nextCachedSnapshotScriptables wrapped"};

// The counters a cache operation appends at: svs for readers, the header copy for the writer.
struct CacheCursor {
  // Pointers rather than values: an append fills the slot at the current index and then grows the
  // counter, and whoever holds the same cursor sees the new position, also after a nested decode.
  int32_t* frames;
  int32_t* entities;
  int32_t* clients;
  int32_t* agents;
  int32_t* scriptables;
  const CounterNames* names;
};

CacheCursor SV_ReadCursor() {
  return {&g_svs.nextCachedSnapshotFrames,  &g_svs.nextCachedSnapshotEntities, &g_svs.nextCachedSnapshotClients,
          &g_svs.nextCachedSnapshotAgents,  &g_svs.nextCachedSnapshotScriptables, &kReadNames};
}

// Appends made here stay invisible to readers until SV_RestoreCachedSnapshotCounters copies the
// header to svs.
CacheCursor SV_WriteCursor() {
  SvCacheCounters* h = &s_arch.svsHeader;
  return {&h->frames, &h->entities, &h->clients, &h->agents, &h->scriptables, &kWriteNames};
}

ArchivedEntity* SV_EntitySlot(int32_t index) { return &s_arch.cachedSnapshotEntities[index % SV_CACHED_ENTITIES]; }
CachedSnapshotClient* SV_ClientSlot(int32_t index) { return &s_arch.cachedSnapshotClients[index % SV_CACHED_CLIENTS]; }
AgentState* SV_AgentSlot(int32_t index) { return &s_arch.cachedSnapshotAgents[index % SV_CACHED_AGENTS]; }
uint8_t* SV_ScriptableSlot(int32_t index) { return s_arch.cachedSnapshotScriptables[index % SV_CACHED_SCRIPTABLES]; }

// A cached frame whose ranges still hold its data, with room kept for depth more decodes.
bool SV_CachedFrameSafe(const CachedSnapshotFrame* f, int depth) {
  // A frame passes at depth 0 if it starts at most 9 full entity frames and 18 full client, agent
  // and scriptable frames behind the counters; each level of depth takes one frame off that. With
  // the client counter at 1000, the first client must be at 676 or later for depth 0, and at 694
  // or later for depth 1. The margin keeps a base intact while the frames that depend on it are
  // appended. The 64-bit depth makes these sums 64-bit too.
  const int64_t d = depth;
  return f->firstEntity >= g_svs.nextCachedSnapshotEntities + (d - 9) * SV_CACHED_FRAME_ENTITIES &&
         f->firstClient >= g_svs.nextCachedSnapshotClients + (d - 18) * 18 &&
         f->firstAgent >= g_svs.nextCachedSnapshotAgents + (d - 18) * 24 &&
         static_cast<int64_t>(g_svs.nextCachedSnapshotScriptables) + d <= static_cast<int64_t>(f->scriptableIndex) + 18;
}

const CachedSnapshotFrame* SV_FindCachedFrame(int32_t archivedFrame) {
  const int32_t next = g_svs.nextCachedSnapshotFrames;
  // Runs from the newest record back, so if a frame was decoded twice the later copy, whose data
  // has more time left, is found. Records marked -1 match no real frame number.
  for (int32_t i = next - 1; i >= 0 && i >= next - SV_CACHED_FRAMES; i--) {
    const CachedSnapshotFrame* f = &s_arch.cachedSnapshotFrames[i % SV_CACHED_FRAMES];
    if (f->archivedFrame == archivedFrame) return f;
  }
  return nullptr;
}

// The frame's bytes as a message over the ring, in two pieces when it wraps.
bool SV_OpenArchivedFrame(int32_t archivedFrame, NetMsg* msg) {
  const ArchivedSnapshotFrame* rec = &s_arch.archivedSnapshotFrames[archivedFrame % SV_ARCHIVED_FRAMES];
  // A size outside this range cannot come from SV_StoreArchivedSnapshot, so the record is refused
  // before the message is set up.
  if (rec->size <= 0 || rec->size > SV_ARCHIVE_MESSAGE_SIZE) return false;
  const int pos = rec->start % SV_ARCHIVE_BUFFER_SIZE;
  // For example, a frame of 300 bytes that starts 100 bytes before the end of the ring is read as
  // 100 bytes there and 200 from the front.
  const int first = std::min(rec->size, SV_ARCHIVE_BUFFER_SIZE - pos);
  if (first < rec->size) {
    MSG_InitReadOnlySplit(msg, s_arch.archivedSnapshotBuffer + pos, first, s_arch.archivedSnapshotBuffer,
                          rec->size - first);
  } else {
    MSG_InitReadOnly(msg, s_arch.archivedSnapshotBuffer + pos, rec->size);
  }
  MSG_BeginReading(msg);
  return true;
}

SnapshotWriteContext SV_ArchiveContext() {
  SnapshotWriteContext ctx{};
  ctx.archiveMode = true;
  std::memcpy(ctx.originBase, MSG_ServerOriginBase(), sizeof(ctx.originBase));
  return ctx;
}

void SV_ArchivedEntityBaseline(int number, ArchivedEntity* out) {
  std::memset(out, 0, sizeof(*out));
  out->s.number = static_cast<uint16_t>(number);
  out->s.otherEntityNum = MSG_ENTITY_NONE;
}

void SV_ArchivedEntityFrom(const GameEntity* ent, ArchivedEntity* out) {
  out->s = ent->s;
  // Zeroed so that whatever the live entity holds there neither reaches the cached copy nor spoils
  // the byte comparison in SV_WriteArchivedEntity.
  out->s.unsentTail = 0;
  out->archFlags = ent->svFlags;
  std::memcpy(out->archVec1, ent->absBounds.centre, sizeof(out->archVec1));
  std::memcpy(out->archVec2, ent->absBounds.half, sizeof(out->archVec2));
}

bool SV_EntityIsArchived(const GameEntity* ent) {
  return ent->linked && !(static_cast<uint32_t>(ent->s.eFlags) & EF_NOT_ARCHIVED) && !(ent->svFlags & 1);
}

const GameClient* SV_ArchiveGameClient(int n) {
  // The game module sets the record size at run time, so the address is worked out in bytes.
  return reinterpret_cast<const GameClient*>(g_sv.gameClients + static_cast<size_t>(n) * g_sv.gameClientSize);
}

// ---- Writing ----

// A base keyframe within the last 20 archived frames whose cached data is still whole.
const CachedSnapshotFrame* SV_ChooseArchiveBase() {
  const SvCacheCounters& h = s_arch.svsHeader;
  for (int32_t i = h.frames - 1; i >= 0 && i >= h.frames - SV_CACHED_FRAMES; i--) {
    const CachedSnapshotFrame* f = &s_arch.cachedSnapshotFrames[i % SV_CACHED_FRAMES];
    // A keyframe that overflowed keeps its record with frame -1: it was never stored.
    if (f->fromDelta || f->archivedFrame < 0) continue;
    // With the interval of 20, a keyframe numbered 0 serves frames 1 to 20, and frame 21 finds it
    // too old and becomes a keyframe itself. The search goes on past old ones because a reader may
    // have decoded an old keyframe into a newer record.
    if (f->archivedFrame < g_svs.nextArchivedSnapshotFrames - SV_KEYFRAME_INTERVAL) continue;
    if (f->archivedFrame >= g_svs.nextArchivedSnapshotFrames) continue;
    // An exact bound without spare room is enough, since a frame coded against a base appends
    // nothing to the caches.
    const bool whole = f->firstEntity >= h.entities - SV_CACHED_ENTITIES && f->firstClient >= h.clients - SV_CACHED_CLIENTS &&
                       f->firstAgent >= h.agents - SV_CACHED_AGENTS && h.scriptables <= f->scriptableIndex + SV_CACHED_SCRIPTABLES;
    // Just the newest fitting keyframe is judged; if part of its data is overwritten, the tick
    // writes a new keyframe.
    return whole ? f : nullptr;
  }
  return nullptr;
}

const CachedSnapshotClient* SV_BaseClient(const CachedSnapshotFrame* base, int clientNum) {
  // A null base runs no iterations, so a keyframe gets null here and codes the client without a
  // predecessor.
  for (int k = 0; base && k < base->numClients; k++) {
    const CachedSnapshotClient* c = SV_ClientSlot(base->firstClient + k);
    if (c->cs.clientNum == clientNum) return c;
  }
  return nullptr;
}

const AgentState* SV_BaseAgent(const CachedSnapshotFrame* base, int agentNum) {
  for (int k = 0; base && k < base->numAgents; k++) {
    const AgentState* a = SV_AgentSlot(base->firstAgent + k);
    if (a->agentNum == agentNum) return a;
  }
  return nullptr;
}

// Walks the base's cached entities (sorted by number) alongside a rising number.
struct EntityBaseWalk {
  const CachedSnapshotFrame* base;
  int cursor = 0;
  // Numbers must be asked for in rising order, because passed entries are not visited again. With
  // 3, 7 and 9 in the base, Find(5) passes 3, stops at 7 and returns null; Find(7) then still gets
  // its entry.
  const ArchivedEntity* Find(int number) {
    while (base && cursor < base->numEntities) {
      const ArchivedEntity* e = SV_EntitySlot(base->firstEntity + cursor);
      if (e->s.number > number) return nullptr;
      cursor++;
      if (e->s.number == number) return e;
    }
    return nullptr;
  }
};

// Writes one delta entry per client, each followed by a bit that tells whether a player state
// comes next, and a 0 bit that ends the list. SV_ReadArchivedClients reads exactly this order. The
// record is null for a delta frame, which then fills no cache slots.
void SV_WriteArchivedClients(NetMsg* msg, SnapshotWriteContext* ctx, int32_t time, const CachedSnapshotFrame* base,
                             CachedSnapshotFrame* record, const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  for (int i = 0; i < g_svs.clientCount && g_sv.gameClients; i++) {
    if (g_svs.clients[i].state < CS_CONNECTED) continue;
    const GameClient* gc = SV_ArchiveGameClient(i);
    // A copy, so that the client number can be set without touching the game's own record.
    ClientState cs = gc->cs;
    cs.clientNum = static_cast<uint8_t>(i);
    // This cast relies on the player state lying at the very start of the game's client record.
    const PlayerState* ps = reinterpret_cast<const PlayerState*>(gc);
    const CachedSnapshotClient* from = SV_BaseClient(base, i);
    MSG_WriteDeltaClient(ctx, msg, time, from ? &from->cs : nullptr, &cs, true);
    const bool withPs = (ps->statusFlags & PS_STATUS_ARCHIVED) != 0;
    MSG_WriteBit(msg, withPs ? 1 : 0);
    // A base entry without a player state holds zeros, so it is not used as a predecessor; the
    // reader makes the same choice.
    if (withPs) MSG_WriteDeltaPlayerstate(ctx, msg, time, from && from->hasPlayerState ? &from->ps : nullptr, ps);
    if (record) {
      CachedSnapshotClient* slot = SV_ClientSlot(*cur.clients);
      slot->cs = cs;
      slot->hasPlayerState = withPs ? 1 : 0;
      if (withPs) {
        std::memcpy(static_cast<void*>(&slot->ps), ps, sizeof(PlayerState));
      } else {
        // Clears what an earlier client left in this ring slot.
        std::memset(static_cast<void*>(&slot->ps), 0, sizeof(PlayerState));
      }
      SV_GrowCounter(cur.clients, cur.names->clients);
      record->numClients++;
    }
  }
  MSG_WriteBit0(msg);
}

void SV_WriteArchivedAgents(NetMsg* msg, SnapshotWriteContext* ctx, int32_t time, const CachedSnapshotFrame* base,
                            CachedSnapshotFrame* record, const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  const GameLevel* level = G_GetLevel();
  for (int a = 0; level->agents && a < level->maxagents; a++) {
    const AgentState* state = &level->agents[a].state;
    if (state->agentNum == MSG_ENTITY_NONE) continue;
    MSG_WriteDeltaAgent(ctx, msg, time, SV_BaseAgent(base, state->agentNum), state, true);
    if (record) {
      *SV_AgentSlot(*cur.agents) = *state;
      SV_GrowCounter(cur.agents, cur.names->agents);
      record->numAgents++;
    }
  }
  MSG_WriteBit0(msg);
}

// One archived entry, replayed from the last tick's coding while it and its base are unchanged.
void SV_WriteArchivedEntity(NetMsg* msg, SnapshotWriteContext* ctx, int32_t time, const CachedSnapshotFrame* base,
                            const ArchivedEntity* from, const ArchivedEntity* to) {
  SvArchivedDeltaCache* cache = &s_archDeltas;
  const int number = to->s.number;
  // The mask picks one slot per entity number only if MAX_GENTITIES is a power of two.
  SvArchivedDeltaSlot* slot = &cache->slots[number & (MAX_GENTITIES - 1)];
  const int32_t baseFrame = base ? base->archivedFrame : -1;
  // The start index belongs to the key as well as the frame number, because a reader can decode
  // the same keyframe again into another part of the cache.
  const int32_t baseFirst = base ? base->firstEntity : -1;
  if (cache->disabledForTest) {
    MSG_WriteDeltaArchivedEntity(ctx, msg, time, from, to, true);
    return;
  }
  if (slot->generation != cache->generation || slot->baseFrame != baseFrame || slot->baseFirst != baseFirst ||
      std::memcmp(&slot->to, to, sizeof(*to)) != 0) {
    // One more than a slot can keep, since the first write is dropped when the coding is stored.
    MsgWriteOp ops[SV_ARCHIVE_DELTA_OPS + 1];
    MsgWriteLog log{ops, SV_ARCHIVE_DELTA_OPS + 1, 0, false};
    NetMsg recording;
    MSG_InitEntityEntryRecording(&recording, &log, number);
    MSG_WriteDeltaArchivedEntity(ctx, &recording, time, from, to, true);
    // Emptied before the outcome is known: if this coding cannot be kept, the old one must not be
    // replayed under a key that no longer fits.
    slot->generation = 0;
    int maxBytes = 0;
    const int writes = MSG_EndEntityEntryRecording(&recording, &log, &maxBytes);
    // A coding that read the time would come out differently at the next tick, so it is written
    // directly and not kept. The same goes for a recording that gave no usable writes.
    if (writes <= 0 || log.readsTime) {
      MSG_WriteDeltaArchivedEntity(ctx, msg, time, from, to, true);
      return;
    }
    slot->opCount = static_cast<int16_t>(writes - 1);
    std::memcpy(slot->ops, ops + 1, sizeof(MsgWriteOp) * static_cast<size_t>(slot->opCount));
    slot->maxBytes = static_cast<int16_t>(maxBytes);
    slot->to = *to;
    slot->baseFrame = baseFrame;
    slot->baseFirst = baseFirst;
    slot->generation = cache->generation;
  } else {
    cache->replays++;
  }
  if (msg->maxsize - msg->cursize < slot->maxBytes) {
    MSG_WriteDeltaArchivedEntity(ctx, msg, time, from, to, true);
    return;
  }
  MSG_ReplayEntityEntry(msg, number, slot->ops, slot->opCount);
}

int SV_WriteArchivedEntities(NetMsg* msg, SnapshotWriteContext* ctx, int32_t time, const CachedSnapshotFrame* base,
                             CachedSnapshotFrame* record, const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  // Kept codings were made with the old origin base and would decode to wrong positions under a
  // new one, so a change drops them all.
  if (std::memcmp(s_archDeltas.originBase, ctx->originBase, sizeof(s_archDeltas.originBase)) != 0) {
    std::memcpy(s_archDeltas.originBase, ctx->originBase, sizeof(s_archDeltas.originBase));
    // Zero marks an empty slot, so the generation skips it when it wraps.
    if (++s_archDeltas.generation == 0) s_archDeltas.generation = 1;
  }
  s_archDeltas.replays = 0;
  EntityBaseWalk walk{base};
  int count = 0;
  // Rising numbers are required here: EntityBaseWalk needs them for its base, and the cached list
  // built below is later read as sorted. An entity that is not archived gets no entry at all, and
  // its absence from the message is what makes it absent from the decoded frame.
  for (int n = 0; g_sv.gentities && n < g_sv.numEntities; n++) {
    const GameEntity* ent = &g_sv.gentities[n];
    if (!SV_EntityIsArchived(ent)) continue;
    ArchivedEntity to;
    SV_ArchivedEntityFrom(ent, &to);
    // The array index replaces the entity's own number, which guarantees the sorted order.
    to.s.number = static_cast<uint16_t>(n);
    ArchivedEntity zero;
    const ArchivedEntity* from = walk.Find(n);
    if (!from) {
      SV_ArchivedEntityBaseline(n, &zero);
      from = &zero;
    }
    SV_WriteArchivedEntity(msg, ctx, time, base, from, &to);
    count++;
    if (record) {
      *SV_EntitySlot(*cur.entities) = to;
      SV_GrowCounter(cur.entities, cur.names->entities);
      record->numEntities++;
    }
  }
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  return count;
}

}  // namespace

// Lets the writer append behind the readers' latest decodes. SV_RestoreCachedSnapshotCounters
// later overwrites the svs counters with this copy, so readers must not decode between the two
// calls, or their slots would be handed out again.
void SV_CopyCachedSnapshotCounters() { s_arch.svsHeader = SV_SvsCounters(); }

void SV_RestoreCachedSnapshotCounters() {
  const SvCacheCounters& h = s_arch.svsHeader;
  g_svs.nextCachedSnapshotFrames = h.frames;
  g_svs.nextCachedSnapshotEntities = h.entities;
  g_svs.nextCachedSnapshotClients = h.clients;
  g_svs.nextCachedSnapshotAgents = h.agents;
  g_svs.nextCachedSnapshotScriptables = h.scriptables;
}

void SV_SetArchiveDeltaSharingForTest(bool on) { s_archDeltas.disabledForTest = !on; }
int SV_GetArchiveDeltaReplaysForTest() { return s_archDeltas.replays; }

int SV_CopyArchivedFrameForTest(int32_t archivedFrame, uint8_t* out, int capacity) {
  if (!SV_ArchivedFrameIsPresent(archivedFrame)) return -1;
  const ArchivedSnapshotFrame* rec = &s_arch.archivedSnapshotFrames[archivedFrame % SV_ARCHIVED_FRAMES];
  if (rec->size > capacity) return -1;
  const int pos = rec->start % SV_ARCHIVE_BUFFER_SIZE;
  const int first = std::min(rec->size, SV_ARCHIVE_BUFFER_SIZE - pos);
  std::memcpy(out, s_arch.archivedSnapshotBuffer + pos, static_cast<size_t>(first));
  if (first < rec->size) std::memcpy(out + first, s_arch.archivedSnapshotBuffer, static_cast<size_t>(rec->size - first));
  return rec->size;
}

void SV_ResetSnapshotArchive() {
  if (++s_archDeltas.generation == 0) s_archDeltas.generation = 1;
  // Setting the counters back is what empties the archive: searches and the presence test go by
  // them, so the old bytes and records can stay where they are.
  g_svs.nextArchivedSnapshotBuffer = 0;
  g_svs.nextArchivedSnapshotFrames = 0;
  g_svs.nextCachedSnapshotEntities = 0;
  g_svs.nextCachedSnapshotClients = 0;
  g_svs.nextCachedSnapshotFrames = 0;
  g_svs.maxArchiveTime = 0;
  SV_CopyCachedSnapshotCounters();
}

// The message starts with a 1 bit and the time for a keyframe, or with a 0 bit, the base's frame
// number and the time for a delta. Clients, agents, scriptables and entities follow, and
// SV_GetCachedSnapshot must read them in the same order.
void SV_ArchiveSnapshot(NetMsg* msg) {
  const CacheCursor cur = SV_WriteCursor();
  SnapshotWriteContext ctx = SV_ArchiveContext();
  const int32_t time = g_svs.time;
  const CachedSnapshotFrame* found = SV_ChooseArchiveBase();
  CachedSnapshotFrame base{};
  if (found) base = *found;
  CachedSnapshotFrame* record = nullptr;
  if (found) {
    MSG_WriteBit0(msg);
    MSG_WriteLong(msg, base.archivedFrame);
    MSG_WriteLong(msg, time);
  } else {
    MSG_WriteBit1(msg);
    MSG_WriteLong(msg, time);
    // A keyframe is cached while it is written, so the next ticks have their base without decoding
    // it.
    record = &s_arch.cachedSnapshotFrames[*cur.frames % SV_CACHED_FRAMES];
    *record = CachedSnapshotFrame{};
    record->archivedFrame = g_svs.nextArchivedSnapshotFrames;
    record->time = time;
    record->firstEntity = *cur.entities;
    record->firstClient = *cur.clients;
    record->firstAgent = *cur.agents;
    record->hasScriptables = 1;
    record->scriptableIndex = *cur.scriptables;
    SV_GrowCounter(cur.frames, cur.names->frames);
  }
  s_arch.writtenKeyframe = record;
  const CachedSnapshotFrame* from = found ? &base : nullptr;
  SV_WriteArchivedClients(msg, &ctx, time, from, record, cur);
  SV_WriteArchivedAgents(msg, &ctx, time, from, record, cur);
  MSG_ClearLastEntityNum(msg);
  const ScriptablePartNetState* scriptable = G_GetScriptablePartNetState();
  MSG_WriteScriptablePartNetState(msg, from ? SV_ScriptableSlot(from->scriptableIndex) : s_arch.zeroScriptable, scriptable);
  if (record) {
    std::memcpy(SV_ScriptableSlot(*cur.scriptables), scriptable, G_SCRIPTABLE_STATE_SIZE);
    SV_GrowCounter(cur.scriptables, cur.names->scriptables);
  }
  SV_WriteArchivedEntities(msg, &ctx, time, from, record, cur);
}

void SV_StoreArchivedSnapshot(const NetMsg* msg) {
  // The frame counter does not move for a dropped message, so the next stored frame takes this
  // number.
  if (msg->overflowed || msg->cursize <= 0) return;
  const int32_t c = g_svs.nextArchivedSnapshotBuffer;
  const int size = msg->cursize;
  ArchivedSnapshotFrame* rec = &s_arch.archivedSnapshotFrames[g_svs.nextArchivedSnapshotFrames % SV_ARCHIVED_FRAMES];
  rec->start = c;
  rec->size = size;
  const int pos = c % SV_ARCHIVE_BUFFER_SIZE;
  const int first = std::min(size, SV_ARCHIVE_BUFFER_SIZE - pos);
  std::memcpy(s_arch.archivedSnapshotBuffer + pos, msg->data, static_cast<size_t>(first));
  if (first < size) std::memcpy(s_arch.archivedSnapshotBuffer, msg->data + first, static_cast<size_t>(size - first));
  // The wrap is a whole number of rings, so the position in the ring runs on without a jump. With
  // a ring of 1000 bytes and a wrap of 40000, a counter of 39900 plus 200 bytes becomes 100, which
  // is position 100 either way.
  g_svs.nextArchivedSnapshotBuffer = static_cast<int32_t>((static_cast<int64_t>(c) + size) % SV_ARCHIVE_COUNTER_WRAP);
  int32_t frames = g_svs.nextArchivedSnapshotFrames;
  SV_GrowCounter(&frames, "svs.nextArchivedSnapshotFrames wrapped");
  g_svs.nextArchivedSnapshotFrames = frames;
}

void SV_ArchiveTick() {
  // Frames are numbered by stored ticks, so ticks skipped here leave no gap in the numbering.
  if (g_sv.state != SS_GAME || SV_MigrationBufferExists()) return;
  NetMsg msg;
  MSG_Init(&msg, s_arch.message, SV_ARCHIVE_MESSAGE_SIZE);
  SV_ArchiveSnapshot(&msg);
  // A keyframe that is not stored must not answer for the frame number stored next.
  if (msg.overflowed && s_arch.writtenKeyframe) s_arch.writtenKeyframe->archivedFrame = -1;
  SV_RestoreCachedSnapshotCounters();
  SV_StoreArchivedSnapshot(&msg);
}

// ---- Reading ----

bool SV_ArchivedFrameIsPresent(int32_t f) {
  // The record must still be in its ring, and then the bytes must be too: large frames can fill
  // the byte ring before the records come round.
  if (f < 0 || f >= g_svs.nextArchivedSnapshotFrames || f < g_svs.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES) {
    return false;
  }
  const int32_t s = s_arch.archivedSnapshotFrames[f % SV_ARCHIVED_FRAMES].start;
  const int32_t c = g_svs.nextArchivedSnapshotBuffer;
  if (c - SV_ARCHIVE_BUFFER_SIZE >= 0) return c - SV_ARCHIVE_BUFFER_SIZE <= s && s < c;
  // The counter is less than one ring past its wrap, so older frames have starts near the top.
  // With a ring of 1000, a wrap of 40000 and the counter at 200, a start of 39300 is still whole,
  // while 39100 lies in bytes already overwritten.
  return s < c || s >= c + (SV_ARCHIVE_COUNTER_WRAP - SV_ARCHIVE_BUFFER_SIZE);
}

const ArchivedEntity* SV_CachedSnapshotEntity(int32_t index) { return SV_EntitySlot(index); }
const CachedSnapshotClient* SV_CachedSnapshotClient(int32_t index) { return SV_ClientSlot(index); }
const AgentState* SV_CachedSnapshotAgent(int32_t index) { return SV_AgentSlot(index); }
const uint8_t* SV_CachedSnapshotScriptable(int32_t index) { return SV_ScriptableSlot(index); }

namespace {

void SV_ArchiveEndOfMessage() { Com_Error(ERR_DROP, "\x1fSV_GetCachedSnapshot: end of message"); }

void SV_CheckRead(const NetMsg* msg) {
  if (msg->overflowed) SV_ArchiveEndOfMessage();
}

void SV_ReadArchivedClients(NetMsg* msg, int32_t time, const CachedSnapshotFrame* base, CachedSnapshotFrame* out,
                            const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  out->firstClient = *cur.clients;
  const MsgClientContext archiveReader{-1, 0};
  while (MSG_ReadBit(msg)) {
    const int number = MSG_ReadEntityIndex(msg, MSG_CLIENT_NUM_BITS);
    SV_CheckRead(msg);
    if (out->numClients >= SV_MAX_CLIENTS) SV_ArchiveEndOfMessage();
    const CachedSnapshotClient* from = SV_BaseClient(base, number);
    CachedSnapshotClient* slot = SV_ClientSlot(*cur.clients);
    // The slot may be the base's own when the ring wrapped: decode through copies.
    ClientState cs;
    const bool removed = MSG_ReadDeltaClient(msg, time, from ? &from->cs : nullptr, &cs, number) != 0;
    const bool withPs = MSG_ReadBit(msg) != 0;
    SV_CheckRead(msg);
    if (withPs) {
      MsgClientContext reader = archiveReader;
      reader.clientNum = number;
      // One static copy is enough despite the recursion in SV_GetCachedSnapshot, because a base is
      // fully decoded before the frame that needs it reads its lists.
      static PlayerState s_ps;
      MSG_ReadDeltaPlayerstate(&reader, msg, time, from && from->hasPlayerState ? &from->ps : nullptr, &s_ps, false);
      SV_CheckRead(msg);
      std::memcpy(static_cast<void*>(&slot->ps), &s_ps, sizeof(PlayerState));
    }
    // The entry's bits are consumed by now, and as the counter did not move, the next client takes
    // this slot.
    if (removed) continue;
    slot->cs = cs;
    slot->hasPlayerState = withPs ? 1 : 0;
    if (!withPs) std::memset(static_cast<void*>(&slot->ps), 0, sizeof(PlayerState));
    SV_GrowCounter(cur.clients, cur.names->clients);
    out->numClients++;
  }
  SV_CheckRead(msg);
}

void SV_ReadArchivedAgents(NetMsg* msg, int32_t time, const CachedSnapshotFrame* base, CachedSnapshotFrame* out,
                           const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  out->firstAgent = *cur.agents;
  while (MSG_ReadBit(msg)) {
    const int number = MSG_ReadEntityIndex(msg, MSG_AGENT_NUM_BITS);
    SV_CheckRead(msg);
    // More agents than the game can have means a damaged message, handled like one that ended
    // early.
    if (out->numAgents >= MAX_GAME_AGENTS) SV_ArchiveEndOfMessage();
    AgentState state;
    const bool removed = MSG_ReadDeltaAgent(msg, time, SV_BaseAgent(base, number), &state, number) != 0;
    SV_CheckRead(msg);
    if (removed) continue;
    *SV_AgentSlot(*cur.agents) = state;
    SV_GrowCounter(cur.agents, cur.names->agents);
    out->numAgents++;
  }
  SV_CheckRead(msg);
}

void SV_ReadArchivedEntities(NetMsg* msg, int32_t time, const CachedSnapshotFrame* base, CachedSnapshotFrame* out,
                             const CacheCursor& cur) {
  MSG_ClearLastEntityNum(msg);
  out->firstEntity = *cur.entities;
  EntityBaseWalk walk{base};
  for (;;) {
    const int number = MSG_ReadEntityIndex(msg, MSG_ENTITY_NUM_BITS);
    SV_CheckRead(msg);
    // This number closes the list, as the entity list has no leading bit per entry as the clients
    // and agents do.
    if (number == MSG_ENTITY_NONE) break;
    const ArchivedEntity* from = walk.Find(number);
    ArchivedEntity zero;
    if (!from) {
      SV_ArchivedEntityBaseline(number, &zero);
      from = &zero;
    }
    ArchivedEntity to;
    const bool removed = MSG_ReadDeltaArchivedEntity(msg, time, from, &to, number) != 0;
    SV_CheckRead(msg);
    if (removed) continue;
    *SV_EntitySlot(*cur.entities) = to;
    SV_GrowCounter(cur.entities, cur.names->entities);
    out->numEntities++;
  }
}

}  // namespace

// The depth counts the decodes that wait for this frame as their base. The writer codes against
// keyframes, so a delta asks for its base at depth 1 and the recursion ends there. A cached copy
// without enough room left is not used; the frame is decoded again into new slots.
const CachedSnapshotFrame* SV_GetCachedSnapshot(int32_t f, int depth) {
  if (!SV_ArchivedFrameIsPresent(f)) return nullptr;
  if (const CachedSnapshotFrame* cached = SV_FindCachedFrame(f)) {
    if (SV_CachedFrameSafe(cached, depth)) return cached;
  }
  NetMsg msg;
  if (!SV_OpenArchivedFrame(f, &msg)) return nullptr;
  const CacheCursor cur = SV_ReadCursor();
  const bool keyframe = MSG_ReadBit(&msg) != 0;
  CachedSnapshotFrame base{};
  bool haveBase = false;
  if (!keyframe) {
    const int32_t b = MSG_ReadLong(&msg);
    SV_CheckRead(&msg);
    // A base is always older than the frame coded against it.
    if (b >= f || b < g_svs.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES || !SV_ArchivedFrameIsPresent(b)) {
      return nullptr;
    }
    const CachedSnapshotFrame* decoded = SV_GetCachedSnapshot(b, depth + 1);
    if (!decoded) return nullptr;
    // Copied, because the record taken below may be the very slot that held the base.
    base = *decoded;
    haveBase = true;
  }
  // Chosen after the base was decoded, since that may have moved the frame counter.
  CachedSnapshotFrame* out = &s_arch.cachedSnapshotFrames[*cur.frames % SV_CACHED_FRAMES];
  *out = CachedSnapshotFrame{};
  out->archivedFrame = f;
  out->fromDelta = keyframe ? 0 : 1;
  out->time = MSG_ReadLong(&msg);
  SV_CheckRead(&msg);
  const CachedSnapshotFrame* from = haveBase ? &base : nullptr;
  // Half-read data must never pass for a cached frame.
  out->archivedFrame = -1;
  SV_ReadArchivedClients(&msg, out->time, from, out, cur);
  SV_ReadArchivedAgents(&msg, out->time, from, out, cur);
  MSG_ClearLastEntityNum(&msg);
  out->hasScriptables = 1;
  out->scriptableIndex = *cur.scriptables;
  uint8_t* scriptable = SV_ScriptableSlot(*cur.scriptables);
  static uint8_t s_scriptable[G_SCRIPTABLE_STATE_SIZE];
  const uint8_t* scriptableBase = from ? SV_ScriptableSlot(from->scriptableIndex) : s_arch.zeroScriptable;
  // Starts from the base, so whatever the read leaves alone keeps the base's value.
  std::memcpy(s_scriptable, scriptableBase, G_SCRIPTABLE_STATE_SIZE);
  MSG_ReadScriptablePartNetState(&msg, scriptableBase, s_scriptable);
  SV_CheckRead(&msg);
  std::memcpy(scriptable, s_scriptable, G_SCRIPTABLE_STATE_SIZE);
  SV_GrowCounter(cur.scriptables, cur.names->scriptables);
  SV_ReadArchivedEntities(&msg, out->time, from, out, cur);
  // The number goes in once all parts are read, and the record is counted after that, so a decode
  // that stopped halfway is not found later.
  out->archivedFrame = f;
  SV_GrowCounter(cur.frames, cur.names->frames);
  // SV_CachedFrameSafe reckons with at most this many entities per frame; a larger frame would
  // make its margins too small.
  if (out->numEntities > SV_CACHED_FRAME_ENTITIES) {
    Com_Error(ERR_DROP, "** Too many entities %d > %d to cache snapshot data. ***\n", out->numEntities,
              SV_CACHED_FRAME_ENTITIES);
  }
  return out;
}

const CachedSnapshotFrame* SV_GetArchivedSnapshotAtTime(int32_t* archiveTime) {
  int32_t a = *archiveTime;
  *archiveTime = 0;
  if (SV_MigrationBufferExists() || a < 1) return nullptr;
  const int32_t next = g_svs.nextArchivedSnapshotFrames;
  // With 200 frames stored, an age of 1020 ms gives frame 180, and the caller gets 1020 back
  // unrounded. An age below one tick gives the next, not yet stored frame, so the loop does not
  // run and the result is null with a time of 0.
  int32_t i = next - a / SV_TICK_MSEC;
  if (i < next - SV_ARCHIVED_FRAMES) {
    i = next - SV_ARCHIVED_FRAMES;
    a = SV_ARCHIVED_FRAMES * SV_TICK_MSEC;
  }
  if (i < 0) {
    i = 0;
    // An age beyond the first frame is cut to what exists: 2000 ms with 10 frames stored becomes
    // frame 0 and 500 ms.
    a = next * SV_TICK_MSEC;
  }
  for (; i < next; i++) {
    if (const CachedSnapshotFrame* f = SV_GetCachedSnapshot(i, 0)) {
      *archiveTime = a;
      return f;
    }
    // If frame 180 of 200 cannot be decoded, the search goes on to 181 and the reported age
    // becomes 950 ms.
    a = (next - (i + 1)) * SV_TICK_MSEC;
  }
  return nullptr;
}

namespace {

// Follows the same path as SV_GetCachedSnapshot but reads just the frame header, so testing many
// frames appends nothing to the caches.
bool SV_ArchivedFrameDecodable(int32_t f, int depth) {
  if (!SV_ArchivedFrameIsPresent(f)) return false;
  const CachedSnapshotFrame* cached = SV_FindCachedFrame(f);
  if (cached && SV_CachedFrameSafe(cached, depth)) return true;
  NetMsg msg;
  if (!SV_OpenArchivedFrame(f, &msg)) return false;
  // A keyframe needs no other frame, so its own bytes are enough.
  if (MSG_ReadBit(&msg)) return true;
  const int32_t b = MSG_ReadLong(&msg);
  if (msg.overflowed || b >= f || b < g_svs.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES) return false;
  return SV_ArchivedFrameDecodable(b, depth + 1);
}

}  // namespace

int SV_GetMaxArchiveTime() {
  g_svs.maxArchiveTime = 0;
  if (SV_MigrationBufferExists()) return 0;
  const int32_t next = g_svs.nextArchivedSnapshotFrames;
  for (int32_t f = std::max(next - SV_ARCHIVED_FRAMES, 0); f < next; f++) {
    if (!SV_ArchivedFrameDecodable(f, 0)) continue;
    // The loop starts at the oldest frame and stops at the first that can be decoded. If that is
    // 400 with 1000 stored, the history is 600 ticks, or 30000 ms.
    g_svs.maxArchiveTime = (next - f) * SV_TICK_MSEC;
    break;
  }
  return g_svs.maxArchiveTime;
}

bool SV_GetArchivedClientState(int clientNum, int* archiveTime, PlayerState* ps, ClientState* cs, float* position,
                               int* health, uint32_t* statusWord) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return false;
  const CachedSnapshotFrame* frame = SV_GetArchivedSnapshotAtTime(archiveTime);
  if (frame) {
    const int32_t age = g_svs.time - frame->time;
    const CachedSnapshotClient* found = nullptr;
    for (int k = 0; k < frame->numClients; k++) {
      const CachedSnapshotClient* c = SV_ClientSlot(frame->firstClient + k);
      if (c->cs.clientNum == clientNum) found = c;
    }
    // Once an archived frame is found, a client missing from it is a failure; the live state is
    // not used in its place.
    if (!found || !found->hasPlayerState) return false;
    if (position) std::memcpy(position, found->ps.origin, sizeof(found->ps.origin));
    if (cs) *cs = found->cs;
    if (health) *health = found->ps.stats[0];
    if (statusWord) *statusWord = found->ps.statusFlags;
    if (ps) {
      std::memcpy(static_cast<void*>(ps), &found->ps, sizeof(PlayerState));
      // The old state plays in the present: its level times move on by its age.
      for (int32_t* t : {&ps->commandTime, &ps->jumpTime, &ps->lastFoliageSoundTime, &ps->lastProneFootstepTime,
                         &ps->lastProneSoundTime, &ps->lastCrouchSoundTime, &ps->viewHeightLerpTime,
                         &ps->mantleState.mantleStartTime}) {
        // A time of 0 stays 0. With an age of 1000, a jump time of 5000 becomes 6000 and so lies
        // as far from the present as it did from the frame's time.
        if (*t) *t += age;
      }
    }
    return true;
  }
  if (*archiveTime > 0 || clientNum >= g_svs.clientCount || g_svs.clients[clientNum].state != CS_ACTIVE) return false;
  // Reached when no archived frame answered: an active client then gives its current state, with
  // its times unchanged.
  const PlayerState* live = SV_GetClientPlayerState(clientNum);
  if (!live) return false;
  if (position) std::memcpy(position, live->origin, sizeof(live->origin));
  if (cs) *cs = *G_GetClientState(clientNum);
  if (health) *health = live->stats[0];
  if (statusWord) *statusWord = live->statusFlags;
  if (ps) std::memcpy(static_cast<void*>(ps), live, sizeof(PlayerState));
  return true;
}

bool SV_GetArchivedEntityPositions(int archiveTime, SvArchivedEntityPositions* out) {
  // A local copy takes the corrected age; the caller learns the real moment from serverTime.
  int32_t a = archiveTime;
  const CachedSnapshotFrame* frame = SV_GetArchivedSnapshotAtTime(&a);
  if (!frame) return false;
  // Entities without an entry in the frame keep recorded at 0, which tells them apart from one
  // standing at the origin.
  std::memset(out, 0, sizeof(*out));
  out->serverTime = frame->time;
  for (int k = 0; k < frame->numEntities; k++) {
    const ArchivedEntity* e = SV_EntitySlot(frame->firstEntity + k);
    const int n = e->s.number;
    if (n >= SV_HISTORY_ENTITIES) break;  // the cached entities are sorted by number
    out->recorded[n] = 1;
    BG_EvaluateTrajectory(&e->s.pos, frame->time, out->origins[n]);
    // The yaw is the base angle as stored, not evaluated at the frame's time as the origin is.
    out->yaw[n] = e->s.apos.trBase[1];
  }
  return true;
}
