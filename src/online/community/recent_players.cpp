/*
 * Keeps, per controller, a list of recently met players, newest meeting first, and saves it
 * through hooks as one fixed-size record. RecentPlayers_Frame drives storage: it starts a read
 * when the signed-in player differs from the record's owner, and later writes a changed list. The
 * answers come back through the MetPlayers_On functions, which pass a finished read to
 * RecentPlayers_Load. Meetings change the list in memory and mark it dirty, which is what makes a
 * later frame write it. The menu side moves a selection by index, while invitations, joins and
 * reports act on a separately stored player id.
 */
#include "online/community/recent_players.h"

#include <algorithm>
#include <cstring>

#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/community_list.h"
#include "online/community/friends_join.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/user_groups_popup.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"
#include "online/platform/qz_steam_overlay.h"
#include "online/community/met_players.h"
#include "online/community/user_groups.h"
#include "online/platform/live_user.h"

namespace {

constexpr uint32_t RECENT_SECONDS_PER_DAY = 86400;
constexpr uint32_t RECENT_SECONDS_PER_HOUR = 3600;
constexpr uint32_t RECENT_SECONDS_PER_MINUTE = 60;
constexpr uint32_t RECENT_IDLE_MS = 10000;
// One more than five minutes (5 * 60 * 1000 = 300000), so with the "less than" test in
// RecentPlayers_Frame a write needs more than 300000 ms to have passed.
constexpr uint32_t RECENT_SAVE_INTERVAL_MS = 300001;
constexpr uint32_t RECENT_READ_RETRY_MS = 2000;  // after a read the storage did not start

// One controller's list with its menu and transfer state. The stored player is held by id, because
// sorting moves entries and an index would then point at someone else.
struct RecentPlayersRecord {
  MetPlayerData data;
  int selectedIndex = -1;
  uint64_t selectedId;
  uint64_t storedId;
  CommunityPrefetch prefetch;
  uint32_t lastMetUpdateMs;
  bool metUpdated;  // a meeting was recorded since the start
  uint64_t owner;   // the platform player the record was loaded for; 0 none
  uint32_t lastSaveMs;
  uint32_t readRefusedMs;
  bool readRefused;
  bool dirty;
  bool reading, readFailed, writing;
  MetPlayerData readBuffer, writeBuffer;  // the transfers' own copies
};
RecentPlayersRecord s_recent[FRIENDS_CONTROLLERS];
uint32_t s_clockForTest;
uint32_t (*s_msClockForTest)();
// Pointers may stay null: the callers test them first. Without readFile or writeFile that transfer
// is skipped, and without isInGame the frame runs as if no game were on.
RecentPlayersHooks s_hooks;

// The range check for the public functions: null for a controller outside the array, which they
// turn into a neutral result such as 0, -1 or "".
RecentPlayersRecord* Recent(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_recent[controller] : nullptr;
}

const char* Translated(const char* key) { return Loc_TranslateOrCopy(key); }

uint32_t NowMs() { return s_msClockForTest ? s_msClockForTest() : Sys_GetTimeMs(); }
uint32_t Now2010() { return s_clockForTest ? s_clockForTest : Sys_SecondsSince2010(); }

// The version has to be set again after zeroing, since IsSound rejects a record with any other
// version when it is read back.
void ClearData(MetPlayerData* data) {
  *data = {};
  data->version = MET_PLAYER_DATA_VERSION;
}

// Empty entries last, then the latest meeting first, equal times by name.
bool MetBefore(const MetPlayer& a, const MetPlayer& b) {
  // Emptiness is compared before time, so SortAndRepair can drop the empty entries by shortening
  // the count from the end.
  if ((a.playerId == 0) != (b.playerId == 0)) return a.playerId != 0;
  if (a.lastMet != b.lastMet) return a.lastMet > b.lastMet;
  return I_stricmp(a.name, b.name) < 0;
}

// Restores the list's order after a change and lets the selection follow. Empty entries sort to
// the end and are cut off there, so the count covers real players.
void SortAndRepair(RecentPlayersRecord* r) {
  MetPlayerData& d = r->data;
  std::stable_sort(d.entries, d.entries + d.count, MetBefore);
  while (d.count > 0 && d.entries[d.count - 1].playerId == 0) d.count--;
  // An unchanged list needs no repair of the selection; callers that alter entries therefore set
  // dirty before calling.
  if (!r->dirty) return;
  int stored = -1;
  for (int i = 0; i < d.count && r->storedId; i++) {
    if (d.entries[i].playerId == r->storedId) stored = i;
  }
  if (stored >= 0) {
    // The stored player wins: if he was at 4 and a new meeting puts him at 5, the selection moves
    // to 5 with him.
    r->selectedIndex = stored;
  } else if (r->selectedIndex >= d.count) {
    // The selection fell off the shortened list: with index 7 and 5 players left it becomes 4, and
    // with none left index 0 and id 0. An index of -1 stays as it is.
    r->selectedIndex = d.count > 0 ? d.count - 1 : 0;
    r->selectedId = d.count > 0 ? d.entries[r->selectedIndex].playerId : 0;
  }
}

void SetName(MetPlayer* e, const char* name) {
  // strncpy fills the rest of the field with zeros, so nothing of a longer old name remains in the
  // saved record. It leaves no terminator when the name fills the space, hence the next line; 31
  // characters fit.
  strncpy(e->name, name, RECENT_PLAYER_NAME_SIZE - 1);
  e->name[RECENT_PLAYER_NAME_SIZE - 1] = '\0';
}

// The entry a new player takes in a full list: a free one, else the one met longest ago (on
// equal times the name sorting later).
int EntryToReplace(const MetPlayerData& d) {
  int choice = 0;
  for (int i = 0; i < d.count; i++) {
    const MetPlayer& e = d.entries[i];
    if (e.playerId == 0) return i;
    const MetPlayer& c = d.entries[choice];
    // With times 500, 300, 300 and names Al, Bob, Cy the choice goes from 0 to 1 on the earlier
    // time, then to 2 because Cy sorts after Bob.
    if (e.lastMet < c.lastMet || (e.lastMet == c.lastMet && I_stricmp(e.name, c.name) > 0)) choice = i;
  }
  return choice;
}

// An outside record is taken only whole: the right version, counts within their entries and
// every name terminated.
bool IsSound(const MetPlayerData& d) {
  if (d.version != MET_PLAYER_DATA_VERSION || d.count > RECENT_PLAYERS_MAX) return false;
  for (int i = 0; i < d.count; i++) {
    const MetPlayer& e = d.entries[i];
    if (!memchr(e.name, '\0', sizeof(e.name)) || e.groupCount > RECENT_PLAYER_GROUPS_USED) return false;
  }
  return true;
}

// Friends are blanked in place and the list is sorted once after the loop, so indexes stay valid
// while it runs. States below FRIEND_STATE_OFFLINE do not count as friendship here and keep the
// entry.
void RemoveFriends(int controller, RecentPlayersRecord* r) {
  bool removed = false;
  for (int i = 0; i < r->data.count; i++) {
    MetPlayer& e = r->data.entries[i];
    if (e.playerId != 0 && FriendsList_GetState(controller, e.playerId) >= FRIEND_STATE_OFFLINE) {
      e = {};
      removed = true;
    }
  }
  if (!removed) return;
  r->dirty = true;
  SortAndRepair(r);
}

}  // namespace

