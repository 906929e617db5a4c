#include "script/scr_memory.h"

// Not built yet: no script memory is reserved.
void Scr_InitMemory() {}
