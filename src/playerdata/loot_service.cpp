/*
 * Keeps a fixed table of per-player play time and eligibility, plus one user's queue of earned
 * codes, and turns both into online reports. On the host, the functions ending in AndNotify and
 * Loot_OnMatchEnd change the table and send short text commands. On a client, Loot_OnServerCommand
 * applies those commands to its own table. A play time received from the host starts the report,
 * and the end of that report sends the queued codes and frees the record.
 * Live_LootService_Initialize has to run first, because free records and free code slots are
 * marked with -1, not zero.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "online/party/party_host.h"
#include "online/party/party_matchmaking.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/loot.h"

namespace {

constexpr const char* LOOT_CHALLENGE_TABLE = "mp/allChallengesTable.csv";
constexpr int LOOT_CHALLENGE_KEY_COLUMN = 28;
constexpr int LOOT_MAX_TIER = 14;
constexpr int LOOT_COMMAND_SIZE = 64;

struct LootSetting {
  uint32_t hash;
  int value, min, max;
};
// Each row is a hash, then the default, lowest and highest value, in the order Dvar_RegisterInt
// takes them.
const LootSetting LOOT_SETTINGS[] = {
    {LOOT_DVAR_PLAY_TIME_REPORTS, 1, 0, 1}, {LOOT_DVAR_LOOT_REPORTS, 1, 0, 1},     {LOOT_DVAR_ALL_ELIGIBLE, 0, 0, 1},
    {0xDEFE6531, 1500, 0, 3600},            {0x23732F7A, 2, 0, 1000},               {0x1A936364, 0, 0, 100},
    {0xFBBFF750, 3, 0, 2147483647},         {0x7E107A1E, 6, 0, 2147483647},
};

// The host records on the server thread (script builtins, client-leave, level end, migration)
// while the client reports on the main thread: every entry point holds CRITSECT_LOOT, and the
// helpers below it assume it is held.
struct LootGlobals {
  // A record with user id 0 is a free slot. Play time is in milliseconds, and -1 means that no
  // time is known yet.
  LootPlayerRecord players[LOOT_PLAYER_COUNT];
  // Holds the codes of one user at a time; a code of -1 is a free slot.
  LootPendingItems pending;
  uint32_t lastFrameMs;
  // False until the first Loot_Frame, which then measures an elapsed time of 0 instead of the time
  // since some older stamp.
  bool frameStarted;
  // This and the next three hooks may be null: nothing is sent, no time is counted, the match
  // counts as not ended, and a remote player counts as not in a party.
  void (*send)(uint64_t userId, const char* text);
  bool (*counting)();
  bool (*matchEnded)();
  bool (*inParty)(uint64_t userId);
};
LootGlobals s_loot;
LootEventSenders s_events;
// The "loot" event of an earned code.
constexpr int LOOT_EVENT_CODE_EARNED = 2;

struct LootLock {
  LootLock() { Sys_EnterCriticalSection(CRITSECT_LOOT); }
  ~LootLock() { Sys_LeaveCriticalSection(CRITSECT_LOOT); }
  LootLock(const LootLock&) = delete;
  LootLock& operator=(const LootLock&) = delete;
};

// Also frees the slot, as the user id becomes 0. The -1 lets Loot_OnPlayTimeReceived tell an
// unknown time from a measured 0.
void ClearRecord(LootPlayerRecord* r) {
  memset(r, 0, sizeof(*r));
  r->playTime = -1;
}

void ClearPending() {
  LootPendingItems& p = s_loot.pending;
  memset(&p, 0, sizeof(p));
  // Zeroed codes would look taken to CodeEarned, which fills only slots holding -1.
  for (int32_t& c : p.codes) c = -1;
}

void ClearTable() {
  for (LootPlayerRecord& r : s_loot.players) ClearRecord(&r);
  ClearPending();
}

LootPlayerRecord* Find(uint64_t userId) {
  // Without this test, id 0 would match the first free slot.
  if (!userId) return nullptr;
  for (LootPlayerRecord& r : s_loot.players)
    if (r.userId == userId) return &r;
  return nullptr;
}

// Gives the user's record, or else the first free slot, cleared and claimed. The result is null
// for user id 0 or when the table is full, so callers test it.
LootPlayerRecord* FindOrAllocate(uint64_t userId) {
  if (LootPlayerRecord* r = Find(userId)) return r;
  if (!userId) return nullptr;
  for (LootPlayerRecord& r : s_loot.players) {
    if (r.userId == 0) {
      ClearRecord(&r);
      r.userId = userId;
      return &r;
    }
  }
  return nullptr;
}

bool AnyRecordInUse() {
  for (const LootPlayerRecord& r : s_loot.players)
    if (r.userId) return true;
  return false;
}

// The second argument is the answer while the dvar is not registered.
bool DvarOn(uint32_t hash, bool absent) { return Dvar_FindByHash(hash) ? Dvar_GetIntByHash(hash) != 0 : absent; }

// A missing enable dvar counts as on. Private matches, system link and offline games are out, and
// so is a game type whose first five letters are "horde" in either case; an unknown game type
// passes.
bool IsActive() {
  if ((Dvar_FindByHash(LOOT_DVAR_ENABLED) && !Dvar_GetBoolByHash(LOOT_DVAR_ENABLED)) ||
      Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH))
    return false;
  if (Live_IsSystemLink() || !Live_IsOnlineGame()) return false;
  const char* gameType = Party_GetGameType();
  return !gameType || strncasecmp(gameType, "horde", 5) != 0;
}

bool StartTracking(uint64_t userId) {
  LootPlayerRecord* r = FindOrAllocate(userId);
  // False for a player already tracked, which also keeps Loot_StartTrackingAndNotify from sending
  // the command twice.
  if (!r || r->tracking) return false;
  r->tracking = 1;
  // Only an unknown time becomes 0, so tracking that stops and starts again goes on from the time
  // already counted.
  if (r->playTime == -1) r->playTime = 0;
  // A local player's standing comes from its own player data; a remote one's party from the
  // server.
  const int controller = Live_GetControllerForXuid(userId);
  if (controller >= 0) {
    r->rank = static_cast<uint32_t>(LiveStorage_GetRank(controller));
    r->prestige = static_cast<uint32_t>(LiveStorage_GetPrestige(controller));
  } else {
    r->inParty = s_loot.inParty && s_loot.inParty(userId) ? 1 : 0;
  }
  return true;
}

bool StopTracking(uint64_t userId) {
  LootPlayerRecord* r = Find(userId);
  if (!r || !r->tracking) return false;
  // The play time stays in the record, since it is reported after tracking stops.
  r->tracking = 0;
  return true;
}

bool SetEligible(uint64_t userId) {
  LootPlayerRecord* r = FindOrAllocate(userId);
  if (!r || r->eligible) return false;
  r->eligible = 1;
  return true;
}

// The subcode to the player's client. Tracking and eligibility already hold for the host's own
// players, so those are told only to remote ones.
void Notify(uint64_t userId, char subcode, const int32_t* value) {
  // Subcodes '2' (code earned) and '3' (play time) go to local players too, because receiving them
  // does work beyond setting a flag.
  const bool remoteOnly = subcode >= '4';
  if (!s_loot.send || (remoteOnly && Live_GetControllerForXuid(userId) >= 0)) return;
  char text[LOOT_COMMAND_SIZE];
  if (value) {
    // Code 1203 goes out as "y 2 1203"; a subcode without a value is just "y 4".
    snprintf(text, sizeof(text), "%c %c %d", 'y', subcode, *value);
  } else {
    snprintf(text, sizeof(text), "%c %c", 'y', subcode);
  }
  s_loot.send(userId, text);
}

// The first user to earn a code with a reward owns the queue until it is cleared; codes of other
// users are not stored meanwhile. Nothing is stored for a reward of 0 or when all slots are taken,
// and a code earned twice takes two slots.
bool CodeEarned(uint64_t userId, int32_t code, uint32_t reward) {
  bool stored = false;
  LootPendingItems& p = s_loot.pending;
  if (reward && userId) {
    if (p.userId == 0) {
      ClearPending();
      p.userId = userId;
      // The game session's id goes with the codes' report; none outside an active session.
      static_assert(sizeof(p.sessionId) == SESSION_KEY_ID_SIZE);
      // Read once, with the owner's first code. Without an id the field keeps the zeros from
      // ClearPending.
      if (const uint8_t* id = Session_GetKeyId(Session_GetGameSession())) memcpy(p.sessionId, id, sizeof(p.sessionId));
    }
    if (p.userId == userId) {
      for (int32_t& slot : p.codes) {
        if (slot == -1) {
          slot = code;
          stored = true;
          break;
        }
      }
    }
  }
  return stored;
}

// Returns true only when a report started. With the reports switched off the queue is dropped, so
// the codes are not sent later if the dvar comes back on.
bool ReportEarnedLoot(uint64_t userId) {
  if (!DvarOn(LOOT_DVAR_LOOT_REPORTS, true)) {
    ClearPending();
    return false;
  }
  LootPendingItems& p = s_loot.pending;
  if (!userId || p.userId != userId) return false;
  int32_t codes[LOOT_CODE_COUNT];
  int count = 0;
  for (int32_t c : p.codes)
    if (c != -1) codes[count++] = c;
  if (count == 0) return false;
  // The task keeps its own copy; the record goes once a report started (a busy or backing-off
  // record keeps the codes), and the report is not retried either way.
  if (!Loot_StartEarnedLootReport(Live_GetControllerForXuid(userId), codes, count, p.sessionId)) return false;
  ClearPending();
  return true;
}

// Codes first, then the record. The queue carries its own user id, so codes whose report did not
// start outlive the record.
void PlayTimeReported(uint64_t userId) {
  ReportEarnedLoot(userId);
  if (LootPlayerRecord* r = Find(userId)) ClearRecord(r);
}

// True means a report is under way and the record waits for its end. If there is nothing to report
// (dvar off, no record, under one second, not eligible), the end is handled at once. A report that
// fails to start leaves the record as it is.
bool ReportPlayTime(uint64_t userId) {
  const int controller = Live_GetControllerForXuid(userId);
  LootPlayerRecord* r = Find(userId);
  if (DvarOn(LOOT_DVAR_PLAY_TIME_REPORTS, true) && r) {
    // Whole seconds, rounded toward zero: 1999 gives 1, while 999 and the unknown -1 both give 0
    // and are not reported.
    const int32_t seconds = r->playTime / 1000;
    if (seconds > 0) {
      if (DvarOn(LOOT_DVAR_ALL_ELIGIBLE, false)) r->eligible = 1;
      if (r->eligible) {
        // The codes and the record follow the report's end (Loot_OnPlayTimeReported).
        return Loot_StartPlayTimeReport(controller, userId, static_cast<uint32_t>(seconds));
      }
    }
  }
  PlayTimeReported(userId);
  return false;
}

}  // namespace

void Live_LootService_Initialize() {
  for (const LootSetting& s : LOOT_SETTINGS) Dvar_RegisterInt(s.hash, "", s.value, s.min, s.max, 0);
  Loot_InitializeTasks();
  LootLock lock;
  ClearTable();
  s_loot.frameStarted = false;
}

bool Loot_IsActive() { return IsActive(); }

void Loot_SetCommandSender(void (*send)(uint64_t userId, const char* text)) { s_loot.send = send; }
void Loot_SetCountingGate(bool (*counting)()) { s_loot.counting = counting; }
void Loot_SetMatchEndedQuery(bool (*ended)()) { s_loot.matchEnded = ended; }
void Loot_SetInPartyQuery(bool (*inParty)(uint64_t userId)) { s_loot.inParty = inParty; }

// Tasks are pumped even while the service is inactive or not counting, so reports already started
// can still finish.
void Loot_Frame() {
  const uint32_t now = Sys_GetTimeMs();
  if (!s_loot.frameStarted) {
    s_loot.frameStarted = true;
    s_loot.lastFrameMs = now;
  }
  // Unsigned subtraction stays right when the timer wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = now - s_loot.lastFrameMs;
  // Updated before the gates below, so time spent inactive or not counting is not added later in
  // one lump.
  s_loot.lastFrameMs = now;
  // Outside the lock: the tasks' ends take it.
  Loot_PumpTasks();
  if (!Loot_IsActive() || !s_loot.counting || !s_loot.counting()) return;
  LootLock lock;
  for (LootPlayerRecord& r : s_loot.players) {
    if (!r.userId || !r.tracking) continue;
    // Play time saturates instead of overflowing the signed field in a very long match.
    const int64_t sum = static_cast<int64_t>(r.playTime < 0 ? 0 : r.playTime) + elapsed;
    // The cap of 2147483647 ms is a little under 25 days.
    r.playTime = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
  }
}

// Changes nothing in the host's table; the receiving client looks up the reward and queues the
// code in Loot_OnLootCodeEarned.
void Loot_SendLootCode(uint64_t userId, int32_t code) {
  if (!Loot_IsActive()) return;
  LootLock lock;
  Notify(userId, '2', &code);
}

bool Loot_StartTrackingAndNotify(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  if (!StartTracking(userId)) return false;
  Notify(userId, '4', nullptr);
  return true;
}

bool Loot_StopTrackingAndNotify(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  if (!StopTracking(userId)) return false;
  Notify(userId, '5', nullptr);
  return true;
}

bool Loot_SetEligibleAndNotify(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  if (!SetEligible(userId)) return false;
  Notify(userId, '6', nullptr);
  return true;
}

void Loot_OnMatchEnd() {
  LootLock lock;
  if (!Loot_IsActive()) {
    ClearTable();
    return;
  }
  // Tracking stops for everyone before any play time is sent, so the times are final. A client
  // also sees '5' before '3', which matters because '3' starts its report and may clear its
  // record.
  for (LootPlayerRecord& r : s_loot.players)
    if (r.userId && StopTracking(r.userId)) Notify(r.userId, '5', nullptr);
  // A player made eligible but never tracked sends -1, which the receiver treats as under one
  // second.
  for (LootPlayerRecord& r : s_loot.players)
    if (r.userId) Notify(r.userId, '3', &r.playTime);
}

void Loot_OnPlayerLeft(uint64_t userId) {
  // Once the match has ended, the records stay for the end-of-match handling.
  if (!Loot_IsActive() || (s_loot.matchEnded && s_loot.matchEnded())) return;
  LootLock lock;
  if (LootPlayerRecord* r = Find(userId)) ClearRecord(r);
  if (s_loot.pending.userId == userId) ClearPending();
}

// The result says whether the code was queued. A local player gets the event either way, with the
// reward as its item id, or 1 if the code has none.
bool Loot_OnLootCodeEarned(uint64_t userId, int32_t code) {
  if (!Loot_IsActive()) return false;
  const uint32_t reward = LiveStorage_GetChallengeTierValueByNumber(code);
  bool stored = false;
  {
    LootLock lock;
    stored = CodeEarned(userId, code, reward);
  }
  // Told outside the lock: the UI takes its own.
  const int controller = Live_GetControllerForXuid(userId);
  if (controller >= 0) Loot_SendEvent(controller, LOOT_EVENT_CODE_EARNED, reward ? reward : 1);
  return stored;
}

void Loot_OnPlayTimeReceived(uint64_t userId, int32_t milliseconds) {
  if (!Loot_IsActive()) return;
  LootLock lock;
  LootPlayerRecord* r = FindOrAllocate(userId);
  // The lower of the two counts wins: with 61000 ms here, a received 60500 is taken and a received
  // 62000 is ignored. An unknown local time takes the received one.
  if (r) r->playTime = r->playTime == -1 || milliseconds < r->playTime ? milliseconds : r->playTime;
  // With a full table there is no record for the user, yet the call still runs and sends that
  // user's queued codes.
  if (AnyRecordInUse()) ReportPlayTime(userId);
}

// This and the next two change the table without sending a command, so a client that obeys the
// server does not answer it.
bool Loot_StartTracking(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  return StartTracking(userId);
}

bool Loot_StopTracking(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  return StopTracking(userId);
}

bool Loot_SetEligible(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  return SetEligible(userId);
}

// The receiving end of Notify, with the same subcodes. The value counts only for '2' and '3'. It
// takes no lock itself, as each function called here does.
void Loot_OnServerCommand(int controller, char subcode, int32_t value) {
  if (!Loot_IsActive() || Live_IsGuest(controller)) return;
  const uint64_t userId = Live_GetXuid(controller);
  switch (subcode) {
    case '2': Loot_OnLootCodeEarned(userId, value); break;
    case '3': Loot_OnPlayTimeReceived(userId, value); break;
    case '4': Loot_StartTracking(userId); break;
    case '5': Loot_StopTracking(userId); break;
    case '6': Loot_SetEligible(userId); break;
    default: break;
  }
}

void Loot_OnSessionEnded(int controller) {
  if (!Loot_IsActive()) return;
  const uint64_t userId = Live_GetXuid(controller);
  LootLock lock;
  LootPlayerRecord* r = Find(userId);
  if (s_loot.matchEnded && s_loot.matchEnded()) {
    // The host's play time has come and gone with the match: what is left of the user goes,
    // and the whole table once no local user's record remains.
    if (r) ClearRecord(r);
    ClearPending();
    bool localLeft = false;
    for (const LootPlayerRecord& p : s_loot.players) localLeft |= p.userId && Live_GetControllerForXuid(p.userId) >= 0;
    if (!localLeft) ClearTable();
    return;
  }
  if (!r) return;
  // Stopped before the report, so Loot_Frame adds no more time while the record waits for the
  // report to end.
  StopTracking(userId);
  // A time of 1 to 999 ms still goes in: it is too short to report, but the call sends the codes
  // and clears the record.
  if (r->playTime > 0) ReportPlayTime(userId);
}

bool Loot_ReportEarnedLoot(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  return ReportEarnedLoot(userId);
}

bool Loot_ReportPlayTime(uint64_t userId) {
  if (!Loot_IsActive()) return false;
  LootLock lock;
  return ReportPlayTime(userId);
}

// Called from the task pump, which runs outside the lock. There is no check for an active service,
// so a report that ends after the game went offline still frees its record.
void Loot_OnPlayTimeReported(uint64_t userId) {
  LootLock lock;
  PlayTimeReported(userId);
}

void Loot_ResetController(int controller) {
  Loot_ResetTasks(controller);
  LootLock lock;
  // Empties the whole table and the code queue, not just the entries of this controller's user.
  ClearTable();
}

// Each record in table order: user id, play time, tracking, eligible, rank, prestige,
// kill-death ratio, in party, party id; little-endian, 35 bytes.
void Loot_SaveMigrationState(MemFile* file) {
  uint8_t block[LOOT_MIGRATION_SIZE];
  {
    // Held only for the copying; the file is written after the lock is released.
    LootLock lock;
    uint8_t* p = block;
    for (const LootPlayerRecord& r : s_loot.players) {
      memcpy(p, &r.userId, 8);
      memcpy(p + 8, &r.playTime, 4);
      p[12] = r.tracking;
      p[13] = r.eligible;
      memcpy(p + 14, &r.rank, 4);
      memcpy(p + 18, &r.prestige, 4);
      memcpy(p + 22, &r.kdRatio, 4);
      p[26] = r.inParty;
      memcpy(p + 27, &r.partyId, 8);
      // Free slots are written too, which keeps the block at one fixed size.
      p += LOOT_MIGRATION_RECORD_SIZE;
    }
  }
  MemFile_WriteData(file, sizeof(block), block);
}

void Loot_LoadMigrationState(MemFile* file) {
  uint8_t block[LOOT_MIGRATION_SIZE];
  MemFile_ReadData(file, sizeof(block), block);
  LootLock lock;
  const uint8_t* p = block;
  // Every slot is overwritten, free ones included, so no earlier record survives a load. The code
  // queue is not part of the state and stays as it was.
  for (LootPlayerRecord& r : s_loot.players) {
    memcpy(&r.userId, p, 8);
    memcpy(&r.playTime, p + 8, 4);
    // Flags are booleans whatever the state held.
    r.tracking = p[12] != 0;
    r.eligible = p[13] != 0;
    memcpy(&r.rank, p + 14, 4);
    memcpy(&r.prestige, p + 18, 4);
    memcpy(&r.kdRatio, p + 22, 4);
    r.inParty = p[26] != 0;
    memcpy(&r.partyId, p + 27, 8);
    p += LOOT_MIGRATION_RECORD_SIZE;
  }
}

void Loot_SetEventSenders(const LootEventSenders& senders) { s_events = senders; }

void Loot_SendEvent(int controller, int lootEventType, uint32_t itemId) {
  if (s_events.loot) s_events.loot(controller, lootEventType, itemId);
}

// A null result tells the receiver that the opening failed; the task code sends it from Finish.
void Loot_DispatchResults(int controller, const SupplyDropResult* result) {
  if (s_events.supplyDrop) s_events.supplyDrop(controller, result);
}

int32_t Loot_GetLastActivityRewards() { return 0; }
int32_t Loot_GetLastReportedPlayTime() { return 0; }

uint32_t LiveStorage_GetChallengeTierValueByNumber(int32_t code) {
  if (code < 100) return 0;
  // The last two digits are the tier and the rest is the row key: 1203 means key "12", tier 3,
  // column 28 + 3 = 31. Codes 1200 and 1215 give 0, as their tiers lie outside 1 to 14.
  const int tier = code % 100;
  if (tier < 1 || tier > LOOT_MAX_TIER) return 0;
  char key[16];
  snprintf(key, sizeof(key), "%d", code / 100);
  // A table too narrow for the key or the tier has no reward (the lookup would stop the game).
  const StringTable* table = StringTable_GetIfLoaded(LOOT_CHALLENGE_TABLE);
  if (!table || table->columnCount <= LOOT_CHALLENGE_KEY_COLUMN + tier) return 0;
  const char* cell = StringTable_Lookup(table, LOOT_CHALLENGE_KEY_COLUMN, key, LOOT_CHALLENGE_KEY_COLUMN + tier);
  // Cells are read as hexadecimal, so "1F" gives 31. A missing row or an empty cell gives 0.
  return cell && cell[0] ? static_cast<uint32_t>(strtoul(cell, nullptr, 16)) : 0;
}

void Loot_GetStateForTest(LootPlayerRecord* players, LootPendingItems* pending) {
  LootLock lock;
  memcpy(players, s_loot.players, sizeof(s_loot.players));
  *pending = s_loot.pending;
}
