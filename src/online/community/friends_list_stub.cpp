/*
 * Works the friends list on one in-memory record per controller. The cursor sets the selected
 * friend, and a separately stored id names the friend that invite, join and report act on. Before
 * inviting or joining him, a check walks its tests in order and yields either a text key for the
 * error popup or null. A successful invite writes its time into the entry, where the repeat-invite
 * test reads it the next time.
 */
#include "online/community/friends_list.h"

#include "core/platform/sys_time.h"
#include "online/community/community_list.h"
#include "online/community/playercard.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"
#include "ui/menus/ui_services.h"

namespace {

struct FriendsListRecord {
  FriendEntry entries[FRIENDS_LIST_MAX];
  // Bounds every search and row check; entries at or beyond it are not looked at.
  int count;
  int selectedPos;
  uint64_t selectedId;
  // Kept apart from selectedId so that an action's target can stay put while the selection moves.
  // 0 means no friend is stored.
  uint64_t storedId;
  int top;
  CommunityPrefetch prefetch;
};
// Static storage starts zeroed, so each list begins empty, with nobody selected or stored.
FriendsListRecord s_lists[FRIENDS_CONTROLLERS];
int s_exclusiveController = -1;

FriendsListRecord* List(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_lists[controller] : nullptr;
}

const FriendEntry* Entry(int controller, uint64_t playerId) {
  const int pos = FriendsList_Find(controller, playerId);
  // The direct index relies on FriendsList_Find having returned -1 for a controller out of range.
  return pos >= 0 ? &s_lists[controller].entries[pos] : nullptr;
}

}  // namespace

// Not built yet: the platform's friends never arrive, so every list is empty unless a test fills it.
int FriendsList_GetCount(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->count : 0;
}

const FriendEntry* FriendsList_GetEntry(int controller, int index) {
  const FriendsListRecord* list = List(controller);
  return list && index >= 0 && index < list->count ? &list->entries[index] : nullptr;
}

int FriendsList_Find(int controller, uint64_t playerId) {
  const FriendsListRecord* list = List(controller);
  // Id 0 marks an empty selection or store, so it must never match, even against a zeroed entry.
  if (!list || playerId == 0) return -1;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].playerId == playerId) return i;
  }
  return -1;
}

int32_t FriendsList_GetState(int controller, uint64_t playerId) {
  const FriendEntry* e = Entry(controller, playerId);
  // 0 lies below each named state, so the online test and the invite check treat an unknown player
  // as not online.
  return e ? e->state : 0;
}

uint32_t FriendsList_GetLastInvite(int controller, uint64_t playerId) {
  const FriendEntry* e = Entry(controller, playerId);
  return e ? e->lastInviteMs : 0;
}

bool FriendsList_IsOnline(int controller, uint64_t playerId) {
  return FriendsList_GetState(controller, playerId) > FRIEND_STATE_OFFLINE;
}

void FriendsList_Select(int controller, int index) {
  FriendsListRecord* list = List(controller);
  // A row outside the list keeps position and id as they were, so the two go on naming the same
  // friend.
  if (!list || index < 0 || index >= list->count) return;
  list->selectedPos = index;
  list->selectedId = list->entries[index].playerId;
}

uint64_t FriendsList_GetSelectedId(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->selectedId : 0;
}

void FriendsList_StoreSelected(int controller) {
  FriendsListRecord* list = List(controller);
  if (list && FriendsList_Find(controller, list->selectedId) >= 0) list->storedId = list->selectedId;
}

void FriendsList_ClearStored(int controller) {
  if (FriendsListRecord* list = List(controller)) list->storedId = 0;
}

uint64_t FriendsList_GetStoredId(int controller) {
  const FriendsListRecord* list = List(controller);
  return list ? list->storedId : 0;
}

// The stored friend's row, or -1, goes into the scroll rule, and the row that comes back becomes
// the selection. The stored id changes only when its friend was not found, so from then on an
// action has a target even if nobody was stored explicitly.
void FriendsList_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  FriendsListRecord* list = List(controller);
  if (!list) return;
  const int stored = FriendsList_Find(controller, list->storedId);
  const int pos = CommunityList_Scroll(list->count, stored, visibleRows, cursor, top);
  // Comes before the array access below; a negative row also leaves the record's top unchanged.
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

