#include "online/platform/qz_steam.h"

// Not built yet: there is no platform client on this system.
bool QZSteam_Init() { return false; }
void QZSteam_RunCallbacks() {}
void QZSteam_Shutdown() {}
const char* SteamAPI_GetSteamInstallPath() { return nullptr; }
