#include "database/db_registry.h"

// Not built yet: no zones are ever loaded.
void DB_FrameUpdate() {}
bool DB_IsZoneLoaded(const char*, int) { return false; }
void DB_InitThread() {}