void RecentPlayers_SetHooks(const RecentPlayersHooks& hooks) { s_hooks = hooks; }

void RecentPlayers_Add(int controller, uint64_t playerId, const char* name) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r || playerId == 0) return;
  if (!name) name = "";
  MetPlayerData& d = r->data;
  // Set before the name is looked at, so meeting an unlisted player without a name still restarts
  // the idle time of RecentPlayers_IsIdle, though it adds nothing.
  r->lastMetUpdateMs = NowMs();
  r->metUpdated = true;
  const int pos = RecentPlayers_Find(controller, playerId);
  if (pos >= 0) {
    d.entries[pos].lastMet = Now2010();
    // An empty name keeps the one already listed; the meeting time is renewed either way.
    if (name[0] && strcmp(d.entries[pos].name, name) != 0) SetName(&d.entries[pos], name);
  } else if (!name[0]) {
    return;
  } else {
    // With 12 players the new one goes to index 12 and the count becomes 13; with 50 the count
    // stays and an entry is reused. The sort below moves him to his place.
    const int slot = d.count >= RECENT_PLAYERS_MAX ? EntryToReplace(d) : d.count++;
    MetPlayer& e = d.entries[slot];
    // Clears the previous player's groups, mask and confirmation, which would otherwise pass to
    // the newcomer.
    e = {};
    e.playerId = playerId;
    SetName(&e, name);
    e.lastMet = Now2010();
  }
  r->dirty = true;
  SortAndRepair(r);
}

