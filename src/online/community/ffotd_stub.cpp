#include "online/community/ffotd.h"

// Not built yet: nothing is downloaded.
uint32_t ContentOfTheDay_GetFastFileSize() { return 0; }
