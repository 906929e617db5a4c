#include "online/platform/live_friends.h"

#include "ui/menus/ui_services.h"

namespace {
LiveFriendsForTest s_friendsForTest;
}  // namespace

// Not built yet: the party error popup keeps the key for tests.
void Live_ShowPartyError(const char* key) {
  s_friendsForTest.partyError = key;
  UI_OpenLUIMenu(0, "error_popmenu_party", true, false, false);
}
LiveFriendsForTest* Live_GetFriendsForTest() { return &s_friendsForTest; }
