/*
 * Turns a wish to join another player into either a platform join request or a text key for the
 * party error popup. Each join path first runs its own refusal function, which returns the key of
 * the first failing test, and the request goes out only on null. The test for an already connected
 * player looks through the party's session and the game session, and it also ends the
 * recent-invite mark once the player has arrived.
 */
#include "online/community/friends_join.h"

#include "core/platform/sys_time.h"
#include "online/community/friends_list.h"
#include "online/community/presence.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"

namespace {

// A null session holds nobody, so the callers can pass on what the session getters return.
bool InSession(const SessionData* session, uint64_t playerId) {
  return session && Session_FindMemberByXuid(session, playerId) >= 0;
}

// The refusal of a presence join, null when it may go.
const char* RefusePresenceJoin(int controller, uint64_t playerId, const PresenceState* record) {
  // Must stay the first test, because the later ones read record->flags. The order also picks the
  // text shown: a game both full and private reports full.
  if (!record || !Friends_IsLobbyId(record->lobbyId)) return "MENU_JOIN_SESSION_INVALID";
  if (Friends_IsAlreadyConnected(playerId)) return "MENU_PLAYER_ALREADY_CONNECTED";
  if (record->flags & PRESENCE_FLAG_NO_SESSION) return "MENU_JOIN_SESSION_INVALID";
  if (record->flags & PRESENCE_FLAG_FULL) return "XBOXLIVE_JOIN_FULL_GAME";
  if (record->flags & PRESENCE_FLAG_PRIVATE) return "MENU_JOIN_SESSION_PRIVATE";
  if (!(record->flags & PRESENCE_FLAG_THIS_PROGRAM)) return "PLATFORM_JOIN_WRONG_EXE_SP";
  if (!Live_IsOnlineServiceConnected(controller)) return "PLATFORM_INVITE_NOT_CONNECTED";
  return nullptr;
}

// The refusal of a friend's join, null when it may go. The join check reads the friend's game
// afresh into the entry, so the lobby id is the platform's of now.
const char* RefuseFriendJoin(int controller, uint64_t playerId, const FriendEntry* e) {
  if (!e) return "MENU_JOIN_SYSTEM_ERROR";
  const char* why = nullptr;
  // The check can fail without a key when only the online services are unusable; that case goes on
  // to the next test.
  if (!FriendsList_CanJoinPlayer(controller, playerId, &why) && why) return why;
  if (!Friends_CanUseOnline(controller, &why)) return why;
  if (!Friends_IsLobbyId(e->lobbyId)) return "MENU_JOIN_SESSION_INVALID";
  return nullptr;
}

}  // namespace

bool Friends_IsAlreadyConnected(uint64_t playerId) {
  const PartyData* party = Party_GetPartyRecord();
  if (Party_IsActive() && party && InSession(party->session, playerId)) return true;
  return InSession(Session_GetGameSession(), playerId);
}

void Friends_JoinThroughPresence(int controller, uint64_t playerId, const PresenceState* record) {
  if (const char* why = RefusePresenceJoin(controller, playerId, record)) {
    Live_ShowPartyError(why);
    return;
  }
  Live_RequestJoin(record->lobbyId, controller, 0);
}

void Friends_JoinFriend(int controller, uint64_t playerId, uint8_t flag) {
  // Points into the list itself, so the lobby id passed on below is the one the refusal check has
  // just refreshed.
  const FriendEntry* e = FriendsList_GetEntry(controller, FriendsList_Find(controller, playerId));
  const char* why = RefuseFriendJoin(controller, playerId, e);
  if (!why && !Live_JoinFriendGame(controller, playerId, e->lobbyId, flag)) why = "MENU_JOIN_SYSTEM_ERROR";
  if (why) Live_ShowPartyError(why);
}

bool Friends_RecentlyInvited(int controller, uint64_t playerId) {
  const int pos = FriendsList_Find(controller, playerId);
  if (pos < 0 || FriendsList_GetState(controller, playerId) <= FRIEND_STATE_OFFLINE) return false;
  if (Friends_IsAlreadyConnected(playerId)) return false;
  const uint32_t last = FriendsList_GetLastInvite(controller, playerId);
  if (last == 0) return false;
  // Unsigned subtraction holds across a clock wrap: last 0xFFFFFF00 and now 0x100 give 512 ms.
  const uint32_t since = Sys_GetTimeMs() - last;
  return since >= 1 && since < FRIENDS_RECENT_INVITE_MS;
}
