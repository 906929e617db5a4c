#include "online/platform/live_friends.h"

#include <cstdio>

#include "online/platform/live_service.h"
#include "ui/menus/ui_services.h"

namespace {
LiveFriendsForTest s_friends;

const LiveFriendsForTest::Known* Find(uint64_t playerId) {
  for (const auto& k : s_friends.known) {
    if (playerId != 0 && k.playerId == playerId) return &k;
  }
  return nullptr;
}

void Copy(const char* text, char* buffer, int size) {
  if (size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
}
}  // namespace

// Not built yet: no platform client; tests name the players it would know.
void Live_GetFriendName(int, uint64_t playerId, char* buffer, int size) {
  const auto* k = Find(playerId);
  Copy(k ? k->name : "", buffer, size);
}
void Live_GetPresenceText(int, uint64_t playerId, char* buffer, int size) {
  const auto* k = Find(playerId);
  Copy(k ? k->presence : "", buffer, size);
}
bool Live_CanInviteToLobby(int) { return s_friends.canInvite; }
bool Live_InviteToLobby(int, uint64_t playerId) {
  if (s_friends.inviteFails) return false;
  s_friends.invited = playerId;
  return true;
}
bool Live_JoinPlayerGame(int controller, uint64_t playerId, uint64_t) {
  if (!Live_IsOnlineServiceConnected(controller)) return false;
  s_friends.joined = playerId;
  return true;
}
void Live_ShowPartyError(const char* key) {
  s_friends.partyError = key;
  UI_OpenLUIMenu(0, "error_popmenu_party", true, false, false);
}
LiveFriendsForTest* Live_GetFriendsForTest() { return &s_friends; }
