#include "online/platform/live_flow.h"

#include "online/platform/live_service.h"
#include "online/platform/qz_steam.h"

// Not built yet: without a platform client nobody is logged on, so nobody plays online.
bool Live_CanPlayOnline(int, int* reason) {
  if (reason) *reason = LIVE_REASON_NOT_LOGGED_ON;
  return false;
}
// A connected online service implies a logged-on user.
bool Live_IsUserOnline(int controller) { return QZSteam_IsLoggedOn() || Live_IsOnlineServiceConnected(controller); }
bool Live_CanUseOnlineServices(int controller) {
  return Live_IsUserOnline(controller) && Live_IsOnlineServiceConnected(controller);
}
bool Live_IsControllerActive(int controller) { return controller == 0; }
void Live_ShowOnlineError(int, int, bool, int) {}
void Live_OpenOnlineServicesDialog(int) {}
void Live_ResetPendingJoin() {}
void Live_BeginPendingJoin() {}
void Live_SetPendingJoinState(int) {}
void Live_ApplyPlaylistUpdate() {}
void Live_ShowPartyEnded(const char*) {}
bool Live_IsLobbyHostingPreMatch() { return false; }
void Live_FlushPendingTasks() {}
void Presence_SetInParty(int) {}
void Presence_SetInLobby(int) {}
