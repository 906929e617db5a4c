#pragma once
// Gamer-profile settings that travel in the user-info string.

// Not built yet: the profile setting "useCobaltClanTag".
int GamerProfile_UseCobaltClanTag(int controller);
// Not built yet: the profile setting "cobaltClanTagText" (empty while clan tags are blocked).
const char* GamerProfile_GetCobaltClanTagText(int controller);
// Not built yet: the profile setting "cobaltClanLevel".
int GamerProfile_GetCobaltClanLevel(int controller);
// Not built yet: the auto-mantle setting (non-zero when on).
int GamerProfile_GetAutoMantle(int controller);
