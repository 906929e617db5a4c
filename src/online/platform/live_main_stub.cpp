#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"

// Not built yet: offline until marked otherwise, hosting nothing, joining nothing. Of the
// start-up only the local user, the game-kind settings and the tracker are brought up.
void Live_Init() {
  Live_InitLocalUser();
  Live_RegisterGameKindSettings();
  Tracker_Init();
}
bool Live_GetMatchSettingFlag() { return false; }
bool Live_IsLobbyHosting() { return false; }
bool Live_IsJoinInProgress() { return false; }
void Live_SignOutController(int) {}
void ServerAcquire_TakeThreadResults() {}
void DataCentrePing_Frame() {}