void RecentPlayers_Clean(int controller) {
  if (RecentPlayersRecord* r = Recent(controller)) RemoveFriends(controller, r);
}

void RecentPlayers_Load(int controller, const MetPlayerData* data) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  // Returns before the owner is set, so a record cleared while offline does not count as loaded
  // for this player.
  if (!Live_IsUserOnline(controller)) {
    ClearData(&r->data);
    return;
  }
  if (data && IsSound(*data)) {
    r->data = *data;
  } else {
    ClearData(&r->data);
    // A rejected or absent record counts as a change, so the empty list is due to be written;
    // MetPlayers_OnReadDone takes this back after a failed read.
    r->dirty = true;
  }
  r->owner = Live_GetXuid(controller);
  // Loading starts the save interval, so a list changed right here waits its full length before
  // the first write.
  r->lastSaveMs = NowMs();
  SortAndRepair(r);
  // Players may have become friends since the record was saved. Removing any marks the list dirty
  // again.
  RemoveFriends(controller, r);
  UserGroups_RequestRefresh(controller);
}

void RecentPlayers_Reset(int controller) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  // A transfer in flight still owns its buffer; its answer finds the record reset.
  const bool reading = r->reading, writing = r->writing;
  // Fields are reset one by one instead of assigning a fresh record, which would also overwrite
  // the transfer buffers. With reading and writing kept, RecentPlayers_Frame starts no second
  // transfer of the same kind meanwhile.
  r->selectedIndex = -1;
  r->selectedId = r->storedId = 0;
  r->prefetch = {};
  r->lastMetUpdateMs = 0;
  r->metUpdated = false;
  r->owner = 0;
  r->lastSaveMs = 0;
  r->dirty = false;
  r->readFailed = false;
  r->readRefused = false;
  r->reading = reading;
  r->writing = writing;
  ClearData(&r->data);
}

void RecentPlayers_Init() {
  for (int c = 0; c < FRIENDS_CONTROLLERS; c++) RecentPlayers_Reset(c);
}

