#pragma once
// The friends module's online friends list: up to 100 platform friends in display order, a
// cursor, a selected entry and a stored entry (the target of invitations, joins and reports).

#include <cstdint>

constexpr int FRIENDS_LIST_MAX = 100;
constexpr int FRIENDS_CONTROLLERS = 4;
// A friend's state as the platform reports it: above FRIEND_STATE_OFFLINE the friend is online,
// FRIEND_STATE_JOINABLE plays this program in a game that can be joined.
enum FriendState : int32_t {
  FRIEND_STATE_PENDING = 2,
  FRIEND_STATE_NOT_CONFIRMED = 3,
  FRIEND_STATE_OFFLINE = 4,
  FRIEND_STATE_ONLINE = 5,
  FRIEND_STATE_JOINABLE = 8,
};
constexpr uint32_t FRIENDS_INVITE_SPAM_MS = 15000;
// Which program a friend's game is.
enum FriendGame : uint8_t { FRIEND_GAME_THIS = 0, FRIEND_GAME_SINGLE_PLAYER = 1, FRIEND_GAME_OTHER = 2 };

struct FriendEntry {
  uint64_t playerId;
  int32_t state;
  uint32_t lastInviteMs;  // 0: never invited
  // What the platform last told of the friend's game.
  FriendGame game;
  bool gameFull;
  uint64_t lobbyId;  // 0: no valid platform lobby
};

int FriendsList_GetCount(int controller);
// The friend at a display position; null outside the list.
const FriendEntry* FriendsList_GetEntry(int controller, int index);
// The display position of a player, -1 when not a friend; his state (0 when not a friend).
int FriendsList_Find(int controller, uint64_t playerId);
FriendState FriendsList_GetState(int controller, uint64_t playerId);
bool FriendsList_IsOnline(int controller, uint64_t playerId);
// When the friend was last invited from the friends page (Sys_GetTimeMs), 0 never.
uint32_t FriendsList_GetLastInvite(int controller, uint64_t playerId);
// Selects the friend at a display row (a row outside the list keeps the selection).
void FriendsList_Select(int controller, int row);
uint64_t FriendsList_GetSelectedId(int controller);
// Stores the selected friend as the action target while it is still in the list.
void FriendsList_StoreSelected(int controller);
uint64_t FriendsList_GetStoredId(int controller);
void FriendsList_ClearStored(int controller);
// The scroll rule following the stored friend (the cursor's friend is stored when it is gone).
void FriendsList_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
// Prefetches player cards around the selection when it moved far enough or the list changed.
void FriendsList_PrefetchCards(int controller);
// Whether the stored friend can be invited or joined; the refusal's text key through reason.
bool FriendsList_CanInvite(int controller, const char** reason);
bool FriendsList_CanJoin(int controller, const char** reason);
// The same tests for any friend of the list (the clan members' actions ask them).
bool FriendsList_CanInvitePlayer(int controller, uint64_t playerId, const char** reason);
// The join check of a friend; asks the platform afresh about his game.
bool FriendsList_CanJoinPlayer(int controller, uint64_t playerId, const char** reason);
void FriendsList_JoinPlayer(int controller, uint64_t playerId);
// The actions on the stored friend; refusals show through the party error popup.
void FriendsList_Invite(int controller);
void FriendsList_Join(int controller);
void FriendsList_Report(int controller, int reason);
void FriendsList_SetExclusiveController(int controller);
int FriendsList_GetExclusiveController();

// Takes the platform's friends (ids, states, order, game) into the controller's list; a friend
// still listed keeps his last invite time and the stored friend stays stored.
void FriendsList_MirrorPlatform(int controller);
// At start-up: every list emptied and the platform asked to rebuild its own.
void FriendsList_Clear();

// Tests: fills a controller's list (null or 0 empties it; the cursor state is reset).
void FriendsList_SetForTest(int controller, const FriendEntry* entries, int count);
