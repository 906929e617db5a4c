/*
 * Keeps, for each client, the lists of streamed costume, arm and weapon slots, and tracks which
 * entries the client has acknowledged. Merges put wanted keys into a client's lists and raise the
 * unplaced and newlySent counters; SV_StreamSendLists turns raised counters into a message,
 * SV_StreamReadAck marks the entries the client names, and the readiness checks answer from those
 * states. All of it lives in s_slots, whose lists point into stores within the same struct, so
 * they must be set up before use and pointed back after a struct copy. Archive and restore share
 * one fixed byte layout and must change together.
 */
#include "database/db_server_stream.h"
#include "database/db_server_stream_local.h"

#include <algorithm>
#include <cstring>

#include "bgame/weapons/bg_weapon_stream.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "net/msg.h"
#include "playerdata/customization.h"
#include "server/server.h"
#include "server/sv_commands.h"

namespace {

// Room for the candidates and the old list together in SV_StreamMergeWorldWeapons. Its candidate
// loop is bounded by the list's capacity and not by this number, so that capacity must not exceed
// it.
constexpr int SV_STREAM_WORLD_RECORDS = 189;
// Two bytes of count, two of capacity, four zero bytes and an eight-byte pointer value.
constexpr int SV_STREAM_LIST_HEADER_SIZE = 16;

StreamServerSlots s_slots;

}  // namespace

// Null for an index out of range, so callers can test the client number and fetch the record in
// one step.
StreamClientSlots* SV_StreamRecord(int client) {
  return client >= 0 && client < SV_STREAM_CLIENTS ? &s_slots.clients[client] : nullptr;
}

// Indexes the client array unchecked; the caller must have validated the number first.
bool SV_StreamIsBot(int client) { return g_svs.clients[client].clientKind == SV_CLIENT_KIND_BOT; }

// Blanks the record and then points its lists at its own store. The record has to stay where it is
// afterwards, since a copy's lists would still point into the original.
void SV_StreamInitRecord(StreamClientSlots* record) {
  *record = StreamClientSlots{};
  DB_StreamSlotListsInit(record->lists, record->store);
}

void SV_StreamInitGlobalLists() {
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    // Category c starts at c times its own capacity. The ranges stay apart as long as capacities
    // do not shrink from one category to the next, and equal capacities pack them without gaps.
    DB_StreamSlotListInit(&s_slots.global[category], DB_GetStreamSlotCategoryInfo(category)->capacity,
                          s_slots.globalStore + category * DB_GetStreamSlotCategoryInfo(category)->capacity);
    s_slots.globalChanged[category] = 0;
  }
}

// Readiness answers true for whatever is not streamed per client.
bool SV_StreamIsExempt(int client) {
  const StreamClientSlots* record = SV_StreamRecord(client);
  // The order matters: the null test protects the read of active, and it also proves the index
  // valid before SV_StreamIsBot uses it.
  return !s_slots.enabled || !record || !record->active || SV_StreamIsBot(client);
}

// A key that is not in the list counts as not acknowledged, the same as one still waiting for its
// answer. With no keys at all the result is true.
bool SV_StreamAllAcknowledged(const StreamSlotList* list, int category, const uint32_t* keys, int count) {
  for (int i = 0; i < count; i++) {
    const int at = DB_StreamSlotListFind(list, category, keys[i]);
    if (at < 0 || DB_StreamSlotState(list->entries[at]) != DB_STREAM_SLOT_STATE_ACKED) return false;
  }
  return true;
}

// The mask is held twice, and changes go through here so that both copies stay equal. The client
// number is not checked.
void SV_StreamSetPendingMask(int client, uint32_t mask) {
  s_slots.clients[client].pendingMask = mask;
  // The server's sync reply reads the mask from the client's slot.
  g_svs.clients[client].assetStreamValue = mask;
}

