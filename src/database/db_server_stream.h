#pragma once
// The server's per-client asset streaming: for every connected client, which character models,
// view arms and weapons it must have loaded (its wanted sets), what it has acknowledged, the
// messages that carry the sets both ways, and their archive for host migration.

#include <cstdint>

#include "database/db_stream_slots.h"

struct MemFile;
struct NetMsg;

constexpr int SV_STREAM_CLIENTS = 18;
constexpr int SV_STREAM_GLOBAL_ENTRIES = 54;
constexpr int SV_STREAM_CANDIDATES = 63;
constexpr int SV_STREAM_WORLD_CANDIDATES = 126;
constexpr int SV_STREAM_WEAPON_RING = 6;
constexpr int SV_STREAM_LIST_MESSAGE_SIZE = 1020;
constexpr uint8_t SV_STREAM_LIST_COMMAND = 98;
constexpr int SV_STREAM_ACK_END = 6;
constexpr int SV_STREAM_PENDING_BITS = 18;
constexpr int32_t SV_STREAM_PENDING_MSEC = 30000;
constexpr int SV_STREAM_ARCHIVE_GLOBAL_SIZE = 280;
constexpr int SV_STREAM_ARCHIVE_CLIENT_SIZE = 632;
constexpr int SV_STREAM_ARCHIVE_SIZE = 1 + SV_STREAM_ARCHIVE_GLOBAL_SIZE + SV_STREAM_CLIENTS * SV_STREAM_ARCHIVE_CLIENT_SIZE;

struct StreamClientSlots {
  StreamSlotList lists[DB_STREAM_SLOT_CATEGORY_COUNT];
  uint32_t store[DB_STREAM_SLOT_CLIENT_ENTRIES];
  uint16_t unplaced[DB_STREAM_SLOT_CATEGORY_COUNT];
  uint16_t newlySent[DB_STREAM_SLOT_CATEGORY_COUNT];
  uint32_t active;
  uint32_t ringNext;
  uint32_t ring[SV_STREAM_WEAPON_RING];
  uint32_t lastWeapon;
  int32_t nextPrune;
  uint32_t ownView;
  // The clients that do not yet hold this client's costume, and until when they are waited for.
  uint32_t pendingMask;
  int32_t pendingDeadline;
};

struct StreamServerSlots {
  bool enabled;  // character streaming
  StreamSlotList global[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  uint32_t globalStore[SV_STREAM_GLOBAL_ENTRIES];
  uint32_t globalChanged[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  uint8_t roundRobin;
  bool resendAll;
  StreamClientSlots clients[SV_STREAM_CLIENTS];
};

StreamServerSlots* SV_StreamGetSlots();

void SV_StreamInit();
// Map start: with reset everything as at server start; otherwise the records of connected
// clients stay, their weapon lists and recent weapons go, and their costume entries are sent
// again. The global lists are cleared unless kept.
void SV_StreamSpawnServer(bool reset, bool keepGlobal);
void SV_StreamSetOwnView(int client, bool flag);
void SV_StreamSetResendAll(bool flag);
bool SV_StreamIsPendingClear(int client);

// Merges a candidate list (at most 63 entries) into the client's list of the category; the
// candidates keep the states the client's entries had. Returns the entries counted as unplaced
// or newly sent.
int SV_StreamMergeIntoClient(int client, int category, StreamSlotList* candidates);
// The world-weapon list from its candidates and what the client had; without keep, entries
// that are no longer candidates go. True when the list changed (it is then marked for sending).
bool SV_StreamMergeWorldWeapons(int client, const uint32_t* candidates, int count, bool keep);

// The recent-weapon ring: up to 6 keys, the first ends as the newest.
void SV_StreamNoteWeapons(int client, const uint32_t* keys, int count);
// Readiness: true when every key is acknowledged (or the record is inactive, a bot, or
// character streaming is off).
bool SV_StreamHasViewWeapons(int client, const uint32_t* keys, int count);
bool SV_StreamHasWorldWeapons(int client, const uint32_t* keys, int count);

// The stream-list commands of every client that has something to send.
void SV_StreamSendLists();
void SV_StreamWriteConnectResponse(int client, NetMsg* msg, bool withWeapons);
bool SV_StreamWriteSyncData(int client, NetMsg* msg);
void SV_StreamReadSyncData(NetMsg* msg);
void SV_StreamReadAck(int client, NetMsg* msg);

void SV_StreamArchive(MemFile* file);
void SV_StreamRestore(MemFile* file);

struct NetMsg;

// Not built yet: whether the streamed assets of a bot slot are ready.
bool SV_StreamBotReady(int clientNum);
// Not built yet: registers the server's streaming settings.
void SV_StreamRegisterDvars();
// Not built yet: the per-tick step.
void SV_StreamTick();
// Not built yet: whether asset streaming runs.
bool SV_StreamIsEnabled();
// Not built yet: resets a client's set at connect (told whether the slot was migrated).
void SV_StreamResetClient(int clientNum, bool migrated);
// Not built yet: the sync block of "connectResponse".
void SV_StreamWriteSyncBlock(NetMsg* msg, int clientNum, bool migrated);
// Not built yet: reads a client's "syncData" request.
void SV_StreamReadSyncRequest(int clientNum, NetMsg* msg);
// Not built yet: whether the slot's streaming entry is in use.
bool SV_StreamEntryInUse(int clientNum);
// Not built yet: reads the binary client message 'a' (its first byte already read).
void SV_StreamReadClientRequest(int clientNum, NetMsg* msg);
