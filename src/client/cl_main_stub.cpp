#include "client/cl_main.h"

#include "render/backend/r_zone.h"

// Not built yet: a client that never connects, draws nothing and ignores input.
void CL_InitClient() {}
void CL_KeyEvent(int, int, int, uint32_t) {}
void CL_CharEvent(int, int) {}
void CL_ReleaseAllKeys(int) {}
void CL_PacketEvent(int, NetAdr*, NetMsg*, uint32_t) {}
void CL_RunClientFrame(int, float) {}
void CL_RunLocalClientFrame(int) {}
void CL_RunPendingVidRestart() {}
void CL_UpdateProfileDvars() {}
void CL_UpdateScreen() { R_EndFrame(); }
void CL_UpdateRumble() {}
void CL_SoundFrame(int) {}
int CL_GetConnectionState(int) { return CA_DISCONNECTED; }
void CL_ShutdownLocalClient(int) {}
void CL_ShutdownOnceForAllClients() {}
void CL_DisconnectLocalClient(int) {}
bool Party_IsLobbyActive() { return false; }
