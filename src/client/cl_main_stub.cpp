#include <cstring>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "render/backend/r_zone.h"

// Not built yet: keys, screen and sound do nothing; a disconnect only clears the
// connection.
void CL_KeyEvent(int, int, int, uint32_t) {}
void CL_CharEvent(int, int) {}
void CL_ReleaseAllKeys(int) {}
void CL_UpdateProfileDvars() {}
void CL_UpdateScreen() { R_EndFrame(); }
void CL_SoundFrame(int) {}
void CL_DisconnectLocalClient(int localClient) {
  memset(&g_clConn[localClient], 0, sizeof(g_clConn[localClient]));
  g_clLocal[localClient].connectionState = CA_DISCONNECTED;
}
bool Party_IsLobbyActive() { return false; }
