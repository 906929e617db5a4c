#include "bgame/bg_content_checksum.h"

// Not built yet: there is no fast file of the day and no table is chained: the chain stays 0.
int32_t Com_ContentChecksum() { return 0; }
