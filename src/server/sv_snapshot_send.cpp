/*
 * Runs the server's send pass once a tick. SV_SendClientMessages first walks the slots to push
 * waiting fragments or build frames, then copies the static header, then writes and transmits one
 * message per due client. A message is begun with its reliable commands, gets a delta-coded
 * snapshot, is closed, compressed and handed to the channel, and its size sets when the client is
 * next due. The buffers, entity lists and budget counters are shared in s_svSend, so one message
 * must be finished before the next begins. Entity deltas coded for one client are replayed for
 * others within the same pass.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_time.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_snapshot_parts.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_const_baselines.h"
#include "net/net_loopback.h"
#include "online/party/party_bandwidth.h"
#include "online/platform/live_main.h"
#include "server/sv_history.h"
#include "server/server.h"
#include "server/sv_archive.h"
#include "server/sv_client.h"
#include "server/sv_drop.h"
#include "server/sv_gamestate.h"
#include "server/sv_init.h"
#include "server/sv_snapshot.h"
#include "server/sv_snapshot_local.h"

namespace {

constexpr int SV_RELIABLE_COUNT_BITS = 7;
constexpr int SV_MAX_COMMANDS_PER_MESSAGE = 1 << SV_RELIABLE_COUNT_BITS;
// High bit of the message's first word, whose other bits hold the last client command. That word
// is sent uncompressed, so the receiver can tell deflate from Huffman before unpacking the rest.
constexpr uint32_t SV_DEFLATE_BIT = 0x80000000u;
// A binary command has 'Z' at byte 0, its length in bytes 2 (low) and 3 (high), and its payload
// from byte 4.
constexpr int SV_BINARY_HEAD = 4;
constexpr uint32_t EF_KEEP_WHEN_REMOVED = 1u << 29;
constexpr int SV_LINK_CHAIN_LIMIT = MAX_GENTITIES;
// The low 11 bits of the link word hold the parent's number plus one, so 0 means no parent and 6
// means entity 5.
constexpr uint32_t SV_LINK_MASK = 0x7FF;

// What the writers read of the server statics within one tick.
struct SvServerStaticHeader {
  int32_t time;
  int32_t snapFlagBits;
  int32_t nextSnapshotEntities;
  int32_t nextSnapshotClients;
  int32_t nextSnapshotAgents;
  int32_t numSnapshotClients;
  int32_t numSnapshotAgents;
  float mapCentre[3];
};

struct SvSendGlobals {
  uint8_t message[SV_MESSAGE_BUFFER_SIZE];
  uint8_t compressed[SV_MESSAGE_BUFFER_SIZE];
  int32_t bytesSentThisTick;
  // The slot the next pass starts after, or -1 when the last pass reached every due client and the
  // rotation picks the start instead.
  int32_t lastServedClient = -1;
  uint32_t rotation;
  uint32_t fragmentRotation;
  uint32_t routedRotation;
  int32_t routedBytes[SV_MAX_CLIENTS];
  bool due[SV_MAX_CLIENTS];
  bool deflate;
  SvSoundEventList sounds;
  SnapshotSoundEvent coderSounds[SV_MAX_SOUND_EVENTS];  // the same list in the coder's form
  // Entity lists of the message being written, indexed by number for the link chains.
  const EntityState* oldByNumber[MAX_GENTITIES];
  // Both tables hold pointers only while SV_WriteSnapshotEntities runs, so a null entry means that
  // the entity is not in that frame's list.
  const EntityState* newByNumber[MAX_GENTITIES];
  const EntityState* oldList[SV_MAX_SNAPSHOT_ENTITIES];
  const EntityState* newList[SV_MAX_SNAPSHOT_ENTITIES];
  OmnvarSlot omnvarDefaults[OMNVAR_MAX_COUNT];
  SvMessageObserver observer;
};

// The delta of a pair of stored states, coded once in a send pass and replayed for every other
// client that holds the same pair: one slot per entity number.
constexpr int SV_DELTA_OPS_PER_ENTITY = 160;
constexpr int SV_DELTA_OP_POOL = 1 << 16;

// A slot is matched by the addresses of both states, not by their contents. That holds only
// because stored blocks do not change during a pass; the time and pass number reject anything
// older.
struct SvEntityDeltaSlot {
  const EntityState* from;
  const EntityState* to;
  int32_t time;
  uint32_t pass;  // of the send pass that coded it; 0 never
  int32_t firstOp;
  int16_t opCount;
  int16_t maxBytes;  // room the replay needs beyond the message's size
  // False on a replayable slot means the pair codes to nothing, so a replay adds nothing to the
  // message.
  bool writes;
  bool replayable;
};

struct SvEntityDeltaCache {
  bool on;  // only within a send pass, while no stored state changes
  bool disabledForTest;
  uint32_t pass;
  int32_t opsUsed;
  int32_t replays;  // of the pass
  SvEntityDeltaSlot slots[MAX_GENTITIES];
  MsgWriteOp ops[SV_DELTA_OP_POOL];
};

SvSendGlobals s_svSend;
SvEntityDeltaCache s_svDeltas;
// The server statics as the writers read them within one tick.
SvServerStaticHeader svsHeader;

int SV_SettingInt(uint32_t hash) { return Dvar_GetIntByHash(hash); }

bool SV_IsLocalSlot(const ServerClient* c) {
  return c->clientKind == SV_CLIENT_KIND_BOT || NET_IsLocalAddress(c->netchan.remoteAddress);
}

// Only these clients are charged against the tick's byte budget; loopback and bot traffic is not.
bool SV_IsRouted(const ServerClient* c) { return c->netchan.remoteAddress.type == NA_IP; }

// The frame is chosen by the outgoing sequence, so a caller that needs it after a transmit must
// take the pointer beforehand. The mask works as a modulo only for a power-of-two ring.
ClientSnapshotFrame* SV_CurrentFrame(ServerClient* c) {
  return &c->frames[c->netchan.outgoingSequence & g_svs.frameMask];
}

// Reliable commands

void SV_WriteOneReliable(NetMsg* msg, const ReliableCommand* cmd) {
  if (cmd->text[0] == 'Z') {
    // The casts keep bytes above 127 from being sign-extended. Bytes 0x2C and 0x01 give 0x12C, or
    // 300.
    const int length = static_cast<uint8_t>(cmd->text[2]) | (static_cast<uint8_t>(cmd->text[3]) << 8);
    // The clamp keeps the copy inside the command's own buffer, and the clamped value is also the
    // length sent, so the reader's count matches the data.
    const int clamped = std::min(length, SV_RELIABLE_COMMAND_SIZE - SV_BINARY_HEAD);
    MSG_WriteBit1(msg);
    MSG_WriteShort(msg, clamped);
    MSG_WriteData(msg, cmd->text + SV_BINARY_HEAD, clamped);
    return;
  }
  MSG_WriteBit0(msg);
  MSG_WriteString(msg, cmd->text);
}

const ReliableCommand* SV_CommandAt(const ServerClient* c, int sequence) {
  return &c->reliableCommands[sequence & (SV_MAX_RELIABLE_COMMANDS - 1)];
}

// The command header: the count, the first sequence and the spawn toggle (not the restart bit of
// the snapshots, which a fast restart flips too). The ring holds 128,
// which is as many as the 7-bit count can say; anything older is gone from the ring anyway.
void SV_WriteReliableHeader(NetMsg* msg, int first, int count) {
  if (count == 1) {
    MSG_WriteBits(msg, SVC_SERVER_COMMAND, 3);
  } else {
    MSG_WriteBits(msg, SVC_SERVER_COMMANDS, 3);
    // Storing count minus one lets 7 bits cover 1 to 128: a full 128 goes out as 127. A count of 0
    // cannot be expressed, so callers return before they get here.
    MSG_WriteBits(msg, static_cast<uint32_t>(count - 1), SV_RELIABLE_COUNT_BITS);
  }
  MSG_WriteLong(msg, first);
  MSG_WriteBit(msg, g_svs.spawnToggle & 1);
}

}  // namespace

// Sends everything not yet acknowledged, so a command is repeated in each message until the client
// confirms it. With 10 acknowledged and 13 the newest, first is 11 and count is 3.
void SV_WriteReliableCommands(ServerClient* c, NetMsg* msg) {
  if (c->reliableAcknowledge + 1 > c->reliableSequence) return;
  int first = c->reliableAcknowledge + 1;
  int count = c->reliableSequence - first + 1;
  if (count > SV_MAX_COMMANDS_PER_MESSAGE) {
    // Keeps the newest 128. With 10 acknowledged and 200 the newest, the 190 pending commands are
    // cut to 73 through 200.
    first = c->reliableSequence - SV_MAX_COMMANDS_PER_MESSAGE + 1;
    count = SV_MAX_COMMANDS_PER_MESSAGE;
  }
  SV_WriteReliableHeader(msg, first, count);
  for (int s = first; s <= c->reliableSequence; s++) SV_WriteOneReliable(msg, SV_CommandAt(c, s));
  c->reliableSent = c->reliableSequence;
}

namespace {

// A byte estimate for the overflow retry. Binary commands count two length bytes and one for the
// leading bit; text counts its terminator and that bit. The binary length is not clamped here, so
// the estimate is never below what gets written.
int SV_CommandLength(const ReliableCommand* cmd) {
  if (cmd->text[0] == 'Z') {
    return 3 + (static_cast<uint8_t>(cmd->text[2]) | (static_cast<uint8_t>(cmd->text[3]) << 8));
  }
  return static_cast<int>(strnlen(cmd->text, SV_RELIABLE_COMMAND_SIZE)) + 2;
}

// The overflow retry: as many commands as fit, behind the same header the client reads before
// any command, so that the retry parses like every other message.
void SV_WriteReliableCommandsLimited(ServerClient* c, NetMsg* msg) {
  if (c->reliableAcknowledge + 1 > c->reliableSequence) return;
  const int first = std::max(c->reliableAcknowledge + 1, c->reliableSequence - SV_MAX_COMMANDS_PER_MESSAGE + 1);
  int count = 0;
  // Ten bytes are reserved for the command header, which needs at most 3 + 7 + 32 + 1 = 43 bits.
  int used = msg->cursize + 4 + 1 + 4 + 1;
  for (int s = first; s <= c->reliableSequence; s++) {
    const int length = SV_CommandLength(SV_CommandAt(c, s));
    // Stops at the first command that does not fit instead of skipping it, because the header
    // gives only a first sequence and a count, so the run must have no gaps.
    if (used + 5 + length >= SV_MESSAGE_BUFFER_SIZE) break;
    used += length;
    count++;
  }
  if (!count) return;
  SV_WriteReliableHeader(msg, first, count);
  for (int s = first; s < first + count; s++) SV_WriteOneReliable(msg, SV_CommandAt(c, s));
  // Records the last command actually written. The rest stay unacknowledged and are picked up
  // again by a later message.
  c->reliableSent = first + count - 1;
}

// Entities

// Hidden from the viewer: itself, its client-mask bit, or a link chain that reaches it.
bool SV_HiddenFrom(const EntityState* e, int viewer, const EntityState* const* byNumber) {
  if (e->number == viewer) return true;
  // The range check comes first because the mask has 32 bits and a shift by 32 or more is
  // undefined. Viewers numbered 32 and up are not tested against it.
  if (viewer >= 0 && viewer < 32 && (e->clientMask & (1u << viewer))) return true;
  // A missile stays visible even when it is linked to the viewer; its chain is not followed.
  if (e->eType == ET_MISSILE) return false;
  const EntityState* cur = e;
  // The step limit ends a chain that loops, such as two entities linked to each other, which would
  // otherwise spin forever.
  for (int steps = 0; steps < SV_LINK_CHAIN_LIMIT; steps++) {
    const int parent = static_cast<int>(cur->linkWord & SV_LINK_MASK) - 1;
    if (parent < 0 || parent >= MAX_GENTITIES) return false;
    if (parent == viewer) return true;
    cur = byNumber[parent];
    // The parent is not in this frame's list, so the chain cannot be followed to the viewer and
    // the entity counts as visible.
    if (!cur) return false;
  }
  return false;
}

// Lists the entities that visible sound-alias events refer to. It reads newByNumber, so the table
// has to be filled before the call; events beyond the list's capacity are left out.
void SV_CollectSoundEvents(const EntityState* const* list, int count, int viewer) {
  SvSoundEventList* out = &s_svSend.sounds;
  out->count = 0;
  for (int i = 0; i < count && out->count < SV_MAX_SOUND_EVENTS; i++) {
    const EntityState* e = list[i];
    // Event entities carry their event number in the type, offset by ET_EVENTS; other types yield
    // 0 and are filtered out below.
    const uint32_t event = e->eType >= ET_EVENTS ? e->eType - ET_EVENTS : 0;
    if (event != EV_SOUND_ALIAS && event != EV_SOUND_ALIAS_AS_MASTER) continue;
    const int related = e->otherEntityNum;
    if (related == ENTITYNUM_NONE || related < 0 || related >= MAX_GENTITIES) continue;
    // The viewer's own sounds are kept here explicitly, since SV_HiddenFrom reports the viewer as
    // hidden from itself.
    if (related != viewer) {
      const EntityState* r = s_svSend.newByNumber[related];
      if (!r || SV_HiddenFrom(r, viewer, s_svSend.newByNumber)) continue;
    }
    out->entries[out->count++] = {1, 0, static_cast<uint16_t>(related)};
  }
}

// The states of a frame's entity list: the saved copy, the initial list or the ring.
int SV_FrameEntities(const ServerClient* c, const ClientSnapshotFrame* f, const EntityState** out) {
  const int clientNum = SV_ClientNumFor(c);
  const int count = std::min(f->numEntities, SV_MAX_SNAPSHOT_ENTITIES);
  // The saved copy comes first because the frame's ring entries may have been reused since. Each
  // client has room for one saved frame, so the message number must show that the copy belongs to
  // this one.
  if (f->entitiesSaved && g_svSnap.savedMessage[clientNum] == f->messageNum) {
    for (int i = 0; i < count; i++) out[i] = &g_svSnap.savedEntities[clientNum][i];
  } else if (f->firstEntity == SV_INITIAL_SNAPSHOT_ENTITIES) {
    for (int i = 0; i < count; i++) out[i] = &g_svSnap.initialEntities[i];
  } else if (count > 0) {
    // The entries run on around the ring from the frame's first one.
    const int ring = std::min(g_svs.numSnapshotEntities, SV_MAX_SNAPSHOT_ENTITY_ENTRIES);
    // firstEntity keeps counting past the ring's end and is wrapped here. With 4096 entries and a
    // first entity of 8191, reading starts at entry 4095 and goes on at entry 0.
    int entry = f->firstEntity % ring;
    for (int i = 0; i < count; i++) {
      out[i] = &g_svSnap.blocks[g_svSnap.entityRing[entry]];
      if (++entry == ring) entry = 0;
    }
  }
  return count;
}

// With set false it clears just the places the same list filled, which avoids wiping the whole
// table for each client.
void SV_IndexByNumber(const EntityState** table, const EntityState* const* list, int count, bool set) {
  for (int i = 0; i < count; i++) table[list[i]->number & (MAX_GENTITIES - 1)] = set ? list[i] : nullptr;
}

}  // namespace

// The type's baseline goes over the constant one too: the readers put it over whichever base
// they start from.
EntityState SV_EntityBaseline(const EntityState* to, int visibleIndex, bool initialConst) {
  EntityState base{};
  base.otherEntityNum = ENTITYNUM_NONE;
  if (initialConst) {
    if (const EntityState* b = ConstBaselines_Get(visibleIndex)) base = *b;
  }
  // Set after the constant baseline is copied in, since that copy overwrites the number as well.
  base.number = to->number;
  switch (to->eType) {
    case ET_CORPSE: case ET_PLAYER: case ET_ITEM: case ET_SCRIPTMOVER: case ET_AGENT:
      MSG_SetEntityBaselineDefaults(&base, to->eType, to->number);
      break;
    default:
      break;
  }
  return base;
}

namespace {

// Only pool blocks are shared between clients by address. The saved copies lie elsewhere and are
// coded directly.
bool SV_IsStoredBlock(const EntityState* e) {
  return e >= g_svSnap.blocks && e < g_svSnap.blocks + SV_MAX_SNAPSHOT_BLOCKS;
}

// A delta that reads nothing of the viewer: not the sound-event list (events), the corpse bit,
// nor a player's pending event sends.
bool SV_DeltaIgnoresViewer(const SnapshotWriteContext* ctx, const EntityState* to) {
  if (to->eType >= ET_EVENTS || to->eType == ET_CORPSE || (ctx->skip[0] && ctx->skip[1])) return false;
  if (to->eType != ET_PLAYER) return true;
  if (ctx->suppressPlayerEvents) return false;
  // An out-of-range client number has no row in eventForce, so no per-viewer flags can apply and
  // the table must not be indexed.
  if (to->clientNum < 0 || to->clientNum >= MSG_MAX_CLIENTS) return true;
  for (uint8_t flag : ctx->eventForce[to->clientNum]) {
    if (flag) return false;
  }
  return true;
}

// The delta of an entity both frames hold, replayed from this pass's coding of the same pair.
void SV_WriteChangedEntity(SnapshotWriteContext* ctx, NetMsg* msg, int time, const EntityState* o,
                           const EntityState* n) {
  SvEntityDeltaCache* cache = &s_svDeltas;
  // Identical states gain nothing from the cache. The other tests keep out pairs whose address or
  // coding does not hold for other clients.
  if (o == n || !cache->on || cache->disabledForTest || !SV_IsStoredBlock(o) || !SV_IsStoredBlock(n) ||
      !SV_DeltaIgnoresViewer(ctx, n)) {
    MSG_WriteDeltaEntityEntry(ctx, msg, 0, 0, time, o, n, false);
    return;
  }
  SvEntityDeltaSlot* slot = &cache->slots[n->number & (MAX_GENTITIES - 1)];
  // There is one slot per entity number, so a client with a different base state for this entity
  // replaces the slot. The replaced operations stay in the pool until the next pass resets it.
  if (slot->pass != cache->pass || slot->from != o || slot->to != n || slot->time != time) {
    *slot = SvEntityDeltaSlot{o, n, time, cache->pass, cache->opsUsed, 0, 0, false, false};
    MsgWriteOp* ops = cache->ops + cache->opsUsed;
    // The log may use at most 160 operations, or what is left of the pool if that is less.
    MsgWriteLog log{ops, std::min(SV_DELTA_OPS_PER_ENTITY, SV_DELTA_OP_POOL - cache->opsUsed), 0, false};
    NetMsg recording;
    MSG_InitEntityEntryRecording(&recording, &log, n->number);
    MSG_WriteDeltaEntityEntry(ctx, &recording, 0, 0, time, o, n, false);
    int maxBytes = 0;
    const int writes = MSG_EndEntityEntryRecording(&recording, &log, &maxBytes);
    slot->replayable = writes >= 0;
    if (writes > 0) {
      // The first recorded operation is left out of the replay, and firstOp moves past it below;
      // MSG_ReplayEntityEntry is given the entity number itself. So 12 recorded operations are
      // stored as a count of 11.
      slot->opCount = static_cast<int16_t>(writes - 1);
      slot->maxBytes = static_cast<int16_t>(maxBytes);
      slot->writes = true;
      cache->opsUsed += writes;
    }
    slot->firstOp += 1;
  }
  // Falls back to the normal coder when the pair could not be recorded or the message may lack
  // room for the replay, so a nearly full message is handled by the coder as usual.
  if (!slot->replayable || msg->maxsize - msg->cursize < slot->maxBytes) {
    MSG_WriteDeltaEntityEntry(ctx, msg, 0, 0, time, o, n, false);
    return;
  }
  cache->replays++;
  // The coder has not run with this client's context during a replay, so the context is set from
  // the pair explicitly, even when nothing is written.
  MSG_SetEntityEntryContext(ctx, o, n);
  if (!slot->writes) return;
  MSG_ReplayEntityEntry(msg, n->number, cache->ops + slot->firstOp, slot->opCount);
}

void SV_WriteSnapshotEntities(SnapshotWriteContext* ctx, NetMsg* msg, int time, int oldCount, int newCount,
                              int oldViewer, int newViewer, bool initialConst, const PlayerState* viewerPs) {
  // Merges the two lists by entity number, which both must hold in ascending order. A number in
  // both is a change, one only in the new list is added against a baseline, and one only in the
  // old list is removed. The number tables must be filled first, since both the sound list and the
  // hidden tests follow links through them.
  SV_IndexByNumber(s_svSend.oldByNumber, s_svSend.oldList, oldCount, true);
  SV_IndexByNumber(s_svSend.newByNumber, s_svSend.newList, newCount, true);
  SV_CollectSoundEvents(s_svSend.newList, newCount, newViewer);
  for (int i = 0; i < s_svSend.sounds.count; i++) {
    s_svSend.coderSounds[i] = {s_svSend.sounds.entries[i].flag, s_svSend.sounds.entries[i].entityNum};
  }
  ctx->soundEvents = s_svSend.coderSounds;
  ctx->soundEventCount = s_svSend.sounds.count;
  MSG_ClearLastEntityNum(msg);
  int oi = 0, ni = 0, visible = 0;
  while (oi < oldCount || ni < newCount) {
    const EntityState* o = oi < oldCount ? s_svSend.oldList[oi] : nullptr;
    const EntityState* n = ni < newCount ? s_svSend.newList[ni] : nullptr;
    // INT_MAX stands for an exhausted list, so the other list's entities always compare lower and
    // drain.
    const int on = o ? o->number : INT_MAX;
    const int nn = n ? n->number : INT_MAX;
    if (o == n && o && oldViewer == newViewer && !(o->linkWord & SV_LINK_MASK)) {
      // One block in both frames, no link chain: hidden from both or neither, and unchanged.
      oi++;
      ni++;
      if (SV_HiddenFrom(n, newViewer, s_svSend.newByNumber)) continue;
      ctx->corpseBitWanted = false;
      ctx->suppressFlagged = (n->eFlags & EF_KEEP_WHEN_REMOVED) != 0;
      MSG_WriteDeltaEntityEntry(ctx, msg, 0, 0, time, o, n, false);
      visible++;
      continue;
    }
    if (o && SV_HiddenFrom(o, oldViewer, s_svSend.oldByNumber)) {
      oi++;
      // The client never received the hidden old entity, so no removal is sent. If the new one
      // with this number is visible, only the old side advances and the next round sends it as new
      // against a baseline.
      if (n && nn == on && SV_HiddenFrom(n, newViewer, s_svSend.newByNumber)) ni++;
      continue;
    }
    if (n && SV_HiddenFrom(n, newViewer, s_svSend.newByNumber)) {
      // Only the new side advances. If the client was shown the same number before, the old entry
      // is now the lower one and the next round removes it.
      ni++;
      continue;
    }
    ctx->corpseBitWanted = false;
    if (on == nn) {
      ctx->suppressFlagged = (n->eFlags & EF_KEEP_WHEN_REMOVED) != 0;
      SV_WriteChangedEntity(ctx, msg, time, o, n);
      oi++;
      ni++;
      visible++;
    } else if (nn < on) {
      const EntityState base = SV_EntityBaseline(n, visible, initialConst);
      ctx->suppressFlagged = false;
      // The client reads the bit after every new corpse: one left out for another player's body
      // would shift the rest of the snapshot. It is 1 only for the viewer's own body at its feet.
      if (n->eType == ET_CORPSE) {
        // The starting value of 2 makes the bit 0 for bodies that are not the viewer's. For the
        // viewer's own, a 0.5 offset on one axis gives 0.25 and sets the bit, while an offset of
        // exactly 1 does not.
        float d2 = 2.0f;
        if (n->clientNum == newViewer && viewerPs) {
          d2 = 0.0f;
          for (int k = 0; k < 3; k++) {
            const float d = n->pos.trBase[k] - viewerPs->origin[k];
            d2 += d * d;
          }
        }
        ctx->corpseBitWanted = true;
        ctx->corpseBit = d2 < 1.0f ? 1 : 0;
      }
      MSG_WriteDeltaEntityEntry(ctx, msg, 0, 0, time, &base, n, true);
      ni++;
      visible++;
    } else {
      // An entity with this flag leaves the list without a removal entry.
      if (!(static_cast<uint32_t>(o->eFlags) & EF_KEEP_WHEN_REMOVED)) {
        MSG_WriteDeltaEntityEntry(ctx, msg, 0, 0, time, o, nullptr, true);
      }
      oi++;
    }
  }
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  // Cleared before the next client's lists come in; a stale pointer would let a link chain pass
  // through an entity absent from that frame.
  SV_IndexByNumber(s_svSend.oldByNumber, s_svSend.oldList, oldCount, false);
  SV_IndexByNumber(s_svSend.newByNumber, s_svSend.newList, newCount, false);
}

// Clients and agents: merged by number; a list out of order ends the message's section.
template <typename T, typename Number, typename Write>
bool SV_WriteStateList(ServerClient* c, NetMsg* msg, const T* ring, int ringSize, int32_t oldFirst, int oldCount,
                       int32_t newFirst, int newCount, Number number, Write write) {
  int oi = 0, ni = 0;
  int last = -1;
  while (oi < oldCount || ni < newCount) {
    const T* o = oi < oldCount ? &ring[(oldFirst + oi) % ringSize] : nullptr;
    const T* n = ni < newCount ? &ring[(newFirst + ni) % ringSize] : nullptr;
    const int on = o ? number(o) : INT_MAX;
    const int nn = n ? number(n) : INT_MAX;
    const int here = std::min(on, nn);
    // Numbers must rise strictly across the merge. A list running 3, 5, 5 stops at the second 5:
    // the section is closed, the client dropped, and false tells the caller to write no further
    // sections.
    if (here <= last) {
      MSG_WriteBit0(msg);
      SV_DropClient(c, "EXE_TRANSMITERROR", true);
      return false;
    }
    if (on == nn) {
      write(o, n, false);
      oi++;
      ni++;
    } else if (nn < on) {
      write(nullptr, n, true);
      ni++;
    } else {
      write(o, nullptr, true);
      oi++;
    }
    last = here;
  }
  MSG_WriteBit0(msg);
  return true;
}

bool SV_WriteSnapshotClients(ServerClient* c, NetMsg* msg, SnapshotWriteContext* ctx, const ClientSnapshotFrame* old,
                             const ClientSnapshotFrame* f) {
  // The lower bound of 1 keeps the modulo in SV_WriteStateList from dividing by zero when the ring
  // has no size.
  const int ring = std::max(1, std::min(g_svs.numSnapshotClients, SV_MAX_SNAPSHOT_CLIENT_ENTRIES));
  MSG_ClearLastEntityNum(msg);
  return SV_WriteStateList(
      c, msg, g_svSnap.clientRing, ring, old ? old->firstClient : 0, old ? old->numClients : 0, f->firstClient,
      f->numClients, [](const ClientState* s) { return static_cast<int>(s->clientNum); },
      [&](const ClientState* from, const ClientState* to, bool force) {
        MSG_WriteDeltaClient(ctx, msg, f->serverTime, from, to, force);
      });
}

bool SV_WriteSnapshotAgents(ServerClient* c, NetMsg* msg, SnapshotWriteContext* ctx, const ClientSnapshotFrame* old,
                            const ClientSnapshotFrame* f) {
  const int ring = std::max(1, std::min(g_svs.numSnapshotAgents, SV_MAX_SNAPSHOT_AGENT_ENTRIES));
  MSG_ClearLastEntityNum(msg);
  return SV_WriteStateList(
      c, msg, g_svSnap.agentRing, ring, old ? old->firstAgent : 0, old ? old->numAgents : 0, f->firstAgent,
      f->numAgents, [](const AgentState* s) { return static_cast<int>(s->agentNum); },
      [&](const AgentState* from, const AgentState* to, bool force) {
        MSG_WriteDeltaAgent(ctx, msg, f->serverTime, from, to, force);
      });
}

const OmnvarSlot* SV_OmnvarDefaults() {
  const int globals = Omnvar_GetGlobalCount();
  Omnvar_CopyGlobalDefaults(s_svSend.omnvarDefaults);
  // The client defaults go directly behind the global ones, making a single table that can stand
  // in for a stored omnvar entry as a delta base.
  Omnvar_CopyClientDefaults(s_svSend.omnvarDefaults + globals);
  return s_svSend.omnvarDefaults;
}

const uint8_t* SV_ScriptableOf(const ClientSnapshotFrame* f) {
  // A frame without scriptables uses the initial state, so the delta writer has a state to compare
  // with on either side.
  if (!f->hasScriptables || f->scriptableIndex == SV_NO_SCRIPTABLES) return g_svSnap.initialScriptable;
  const int ring = std::max(1, std::min(g_svs.numSnapshotScriptables, SV_MAX_SNAPSHOT_SCRIPTABLE_ENTRIES));
  return g_svSnap.scriptableRing[f->scriptableIndex % ring];
}

// Follows the section order of the full path in SV_WriteSnapshotToClient, each section in its
// shortest form. A change to the order or presence of sections there has to be made here too.
void SV_WriteEmptySnapshotSections(NetMsg* msg, int deltaDistance) {
  MSG_WriteBit0(msg);  // match state unchanged
  MSG_WriteBit0(msg);  // omnvars unchanged
  MSG_ClearLastEntityNum(msg);
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  // The client-list distance is present only when the snapshot itself has no base; the two bits
  // after it end the client and agent lists.
  if (deltaDistance == 0) MSG_WriteByte(msg, 0);
  MSG_WriteBit0(msg);
  MSG_WriteBit0(msg);
  G_GlassWriteSnapshot(msg, -1);
  MSG_WriteNoScriptablePartNetState(msg);
}

}  // namespace

const SvSoundEventList::Entry* SV_FindSoundEventEntry(const SvSoundEventList* list, int entityNum) {
  for (int i = 0; i < list->count && i < SV_MAX_SOUND_EVENTS; i++) {
    if (list->entries[i].entityNum == entityNum) return &list->entries[i];
  }
  return nullptr;
}

// Takes effect only when called after SV_BeginClientMessage, which sets the flag anew for each
// message.
void SV_MarkMessageForDeflate(bool on) { s_svSend.deflate = on; }

void SV_SetEntityDeltaSharingForTest(bool on) { s_svDeltas.disabledForTest = !on; }
int SV_GetEntityDeltaReplaysForTest() { return s_svDeltas.replays; }
void SV_SetMessageObserverForTest(SvMessageObserver observer) { s_svSend.observer = observer; }

void SV_RegisterSnapshotDvars() {
  Dvar_RegisterInt(SV_DVAR_QUALITY_FAIR, "", 100, 0, INT_MAX, 0);
  Dvar_RegisterInt(SV_DVAR_QUALITY_POOR, "", 200, 0, INT_MAX, 0);
}

// Must run before the snapshots are written, because SV_WriteSnapshotToClient takes its origin
// base from this copy.
void SV_CopyServerStaticHeader() {
  SvServerStaticHeader* h = &svsHeader;
  h->time = g_svs.time;
  h->snapFlagBits = g_svs.snapFlagBits;
  h->nextSnapshotEntities = g_svs.nextSnapshotEntities;
  h->nextSnapshotClients = g_svs.nextSnapshotClients;
  h->nextSnapshotAgents = g_svs.nextSnapshotAgents;
  h->numSnapshotClients = g_svs.numSnapshotClients;
  h->numSnapshotAgents = g_svs.numSnapshotAgents;
  std::memcpy(h->mapCentre, MSG_ServerOriginBase(), sizeof(h->mapCentre));
  SV_CopyCachedSnapshotCounters();
}

void SV_BeginClientMessage(ServerClient* c, NetMsg* msg, uint8_t* buffer) {
  MSG_Init(msg, buffer, SV_MESSAGE_BUFFER_SIZE);
  // With the setting at 1, messages are marked for deflate until the client has acknowledged both
  // the initial snapshot and a reliable command.
  s_svSend.deflate = SV_SettingInt(SV_DVAR_GAMESTATE_MARK) == 1 &&
                     (!c->initialSnapshotAcked || c->reliableAcknowledge < 0);
  uint32_t word = static_cast<uint32_t>(c->lastClientCommand);
  if (s_svSend.deflate) word |= SV_DEFLATE_BIT;
  MSG_WriteLong(msg, static_cast<int32_t>(word));
  if (c->state == CS_ZOMBIE || c->state == CS_ACTIVE) SV_WriteReliableCommands(c, msg);
}

void SV_WriteSnapshotToClient(ServerClient* c, NetMsg* msg, bool writeEntities) {
  const int clientNum = SV_ClientNumFor(c);
  ClientSnapshotFrame* f = SV_CurrentFrame(c);
  f->serverTime = g_svs.time;
  SnapshotWriteContext ctx{};
  ctx.clientNum = static_cast<uint8_t>(clientNum);
  std::memcpy(ctx.originBase, svsHeader.mapCentre, sizeof(ctx.originBase));
  const int32_t current = static_cast<int32_t>(c->netchan.outgoingSequence);
  const ClientSnapshotFrame* base = nullptr;
  int deltaDistance = 0;
  int clientDeltaDistance = 0;
  // A zombie still gets its player state, but the remaining sections are written empty.
  if (c->state == CS_ZOMBIE) writeEntities = false;
  if (c->deltaMessage >= 1 && c->state == CS_ACTIVE) {
    const int distance = current - c->deltaMessage;
    // Limits the base to recent frames, as older slots are about to be overwritten. With a
    // frameBackup of 16, distances 1 to 14 are accepted.
    if (distance > 0 && distance < g_svs.frameBackup - 1) {
      const ClientSnapshotFrame* d = &c->frames[c->deltaMessage & g_svs.frameMask];
      if (SV_CheckSnapshotFrameStores(c, d) == SV_FRAME_VALID) {
        base = d;
        deltaDistance = distance;
      } else if (d->firstClient >= g_svs.nextSnapshotClients - g_svs.numSnapshotClients) {
        // The frame cannot serve as a full base, but its client states are still in their ring.
        // The client list alone is then delta-coded, and its distance is sent separately after the
        // entities.
        clientDeltaDistance = distance;
      }
    }
  }
  const bool initial = (f->snapFlags & SNAPFLAG_INITIAL) != 0;
  // An initial snapshot must not depend on anything the client holds, so both distances are reset
  // even if a usable base was found.
  if (initial) {
    base = nullptr;
    deltaDistance = clientDeltaDistance = 0;
  }
  if (writeEntities && !initial && f->numEntities && f->firstEntity < SV_OldestLiveEntity() &&
      !(f->entitiesSaved && g_svSnap.savedMessage[clientNum] == f->messageNum)) {
    // The frame's entity entries have already been reused and no saved copy matches. Nothing has
    // been written yet, so the message goes out without a snapshot.
    return;
  }
  // A zombie matches neither branch and keeps the flag it had before.
  if (c->state == CS_ACTIVE) {
    c->snapshot.inWorldFlag = 1;
  } else if (c->state != CS_ZOMBIE) {
    c->snapshot.inWorldFlag = 0;
  }
  MSG_WriteBits(msg, SVC_SNAPSHOT, 3);
  MSG_WriteLong(msg, f->serverTime);
  MSG_WriteByte(msg, deltaDistance);
  uint32_t flags = static_cast<uint32_t>(g_svs.snapFlagBits) & SNAPFLAG_SERVERCOUNT;
  if (c->snapshot.rateLimited) flags |= SNAPFLAG_RATE_DELAYED;
  if (initial) {
    flags |= SNAPFLAG_INITIAL;
    if (ConstBaselines_GetFlag()) flags |= SNAPFLAG_CONST_BASELINES;
  }
  if (!c->snapshot.inWorldFlag) flags |= SNAPFLAG_NOT_ACTIVE;
  MSG_WriteByte(msg, static_cast<int>(flags));
  const bool psBase = base && !(base->snapFlags & SNAPFLAG_INITIAL);
  MSG_WriteBit(msg, psBase ? 1 : 0);
  MSG_WriteDeltaPlayerstate(&ctx, msg, f->serverTime, psBase ? &base->ps : nullptr, &f->ps);
  if (!writeEntities) {
    SV_WriteEmptySnapshotSections(msg, deltaDistance);
    return;
  }
  MSG_WriteClientScores(msg, base ? &base->matchState : nullptr, &f->matchState);
  const OmnvarSlot* omnFrom = base && !(base->snapFlags & SNAPFLAG_INITIAL) ? SV_OmnvarEntry(base->omnvarIndex)
                                                                            : SV_OmnvarDefaults();
  MSG_WriteDeltaClientOmnvars(msg, f->serverTime, omnFrom, SV_OmnvarEntry(f->omnvarIndex));
  // The old lists.
  int oldCount = 0;
  const uint8_t* oldScriptable = nullptr;
  // The old side is the base frame, or the initial entity list once the client has acknowledged an
  // initial snapshot. With neither it stays empty and all visible entities go out as new.
  if (base) {
    oldCount = SV_FrameEntities(c, base, s_svSend.oldList);
    oldScriptable = SV_ScriptableOf(base);
  } else if (c->initialSnapshotAcked) {
    oldCount = std::min(g_svSnap.initialSnapshotEntityCount, SV_MAX_SNAPSHOT_ENTITIES);
    for (int i = 0; i < oldCount; i++) s_svSend.oldList[i] = &g_svSnap.initialEntities[i];
    oldScriptable = g_svSnap.initialScriptable;
  }
  const int newCount = SV_FrameEntities(c, f, s_svSend.newList);
  // Coder state carries over from base to frame, except when the view returns from archived to
  // live play, where it is filled with 0xFF. Without a base it is left as it is.
  if (base && base->archiveTime != 0 && f->archiveTime == 0) {
    std::memset(f->coderState, 0xFF, sizeof(f->coderState));
  } else if (base) {
    std::memcpy(f->coderState, base->coderState, sizeof(f->coderState));
  }
  // The viewer is the player whose state the frame holds, which may differ from the receiving
  // client. Each list is filtered for its own viewer, so a change of view sends removals and
  // additions as needed.
  const int newViewer = f->ps.clientNum;
  const int oldViewer = base ? base->ps.clientNum : newViewer;
  SV_WriteSnapshotEntities(&ctx, msg, f->serverTime, oldCount, newCount, oldViewer, newViewer,
                           initial && ConstBaselines_GetFlag(), &f->ps);
  if (deltaDistance == 0) MSG_WriteByte(msg, clientDeltaDistance);
  const ClientSnapshotFrame* clientBase = base;
  if (!clientBase && clientDeltaDistance) clientBase = &c->frames[c->deltaMessage & g_svs.frameMask];
  if (!SV_WriteSnapshotClients(c, msg, &ctx, clientBase, f)) return;
  if (!SV_WriteSnapshotAgents(c, msg, &ctx, base, f)) return;
  G_GlassWriteSnapshot(msg, base ? base->serverTime : 0);
  MSG_WriteScriptablePartNetState(msg, oldScriptable, SV_ScriptableOf(f));
}

void SV_EndClientMessage(ServerClient* c, NetMsg* msg, uint8_t* buffer) {
  SV_WriteMatchData(c, msg);
  MSG_WriteBits(msg, SVC_EOF, 3);
  // The retry discards the whole message, snapshot included, and sends only as many commands as
  // fit. If that overflows too, the client is dropped.
  if (!msg->overflowed || (c->state != CS_ZOMBIE && c->state != CS_ACTIVE)) return;
  MSG_Init(msg, buffer, SV_MESSAGE_BUFFER_SIZE);
  uint32_t word = static_cast<uint32_t>(c->lastClientCommand);
  s_svSend.deflate = SV_SettingInt(SV_DVAR_GAMESTATE_MARK) == 1;
  if (s_svSend.deflate) word |= SV_DEFLATE_BIT;
  MSG_WriteLong(msg, static_cast<int32_t>(word));
  SV_WriteReliableCommandsLimited(c, msg);
  MSG_WriteBits(msg, SVC_EOF, 3);
  if (!msg->overflowed) return;
  SV_ReportDisconnect(c, c->netchan.remoteAddress, c->netchan.qport, "message overflow, even with the commands alone");
  NET_OutOfBandPrint(NETSRC_SERVER, c->netchan.remoteAddress, "disconnect");
  SV_DropClient(c, "EXE_SERVERMESSAGEOVERFLOW", true);
}

static int32_t SV_RateDelay(int bytes, int rate) {
  // The time in ms that the packet takes at the client's rate, with 0 meaning unlimited. 952 bytes
  // at 5000 give (952 + 48) * 1000 / 5000 = 200 ms. Sizes above 1262 count as 1262, so a large
  // message does not stretch the delay.
  if (!rate) return 0;
  return ((std::min(bytes, SV_RATE_PACKET_CAP) + SV_RATE_PACKET_OVERHEAD) * 1000) / std::min(rate, SV_RATE_CAP);
}

// Copies the states out of the shared blocks so that a late acknowledgement can still use the
// frame as a base. It borrows newList and needs messageNum already set; a later save for the same
// client replaces this one.
static void SV_SaveFrameEntities(ServerClient* c, ClientSnapshotFrame* f) {
  const int clientNum = SV_ClientNumFor(c);
  const EntityState** list = s_svSend.newList;
  const int count = SV_FrameEntities(c, f, list);
  for (int i = 0; i < count; i++) g_svSnap.savedEntities[clientNum][i] = *list[i];
  f->entitiesSaved = 1;
  g_svSnap.savedMessage[clientNum] = f->messageNum;
}

static void SV_SetNextSnapshotTime(ServerClient* c, ClientSnapshotFrame* f, int size) {
  const int32_t t = g_svs.time;
  const int interval = SV_SettingInt(SV_DVAR_SNAPSHOT_ADVANCE);
  if (c->netchan.remoteAddress.type == NA_LOOPBACK) {
    c->nextSnapshotTime = t + SV_SettingInt(SV_DVAR_LOOPBACK_SNAPSHOT_MSEC);
    return;
  }
  if (c->state == CS_ACTIVE && c->deltaMessage >= 0 &&
      f->messageNum - c->deltaMessage >= SV_SettingInt(SV_DVAR_SNAPSHOT_ADVANCE_UNACKED)) {
    const int multiplier = std::max(1, c->snapshotIntervalMultiplier);
    // The wait doubles while acknowledgements lag: with an interval of 50 it runs 50, 100, 200 ms
    // and so on, up to a factor of 256. While fragments remain the plain interval applies, and
    // SV_SendNextFragment adds the longer wait after the last one.
    c->nextSnapshotTime = t + (c->netchan.unsentFragments ? interval : multiplier * interval);
    c->snapshotIntervalMultiplier = std::min(multiplier * 2, SV_MAX_INTERVAL_MULTIPLIER);
    SV_SaveFrameEntities(c, f);
    return;
  }
  c->snapshotIntervalMultiplier = 1;
  int32_t delay = SV_RateDelay(size, c->rate);
  int floor = interval;
  if (c->state == CS_ACTIVE && !c->snapshotAcked) floor = SV_SettingInt(SV_DVAR_FIRST_SNAPSHOT_INTERVAL);
  // The rate decides only when it asks for at least the floor. The result is kept in rateLimited
  // and reported to the client in the flags of its next snapshot.
  if (delay < floor) {
    delay = floor;
    c->snapshot.rateLimited = 0;
  } else {
    c->snapshot.rateLimited = 1;
  }
  c->nextSnapshotTime = t + delay;
  if (c->state != CS_ACTIVE && c->nextSnapshotTime < t + SV_NOT_ACTIVE_SNAPSHOT_MSEC) {
    c->nextSnapshotTime = t + SV_NOT_ACTIVE_SNAPSHOT_MSEC;
  }
}

void SV_TransmitClientMessage(NetMsg* msg, ServerClient* c) {
  const int size = msg->cursize;
  if (s_svSend.observer) s_svSend.observer(SV_ClientNumFor(c), msg->data, size);
  uint8_t* out = s_svSend.compressed;
  std::memcpy(out, msg->data, 4);
  uint32_t word;
  std::memcpy(&word, out, 4);
  // Messages marked for it or above the configured size are deflated, provided they are below
  // 16384 bytes; the others use Huffman coding.
  const bool deflate = (s_svSend.deflate || size > SV_SettingInt(SV_DVAR_DEFLATE_SIZE)) && size < SV_DEFLATE_MAX_SIZE;
  int packed = 0;
  if (deflate && size > 4) {
    packed = static_cast<int>(Com_DeflateBufferBest(msg->data + 4, static_cast<uint32_t>(size - 4), out + 4,
                                                    SV_MESSAGE_BUFFER_SIZE - 4));
  }
  if (packed > 0) {
    // The bit is decided here by the coding really used, whatever SV_BeginClientMessage wrote. A
    // deflate that yields nothing falls back to Huffman and clears it.
    word |= SV_DEFLATE_BIT;
  } else {
    word &= ~SV_DEFLATE_BIT;
    packed = size > 4 ? Huff_Compress(msg->data + 4, size - 4, out + 4, SV_MESSAGE_BUFFER_SIZE - 4) : 0;
    if (packed < 0) packed = 0;
  }
  std::memcpy(out, &word, 4);
  if (c->pendingDropReason && c->state != CS_ZOMBIE) SV_DropClient(c, c->pendingDropReason, true);
  ClientSnapshotFrame* f = SV_CurrentFrame(c);
  // The frame's record is filled in before the transmit, since the frame is found by the outgoing
  // sequence. messageNum also has to be set before SV_SetNextSnapshotTime, which measures the
  // backlog with it.
  f->messageSize = packed + 4;
  f->sentTime = static_cast<int32_t>(Sys_GetTimeMs());
  f->messageNum = static_cast<int32_t>(c->netchan.outgoingSequence);
  f->ackTime = -1;
  // A history of the last 32 messages: send number 33 overwrites the entry of number 1.
  const int ring = c->snapshot.sendCounter & 31;
  c->snapshot.sentMessages[ring] = static_cast<uint32_t>(f->messageNum);
  c->snapshot.sentKillcam[ring] =
      g_sv.gameClients && reinterpret_cast<const GameClient*>(g_sv.gameClients + SV_ClientNumFor(c) * g_sv.gameClientSize)
                              ->spectatekillcam;
  c->snapshot.sendCounter++;
  const int before = c->netchan.remoteAddress.type == NA_IP ? packed + 4 : 0;
  SV_Netchan_Transmit(c, packed + 4, out);
  s_svSend.bytesSentThisTick += before;
  if (before) s_svSend.routedBytes[SV_ClientNumFor(c)] += before;
  // Marks a bot's commands as acknowledged at once, so they do not pile up as pending.
  if (c->clientKind == SV_CLIENT_KIND_BOT) c->reliableAcknowledge = c->reliableSequence;
  // Runs after the transmit because the schedule depends on whether the channel still holds unsent
  // fragments.
  SV_SetNextSnapshotTime(c, f, packed + 4);
}

static int SV_RemainingFragmentBytes(const ServerClient* c) {
  return c->netchan.unsentFragments ? c->netchan.unsentLength - c->netchan.unsentFragmentStart : 0;
}

void SV_SendNextFragment(ServerClient* c) {
  const int interval = SV_SettingInt(SV_DVAR_SNAPSHOT_ADVANCE);
  const int32_t t = g_svs.time;
  const int delay = SV_RateDelay(SV_RemainingFragmentBytes(c), c->rate);
  c->nextSnapshotTime = t + std::max(delay, interval);
  // Read before the transmit, which may change the fragment position the remaining size is
  // computed from.
  const int routed = SV_IsRouted(c) ? std::min(SV_RemainingFragmentBytes(c), NETCHAN_FRAGMENT_SIZE) : 0;
  SV_Netchan_TransmitNextFragment(c);
  s_svSend.bytesSentThisTick += routed;
  // The last fragment has just gone, so the back-off that SV_SetNextSnapshotTime held back now
  // replaces the rate delay.
  if (!c->netchan.unsentFragments && c->snapshotIntervalMultiplier > 1) {
    c->nextSnapshotTime = t + interval * c->snapshotIntervalMultiplier;
  }
  if (c->oversize && !c->netchan.unsentFragments) c->nextSnapshotTime += SV_SettingInt(SV_DVAR_OVERSIZE_DELAY);
  s_svSend.lastServedClient = SV_ClientNumFor(c);
}

// Each slot once a pass: the rotation moves as fragments go, so the pass walks from where it began.
static void SV_SendPendingFragments(int n, int budget) {
  const uint32_t start = s_svSend.fragmentRotation;
  for (int k = 0; k < n; k++) {
    const int i = static_cast<int>((start + static_cast<uint32_t>(k)) % static_cast<uint32_t>(n));
    ServerClient* c = &g_svs.clients[i];
    if (c->state == CS_FREE || !c->netchan.unsentFragments) continue;
    const int size = c->netchan.remoteAddress.type == NA_LOOPBACK ? NETCHAN_LOOPBACK_FRAGMENT_SIZE
                                                                  : NETCHAN_FRAGMENT_SIZE;
    // Skips a fragment that would exceed the budget but keeps walking, as a shorter one in a later
    // slot may still fit.
    if (s_svSend.bytesSentThisTick + std::min(SV_RemainingFragmentBytes(c), size) > budget) continue;
    SV_Netchan_TransmitNextFragment(c);
    s_svSend.fragmentRotation = static_cast<uint32_t>(i + 1);
  }
}

static void SV_PrepareClientSnapshots(int start, int n, int budget) {
  for (int k = 0; k < n; k++) {
    const int i = (start + k) % n;
    ServerClient* c = &g_svs.clients[i];
    s_svSend.due[i] = false;
    if (c->state == CS_FREE) continue;
    c->budgetUsed = 0;
    if (c->state == CS_MIGRATED || c->clientKind == SV_CLIENT_KIND_BOT) continue;
    // A negative time means that no snapshot is scheduled for the slot.
    if (c->nextSnapshotTime < 0 || g_svs.time < c->nextSnapshotTime) continue;
    if (SV_IsLocalSlot(c) && g_svs.time - g_svs.localPacketDeadline > 0) continue;
    // Slots after the break keep their earlier due flags. SV_SendClientSnapshot applies the same
    // budget test before serving a slot, so it stops before using them.
    if (s_svSend.bytesSentThisTick >= budget) break;
    // A message still being sent in fragments has to finish first; the client gets its next
    // fragment in place of a new snapshot.
    if (c->netchan.unsentFragments) {
      SV_SendNextFragment(c);
      continue;
    }
    c->oversize = 0;
    s_svSend.due[i] = true;
    // Clients in other states stay due and get a message without a snapshot.
    if (c->state == CS_ZOMBIE || c->state == CS_ACTIVE) SV_BuildClientSnapshot(c);
  }
}

static void SV_SendClientSnapshot(int start, int n, int budget) {
  bool complete = true;
  // The stored states stay as they are until the next tick's frames are built.
  struct PassScope {
    PassScope() {
      s_svDeltas.on = true;
      s_svDeltas.opsUsed = 0;
      s_svDeltas.replays = 0;
      // When the counter wraps it skips 0, the value of slots that were never coded, so those
      // cannot pass for entries of this pass.
      if (++s_svDeltas.pass == 0) s_svDeltas.pass = 1;
    }
    ~PassScope() { s_svDeltas.on = false; }
  } scope;
  for (int k = 0; k < n; k++) {
    const int i = (start + k) % n;
    if (!s_svSend.due[i]) continue;
    if (s_svSend.bytesSentThisTick >= budget) {
      complete = false;
      break;
    }
    ServerClient* c = &g_svs.clients[i];
    // Set before the client is served, so that if the budget runs out the next tick starts with
    // the slot after it.
    s_svSend.lastServedClient = i;
    NetMsg msg;
    SV_BeginClientMessage(c, &msg, s_svSend.message);
    if (c->state == CS_ZOMBIE || c->state == CS_ACTIVE) SV_WriteSnapshotToClient(c, &msg, true);
    SV_EndClientMessage(c, &msg, s_svSend.message);
    // Closing the message can drop the client, and a slot freed that way must not be transmitted
    // to.
    if (c->state == CS_FREE) continue;
    SV_TransmitClientMessage(&msg, c);
  }
  if (complete) {
    // After a complete pass the start moves on by one slot, so no client is permanently first in
    // line for the budget.
    s_svSend.rotation++;
    s_svSend.lastServedClient = -1;
  }
  SV_SendPendingFragments(n, budget);
}

static void SV_AdvanceRoutedClientSnapshot(int n) {
  int routedSlots = 0, withBytes = 0;
  for (int i = 0; i < n; i++) {
    const ServerClient* c = &g_svs.clients[i];
    if (c->state == CS_FREE || !SV_IsRouted(c)) continue;
    routedSlots++;
    if (s_svSend.routedBytes[i] > 0) withBytes++;
  }
  // Acts only when more than half of the routed slots, rounded up, sent in this tick: with 5 slots
  // (5 + 1) / 2 is 3, so at least 4 must have sent.
  if (routedSlots < 2 || withBytes <= (routedSlots + 1) / 2) return;
  for (int k = 0; k < n; k++) {
    const int i = static_cast<int>((s_svSend.routedRotation + k) % static_cast<uint32_t>(n));
    ServerClient* c = &g_svs.clients[i];
    // Moves one client per tick 50 ms earlier, which pulls it away from the others due at the same
    // moment. The test requires more than 50 ms left, so the new time still lies in the future.
    if (c->state != CS_ACTIVE || s_svSend.routedBytes[i] <= 0 || c->nextSnapshotTime - g_svs.time <= 50) continue;
    c->nextSnapshotTime -= 50;
    s_svSend.routedRotation = static_cast<uint32_t>(i + 1);
    return;
  }
}

void SV_SendClientMessages() {
  s_svSend.bytesSentThisTick = 0;
  const int n = g_svs.clientCount;
  if (n < 1) return;
  // The byte budget applies to online games only; elsewhere INT_MAX turns the budget tests off in
  // practice.
  const int budget = Live_IsOnlineGame() ? Party_GetRequiredBandwidth(n) / 160 : INT_MAX;
  // Continues after the slot where an unfinished pass stopped, otherwise from the rotation. If
  // slot 5 of 18 was last served, this pass starts at 6.
  const int start = s_svSend.lastServedClient >= 0 ? (s_svSend.lastServedClient + 1) % n
                                                   : static_cast<int>(s_svSend.rotation % static_cast<uint32_t>(n));
  // Frames for the due clients are built before the first message is written, so the stored states
  // hold still while SV_SendClientSnapshot shares deltas between clients.
  SV_PrepareClientSnapshots(start, n, budget);
  SV_CopyServerStaticHeader();
  SV_SendClientSnapshot(start, n, budget);
  if (!SV_IsVirtualLobbyServer()) SV_RecordPositionHistory();
  SV_ArchiveTick();
  SV_AdvanceRoutedClientSnapshot(n);
  // Cleared only after SV_AdvanceRoutedClientSnapshot has used the counts to see who sent in this
  // tick.
  std::memset(s_svSend.routedBytes, 0, sizeof(s_svSend.routedBytes));
  for (int i = 0; i < n; i++) {
    ServerClient* c = &g_svs.clients[i];
    // Catches drops still pending for clients that were not transmitted to in this pass; the
    // others were handled in SV_TransmitClientMessage.
    if (c->pendingDropReason && c->state != CS_ZOMBIE && c->state != CS_FREE) {
      SV_DropClient(c, c->pendingDropReason, true);
    }
  }
}
