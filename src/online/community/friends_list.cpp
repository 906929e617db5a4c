/*
 * Keeps a copy of the platform's friends for each controller, in display order, and answers the
 * interface from it. FriendsList_MirrorPlatform rebuilds the rows, so a friend is tracked by
 * player id and his position is looked up again when needed. The cursor moves the selection, while
 * a separately stored friend is the target of invite, join and report. The invite and join checks
 * give a text key for a refusal, which the actions show in the party error popup.
 */
#include "online/community/friends_list.h"

#include <cstring>

#include "core/platform/sys_time.h"
#include "online/community/community_list.h"
#include "online/community/friends.h"
#include "online/community/friends_join.h"
#include "online/community/playercard.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"

namespace {

// One controller's list. Only the first count entries are valid; a rebuild that shrinks the list
// leaves old data behind them.
struct FriendsListRecord {
  FriendEntry entries[FRIENDS_LIST_MAX];
  int count;
  int selectedPos;
  // The two ids survive a rebuild, unlike selectedPos, which is worked out again from selectedId.
  // 0 means none, and FriendsList_Find never matches it.
  uint64_t selectedId;
  uint64_t storedId;
  int top;
  CommunityPrefetch prefetch;
};
FriendsListRecord s_lists[FRIENDS_CONTROLLERS];
int s_exclusiveController = -1;

// The one range check on the controller number. Callers must handle the null it gives for a bad
// one.
FriendsListRecord* List(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_lists[controller] : nullptr;
}

const FriendEntry* Entry(int controller, uint64_t playerId) {
  // A position of 0 or more also proves the controller is in range, since FriendsList_Find gives
  // -1 otherwise; that is why s_lists can be indexed directly.
  const int pos = FriendsList_Find(controller, playerId);
  return pos >= 0 ? &s_lists[controller].entries[pos] : nullptr;
}

// The platform list's position of a friend, -1 when it does not hold him.
int PlatformIndex(int controller, uint64_t playerId) {
  // This index follows the platform's own arrays, not the display rows that FriendsList_Find
  // returns; the two must not be mixed. A null list or id 0 ends the loop at once and gives -1.
  const FriendsList* platform = Friends_GetList(controller);
  for (uint32_t i = 0; platform && playerId != 0 && i < platform->count && i < FRIENDS_MAX; i++) {
    if (platform->ids[i] == playerId) return static_cast<int>(i);
  }
  return -1;
}

// What the platform tells now of the friend's game: joins ask it fresh, not from the last refresh.
void ReadGame(int controller, FriendEntry* e) {
  const int index = PlatformIndex(controller, e->playerId);
  // A friend the platform no longer holds keeps the game data of his last read.
  if (index < 0) return;
  const char* why = nullptr;
  const bool joinable = Friends_CanJoin(controller, index, &why);
  // The refusal key is what tells the single-player program apart; a refusal with another key
  // counts as another game.
  const bool singlePlayer = why && strcmp(why, "PLATFORM_JOIN_WRONG_EXE_SP") == 0;
  e->game = joinable ? FRIEND_GAME_THIS : singlePlayer ? FRIEND_GAME_SINGLE_PLAYER : FRIEND_GAME_OTHER;
  Friends_GetFriendLobby(&e->lobbyId, controller, index);
  // Has to come after the lobby read, which may have filled the id: a game that cannot be joined
  // must carry 0.
  if (!joinable) e->lobbyId = 0;
  e->gameFull = Friends_IsGameFull(controller, index);
}

// The platform keeps a friend's stamp with him as its list re-sorts: the last invite lives there
// too, so a refresh cannot forget it.
void StampInvite(int controller, FriendEntry* e, uint32_t now) {
  e->lastInviteMs = now;
  FriendsList* platform = Friends_GetList(controller);
  const int index = PlatformIndex(controller, e->playerId);
  if (platform && index >= 0) platform->stamp[index] = now;
}

}  // namespace

void FriendsList_MirrorPlatform(int controller) {
  FriendsListRecord* list = List(controller);
  const FriendsList* platform = Friends_GetList(controller);
  if (!list || !platform) return;
  const uint32_t count = platform->count < FRIENDS_LIST_MAX ? platform->count : FRIENDS_LIST_MAX;
  // Counts the rows kept, so a skipped row leaves no gap. With 5 friends and row 2 not placed,
  // rows 3 and 4 land at positions 2 and 3 and the list ends with 4.
  int taken = 0;
  for (uint32_t row = 0; row < count; row++) {
    const uint32_t index = platform->rowOrder[row];
    if (index >= count) continue;  // a row the platform has not placed yet
    FriendEntry e = {};
    e.playerId = platform->ids[index];
    e.state = static_cast<FriendState>(platform->state[index]);
    e.lastInviteMs = platform->stamp[index];
    list->entries[taken] = e;
    ReadGame(controller, &list->entries[taken]);
    taken++;
  }
  // Set before the lookups below, because FriendsList_Find searches only the first count entries.
  list->count = taken;
  // The selection follows its friend; one who left the list leaves no selection behind.
  const int selected = FriendsList_Find(controller, list->selectedId);
  if (selected < 0) list->selectedId = 0;
  // Without a selected friend the position falls back to row 0 while the id stays 0, so nobody
  // counts as selected.
  list->selectedPos = selected < 0 ? 0 : selected;
  if (FriendsList_Find(controller, list->storedId) < 0) list->storedId = 0;
}

