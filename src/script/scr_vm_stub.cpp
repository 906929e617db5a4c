#include "script/scr_vm.h"

#include "core/platform/com_error.h"

// Not built yet: without a running script the error drops like a level-1 error.
void Scr_Error(const char* error) { Com_Error(ERR_DROP, "%s", error); }
