#include "sound/snd_system.h"

#include "core/platform/sys_time.h"

// Not built yet: the process clock and no variant chosen.
uint32_t SND_GetTimeMs() { return Sys_GetTimeMs(); }
const SndAliasVariantRange* SND_PickVariantRange(const SndAliasList*, uint32_t) { return nullptr; }
