#include "online/platform/live_main.h"

// Not built yet: no match setting, joining nothing, nothing to sign out.
bool Live_GetMatchSettingFlag() { return false; }
bool Live_IsJoinInProgress() { return false; }
void Live_SignOutController(int) {}
