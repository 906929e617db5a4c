#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/online_groups.h"

// Not built yet: offline until marked otherwise, hosting nothing, joining nothing. Of the
// start-up only the local user, the endpoints' setting, the game-kind settings, the tracker and
// the groups manager are brought up.
void Live_Init() {
  OnlineEndpoints_Init();
  Live_InitLocalUser();
  Live_RegisterGameKindSettings();
  Tracker_Init();
  OnlineGroupsManager_Get()->OnlineGroupManager_Init();
}
void Live_Frame(int) {
  OnlineGroupsManager_Get()->Frame();
  if (Live_GetPendingJoinState() == 2) Live_ProcessPendingJoin();
}
bool Live_GetMatchSettingFlag() { return false; }
bool Live_IsLobbyHosting() { return false; }
bool Live_IsJoinInProgress() { return false; }
void Live_SignOutController(int) {}
void ServerAcquire_TakeThreadResults() {}
void DataCentrePing_Frame() {}
