#pragma once
// The platform client's applications interface.

// The platform's low-violence answer for this game and the game language it reports (null
// when none was, as offline), both given with the log-on.
bool SteamApps_BIsLowViolence();
const char* SteamApps_GetCurrentGameLanguage();
