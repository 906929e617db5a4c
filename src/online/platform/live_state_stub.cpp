#include "online/platform/live_main.h"

// Not built yet: no match setting, nothing to sign out.
bool Live_GetMatchSettingFlag() { return false; }
void Live_SignOutController(int) {}