namespace {

// The count goes first, then each key less one: keys start at 1, so key 1 travels as 0 and the
// largest key still fits the category's bit width. SV_ReadAckCategories adds the one back.
void SV_WriteList(NetMsg* msg, const StreamSlotList* list, int category) {
  MSG_WriteBits(msg, list->count, DB_GetStreamSlotCountBits(category));
  for (int i = 0; i < list->count; i++) {
    MSG_WriteBits(msg, DB_StreamSlotKey(list->entries[i]) - 1, DB_GetStreamSlotKeyBits(category));
  }
}

// The world-weapon sort key: weapon, then kit (or combination), then camouflage.
uint32_t SV_WorldWeaponSortKey(uint32_t key) {
  // A key holds the weapon in bits 0-7, the combination in bits 8-16 and the camouflage in bit 17.
  // Weapon 5 with combination 3, no kit and bit 17 set gives 5 << 24 | 3 << 6 | 1 << 5 =
  // 0x050000E0. Where a kit exists it replaces the combination, so two combinations of one kit get
  // equal sort keys and are merged as one weapon.
  const uint32_t combo = key >> 8 & 0x1FF;
  const uint32_t kit = BG_GetComboCustomKitIndex(combo);
  return (key & 0xFF) << 24 | (kit ? (kit & 0x1FF) << 15 : combo << 6) | (key >> 17 & 1) << 5;
}

// ---- Archive layout ----

void SV_PutU16(uint8_t* at, uint16_t v) { memcpy(at, &v, 2); }
void SV_PutU32(uint8_t* at, uint32_t v) { memcpy(at, &v, 4); }
uint16_t SV_GetU16(const uint8_t* at) {
  uint16_t v;
  memcpy(&v, at, 2);
  return v;
}
uint32_t SV_GetU32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}

// Restore reads back just the count. Capacity and pointer fill their places in the layout, and the
// pointer means nothing once the data is loaded.
void SV_PutListHeader(uint8_t* at, const StreamSlotList& list) {
  SV_PutU16(at, list.count);
  SV_PutU16(at + 2, list.capacity);
  memset(at + 4, 0, 4);
  const uint64_t reference = reinterpret_cast<uintptr_t>(list.entries);
  memcpy(at + 8, &reference, 8);
}

// The saved count of a list, refused when it does not fit the list's place.
uint16_t SV_GetListCount(const uint8_t* at, uint16_t capacity) {
  // A count equal to the capacity is a full list and passes. Anything larger would let later loops
  // run past the list's part of the store.
  const uint16_t count = SV_GetU16(at);
  if (count > capacity) Com_Error(ERR_DROP, "Streamed slot archive: a list of %d entries in room for %d", count, capacity);
  return count;
}

}  // namespace

StreamServerSlots* SV_StreamGetSlots() { return &s_slots; }

// Full reset: reads the streaming setting again, empties the global lists and every client record,
// and clears both copies of each pending mask.
void SV_StreamInit() {
  s_slots.enabled = Customization_IsCharacterStreamingEnabled();
  SV_StreamInitGlobalLists();
  s_slots.roundRobin = 0;
  s_slots.resendAll = false;
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    SV_StreamInitRecord(&s_slots.clients[client]);
    SV_StreamSetPendingMask(client, 0);
  }
}

// With reset everything starts over and keepGlobal has no effect. Otherwise connected clients keep
// their costume and arm lists but must acknowledge them again, while their weapon lists and weapon
// ring are emptied.
void SV_StreamSpawnServer(bool reset, bool keepGlobal) {
  if (reset) {
    SV_StreamInit();
    return;
  }
  if (!keepGlobal) {
    for (StreamSlotList& list : s_slots.global) DB_StreamSlotListClear(&list);
  }
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    StreamClientSlots* record = &s_slots.clients[client];
    // The count is tested first so that a slot beyond it is never looked up. Slots without a live
    // client are blanked, mask included, so nothing carries over to the next client there.
    if (client >= g_svs.clientCount || g_svs.clients[client].state <= CS_ZOMBIE) {
      SV_StreamInitRecord(record);
      SV_StreamSetPendingMask(client, 0);
      continue;
    }
    memset(record->ring, 0, sizeof(record->ring));
    record->ringNext = 0;
    record->lastWeapon = 0;
    // The weapon lists go out empty at the next send.
    for (const int category : {DB_STREAM_SLOT_WORLD_WEAPON, DB_STREAM_SLOT_VIEW_WEAPON}) {
      // The dropped entries are added to unplaced because a nonzero counter is what makes
      // SV_StreamSendLists send the category. A list that was already empty adds nothing and
      // causes no send of its own.
      record->unplaced[category] = static_cast<uint16_t>(record->unplaced[category] + record->lists[category].count);
      DB_StreamSlotListClear(&record->lists[category]);
    }
    if (!record->active) continue;
    for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
      // Raises the counter even for an empty list, so the costume lists are due again. The arm
      // list needs no counter here: its entries become SENT below, and SV_StreamSendLists adds
      // unacknowledged arms to any costume send.
      record->newlySent[category]++;
      s_slots.globalChanged[category] = 1;
    }
    for (const int category : {0, 1, 2, DB_STREAM_SLOT_VIEW_ARM}) {
      StreamSlotList& list = record->lists[category];
      for (int i = 0; i < list.count; i++) list.entries[i] = DB_StreamSlotWithState(list.entries[i], DB_STREAM_SLOT_STATE_SENT);
    }
  }
}

