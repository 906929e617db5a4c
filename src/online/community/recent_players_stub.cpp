/*
 * Keeps, for each controller, a list of recently met players, a selected row and a separate stored
 * player id. Moving the cursor selects a row, and the stored id takes that row's player when its
 * own is no longer in the list. Inviting, joining, requesting friendship, reporting and opening
 * the groups popup work on the stored id, not on the selected row. A controller out of range has
 * no record, so calls for it do nothing or return an empty answer.
 */
#include "online/community/recent_players.h"

#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "online/community/community_list.h"
#include "online/community/friends_join.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/user_groups_popup.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"
#include "online/platform/qz_steam_overlay.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr uint32_t RECENT_SECONDS_PER_DAY = 86400;
constexpr uint32_t RECENT_SECONDS_PER_HOUR = 3600;
constexpr uint32_t RECENT_SECONDS_PER_MINUTE = 60;

// RecentPlayers_Select writes selectedIndex and selectedId as a pair. storedId changes apart from
// them, so the highlight can move while an action keeps its player.
struct RecentPlayersRecord {
  RecentPlayerEntry entries[RECENT_PLAYERS_MAX];
  int count;
  // -1 means no row is selected. As a default it also comes back when RecentPlayers_SetForTest
  // clears the record with {}.
  int selectedIndex = -1;
  uint64_t selectedId;
  uint64_t storedId;
  CommunityPrefetch prefetch;
};
RecentPlayersRecord s_recent[FRIENDS_CONTROLLERS];
// Zero means the system clock is used, so a test cannot set the time 0 itself.
uint32_t s_clockForTest;

RecentPlayersRecord* Recent(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_recent[controller] : nullptr;
}

const char* Translated(const char* key) { return Loc_TranslateOrCopy(key); }

}  // namespace

// Not built yet: no match records who was met, so the lists are empty unless a test fills them.
int RecentPlayers_GetCount(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->count : 0;
}

// Id 0 stands for no player and is never found, even in a cleared entry. If an id occurs twice,
// the first row wins.
int RecentPlayers_Find(int controller, uint64_t playerId) {
  const RecentPlayersRecord* r = Recent(controller);
  if (!r || playerId == 0) return -1;
  for (int i = 0; i < r->count; i++) {
    if (r->entries[i].playerId == playerId) return i;
  }
  return -1;
}

void RecentPlayers_Select(int controller, int index) {
  RecentPlayersRecord* r = Recent(controller);
  // Past the count no entry stands; selecting there must not read past the records.
  if (!r || index < 0 || index >= r->count) return;
  r->selectedIndex = index;
  r->selectedId = r->entries[index].playerId;
}

uint64_t RecentPlayers_GetSelectedId(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->selectedId : 0;
}

const char* RecentPlayers_GetSelectedName(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  // Checking the sign is enough here: RecentPlayers_Select keeps the index below the count, and
  // refilling the list sets it back to -1.
  return r && r->selectedIndex >= 0 ? r->entries[r->selectedIndex].name : "";
}

void RecentPlayers_StoreSelected(int controller) {
  if (RecentPlayersRecord* r = Recent(controller)) r->storedId = r->selectedId;
}

uint64_t RecentPlayers_GetStoredId(int controller) {
  const RecentPlayersRecord* r = Recent(controller);
  return r ? r->storedId : 0;
}

void RecentPlayers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  // The row is looked up afresh from the id, as the list may have changed since it was stored. It
  // is -1 when the player is gone.
  const int stored = RecentPlayers_Find(controller, r->storedId);
  const int pos = CommunityList_Scroll(r->count, stored, visibleRows, cursor, top);
  // No row to stand on: the selection and the stored id stay as they were.
  if (pos < 0) return;
  RecentPlayers_Select(controller, pos);
  // A stored player still in the list is kept; otherwise the row just selected becomes the stored
  // one, so the actions have a target.
  if (stored < 0) r->storedId = r->selectedId;
}

bool RecentPlayers_IsStoredFriend(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  return stored != 0 && FriendsList_Find(controller, stored) >= 0;
}

namespace {
// Row-to-id callback for PlayerCard_WatchPage. Rows outside the list give 0, the id of no player.
uint64_t RecentIdAt(int controller, int row) {
  const RecentPlayersRecord* r = Recent(controller);
  return r && row >= 0 && row < r->count ? r->entries[row].playerId : 0;
}
}  // namespace

