#include "server/sv_main.h"

// Not built yet: no server ever runs.
void SV_Init() {}
void SV_Frame(int) {}
void SV_CreateServerThread() {}
void SV_ShutdownServer(const char*) {}
bool SV_IsLocalServerRunning() { return false; }
void SV_WaitForServerThread() {}
void SV_SetServerThreadState(bool) {}
