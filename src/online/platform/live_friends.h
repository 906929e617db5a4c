#pragma once
// The platform's friends as the friends menus show them: a list of at most 100 per controller
// kept sorted (players of this title first, then online ones, offline ones last), refreshed in
// steps while a friends menu is open; names, presence, joinability; lobby invitations.

#include <cstdint>

constexpr int LIVE_FRIEND_TEXT_SIZE = 128;  // names and presence texts, terminator included
constexpr int FRIENDS_MAX = 100;
constexpr int FRIENDS_NAME_SIZE = 32;
constexpr int FRIENDS_PLATFORM_CONTROLLERS = 1;

// Settings by name hash.
constexpr uint32_t FRIENDS_DVAR_REFRESH_INTERVAL = 0xE6A51B2A;  // ms between requested refreshes
constexpr uint32_t FRIENDS_DVAR_CACHE = 0x32AEFEB1;
constexpr uint32_t FRIENDS_DVAR_PER_STEP = 0xD632A473;
// The platform app ids of this executable and of the single-player one.
constexpr int FRIENDS_APP_ID_MP = 4101;
constexpr int FRIENDS_APP_ID_SP = 4100;

// Friend states of a list entry.
constexpr uint32_t FRIENDS_PLATFORM_OFFLINE = 4;
constexpr uint32_t FRIENDS_PLATFORM_ONLINE = 5;
constexpr uint32_t FRIENDS_PLATFORM_IN_TITLE = 8;

struct FriendsList {
  uint32_t cursor;
  uint64_t selectedId;
  uint32_t count;
  uint64_t ids[FRIENDS_MAX];
  uint32_t state[FRIENDS_MAX];
  uint32_t rowOrder[FRIENDS_MAX];
  uint32_t stamp[FRIENDS_MAX];
  uint8_t refreshing;
  uint32_t lastRefreshTime;
  uint32_t refreshCursor;
};

// What the friends layer above gives this module; unset entries answer false or do nothing.
struct FriendsHooks {
  bool (*isFrontEnd)();  // the menus run as the front end
  bool (*richPresence)(uint64_t id, char* buffer, int size);
  void (*rowsChanged)(int controller);
  void (*openMenu)(int controller, const char* menu);
  // The party error popup's parts: whether the local client plays, key focus 64 for it, and the
  // menus' open of "error_popmenu_party".
  bool (*isClientInGame)();
  void (*giveErrorFocus)();
  void (*openErrorMenu)(const char* menu);
};
void Friends_SetHooks(const FriendsHooks& hooks);

void Friends_InitPlatform();
void Friends_RefreshStep(int controller);
void Friends_RequestRefresh(int controller);
void Friends_OnPersonaChange(int controller, uint64_t id);
void Friends_GetName(int controller, uint64_t id, char* buffer, int size);
void Friends_GetPresence(int controller, uint64_t id, char* buffer, int size);
uint32_t Friends_GetState(uint64_t id);
void Friends_GetFriendLobby(uint64_t* out, int controller, int index);
bool Friends_CanJoin(int controller, int index, const char** reason);
bool Friends_IsGameFull(int controller, int index);
bool Friends_CanUseOnline(int controller, const char** reason);
bool Friends_IsLobbyId(uint64_t id);
// Invitations into this machine's platform lobby, and the join of a friend's lobby.
bool Friends_CanInviteToLobby(int controller, const char** reason);
// -1 when the platform refuses; else 0 with "popup_friend_invite_sent" opened.
int32_t Friends_InviteToLobby(int controller, uint64_t id);
void Friends_JoinFriendLobby(int controller, uint64_t friendId, uint64_t lobbyId, uint8_t kind);
bool Friends_IsListVisible(int controller);
void Friends_UpdateGameInfo(uint64_t id);
bool Friends_CacheEnabled();
// What the order compares of a friend.
struct FriendSortEntry {
  char name[FRIENDS_NAME_SIZE];
  uint32_t personaState;  // the platform's: 0 offline, 1 online, 2 busy, 3 away ...
  uint8_t inGame;
  uint32_t appId;
};
// Negative when a goes first.
int Friends_Compare(const FriendSortEntry& a, const FriendSortEntry& b);
// Into controller 0's list; the position, or -1 when it sorts after a full list.
int Friends_Insert(uint64_t id);
FriendsList* Friends_GetList(int controller);

// Invites the player into the current platform lobby, "popup_friend_invite_sent" opened; negative
// when the platform refuses.
int32_t Live_InviteToLobby(int controller, uint64_t playerId);
// Starts joining the lobby a friend plays in; false when the lobby id is not a joinable platform
// lobby or the platform does not take the request.
bool Live_JoinFriendGame(int controller, uint64_t friendId, uint64_t lobbyId, uint8_t flag);
// The online services are usable and the platform's lobby can send invitations.
bool Live_CanInviteToLobby(int controller);
// A refusal's text as the pending error, shown in the popup "error_popmenu_party".
void Live_ShowPartyError(const char* key);

// Tests: what was asked of the platform lobby.
struct LiveFriendsForTest {
  const char* partyError = "";  // the last error key shown ("" none)
};
LiveFriendsForTest* Live_GetFriendsForTest();
// Tests: the list, the cache and the module's flag emptied; the clock (null: the machine's).
void Friends_ResetForTest();
void Friends_SetClockForTest(uint32_t (*clock)());
