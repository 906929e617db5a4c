#include "online/platform/qz_steam.h"

// Not built yet: no install folder, no stats.
const char* SteamAPI_GetSteamInstallPath() { return nullptr; }
bool QZSteam_IncrementStat(const char*) { return false; }
void QZSteam_SetAchievement(const char*) {}
