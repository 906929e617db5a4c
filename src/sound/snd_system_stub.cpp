#include "sound/snd_system.h"

#include "core/platform/sys_time.h"

// Not built yet: the process clock, a stereo output and no variant chosen.
uint32_t SND_GetTimeMs() { return Sys_GetTimeMs(); }
bool SND_HasMoreThanTwoChannels() { return false; }
const SndAliasVariantRange* SND_PickVariantRange(const SndAliasList*, uint32_t) { return nullptr; }
