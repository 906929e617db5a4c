#include "sound/snd_system.h"

#include "core/platform/sys_time.h"

// The sound time is the process clock.
uint32_t SND_GetTimeMs() { return Sys_GetTimeMs(); }