void RecentPlayers_PrefetchCards(int controller) {
  RecentPlayersRecord* r = Recent(controller);
  // The prefetch state lives in the controller's own record, so one controller's scrolling does
  // not disturb another's.
  if (r && CommunityList_ShouldPrefetch(&r->prefetch, r->selectedIndex, r->count)) {
    PlayerCard_WatchPage(controller, PLAYERCARD_PAGE_RECENT, RecentIdAt, r->count, r->selectedIndex);
  }
}

// Tries the largest unit first and drops the remainder: 90000 seconds reads as 1 day, 7300 as 2
// hours, 59 as less than a minute.
const char* RecentPlayers_GetLastMetText(int controller, int index) {
  const RecentPlayersRecord* r = Recent(controller);
  if (!r || index < 0 || index >= r->count) return "";
  const uint32_t now = s_clockForTest ? s_clockForTest : Sys_GetUnixTime();
  const uint32_t met = r->entries[index].timeMet;
  // Without the comparison the unsigned subtraction would wrap: a meeting one second ahead would
  // read as 49710 days ago.
  const uint32_t s = now > met ? now - met : 0;  // a time met in the future reads as now
  if (s >= RECENT_SECONDS_PER_DAY) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_DAYS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_DAY));
  if (s >= RECENT_SECONDS_PER_HOUR) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_HOURS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_HOUR));
  if (s >= RECENT_SECONDS_PER_MINUTE) return Loc_FormatWithInt(Translated("MENU_LAST_MET_N_MINS_AGO"), static_cast<int>(s / RECENT_SECONDS_PER_MINUTE));
  return Translated("MENU_LAST_MET_LESS_THAN_A_MIN_AGO");
}

uint32_t RecentPlayers_GetGroupMask(int controller, uint64_t playerId) {
  const int pos = RecentPlayers_Find(controller, playerId);
  // A found row proves the controller is in range, so the array can be indexed directly.
  return pos >= 0 ? s_recent[controller].entries[pos].groupMask : 0;
}

void RecentPlayers_Invite(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  if (stored == 0 || !Live_CanUseOnlineServices(controller)) return;
  // The popup that confirms the invite opens only when this call succeeds; a failure shows the
  // party error instead.
  if (!Live_InviteToLobby(controller, stored)) {
    Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
    return;
  }
  UI_OpenLUIMenu(0, "popup_friend_invite_sent", true, false, false);
}

void RecentPlayers_Join(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  if (stored == 0 || !Live_CanUseOnlineServices(controller)) return;
  // Joining goes through the player's presence record, so without one there is no session to join
  // and the error is shown.
  const PresenceState* record = Presence_FindFriend(controller, stored);
  if (!record) {
    Live_ShowPartyError("MENU_JOIN_SESSION_INVALID");
    return;
  }
  Friends_JoinThroughPresence(controller, stored, record);
}

void RecentPlayers_RequestFriend(int controller) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  if (stored != 0 && !RecentPlayers_IsStoredFriend(controller)) QZSteam_ShowUserPage(stored);
}

void RecentPlayers_Report(int controller, int reason) {
  const uint64_t stored = RecentPlayers_GetStoredId(controller);
  // Only a player still in the list can be reported. The lookup also turns away a stored id of 0.
  if (Live_IsUserOnline(controller) && RecentPlayers_Find(controller, stored) >= 0) {
    Tracker_RecordEvent(controller, reason, stored);
  }
}

void RecentPlayers_ShowGroups(int localClient, int controller) {
  if (RecentPlayers_GetCount(controller) == 0 || !UserGroups_IsSwitchOn()) return;
  // The popup's player is set before the menu opens, so the menu does not start with the previous
  // one.
  UserGroups_SetPopupPlayer(controller, RecentPlayers_GetStoredId(controller));
  UI_OpenLUIMenu(localClient, "user_group_popup", true, false, false);
}

// Replaces the whole record, so the selection, stored id and prefetch state of the earlier list go
// too. A null or empty input leaves an empty list.
void RecentPlayers_SetForTest(int controller, const RecentPlayerEntry* entries, int count) {
  RecentPlayersRecord* r = Recent(controller);
  if (!r) return;
  *r = {};
  if (!entries || count <= 0) return;
  r->count = count < RECENT_PLAYERS_MAX ? count : RECENT_PLAYERS_MAX;
  for (int i = 0; i < r->count; i++) {
    r->entries[i] = entries[i];
    // The last byte is forced to zero, so a name that fills its array still ends.
    r->entries[i].name[RECENT_PLAYER_NAME_SIZE - 1] = '\0';
  }
}

void RecentPlayers_SetClockForTest(uint32_t unixSeconds) { s_clockForTest = unixSeconds; }