void RecentPlayers_Frame(int controller) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r || (s_hooks.isInGame && s_hooks.isInGame())) return;
  const uint64_t me = Live_GetXuid(controller);
  // A different signed-in player means the list in memory is not his. The read comes before any
  // write, and the return below keeps this frame from reaching the write part.
  if (r->owner != me && me != 0 && !r->reading && s_hooks.readFile) {
    // The record lives on the online service: without it there is nothing to read yet.
    if (!Live_CanUseOnlineServices(controller)) return;
    // The unsigned difference stays right when the millisecond clock wraps: refused at 0xFFFFFF00
    // and now 0x100 gives 512 ms, still within the wait.
    if (r->readRefused && NowMs() - r->readRefusedMs < RECENT_READ_RETRY_MS) return;
    r->readBuffer = {};
    r->readFailed = false;
    // Set before the hook is called, because MetPlayers_OnReadDone ignores an answer while no read
    // is marked as running.
    r->reading = true;
    if (!s_hooks.readFile(controller, MET_PLAYER_DATA_NAME, reinterpret_cast<uint8_t*>(&r->readBuffer),
                          sizeof(r->readBuffer))) {
      r->reading = false;
      r->readRefused = true;
      r->readRefusedMs = NowMs();
    }
    return;
  }
  // The owner test keeps one player's list from being written under another's sign-in, and owner 0
  // means nothing has been loaded.
  if (r->owner == 0 || r->owner != me || !r->dirty || r->writing || !s_hooks.writeFile) return;
  if (NowMs() - r->lastSaveMs < RECENT_SAVE_INTERVAL_MS) return;
  // The write works from a copy, so meetings recorded while it runs cannot change the bytes being
  // sent.
  r->writeBuffer = r->data;
  r->writing = true;
  r->dirty = false;  // a meeting while the write runs marks it again
  if (!s_hooks.writeFile(controller, MET_PLAYER_DATA_NAME, reinterpret_cast<const uint8_t*>(&r->writeBuffer),
                         sizeof(r->writeBuffer))) {
    r->writing = false;
    // A write that did not start leaves lastSaveMs alone, so the next frame out of a game may try
    // again at once.
    r->dirty = true;
  }
}

bool RecentPlayers_IsIdle(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  // Without a recorded meeting the list counts as idle; otherwise exactly 10000 ms is enough.
  return !r || !r->metUpdated || NowMs() - r->lastMetUpdateMs >= RECENT_IDLE_MS;
}

// Replaces the player's groups and works out which are shared. Bad input is refused before
// anything is altered. The list is not marked dirty, so the groups reach storage with a write that
// another change causes.
bool RecentPlayers_StoreGroups(int controller, uint64_t playerId, const uint64_t* ids, int count, const uint64_t* own,
                               int ownCount) {
  const int pos = RecentPlayers_Find(controller, playerId);
  if (pos < 0 || count < 0 || count > RECENT_PLAYER_GROUPS_USED || (count > 0 && !ids)) return false;
  // Direct indexing is fine here: a position of 0 or more from RecentPlayers_Find means the
  // controller is in range.
  MetPlayer& e = s_recent[controller].data.entries[pos];
  memset(e.groupIds, 0, sizeof(e.groupIds));
  if (count > 0) memcpy(e.groupIds, ids, sizeof(uint64_t) * static_cast<size_t>(count));
  e.groupCount = static_cast<uint16_t>(count);
  e.commonMask = 0;
  e.commonCount = 0;
  if (!own) ownCount = 0;
  if (ownCount > RECENT_PLAYER_GROUPS_MAX) ownCount = RECENT_PLAYER_GROUPS_MAX;  // the mask's bits
  for (int i = 0; i < count; i++) {
    for (int n = 0; n < ownCount; n++) {
      if (own[n] != ids[i]) continue;
      // With own groups A, B, C and announced C, A, bit 2 is set first and then bit 0: the mask is
      // 5 and the count 2.
      e.commonMask |= 1u << n;
      e.commonCount++;
    }
  }
  return true;
}

bool RecentPlayers_ConfirmGroups(int controller, uint64_t playerId, uint32_t until) {
  const int pos = RecentPlayers_Find(controller, playerId);
  if (pos < 0) return false;
  MetPlayer& e = s_recent[controller].data.entries[pos];
  e.confirmed = 1;
  e.confirmedUntil = until;
  return true;
}

// Points at the live record, not a copy, so later meetings and sorting show through it.
const MetPlayerData* RecentPlayers_GetData(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? &r->data : nullptr;
}

// Notes the failure and no more; the read ends in MetPlayers_OnReadDone, so this call has to come
// first.
void MetPlayers_OnReadFailed(int controller) {
  if (RecentPlayersRecord* r = Recent(controller)) r->readFailed = true;
}

