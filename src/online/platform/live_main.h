#pragma once
// The online layer's start-up and the queries of the quit road and the frame.

#include <cstdint>

// The service-environment setting (string, registered by the online host selection): which
// authentication and lobby hosts are used. The "retaildev" command writes it.
constexpr uint32_t LIVE_DVAR_SERVICE_ENVIRONMENT = 0x3C9B10DB;

// Not built yet: online start-up.
void Live_Init();
// Not built yet: the online frame, run by the client's frame; of its steps only the groups
// manager's frame is here.
void Live_Frame(int msec);
// Not built yet: whether the current game is an online game.
bool Live_IsOnlineGame();
// Not built yet: whether split screen is on, and the further match setting that a split-screen
// game outside online play reads.
bool Live_IsSplitscreen();
void Live_SetSplitscreen(bool on);
bool Live_GetMatchSettingFlag();
// Not built yet: whether this machine hosts the lobby.
bool Live_IsLobbyHosting();
// Not built yet: whether a party join is in progress.
bool Live_IsJoinInProgress();
// Not built yet: the per-controller shutdown of the online modules at quit.
void Live_SignOutController(int controller);
// Not built yet: dedicated-server acquisition: takes the results of its worker thread.
void ServerAcquire_TakeThreadResults();
// Not built yet: dedicated-server acquisition: runs the data-centre pings.
void DataCentrePing_Frame();
