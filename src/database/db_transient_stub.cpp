#include "database/db_transient.h"

// Not built yet: no transient zone is ever loaded, so nothing asks.
void* DB_AllocTransient(uint64_t, uint64_t) { return nullptr; }
