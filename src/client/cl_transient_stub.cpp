#include "client/cl_transient.h"

// Not built yet: nothing is sent, no host migrates and the front end keeps no map state.
void CL_AddReliableDataCommand(int, const NetMsg*) {}
int CL_GetHostMigrationState(int) { return 0; }
void CL_ClearFrontEndMapFlags() {}
const char* CL_GetMapNameSetting() { return ""; }
