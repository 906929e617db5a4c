#include "database/db_unload.h"

// Not built yet: the database marks no asset, so everything is drawn.
bool DB_IsAssetPendingUnload(const void*) { return false; }