void MetPlayers_OnReadDone(int controller) {
  RecentPlayersRecord* r = Recent(controller);
  // An answer to no running read is dropped, so a stale buffer cannot replace the list.
  if (!r || !r->reading) return;
  r->reading = false;
  if (!r->readFailed) {
    RecentPlayers_Load(controller, &r->readBuffer);
    return;
  }
  // A failed read (a new player has no record yet) starts an empty list; it is not marked
  // changed, so a record that exists but could not be read is not overwritten until a
  // meeting changes the list.
  RecentPlayers_Load(controller, nullptr);
  r->dirty = false;
}

void MetPlayers_OnWriteDone(int controller, bool written) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r || !r->writing) return;
  r->writing = false;
  // The interval restarts after a failed write too, so the retry waits its full length.
  r->lastSaveMs = NowMs();
  if (!written) r->dirty = true;
}

int RecentPlayers_GetCount(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->data.count : 0;
}

int RecentPlayers_Find(int controller, uint64_t playerId) {
  const RecentPlayersRecord* r = Recent(controller);
  // Id 0 marks an empty entry, so it is refused rather than matched.
  if (!r || playerId == 0) return -1;
  for (int i = 0; i < r->data.count; i++) {
    if (r->data.entries[i].playerId == playerId) return i;
  }
  return -1;
}

void RecentPlayers_Select(int controller, int index) {
  RecentPlayersRecord* r = Recent(controller);
  // Past the count no entry stands; selecting there must not read past the records.
  if (!r || index < 0 || index >= r->data.count) return;
  r->selectedIndex = index;
  r->selectedId = r->data.entries[index].playerId;
}

uint64_t RecentPlayers_GetSelectedId(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->selectedId : 0;
}

const char* RecentPlayers_GetSelectedName(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  // The pointer leads into the record: a later sort can put another player's name there, so a
  // caller that keeps the name must copy it.
  return r && r->selectedIndex >= 0 ? r->data.entries[r->selectedIndex].name : "";
}

void RecentPlayers_ClearStored(int controller) {
  if (RecentPlayersRecord* r = Recent(controller)) r->storedId = 0;
}

void RecentPlayers_StoreSelected(int controller) {
  if (RecentPlayersRecord* r = Recent(controller)) r->storedId = r->selectedId;
}

uint64_t RecentPlayers_GetStoredId(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->storedId : 0;
}

// Moves the menu's cursor and carries the selection along. The stored player's position goes into
// the scroll rule, -1 when he is not listed; a negative result leaves the selection alone.
void RecentPlayers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  const int stored = RecentPlayers_Find(controller, r->storedId);
  const int pos = CommunityList_Scroll(r->data.count, stored, visibleRows, cursor, top);
  if (pos < 0) return;
  RecentPlayers_Select(controller, pos);
  // When nobody is stored, or the stored player has left the list, the selected one takes his
  // place. RecentPlayers_Select has to run first, as it sets selectedId.
  if (stored < 0) r->storedId = r->selectedId;
}

bool RecentPlayers_IsStoredFriend(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  return stored != 0 && FriendsList_Find(controller, stored) >= 0;
}

namespace {
// Handed to PlayerCard_WatchPage as the lookup from row to player id; 0 for a row outside the
// list.
uint64_t RecentIdAt(int controller, int row) {
  const RecentPlayersRecord* r = Recent(controller);
  return r && row >= 0 && row < r->data.count ? r->data.entries[row].playerId : 0;
}
}  // namespace

void RecentPlayers_PrefetchCards(int controller) {
  RecentPlayersRecord* r = Recent(controller);
  if (r && CommunityList_ShouldPrefetch(&r->prefetch, r->selectedIndex, r->data.count)) {
    PlayerCard_WatchPage(controller, PLAYERCARD_PAGE_RECENT, RecentIdAt, r->data.count, r->selectedIndex);
  }
}

