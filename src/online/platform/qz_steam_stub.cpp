#include "online/platform/qz_steam.h"

// Not built yet: no install folder.
const char* SteamAPI_GetSteamInstallPath() { return nullptr; }
