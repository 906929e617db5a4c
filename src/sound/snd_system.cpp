#include "sound/snd_system.h"

#include "core/platform/sys_time.h"

// The sound time is the process clock.
uint32_t SND_GetTimeMs() { return Sys_GetTimeMs(); }

// No sound setting chooses variants: a contextual alias picks from its whole list.
const SndAliasVariantRange* SND_PickVariantRange(const SndAliasList*, uint32_t) { return nullptr; }