// Tests run from the general to the particular, and the first failure sets the key. The reason
// pointer may be null when the caller wants just the answer. False with a null reason means that
// only the online services are unusable.
bool FriendsList_CanInvitePlayer(int controller, uint64_t playerId, const char** reason) {
  const char* why = nullptr;
  const FriendEntry* e = Entry(controller, playerId);
  if (!Live_CanInviteToLobby(controller)) {
    why = "PLATFORM_INVITE_NOT_CONNECTED";
  } else if (!e) {
    why = "MENU_INVITE_FRIEND_UNKNOWN";
  } else if (e->state <= FRIEND_STATE_OFFLINE) {
    why = "MENU_FRIEND_OFFLINE";
  } else if (e->connected) {
    why = "MENU_PLAYER_ALREADY_CONNECTED";
  } else if (e->lastInviteMs != 0 &&
             static_cast<int32_t>(Sys_GetTimeMs() - e->lastInviteMs) < static_cast<int32_t>(FRIENDS_INVITE_SPAM_MS)) {
    // Signed arithmetic matters here because a stamp can lie 1 ms ahead of the clock: stamp 5001
    // at clock 5000 gives -1, which is under 15000 and refuses. Unsigned, it would look like a
    // very old invite.
    why = "MENU_INVITE_SPAM";
  }
  if (reason) *reason = why;
  return Live_CanUseOnlineServices(controller) && !why;
}

bool FriendsList_CanInvite(int controller, const char** reason) {
  return FriendsList_CanInvitePlayer(controller, FriendsList_GetStoredId(controller), reason);
}

bool FriendsList_CanJoin(int controller, const char** reason) {
  const char* why = nullptr;
  // Judges the entry as it stands in the list, without asking the platform again.
  const FriendEntry* e = Entry(controller, FriendsList_GetStoredId(controller));
  if (!e) {
    why = "MENU_JOIN_SESSION_INVALID";
  } else if (e->state != FRIEND_STATE_JOINABLE) {
    // The state is tested before the game fields, so a friend who is not joinable gets a text
    // about his state, whatever his game or lobby id holds.
    why = e->state == FRIEND_STATE_PENDING         ? "MENU_FRIEND_STILL_PENDING"
          : e->state == FRIEND_STATE_NOT_CONFIRMED ? "MENU_FRIEND_NOT_CONFIRMED"
                                                   : "MENU_FRIEND_NOT_IN_GAME";
  } else if (e->connected) {
    why = "MENU_PLAYER_ALREADY_CONNECTED";
  } else if (e->game == FRIEND_GAME_SINGLE_PLAYER) {
    why = "PLATFORM_JOIN_WRONG_EXE_SP";
  } else if (e->game != FRIEND_GAME_THIS || e->lobbyId == 0) {
    why = "MENU_JOIN_SESSION_INVALID";
  } else if (e->gameFull) {
    why = "XBOXLIVE_JOIN_FULL_GAME";
  }
  if (reason) *reason = why;
  return Live_CanUseOnlineServices(controller) && !why;
}

void FriendsList_Invite(int controller) {
  // Leaves silently, before the check could return a refusal that has no text key.
  if (!Live_CanUseOnlineServices(controller)) return;
  const char* why = nullptr;
  if (!FriendsList_CanInvite(controller, &why)) {
    Live_ShowPartyError(why);
    return;
  }
  FriendsListRecord* list = List(controller);
  // Found again after the check has passed, so the row is valid for the stamp below.
  const int pos = FriendsList_Find(controller, list->storedId);
  if (!Live_InviteToLobby(controller, list->storedId)) {
    Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
    return;
  }
  // Setting the lowest bit keeps the stamp from being 0: clock 0 is stored as 1, and 5000 as 5001.
  list->entries[pos].lastInviteMs = Sys_GetTimeMs() | 1;  // 0 means never
  UI_OpenLUIMenu(0, "popup_friend_invite_sent", true, false, false);
}

// Does not run the join check, which is left to the caller. An unknown player and a failed
// platform call show the same error.
void FriendsList_JoinPlayer(int controller, uint64_t playerId) {
  const FriendEntry* e = Entry(controller, playerId);
  if (!e || !Live_JoinPlayerGame(controller, playerId, e->lobbyId)) Live_ShowPartyError("MENU_JOIN_SYSTEM_ERROR");
}

void FriendsList_Join(int controller) {
  if (!Live_CanUseOnlineServices(controller)) return;
  const char* why = nullptr;
  if (!FriendsList_CanJoin(controller, &why)) {
    Live_ShowPartyError(why);
    return;
  }
  FriendsList_JoinPlayer(controller, FriendsList_GetStoredId(controller));
}

void FriendsList_Report(int controller, int reason) {
  const uint64_t stored = FriendsList_GetStoredId(controller);
  // The lookup also rejects a stored id of 0, so no event is recorded without a listed friend.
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
  list->count = count < FRIENDS_LIST_MAX ? count : FRIENDS_LIST_MAX;
  // Copies the entries, so the caller's array need not outlive the call.
  for (int i = 0; i < list->count; i++) list->entries[i] = entries[i];
}
