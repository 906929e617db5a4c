#include "database/db_error.h"

// Not built yet: no zone is loaded or loading.
void DB_AbortZoneLoadsAndWait() {}
uint32_t DB_GetLoadedZoneFlags() { return 0; }
