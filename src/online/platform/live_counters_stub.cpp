#include "online/platform/live_counters.h"

// Not built yet: the counters are never loaded.
void LiveCounter_Add(int, int) {}
uint64_t LiveCounter_Get(int) { return 0; }
void LiveCounter_Init() {}
void LiveCounter_Frame() {}
