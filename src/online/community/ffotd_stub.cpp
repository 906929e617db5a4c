#include "online/community/ffotd.h"

// Not built yet: nothing is downloaded.
uint32_t ContentOfTheDay_GetFastFileSize() { return 0; }
uint32_t FFOTD_GetChecksum(uint32_t seed) { return seed; }
