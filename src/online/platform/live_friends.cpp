/*
 * Keeps the platform friends list sorted for display and answers name, presence, join and invite
 * questions about its entries. A refresh is requested first and then carried out by
 * Friends_RefreshStep, a slice per call, while persona changes move single friends between
 * refreshes. Both place friends through Friends_Insert, which writes the list and a parallel cache
 * at the same index. Lookups take the cache when it is enabled and holds the friend, and ask the
 * platform otherwise. Menus and game state are reached through hooks that may be unset.
 */
#include "online/platform/live_friends.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/friends_list.h"
#include "online/community/presence.h"
#include "online/community/recent_players.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/steam_matchmaking.h"

namespace {

constexpr uint32_t FRIENDS_APP_ID_MASK = 0xFFFFFF;
// The highest index that can still shift up by one place without leaving the arrays.
constexpr int FRIENDS_LAST_MOVABLE = FRIENDS_MAX - 2;

// The name, persona state and in-a-game byte live in the order's key.
struct FriendCacheEntry {
  uint64_t id;
  QZSteamFriendGame game;
  FriendSortEntry key;
};

// cache runs parallel to lists[0]: index i means the same friend in both, and list.count bounds
// both. refreshActive turns true at the first step that gets a friend count, and stays so until
// the test reset.
struct FriendsGlobals {
  FriendsList lists[FRIENDS_PLATFORM_CONTROLLERS];
  FriendCacheEntry cache[FRIENDS_MAX];
  bool refreshActive;
  FriendsHooks hooks;
  CmdFunction refreshCommand;
  uint32_t (*clock)();
  LiveFriendsForTest shown;
};
FriendsGlobals s_friends;

uint32_t Now() { return s_friends.clock ? s_friends.clock() : Sys_GetTimeMs(); }

// The fallback serves while the setting is not registered; the callers pass the same values that
// Friends_InitPlatform registers as defaults.
int Setting(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? dvar->current.integer : fallback;
}

FriendsList& List0() { return s_friends.lists[0]; }

bool IsThisTitle(uint32_t appId) { return appId == FRIENDS_APP_ID_MP || appId == FRIENDS_APP_ID_SP; }

// The low 24 bits of a Steam game id are the app id; the bits above hold the kind of game and a
// mod id, so they must be masked off before comparing.
uint32_t AppIdOf(const QZSteamFriendGame& game) { return static_cast<uint32_t>(game.gameId) & FRIENDS_APP_ID_MASK; }

// The friend as the platform reports it now.
FriendCacheEntry FromPlatform(uint64_t id) {
  // Zeroed first, so a friend in no game starts from empty game data.
  FriendCacheEntry e = {};
  e.id = id;
  I_strncpy(e.key.name, QZSteam_GetFriendPersonaName(id), sizeof(e.key.name));
  e.key.personaState = QZSteam_GetFriendPersonaState(id);
  e.key.inGame = QZSteam_GetFriendGamePlayed(id, &e.game) ? 1 : 0;
  e.key.appId = AppIdOf(e.game);
  return e;
}

// A friend in some other game counts as online, not as in the title.
uint32_t StateOf(const FriendCacheEntry& f) {
  if (f.key.personaState == 0) return FRIENDS_PLATFORM_OFFLINE;
  if (!f.key.inGame || !IsThisTitle(AppIdOf(f.game))) return FRIENDS_PLATFORM_ONLINE;
  return FRIENDS_PLATFORM_IN_TITLE;
}

// The first place the key goes before: over the cache the list is in its order, so the
// halving search finds the place a walk from the front would; without the cache each entry is
// asked of the platform as it is now, and walked.
uint32_t InsertPosition(const FriendsList& list, const FriendSortEntry& key) {
  // Both searches stop at the first entry that sorts after the key, so a friend with an equal key
  // goes behind those already there. With count 4 and a key that belongs at 3, mid runs 2, then 3,
  // and the result is 3. An empty list gives 0, and a key after every entry gives count.
  if (Friends_CacheEnabled()) {
    uint32_t low = 0, high = list.count;
    while (low < high) {
      const uint32_t mid = (low + high) / 2;
      if (Friends_Compare(key, s_friends.cache[mid].key) < 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  }
  uint32_t pos = 0;
  while (pos < list.count && Friends_Compare(key, FromPlatform(list.ids[pos]).key) >= 0) pos++;
  return pos;
}

int CacheIndex(uint64_t id) {
  if (!Friends_CacheEnabled()) return -1;
  // Only the first count entries are live. Setting count to 0 therefore empties the cache too,
  // without wiping it.
  for (uint32_t i = 0; i < List0().count; i++) {
    if (s_friends.cache[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The cache entry when the cache holds the friend, else the platform's answer.
FriendCacheEntry Known(uint64_t id) {
  const int i = CacheIndex(id);
  return i >= 0 ? s_friends.cache[i] : FromPlatform(id);
}

int ListIndex(const FriendsList& list, uint64_t id) {
  for (uint32_t i = 0; i < list.count; i++) {
    if (list.ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// n entries from one place to another (the ranges may overlap); the row order stays.
void MoveEntries(FriendsList& list, uint32_t from, uint32_t to, uint32_t n) {
  std::memmove(&list.ids[to], &list.ids[from], n * sizeof(list.ids[0]));
  std::memmove(&list.state[to], &list.state[from], n * sizeof(list.state[0]));
  std::memmove(&list.stamp[to], &list.stamp[from], n * sizeof(list.stamp[0]));
  std::memmove(&s_friends.cache[to], &s_friends.cache[from], n * sizeof(s_friends.cache[0]));
}

// Removing index 2 of 5 moves entries 3 and 4 down by one. For the last entry nothing moves and
// only the count drops.
void Remove(FriendsList& list, int at) {
  const auto from = static_cast<uint32_t>(at) + 1;
  if (from < list.count) MoveEntries(list, from, from - 1, list.count - from);
  list.count--;
}

const char* PresenceKey(const FriendCacheEntry& f) {
  // Being in this title wins over the persona state, so an away friend who is playing it still
  // gets the title text.
  if (f.key.inGame && IsThisTitle(AppIdOf(f.game))) return "XBOXLIVE_TITLE";
  switch (f.key.personaState) {
    case 0: return "XBOXLIVE_OFFLINE";
    case 2: return "XBOXLIVE_BUSY";
    case 3: return "XBOXLIVE_AWAY";
    case 4: return "XBOXLIVE_SNOOZE";
    case 5: return "XBOXLIVE_LOOKING_TO_TRADE";
    case 6: return "XBOXLIVE_LOOKING_TO_PLAY";
    default: return "XBOXLIVE_ONLINE";
  }
}

void Copy(const char* text, char* buffer, int size) {
  // The text goes through "%s", so percent signs in it stay plain text, and the result is cut to
  // size and terminated.
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
}

void FriendsWidgetRefresh_f() {
  const FriendsList& list = List0();
  const uint32_t interval = static_cast<uint32_t>(Setting(FRIENDS_DVAR_REFRESH_INTERVAL, 30000));
  // The interval limits this command alone; other callers of Friends_RequestRefresh are not held
  // back by it. With 30000 the command works from 30001 ms after the last refresh.
  if (!(list.lastRefreshTime + interval < Now())) return;
  Friends_RequestRefresh(0);
}

// The platform takes no request for the lobby it is already in, nor for an id of another kind.
bool RequestFriendLobby(int controller, uint64_t friendId, uint64_t lobbyId, uint8_t kind) {
  // The platform has to accept the lobby before the join is requested, so a refusal leaves no join
  // request behind.
  if (!QZSteam_IsValidSteamId(friendId) || !QZSteam_SetRequestedLobby(lobbyId)) return false;
  Live_RequestJoin(friendId, controller, kind);
  return true;
}

}  // namespace

void Friends_SetHooks(const FriendsHooks& hooks) { s_friends.hooks = hooks; }

void Friends_InitPlatform() {
  Cmd_AddCommand("friends_widget_refresh", FriendsWidgetRefresh_f, &s_friends.refreshCommand);
  Dvar_RegisterInt(FRIENDS_DVAR_REFRESH_INTERVAL, "", 30000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(FRIENDS_DVAR_CACHE, "", 1, 0, 1, 0);
  Dvar_RegisterInt(FRIENDS_DVAR_PER_STEP, "", 30, 1, 300, 0);
}

bool Friends_CacheEnabled() { return Setting(FRIENDS_DVAR_CACHE, 1) != 0; }

// Negative puts a first. Friends in this title lead the list, and two friends who are both in it,
// or both in other games, are ordered by name alone, whatever their persona states.
int Friends_Compare(const FriendSortEntry& a, const FriendSortEntry& b) {
  const bool titleA = a.inGame && IsThisTitle(a.appId);
  const bool titleB = b.inGame && IsThisTitle(b.appId);
  if (titleA != titleB) return titleA ? -1 : 1;
  const bool elsewhereA = a.inGame && !titleA;
  const bool elsewhereB = b.inGame && !titleB;
  if ((titleA && titleB) || (elsewhereA && elsewhereB)) return I_stricmp(a.name, b.name);
  const bool onlineA = a.personaState != 0;
  const bool onlineB = b.personaState != 0;
  // Offline is persona state 0, the lowest number, so without this test the comparison below would
  // put offline friends ahead of online ones.
  if (onlineA != onlineB) return onlineA ? -1 : 1;
  if (a.personaState != b.personaState) return a.personaState < b.personaState ? -1 : 1;
  return I_stricmp(a.name, b.name);
}

// Returns the index taken, or -1 when the list is full and the friend sorts behind everyone in it.
// It does not look for duplicates, so callers check or remove the id first, or start from an empty
// list.
int Friends_Insert(uint64_t id) {
  FriendsList& list = List0();
  const FriendCacheEntry added = FromPlatform(id);
  const uint32_t pos = InsertPosition(list, added.key);
  if (pos >= FRIENDS_MAX) return -1;
  // With 5 friends and place 2, last is 4 and entries 2 to 4 move up by one. In a full list last
  // stops at FRIENDS_LAST_MOVABLE, so the final entry is overwritten and drops out. In an empty
  // list last is -1 and nothing moves.
  const int last = static_cast<int>(list.count) - 1 < FRIENDS_LAST_MOVABLE ? static_cast<int>(list.count) - 1 : FRIENDS_LAST_MOVABLE;
  if (last >= static_cast<int>(pos)) MoveEntries(list, pos, pos + 1, static_cast<uint32_t>(last) + 1 - pos);
  // A full list keeps its count, since the new friend replaced one. Otherwise the added row points
  // at its own index.
  if (list.count < FRIENDS_MAX) {
    list.rowOrder[list.count] = list.count;
    list.count++;
  }
  s_friends.cache[pos] = added;
  list.ids[pos] = id;
  list.state[pos] = StateOf(added);
  list.stamp[pos] = 0;
  return static_cast<int>(pos);
}

// Only marks the refresh and rewinds the cursor; the step does the work. Outside the front end, or
// with a refresh already running, the request is ignored.
void Friends_RequestRefresh(int controller) {
  if (controller < 0 || controller >= FRIENDS_PLATFORM_CONTROLLERS) return;
  FriendsList& list = s_friends.lists[controller];
  if (!(s_friends.hooks.isFrontEnd && s_friends.hooks.isFrontEnd()) || list.refreshing) return;
  list.refreshing = 1;
  list.refreshCursor = 0;
  list.lastRefreshTime = Now();
}

void Friends_OnPersonaChange(int controller, uint64_t id) {
  // Until the first refresh has filled the list there is nothing to correct, and ids that are not
  // friends are ignored.
  if (!s_friends.refreshActive || !QZSteam_HasFriend(id)) return;
  if (!Friends_CacheEnabled()) {
    // Without the cache no single entry is corrected; the whole list is asked for again.
    Friends_RequestRefresh(controller);
    return;
  }
  FriendsList& list = List0();
  if (list.refreshing) return;
  const int at = ListIndex(list, id);
  if (at < 0) {
    Friends_Insert(id);
    FriendsList_MirrorPlatform(controller);
    return;
  }
  // The insert writes a stamp of 0, so the old one is saved before the removal and put back at the
  // new place. Removing and inserting again is what moves the friend to where the new state sorts.
  const uint32_t stamp = list.stamp[at];
  Remove(list, at);
  const int placed = Friends_Insert(id);
  if (placed >= 0) list.stamp[placed] = stamp;
  FriendsList_MirrorPlatform(controller);
}

// Decides whether a refresh step may run. Before the first refresh the answer is true with no menu
// open, so the list gets filled once; afterwards it takes a requested refresh, no overlay and one
// of the friends menus.
bool Friends_IsListVisible(int) {
  if (!s_friends.refreshActive) return true;
  if (!List0().refreshing || Live_IsOverlayActive()) return false;
  return Live_IsMenuOpen("FriendsMenu") || Live_IsMenuOpen("popup_vault_friends_load") ||
         Live_IsMenuOpen("popup_vault_friends_browse");
}

// Either rebuilds the whole list in one call or continues a refresh by one slice. With 70 friends
// and 30 per step, a requested refresh covers 0 to 29, 30 to 59 and 60 to 69, then ends.
void Friends_RefreshStep(int controller) {
  if (controller < 0 || controller >= FRIENDS_PLATFORM_CONTROLLERS || !Friends_IsListVisible(controller)) return;
  const int n = QZSteam_GetFriendCount();
  if (n < 0) return;
  FriendsList& list = List0();
  int index;
  int bound;
  // Slices only add friends. When the platform reports fewer than the list holds, somebody has to
  // go, which takes a rebuild from empty.
  if (static_cast<uint32_t>(n) < list.count || !s_friends.refreshActive || !Friends_CacheEnabled()) {
    s_friends.refreshActive = true;
    list.count = 0;
    list.refreshing = 0;
    list.lastRefreshTime = Now();
    index = 0;
    bound = n;
  } else {
    index = static_cast<int>(list.refreshCursor);
    const int stepEnd = index + Setting(FRIENDS_DVAR_PER_STEP, 30);
    bound = n < stepEnd ? n : stepEnd;
  }
  for (; index < bound; index++) {
    const uint64_t id = QZSteam_GetFriendByIndex(index);
    // A friend already cached is skipped but still uses up a place in the slice. After a rebuild's
    // reset the count is 0, so old entries do not match here.
    if (CacheIndex(id) >= 0) continue;
    Friends_Insert(id);
  }
  // The next slice resumes here, so the cursor is stored before the end is tested.
  list.refreshCursor = static_cast<uint32_t>(index);
  FriendsList_MirrorPlatform(controller);
  if (s_friends.hooks.rowsChanged) s_friends.hooks.rowsChanged(controller);
  if (index >= n) {
    // The whole list is known again: players who became friends leave the recent players.
    RecentPlayers_Clean(controller);
    list.refreshing = 0;
  }
}

void Friends_GetName(int, uint64_t id, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const int i = CacheIndex(id);
  // A cached friend's name is served without asking the platform, and either name is cleaned
  // before it reaches the buffer.
  Com_CleanPlayerName(i >= 0 ? s_friends.cache[i].key.name : QZSteam_GetFriendPersonaName(id), buffer, size);
}

void Friends_GetPresence(int controller, uint64_t id, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // A friend who published a presence record is shown by it.
  if (Presence_FindFriend(controller, id)) {
    Presence_GetFriendText(controller, id, buffer, size);
    return;
  }
  // The hook returns true when it has supplied the text; otherwise the translated persona state is
  // used.
  if (s_friends.hooks.richPresence && s_friends.hooks.richPresence(id, buffer, size)) return;
  Copy(Loc_TranslateWithCopy(PresenceKey(Known(id))), buffer, size);
}

uint32_t Friends_GetState(uint64_t id) { return StateOf(Known(id)); }

// The index is a place in the sorted ids, not a row of rowOrder. The result is 0 for a bad index
// and for a friend in no game.
void Friends_GetFriendLobby(uint64_t* out, int controller, int index) {
  if (!out) return;
  *out = 0;
  if (controller < 0 || controller >= FRIENDS_PLATFORM_CONTROLLERS || index < 0 ||
      static_cast<uint32_t>(index) >= s_friends.lists[controller].count) {
    return;
  }
  const FriendCacheEntry f = Known(s_friends.lists[controller].ids[index]);
  if (f.key.inGame) *out = f.game.lobbyId;
}

// Does nothing for a friend the cache does not hold, which includes every friend while the cache
// is off.
void Friends_UpdateGameInfo(uint64_t id) {
  const int i = CacheIndex(id);
  if (i < 0) return;
  FriendCacheEntry& e = s_friends.cache[i];
  e.key.inGame = QZSteam_GetFriendGamePlayed(id, &e.game) ? 1 : 0;
  e.key.appId = AppIdOf(e.game);
}

bool Friends_CanJoin(int controller, int index, const char** reason) {
  const char* why = "MENU_JOIN_SESSION_INVALID";
  bool can = false;
  if (controller >= 0 && controller < FRIENDS_PLATFORM_CONTROLLERS && index >= 0 &&
      static_cast<uint32_t>(index) < s_friends.lists[controller].count) {
    const uint64_t id = s_friends.lists[controller].ids[index];
    // Games start and end between refreshes, so the cached game is asked for again before it
    // decides the join.
    if (Friends_CacheEnabled()) Friends_UpdateGameInfo(id);
    const FriendCacheEntry f = Known(id);
    // The single-player title has a reason of its own. Every other refusal, a bad index included,
    // keeps the general one set at the top, and success hands back null.
    if (f.key.inGame && AppIdOf(f.game) == FRIENDS_APP_ID_SP) {
      why = "PLATFORM_JOIN_WRONG_EXE_SP";
    } else if (f.key.inGame && AppIdOf(f.game) == FRIENDS_APP_ID_MP && Friends_IsLobbyId(f.game.lobbyId)) {
      can = true;
    }
  }
  if (reason) *reason = can ? nullptr : why;
  return can;
}

bool Friends_IsGameFull(int, int) { return false; }

bool Friends_CanUseOnline(int controller, const char** reason) {
  const bool can = Live_CanUseOnlineServices(controller);
  if (reason) *reason = can ? nullptr : "PLATFORM_INVITE_NOT_CONNECTED";
  return can;
}

bool Friends_CanInviteToLobby(int, const char** reason) {
  // A lobby still being created cannot take invites yet, so it counts as not connected.
  const bool can = !QZSteam_IsLobbyCreatePending() && QZSteam_CanInviteToLobby();
  if (reason) *reason = can ? nullptr : "PLATFORM_INVITE_NOT_CONNECTED";
  return can;
}

// Returns 0 once the invite went out and -1 when it did not; the confirmation popup opens only
// after success.
int32_t Friends_InviteToLobby(int controller, uint64_t id) {
  if (!SteamMatchmaking_InviteUserToLobby(QZSteam_GetLobbyId(), id)) return -1;
  if (s_friends.hooks.openMenu) s_friends.hooks.openMenu(controller, "popup_friend_invite_sent");
  return 0;
}

// The message is set before focus and the menu, so the popup opens with its text in place. A null
// key shows an empty text.
void Live_ShowPartyError(const char* key) {
  const FriendsHooks& h = s_friends.hooks;
  s_friends.shown.partyError = key ? key : "";
  Com_ShowErrorMessage(s_friends.shown.partyError);
  // In a game the popup takes the input the game had.
  if (h.isClientInGame && h.isClientInGame()) Dvar_SetBoolByHash(COM_ERROR_POPUP_FLAG_DVAR, "", false);
  if (h.giveErrorFocus) h.giveErrorFocus();
  if (h.openErrorMenu) h.openErrorMenu("error_popmenu_party");
}

LiveFriendsForTest* Live_GetFriendsForTest() { return &s_friends.shown; }

bool Live_CanInviteToLobby(int controller) {
  return Live_CanUseOnlineServices(controller) && Friends_CanInviteToLobby(controller, nullptr);
}

int32_t Live_InviteToLobby(int controller, uint64_t playerId) { return Friends_InviteToLobby(controller, playerId); }

void Friends_JoinFriendLobby(int controller, uint64_t friendId, uint64_t lobbyId, uint8_t kind) {
  RequestFriendLobby(controller, friendId, lobbyId, kind);
}

// Unlike Friends_JoinFriendLobby, this checks the shape of the lobby id first and tells the caller
// whether the join was requested.
bool Live_JoinFriendGame(int controller, uint64_t friendId, uint64_t lobbyId, uint8_t flag) {
  return Friends_IsLobbyId(lobbyId) && RequestFriendLobby(controller, friendId, lobbyId, flag);
}

// A Steam id holds the universe in its top 8 bits, the account type in the next 4 and the instance
// flags below. 0x0184000000000001 gives universe 1, type 8 and bit 50 set, so it is a lobby; 0
// fails on the universe.
bool Friends_IsLobbyId(uint64_t id) {
  const uint32_t universe = static_cast<uint32_t>(id >> 56);
  const uint32_t type = static_cast<uint32_t>(id >> 52) & 0xF;
  constexpr uint32_t kChat = 8;
  constexpr uint64_t kLobbyInstanceFlag = 1ull << 50;
  return universe >= 1 && universe <= 4 && type == kChat && (id & kLobbyInstanceFlag) != 0;
}

// An index out of range gives null, so callers must test the pointer. The list stays owned by this
// module.
FriendsList* Friends_GetList(int controller) {
  return controller >= 0 && controller < FRIENDS_PLATFORM_CONTROLLERS ? &s_friends.lists[controller] : nullptr;
}

// Clearing refreshActive makes the next step rebuild the list from nothing. Hooks, clock and the
// recorded party error are kept.
void Friends_ResetForTest() {
  for (FriendsList& list : s_friends.lists) list = {};
  for (FriendCacheEntry& e : s_friends.cache) e = {};
  s_friends.refreshActive = false;
}

void Friends_SetClockForTest(uint32_t (*clock)()) { s_friends.clock = clock; }