void SV_StreamSetOwnView(int client, bool flag) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (record && record->active) record->ownView = flag;
}

void SV_StreamSetResendAll(bool flag) { s_slots.resendAll = flag; }

bool SV_StreamIsPendingClear(int client) {
  const StreamClientSlots* record = SV_StreamRecord(client);
  return !record || !record->pendingMask;
}

// Rebuilds the client's list with the candidates first and the old entries behind them, working in
// the caller's candidate list, which is changed. With old list A acked, B sent and candidates B, C
// both new, the result is B sent, C sent, A acked, and the return value is 1 for the newly sent C.
// An invalid client returns 0 and leaves the candidates alone.
int SV_StreamMergeIntoClient(int client, int category, StreamSlotList* candidates) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record) return 0;
  StreamSlotList* list = &record->lists[category];
  // Taken before the loop below appends old entries, after which the count no longer tells whether
  // the caller brought any candidates.
  const bool hadCandidates = candidates->count != 0;
  const uint16_t room = std::min<uint16_t>(candidates->capacity, SV_STREAM_CANDIDATES);
  int unplaced = 0;
  int newlySent = 0;
  for (int i = 0; i < list->count; i++) {
    const uint32_t entry = list->entries[i];
    const int at = DB_StreamSlotListFind(candidates, category, DB_StreamSlotKey(entry));
    if (at >= 0) {
      // The known state wins over the candidate's own, so a slot the client has acknowledged is
      // not asked for again.
      candidates->entries[at] = DB_StreamSlotWithState(candidates->entries[at], DB_StreamSlotState(entry));
    } else if (candidates->count < room) {
      candidates->entries[candidates->count++] = entry;
    } else {
      // No room is left, so the old entry drops out of the list. It is counted because the client
      // must hear of the shorter list too.
      unplaced++;
    }
  }
  for (int i = 0; i < candidates->count; i++) {
    uint32_t& entry = candidates->entries[i];
    // The reference bits served the caller's choice of candidates and are not carried into the
    // client's list.
    entry &= ~(DB_STREAM_SLOT_REF_MASK << DB_STREAM_SLOT_REF_SHIFT);
    if (hadCandidates && DB_StreamSlotState(entry) == DB_STREAM_SLOT_STATE_NEW) {
      entry = DB_StreamSlotWithState(entry, DB_STREAM_SLOT_STATE_SENT);
      newlySent++;
    }
  }
  DB_StreamSlotListCopy(candidates, list);
  record->unplaced[category] = static_cast<uint16_t>(record->unplaced[category] + unplaced);
  record->newlySent[category] = static_cast<uint16_t>(record->newlySent[category] + newlySent);
  return unplaced + newlySent;
}

