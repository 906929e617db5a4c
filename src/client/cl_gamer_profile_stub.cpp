#include "client/cl_gamer_profile.h"

// Not built yet: a profile with every setting at zero.
int GamerProfile_UseCobaltClanTag(int) { return 0; }
const char* GamerProfile_GetCobaltClanTagText(int) { return ""; }
int GamerProfile_GetCobaltClanLevel(int) { return 0; }
int GamerProfile_GetAutoMantle(int) { return 0; }