const char* RecentPlayers_GetLastMetText(int controller, int index) {
  const RecentPlayersRecord* r = Recent(controller);
  if (!r || index < 0 || index >= r->data.count) return "";
  const uint32_t now = Now2010();
  const uint32_t met = r->data.entries[index].lastMet;
  const uint32_t s = now > met ? now - met : 0;  // a time met in the future reads as now
  // The largest unit that fits is used and the rest is dropped: 7199 s is under a day, and 7199 /
  // 3600 gives 1 hour. The tests must run from days down to minutes.
  if (s >= RECENT_SECONDS_PER_DAY) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_DAYS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_DAY));
  if (s >= RECENT_SECONDS_PER_HOUR) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_HOURS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_HOUR));
  if (s >= RECENT_SECONDS_PER_MINUTE) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_MINS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_MINUTE));
  return Translated("MENU_LAST_MET_LESS_THAN_A_MIN_AGO");
}

uint32_t RecentPlayers_GetGroupMask(int controller, uint64_t playerId) {
  const int pos = RecentPlayers_Find(controller, playerId);
  // 0 can also mean a listed player who shares no group.
  return pos >= 0 ? s_recent[controller].data.entries[pos].commonMask : 0;
}

void RecentPlayers_Invite(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  if (stored == 0 || !Live_CanUseOnlineServices(controller)) return;
  // The platform layer opens "popup_friend_invite_sent" when the invite goes out.
  if (Live_InviteToLobby(controller, stored) < 0) Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
}

void RecentPlayers_Join(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  if (stored == 0 || !Live_CanUseOnlineServices(controller)) return;
  // Joining goes through the player's presence record; without one there is no session to follow,
  // so an error is shown.
  const PresenceState* record = Presence_FindFriend(controller, stored);
  if (!record) {
    Live_ShowPartyError("MENU_JOIN_SESSION_INVALID");
    return;
  }
  Friends_JoinThroughPresence(controller, stored, record);
}

void RecentPlayers_RequestFriend(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  // A player already on the friends list is skipped; for others their user page is opened.
  if (stored != 0 && !RecentPlayers_IsStoredFriend(controller)) QZSteam_ShowUserPage(stored);
}

void RecentPlayers_Report(int controller, int reason) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  // The stored id can outlive its entry, so a player who has dropped off the list is not reported.
  // This also rules out id 0.
  if (Live_IsUserOnline(controller) && RecentPlayers_Find(controller, stored) >= 0) {
    Tracker_RecordEvent(controller, reason, stored);
  }
}

void RecentPlayers_ShowGroups(int localClient, int controller) {
  if (RecentPlayers_GetCount(controller) == 0 || !UserGroups_IsSwitchOn()) return;
  // The popup's player is set before the menu opens, so he is in place when the menu asks for him.
  UserGroups_SetPopupPlayer(controller, RecentPlayers_GetStoredId(controller));
  if (s_hooks.openMenu) s_hooks.openMenu(localClient, "user_group_popup");
}

// Unlike RecentPlayers_Reset this also clears the transfer flags and buffers. The entries keep the
// order given, without sorting, and those past 50 are ignored. The owner becomes 0, so
// RecentPlayers_Frame does not write the test list.
void RecentPlayers_SetForTest(int controller, const RecentPlayerEntry* entries, int count) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  *r = {};
  ClearData(&r->data);
  if (!entries || count <= 0) return;
  r->data.count = static_cast<uint16_t>(count < RECENT_PLAYERS_MAX ? count : RECENT_PLAYERS_MAX);
  for (int i = 0; i < r->data.count; i++) {
    MetPlayer& e = r->data.entries[i];
    e.playerId = entries[i].playerId;
    memcpy(e.name, entries[i].name, sizeof(e.name));
    e.name[RECENT_PLAYER_NAME_SIZE - 1] = '\0';
    e.lastMet = entries[i].timeMet;
    e.commonMask = entries[i].groupMask;
  }
}

void RecentPlayers_SetClockForTest(uint32_t seconds) { s_clockForTest = seconds; }
void RecentPlayers_SetMsClockForTest(uint32_t (*now)()) { s_msClockForTest = now; }