// Merges by sort key instead of exact key. Candidates take the first places, at most as many as
// the list can hold, and old entries follow if keep is set. With candidate A and old list A, B,
// keep gives A, B, while without keep the list ends after A.
bool SV_StreamMergeWorldWeapons(int client, const uint32_t* candidates, int count, bool keep) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record) return false;
  StreamSlotList* list = &record->lists[DB_STREAM_SLOT_WORLD_WEAPON];
  struct Record {
    uint32_t sortKey;
    uint32_t position;
    uint32_t key;
    uint32_t state;
    bool candidate;
  } records[SV_STREAM_WORLD_RECORDS];
  int n = 0;
  const int taken = std::min<int>(count, list->capacity);
  for (int i = 0; i < taken; i++) {
    const uint32_t key = candidates[i] & DB_STREAM_SLOT_KEY_MASK;
    // The position remembers the order of arrival. Candidates are numbered before old entries, so
    // they win ties in the first sort and lead again after the second.
    records[n] = {SV_WorldWeaponSortKey(key), static_cast<uint32_t>(n), key, DB_STREAM_SLOT_STATE_SENT, true};
    n++;
  }
  for (int i = 0; i < list->count && n < SV_STREAM_WORLD_RECORDS; i++) {
    const uint32_t key = DB_StreamSlotKey(list->entries[i]);
    records[n] = {SV_WorldWeaponSortKey(key), static_cast<uint32_t>(n), key, DB_StreamSlotState(list->entries[i]), false};
    n++;
  }
  // Brings equal sort keys together, earliest first, so one pass over neighbours finds every
  // duplicate.
  std::sort(records, records + n, [](const Record& a, const Record& b) {
    return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.position < b.position;
  });
  int survivors = 0;
  for (int i = 0; i < n; i++) {
    if (survivors && records[survivors - 1].sortKey == records[i].sortKey) {
      // The first record keeps its key and place but takes the higher state, so what the old entry
      // had reached is not lost when a candidate repeats it.
      records[survivors - 1].state = std::max(records[survivors - 1].state, records[i].state);
      continue;
    }
    records[survivors++] = records[i];
  }
  // Back to order of arrival, which the write loop relies on: once it meets a record that is no
  // candidate, no candidate can follow.
  std::sort(records, records + survivors, [](const Record& a, const Record& b) { return a.position < b.position; });
  const uint16_t before = list->count;
  uint16_t written = 0;
  bool stoppedEarly = false;
  for (int i = 0; i < survivors && written < list->capacity; i++) {
    if (!keep && !records[i].candidate) {
      stoppedEarly = true;
      break;
    }
    uint32_t& entry = list->entries[written++];
    // Replaces key and state but leaves the reference bits that this place in the list already
    // holds.
    entry = (entry & (DB_STREAM_SLOT_REF_MASK << DB_STREAM_SLOT_REF_SHIFT)) | records[i].key |
            records[i].state << DB_STREAM_SLOT_STATE_SHIFT;
  }
  list->count = written;
  const bool changed = written != before || stoppedEarly;
  if (changed) {
    record->unplaced[DB_STREAM_SLOT_WORLD_WEAPON]++;
    record->newlySent[DB_STREAM_SLOT_WORLD_WEAPON]++;
  }
  return changed;
}

// Records the keys in the client's ring of recent weapons, where ringNext is the next slot to
// write and a zero slot is empty. At most the last SV_STREAM_WEAPON_RING keys are looked at, from
// back to front, so the earliest of those ends up as the most recent.
void SV_StreamNoteWeapons(int client, const uint32_t* keys, int count) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record) return;
  const int first = std::max(0, count - SV_STREAM_WEAPON_RING);
  for (int i = count - 1; i >= first; i--) {
    const uint32_t key = keys[i] & DB_STREAM_SLOT_KEY_MASK;
    if ((key & 0xFF) == 0 || !BG_IsWeaponStreamed(key & 0xFF)) continue;
    // An equal entry leaves its place; the entries after it up to the next slot close the gap.
    int found = -1;
    for (int s = 0; s < SV_STREAM_WEAPON_RING && found < 0; s++) {
      if (record->ring[s] && DB_WeaponKeysMatchLoosely(record->ring[s], key)) found = s;
    }
    if (found >= 0) {
      // With A, B, C in slots 0-2 and ringNext 3, noting B again moves C into slot 1 and ringNext
      // back to 2; B is then written to slot 2 and the ring reads A, C, B. If the match is already
      // the newest entry the loop does not run.
      for (uint32_t s = static_cast<uint32_t>(found); (s + 1) % SV_STREAM_WEAPON_RING != record->ringNext;
           s = (s + 1) % SV_STREAM_WEAPON_RING) {
        record->ring[s] = record->ring[(s + 1) % SV_STREAM_WEAPON_RING];
      }
      record->ringNext = (record->ringNext + SV_STREAM_WEAPON_RING - 1) % SV_STREAM_WEAPON_RING;
    }
    // In a full ring this slot holds the oldest weapon, which is overwritten.
    record->ring[record->ringNext] = key;
    record->ringNext = (record->ringNext + 1) % SV_STREAM_WEAPON_RING;
  }
}

