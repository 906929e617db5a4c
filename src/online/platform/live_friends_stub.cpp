#include "online/platform/live_friends.h"

#include "online/platform/live_service.h"
#include "ui/menus/ui_services.h"

namespace {
LiveFriendsForTest s_friendsForTest;
}  // namespace

// Not built yet: no platform lobby; tests say what it would answer.
bool Live_CanInviteToLobby(int) { return s_friendsForTest.canInvite; }
bool Live_InviteToLobby(int, uint64_t playerId) {
  if (s_friendsForTest.inviteFails) return false;
  s_friendsForTest.invited = playerId;
  return true;
}
bool Live_JoinPlayerGame(int controller, uint64_t playerId, uint64_t) {
  if (!Live_IsOnlineServiceConnected(controller)) return false;
  s_friendsForTest.joined = playerId;
  return true;
}
void Live_ShowPartyError(const char* key) {
  s_friendsForTest.partyError = key;
  UI_OpenLUIMenu(0, "error_popmenu_party", true, false, false);
}
LiveFriendsForTest* Live_GetFriendsForTest() { return &s_friendsForTest; }
