#include "client/cl_transient.h"

// Not built yet: the front end keeps no map state.
void CL_ClearFrontEndMapFlags() {}
// Not built yet: the client runs no front-end level.
bool CL_IsFrontEndLevelActive() { return false; }
const char* CL_GetMapNameSetting() { return ""; }
