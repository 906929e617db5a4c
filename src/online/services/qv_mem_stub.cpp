/*
 * Defines the hook call with an empty body: either argument changes nothing.
 */
#include "online/services/qv_mem.h"

void qvMem_InstallHooks(bool) {}
