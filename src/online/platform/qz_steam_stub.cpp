#include "online/platform/qz_steam.h"

// Not built yet: no install folder, no game server to authenticate with, no stats.
const char* SteamAPI_GetSteamInstallPath() { return nullptr; }
void QZSteamServer_AuthenticateTicket(uint64_t, uint64_t, const uint8_t*, int) {}
bool QZSteam_IncrementStat(const char*) { return false; }
void QZSteam_SetAchievement(const char*) {}
