#pragma once
// The online layer's start-up and the queries of the quit road and the frame.

#include <cstdint>

// "retaildev" (string, registered by the online endpoints): the key that opens the stored
// alternatives of the service endpoints. The "retaildev" command writes it.
constexpr uint32_t LIVE_DVAR_SERVICE_ENVIRONMENT = 0x3C9B10DB;

// The settings of the kind of game: online (registered by the common start-up), private match,
// system link and split screen.
constexpr uint32_t LIVE_DVAR_ONLINE_GAME = 0xF19B6082;
constexpr uint32_t LIVE_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr uint32_t LIVE_DVAR_SYSTEM_LINK = 0xC8524E96;
constexpr uint32_t LIVE_DVAR_SPLITSCREEN = 0xC3957545;

// Not built yet: online start-up.
void Live_Init();
// Not built yet: the online frame, run by the client's frame; of its steps only the groups
// manager's frame is here.
void Live_Frame(int msec);
// Registers the private-match, system-link and split-screen settings (part of the start-up).
void Live_RegisterGameKindSettings();
// Whether the current game is an online game, a system-link game, a split-screen game. The
// setters also work before the start-up registered the settings.
bool Live_IsOnlineGame();
bool Live_IsSystemLink();
void Live_SetSystemLink(bool on);
bool Live_IsSplitscreen();
void Live_SetSplitscreen(bool on);
// Not built yet: the further match setting that a split-screen game outside online play reads.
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
