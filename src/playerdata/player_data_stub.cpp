#include "playerdata/player_data.h"

// Not built yet: no definition is loaded (version and checksum 0).
int PlayerData_GetStatVersion() { return 0; }
uint32_t PlayerData_GetFormatChecksum() { return 0; }