void FriendsList_Clear() {
  for (int c = 0; c < FRIENDS_CONTROLLERS; c++) {
    s_lists[c] = {};
    Friends_RequestRefresh(c);
  }
}

// Counts the list of controller 0 only, taking states 5 to 8 inclusive; pending, unconfirmed and
// offline friends (2 to 4) stay out.
int FriendsOnlineCount() {
  const FriendsListRecord* list = List(0);
  if (!Live_CanUseOnlineServices(0)) return 0;
  int online = 0;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].state >= FRIEND_STATE_ONLINE && list->entries[i].state <= FRIEND_STATE_JOINABLE) online++;
  }
  return online;
}

int FriendsList_GetCount(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->count : 0;
}

// The pointer leads into the live list. The next mirror may put another friend in the same place,
// so look the entry up again after a refresh instead of keeping it.
const FriendEntry* FriendsList_GetEntry(int controller, int index) {
  const FriendsListRecord* list = List(controller);
  return list && index >= 0 && index < list->count ? &list->entries[index] : nullptr;
}

int FriendsList_Find(int controller, uint64_t playerId) {
  const FriendsListRecord* list = List(controller);
  if (!list || playerId == 0) return -1;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].playerId == playerId) return i;
  }
  return -1;
}

FriendState FriendsList_GetState(int controller, uint64_t playerId) {
  const FriendEntry* e = Entry(controller, playerId);
  return static_cast<FriendState>(e ? e->state : 0);  // 0: not a friend
}

uint32_t FriendsList_GetLastInvite(int controller, uint64_t playerId) {
  const FriendEntry* e = Entry(controller, playerId);
  return e ? e->lastInviteMs : 0;
}

bool FriendsList_IsOnline(int controller, uint64_t playerId) {
  // A player who is not a friend has state 0 and therefore reads as not online.
  return FriendsList_GetState(controller, playerId) > FRIEND_STATE_OFFLINE;
}

void FriendsList_Select(int controller, int row) {
  FriendsListRecord* list = List(controller);
  if (!list || row < 0 || row >= list->count) return;
  list->selectedPos = row;
  list->selectedId = list->entries[row].playerId;
}

uint64_t FriendsList_GetSelectedId(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->selectedId : 0;
}

void FriendsList_StoreSelected(int controller) {
  FriendsListRecord* list = List(controller);
  // When the selected friend has left the list, the friend stored earlier stays the target.
  if (list && FriendsList_Find(controller, list->selectedId) >= 0) list->storedId = list->selectedId;
}

void FriendsList_ClearStored(int controller) {
  if (FriendsListRecord* list = List(controller)) list->storedId = 0;
}

uint64_t FriendsList_GetStoredId(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->storedId : 0;
}

// Applies the shared scroll rule, then selects the friend at the row it returns; a negative row
// changes neither selection nor stored friend. A stored friend who is still listed stays the
// action target, and the row's friend replaces him only when he is gone.
void FriendsList_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  FriendsListRecord* list = List(controller);
  if (!list) return;
  const int stored = FriendsList_Find(controller, list->storedId);
  const int pos = CommunityList_Scroll(list->count, stored, visibleRows, cursor, top);
  if (pos < 0) return;
  list->selectedPos = pos;
  list->selectedId = list->entries[pos].playerId;
  if (stored < 0) list->storedId = list->selectedId;
  list->top = *top;
}

void FriendsList_PrefetchCards(int controller) {
  FriendsListRecord* list = List(controller);
  if (list && CommunityList_ShouldPrefetch(&list->prefetch, list->selectedPos, list->count)) {
    PlayerCard_WatchPage(controller, PLAYERCARD_PAGE_FRIENDS, PlayerCard_FriendIdAt, list->count, list->selectedPos);
  }
}

// The first failing test decides the reason. If only the online services are unusable, the result
// is false with a null reason, so callers must not take a null reason as consent.
bool FriendsList_CanInvitePlayer(int controller, uint64_t playerId, const char** reason) {
  const char* why = nullptr;
  const FriendEntry* e = Entry(controller, playerId);
  if (!Live_CanInviteToLobby(controller)) {
    why = "PLATFORM_INVITE_NOT_CONNECTED";
  } else if (!e) {
    why = "MENU_INVITE_FRIEND_UNKNOWN";
  } else if (e->state <= FRIEND_STATE_OFFLINE) {
    why = "MENU_FRIEND_OFFLINE";
  } else if (Friends_IsAlreadyConnected(playerId)) {
    why = "MENU_PLAYER_ALREADY_CONNECTED";
  } else if (e->lastInviteMs != 0 &&
             static_cast<int32_t>(Sys_GetTimeMs() - e->lastInviteMs) < static_cast<int32_t>(FRIENDS_INVITE_SPAM_MS)) {
    // A friend invited at 100000 ms is refused until the clock reads 115000. The difference is
    // signed, so a stamp just ahead of the clock, such as 1 at clock 0, still refuses instead of
    // looking very old.
    why = "MENU_INVITE_SPAM";
  }
  if (reason) *reason = why;
  return Live_CanUseOnlineServices(controller) && !why;
}

