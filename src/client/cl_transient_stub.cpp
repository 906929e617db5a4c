#include "client/cl_transient.h"

// Not built yet: the front end keeps no map state.
void CL_ClearFrontEndMapFlags() {}
const char* CL_GetMapNameSetting() { return ""; }
