#include "online/platform/live_main.h"

// Not built yet: always offline, hosting nothing, joining nothing.
void Live_Init() {}
bool Live_IsOnlineGame() { return false; }
bool Live_IsLobbyHosting() { return false; }
bool Live_IsJoinInProgress() { return false; }
void Live_SignOutController(int) {}
void ServerAcquire_TakeThreadResults() {}
void DataCentrePing_Frame() {}
