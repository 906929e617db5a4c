#include "script/scr_stringlist_find.h"

// Not built yet: no script string exists.
uint32_t SL_FindLowercaseString(const char*) { return 0; }