// Notes the weapons before the exemption test, so the ring is kept up to date for exempt clients
// too. The world-weapon check below notes nothing.
bool SV_StreamHasViewWeapons(int client, const uint32_t* keys, int count) {
  SV_StreamNoteWeapons(client, keys, count);
  if (SV_StreamIsExempt(client)) return true;
  return SV_StreamAllAcknowledged(&s_slots.clients[client].lists[DB_STREAM_SLOT_VIEW_WEAPON], DB_STREAM_SLOT_VIEW_WEAPON,
                            keys, count);
}

bool SV_StreamHasWorldWeapons(int client, const uint32_t* keys, int count) {
  if (SV_StreamIsExempt(client)) return true;
  return SV_StreamAllAcknowledged(&s_slots.clients[client].lists[DB_STREAM_SLOT_WORLD_WEAPON], DB_STREAM_SLOT_WORLD_WEAPON,
                            keys, count);
}

// ---- Messages ----

void SV_StreamSendLists() {
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    StreamClientSlots* record = &s_slots.clients[client];
    if (!record->active || g_svs.clients[client].state < CS_PRIMED) continue;
    bool send[DB_STREAM_SLOT_CATEGORY_COUNT] = {};
    bool any = false;
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
      if (s_slots.resendAll) {
        // With resendAll set, a list that has entries is emptied first and so goes out with a
        // count of zero. The next call finds it empty and does not send it again.
        send[category] = record->lists[category].count != 0;
        record->lists[category].count = 0;
      } else {
        // Categories up to the world weapons are held back while the client's archive time is
        // nonzero and entries are unplaced. The counters stay raised meanwhile, so the list goes
        // out once the archive time is back to zero.
        const bool waiting = category <= DB_STREAM_SLOT_WORLD_WEAPON && G_GetClientArchiveTime(client) != 0 &&
                             record->unplaced[category];
        send[category] = (record->newlySent[category] || record->unplaced[category]) && !waiting;
      }
      if (send[category]) record->unplaced[category] = record->newlySent[category] = 0;
      any |= send[category];
    }
    // A costume send takes the arm list along until every arm is acknowledged. The flag any needs
    // no update here, since a costume category has already set it.
    if (!s_slots.resendAll && (send[0] || send[1] || send[2])) {
      const StreamSlotList& arms = record->lists[DB_STREAM_SLOT_VIEW_ARM];
      bool acknowledged = true;
      for (int i = 0; i < arms.count; i++) {
        acknowledged &= DB_StreamSlotState(arms.entries[i]) == DB_STREAM_SLOT_STATE_ACKED;
      }
      if (!acknowledged) send[DB_STREAM_SLOT_VIEW_ARM] = true;
    }
    if (!any) continue;
    uint8_t buffer[SV_STREAM_LIST_MESSAGE_SIZE];
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteByte(&msg, SV_STREAM_LIST_COMMAND);
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
      MSG_WriteBit(&msg, send[category]);
      if (send[category]) SV_WriteList(&msg, &record->lists[category], category);
    }
    if (!msg.overflowed) SV_SendBinaryServerCommand(&g_svs.clients[client], 1, msg.data, msg.cursize);
  }
}

// Writes one bit for active and, if it is set, the pending mask and the lists. The counters are
// left alone, so raised ones still cause a normal send later.
void SV_StreamWriteConnectResponse(int client, NetMsg* msg, bool withWeapons) {
  const StreamClientSlots* record = SV_StreamRecord(client);
  const bool active = record && record->active == 1;
  MSG_WriteBit(msg, active);
  if (!active) return;
  MSG_WriteBits(msg, record->pendingMask, SV_STREAM_PENDING_BITS);
  for (const int category : {0, 1, 2, 4}) SV_WriteList(msg, &record->lists[category], category);
  // No bit in the message tells whether the weapon lists follow, so the reader must know it from
  // elsewhere.
  if (!withWeapons) return;
  for (const int category : {3, 5}) SV_WriteList(msg, &record->lists[category], category);
}

