#include "online/platform/steam_apps.h"

// Not built yet: there is no platform client.
bool SteamApps_BIsLowViolence() { return false; }
const char* SteamApps_GetCurrentGameLanguage() { return nullptr; }
