#pragma once
// The platform client's applications interface.

// Not built yet: the platform client's low-violence answer for this game.
bool SteamApps_BIsLowViolence();
// Not built yet: the game language the platform client reports, null without a platform client.
const char* SteamApps_GetCurrentGameLanguage();