// False means that nothing was written, so the caller can tell whether the mask is in the message.
bool SV_StreamWriteSyncData(int client, NetMsg* msg) {
  const StreamClientSlots* record = SV_StreamRecord(client);
  if (!record || !record->active) return false;
  MSG_WriteBits(msg, record->pendingMask, SV_STREAM_PENDING_BITS);
  return true;
}

// The value is dropped; reading it moves the message on to what follows.
void SV_StreamReadSyncData(NetMsg* msg) { MSG_ReadBits(msg, 32); }

namespace {

// True when a costume category was acknowledged.
bool SV_ReadAckCategories(StreamClientSlots* record, NetMsg* msg) {
  bool costumes = false;
  for (;;) {
    const int category = static_cast<int>(MSG_ReadBits(msg, 4));
    // Values 7-15 name no list: the rest of the message is not trusted.
    if (msg->overflowed || category >= SV_STREAM_ACK_END) return costumes;
    costumes |= category < DB_STREAM_SLOT_COSTUME_CATEGORIES;
    StreamSlotList* list = &record->lists[category];
    const uint32_t count = MSG_ReadBits(msg, DB_GetStreamSlotCountBits(category));
    for (uint32_t i = 0; i < count; i++) {
      const uint32_t key = MSG_ReadBits(msg, DB_GetStreamSlotKeyBits(category)) + 1;
      // Tested for each key, because the count comes from the message and may promise more keys
      // than it holds.
      if (msg->overflowed || key > DB_GetStreamSlotLargestKey(category)) return costumes;
      const int at = DB_StreamSlotListFind(list, category, key);
      // A key that is no longer in the list is passed over, as the list may have changed since it
      // was sent.
      if (at >= 0) list->entries[at] = DB_StreamSlotWithState(list->entries[at], DB_STREAM_SLOT_STATE_ACKED);
    }
  }
}

}  // namespace

void SV_StreamReadAck(int client, NetMsg* msg) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record || !record->active) return;
  // Acknowledged weapons or arms alone do not touch the pending masks.
  if (SV_ReadAckCategories(record, msg)) SV_StreamClearPendingHeldBy(client);
}

// ---- Archive ----

void SV_StreamArchive(MemFile* file) {
  const uint8_t enabled = s_slots.enabled ? 1 : 0;
  MemFile_WriteData(file, 1, &enabled);
  if (!enabled) return;
  // Three list headers fill bytes 0-47, the entries start at 48, the changed flags at 264, and
  // byte 276 holds the round-robin client. Starting from zeros gives unused bytes a fixed value.
  uint8_t global[SV_STREAM_ARCHIVE_GLOBAL_SIZE] = {};
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    SV_PutListHeader(global + category * SV_STREAM_LIST_HEADER_SIZE, s_slots.global[category]);
    SV_PutU32(global + 264 + 4 * category, s_slots.globalChanged[category]);
  }
  for (int i = 0; i < SV_STREAM_GLOBAL_ENTRIES; i++) SV_PutU32(global + 48 + 4 * i, s_slots.globalStore[i]);
  global[276] = s_slots.roundRobin;
  MemFile_WriteData(file, sizeof(global), global);
  for (const StreamClientSlots& record : s_slots.clients) {
    // Six list headers fill bytes 0-95 and the entries start at 96. The unplaced counters start at
    // 560 and the newlySent counters at 572, two bytes each, and the single fields and the ring
    // follow from 584.
    uint8_t block[SV_STREAM_ARCHIVE_CLIENT_SIZE] = {};
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
      SV_PutListHeader(block + category * SV_STREAM_LIST_HEADER_SIZE, record.lists[category]);
      SV_PutU16(block + 560 + 2 * category, record.unplaced[category]);
      SV_PutU16(block + 572 + 2 * category, record.newlySent[category]);
    }
    for (int i = 0; i < DB_STREAM_SLOT_CLIENT_ENTRIES; i++) SV_PutU32(block + 96 + 4 * i, record.store[i]);
    SV_PutU32(block + 584, record.active);
    SV_PutU32(block + 588, record.ringNext);
    for (int i = 0; i < SV_STREAM_WEAPON_RING; i++) SV_PutU32(block + 592 + 4 * i, record.ring[i]);
    SV_PutU32(block + 616, record.lastWeapon);
    SV_PutU32(block + 620, static_cast<uint32_t>(record.nextPrune));
    SV_PutU32(block + 624, record.ownView);
    MemFile_WriteData(file, sizeof(block), block);
  }
}

