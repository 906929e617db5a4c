#include "database/db_image.h"

// Not built yet: no image streams, so its streaming fields stay as stored.
void DB_ImagePostLoad(void*) {}
