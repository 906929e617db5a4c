#include "online/platform/live_flow.h"

// Not built yet: no dialogs or presence.
void Live_OpenOnlineServicesDialog(int) {}
void Live_ApplyPlaylistUpdate() {}
void Live_FindGameFrame(int) {}
void Live_FlushPendingTasks() {}
void Presence_SetInParty(int) {}
void Presence_SetInLobby(int) {}
void Presence_SetActivity(int, int, uint32_t) {}
void Presence_SetContext(int, uint32_t) {}
void Live_LogServerTime(int) {}
