#include "server/sv_spawn.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "server/server.h"
#include "server/sv_init.h"
#include "server/sv_main.h"

// Not built yet: no fast restart is ever pending.
bool SV_CheckFastRestart() { return false; }
// Not built yet: there is no virtual lobby to enter.
void SV_VirtualLobbyCommand() {}
void SV_VirtualLobbyFrame() {}
// Not built yet: only the server flag is set.
void SV_StartVirtualLobby() { SV_SetVirtualLobbyServer(true); }
// Not built yet: the map state and the slots are cleared and the server stops running.
void SV_ShutdownServer(const char*) {
  SV_ClearServer();
  memset(g_svs.clients, 0, sizeof(g_svs.clients));
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
}
// Not built yet: a server runs while a map is loaded or played.
bool SV_IsLocalServerRunning() { return g_sv.state != SS_DEAD; }
