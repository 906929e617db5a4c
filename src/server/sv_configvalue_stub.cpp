#include "server/sv_configvalue.h"

// Not built yet: no configstrings exist, so nothing is kept.
void SV_SetConfigValueForKey(int, int, const char*, const char*) {}
