#include "script/scr_thread.h"

// Not built yet: no thread can wait before the execution loop exists, so an object has no
// waits to end.
void Scr_CancelNotifyList(uint32_t) {}