bool FriendsList_CanInvite(int controller, const char** reason) {
  return FriendsList_CanInvitePlayer(controller, FriendsList_GetStoredId(controller), reason);
}

bool FriendsList_CanJoinPlayer(int controller, uint64_t playerId, const char** reason) {
  const char* why = nullptr;
  FriendsListRecord* list = List(controller);
  const int pos = FriendsList_Find(controller, playerId);
  FriendEntry* e = pos >= 0 ? &list->entries[pos] : nullptr;
  // Refreshes game, fullness and lobby id before the tests below use them. The state is not read
  // again and dates from the last mirror.
  if (e) ReadGame(controller, e);
  if (!e) {
    why = "MENU_JOIN_SESSION_INVALID";
  } else if (e->state != FRIEND_STATE_JOINABLE) {
    // Pending and unconfirmed friends get their own texts; other states, offline or online without
    // a joinable game, share the last one.
    why = e->state == FRIEND_STATE_PENDING         ? "MENU_FRIEND_STILL_PENDING"
          : e->state == FRIEND_STATE_NOT_CONFIRMED ? "MENU_FRIEND_NOT_CONFIRMED"
                                                   : "MENU_FRIEND_NOT_IN_GAME";
  } else if (Friends_IsAlreadyConnected(playerId)) {
    why = "MENU_PLAYER_ALREADY_CONNECTED";
  } else if (e->game == FRIEND_GAME_SINGLE_PLAYER) {
    why = "PLATFORM_JOIN_WRONG_EXE_SP";
  } else if (e->game != FRIEND_GAME_THIS || !Friends_IsLobbyId(e->lobbyId)) {
    why = "MENU_JOIN_SESSION_INVALID";
  } else if (e->gameFull) {
    why = "XBOXLIVE_JOIN_FULL_GAME";
  }
  if (reason) *reason = why;
  return Live_CanUseOnlineServices(controller) && !why;
}

bool FriendsList_CanJoin(int controller, const char** reason) {
  return FriendsList_CanJoinPlayer(controller, FriendsList_GetStoredId(controller), reason);
}

void FriendsList_Invite(int controller) {
  // Tested first so that a refusal below has a key to show: unusable services are the one case
  // where the check refuses without one.
  if (!Live_CanUseOnlineServices(controller)) return;
  const char* why = nullptr;
  if (!FriendsList_CanInvite(controller, &why)) {
    Live_ShowPartyError(why);
    return;
  }
  FriendsListRecord* list = List(controller);
  // The passed check has found the stored friend, so list is not null here and pos is a valid row.
  const int pos = FriendsList_Find(controller, list->storedId);
  // The platform layer opens "popup_friend_invite_sent" when the invite goes out.
  if (Live_InviteToLobby(controller, list->storedId) < 0) {
    Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
    return;
  }
  const uint32_t now = Sys_GetTimeMs();
  StampInvite(controller, &list->entries[pos], now ? now : 1);  // 0 means never
}

void FriendsList_JoinPlayer(int controller, uint64_t playerId) { Friends_JoinFriend(controller, playerId, 0); }

// Runs no join check of its own, since Friends_JoinFriend does that and shows the refusal.
void FriendsList_Join(int controller) {
  if (!Live_CanUseOnlineServices(controller)) return;
  Friends_JoinFriend(controller, FriendsList_GetStoredId(controller), 1);
}

// Does nothing, and shows no error, when the stored friend has left the list or none is stored.
void FriendsList_Report(int controller, int reason) {
  const uint64_t stored = FriendsList_GetStoredId(controller);
  if (Live_CanUseOnlineServices(controller) && FriendsList_Find(controller, stored) >= 0) {
    Tracker_RecordEvent(controller, reason, stored);
  }
}

void FriendsList_SetExclusiveController(int controller) { s_exclusiveController = controller; }
int FriendsList_GetExclusiveController() { return s_exclusiveController; }

void FriendsList_SetForTest(int controller, const FriendEntry* entries, int count) {
  FriendsListRecord* list = List(controller);
  if (!list) return;
  *list = {};
  if (!entries || count <= 0) return;
  // A larger count is cut to the array's size: 150 entries leave the first 100.
  list->count = count < FRIENDS_LIST_MAX ? count : FRIENDS_LIST_MAX;
  for (int i = 0; i < list->count; i++) list->entries[i] = entries[i];
}
