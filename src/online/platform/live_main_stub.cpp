#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/online_groups.h"

namespace {
bool s_onlineGame;
bool s_splitscreen;
}  // namespace

// Not built yet: offline until marked otherwise, hosting nothing, joining nothing. Of the
// online modules' start-up only the groups manager's is here.
void Live_Init() { OnlineGroupsManager_Get()->OnlineGroupManager_Init(); }
void Live_Frame(int) { OnlineGroupsManager_Get()->Frame(); }
bool Live_IsOnlineGame() { return s_onlineGame; }
void Live_SetOnlineGame(bool online) { s_onlineGame = online; }
bool Live_IsSplitscreen() { return s_splitscreen; }
void Live_SetSplitscreen(bool on) { s_splitscreen = on; }
bool Live_GetMatchSettingFlag() { return false; }
bool Live_IsLobbyHosting() { return false; }
bool Live_IsJoinInProgress() { return false; }
void Live_SignOutController(int) {}
void ServerAcquire_TakeThreadResults() {}
void DataCentrePing_Frame() {}