void SV_StreamRestore(MemFile* file) {
  uint8_t enabled = 0;
  MemFile_ReadData(file, 1, &enabled);
  // The saved byte just tells whether data follows. The running server's own enabled setting is
  // kept, and without data the current slots stay as they are.
  if (!enabled) return;
  uint8_t global[SV_STREAM_ARCHIVE_GLOBAL_SIZE];
  MemFile_ReadData(file, sizeof(global), global);
  if (global[276] >= SV_STREAM_CLIENTS) Com_Error(ERR_DROP, "Streamed slot archive: round-robin client %d", global[276]);
  // Everything is checked before anything is replaced.
  StreamServerSlots restored = s_slots;
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    const uint16_t capacity = DB_GetStreamSlotCategoryInfo(category)->capacity;
    restored.global[category].count = SV_GetListCount(global + category * SV_STREAM_LIST_HEADER_SIZE, capacity);
    restored.globalChanged[category] = SV_GetU32(global + 264 + 4 * category);
  }
  for (int i = 0; i < SV_STREAM_GLOBAL_ENTRIES; i++) restored.globalStore[i] = SV_GetU32(global + 48 + 4 * i);
  restored.roundRobin = global[276];
  for (StreamClientSlots& record : restored.clients) {
    uint8_t block[SV_STREAM_ARCHIVE_CLIENT_SIZE];
    MemFile_ReadData(file, sizeof(block), block);
    const uint32_t ringNext = SV_GetU32(block + 588);
    // ringNext is used as an index into the ring without another test, so a bad value has to be
    // stopped here.
    if (ringNext >= SV_STREAM_WEAPON_RING) Com_Error(ERR_DROP, "Streamed slot archive: weapon ring slot %u", ringNext);
    // Must come before the counts are read, since it provides the capacities they are checked
    // against. It also clears the pending mask in the record.
    SV_StreamInitRecord(&record);
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
      record.lists[category].count =
          SV_GetListCount(block + category * SV_STREAM_LIST_HEADER_SIZE, record.lists[category].capacity);
      record.unplaced[category] = SV_GetU16(block + 560 + 2 * category);
      record.newlySent[category] = SV_GetU16(block + 572 + 2 * category);
    }
    for (int i = 0; i < DB_STREAM_SLOT_CLIENT_ENTRIES; i++) record.store[i] = SV_GetU32(block + 96 + 4 * i);
    record.active = SV_GetU32(block + 584);
    record.ringNext = ringNext;
    for (int i = 0; i < SV_STREAM_WEAPON_RING; i++) record.ring[i] = SV_GetU32(block + 592 + 4 * i);
    record.lastWeapon = SV_GetU32(block + 616);
    // The cast undoes the one made on saving, so a negative time survives the trip.
    record.nextPrune = static_cast<int32_t>(SV_GetU32(block + 620));
    record.ownView = SV_GetU32(block + 624);
  }
  // The lists point into this process's own stores again.
  const bool resendAll = s_slots.resendAll;
  s_slots = restored;
  s_slots.resendAll = resendAll;
  // Masks start at zero after a restore; this brings the copy in g_svs into line with the records.
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) SV_StreamSetPendingMask(client, 0);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    s_slots.global[category].entries = s_slots.globalStore + category * DB_GetStreamSlotCategoryInfo(category)->capacity;
  }
  for (StreamClientSlots& record : s_slots.clients) {
    // The client lists still point into the local copy, which is gone after this function, so they
    // are set up again on their real stores. The counts are held aside and put back, whatever the
    // setup leaves in them.
    uint16_t counts[DB_STREAM_SLOT_CATEGORY_COUNT];
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) counts[category] = record.lists[category].count;
    DB_StreamSlotListsInit(record.lists, record.store);
    for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) record.lists[category].count = counts[category];
  }
}
