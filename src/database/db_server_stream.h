#pragma once
// The server's per-client asset streaming: for every connected client, which character models,
// view arms and weapons it must have loaded (its wanted sets), what it has acknowledged, the
// messages that carry the sets both ways, and their archive for host migration.

#include <cstdint>

#include "database/db_stream_slots.h"

struct CustomizationCostume;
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
// The costumes saved around a map start: one per client slot, then one per agent slot.
constexpr int SV_STREAM_SAVED_COSTUMES = 18 + 24;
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

// ---- The sets that follow costumes, view arms and players ----

// Map start and fast restart: the costumes of connected clients and of agents leave the global
// lists into saved (SV_STREAM_SAVED_COSTUMES), and come back from it.
void SV_StreamRemoveCostumes(CustomizationCostume* saved);
void SV_StreamAddCostumes(const CustomizationCostume* saved);
void SV_StreamClientConnect(int client, bool reconnect);
void SV_StreamClientDisconnect(int client);
void SV_StreamClientBegin(int client, bool alreadyActive);
// The server tick: pending deadlines, view and world weapons, changed global costumes, send.
void SV_StreamFrame();

// Readiness of what a client must have loaded to be shown players: their view arms (its own,
// the followed player's and the given clients'), the weapons of the player shown to it, a
// costume (missing models are added and counted as sent).
bool SV_StreamHasViewArms(int client, const int* clients, int count);
bool SV_StreamHasPlayerWeapons(int client, const int* clients, int count);
bool SV_StreamHasCostume(int client, const CustomizationCostume* costume);
// The weapon keys of the client's own player without duplicates: at most limit, and at most
// 3 (1 while its movement flag 0x800 is set).
int SV_StreamGetPlayerWeapons(int client, int limit, uint32_t* keys);

// What the server transport asks: whether character streaming runs, and whether a slot's
// record is in use.
bool SV_StreamIsEnabled();
bool SV_StreamEntryInUse(int client);
