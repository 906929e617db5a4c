#include "online/platform/live_friends.h"

#include "online/platform/live_service.h"
#include "ui/menus/ui_services.h"

namespace {
LiveFriendsForTest s_friendsForTest;
}  // namespace

// Not built yet: no platform lobby; tests say what it would answer.
bool Live_CanInviteToLobby(int) { return s_friendsForTest.canInvite; }
void Live_ShowPartyError(const char* key) {
  s_friendsForTest.partyError = key;
  UI_OpenLUIMenu(0, "error_popmenu_party", true, false, false);
}
LiveFriendsForTest* Live_GetFriendsForTest() { return &s_friendsForTest; }
