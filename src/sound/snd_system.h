#pragma once
// What the alias selection asks of the running sound system.

#include <cstdint>

struct SndAliasList;
struct SndAliasVariantRange;

// The sound system's millisecond clock.
uint32_t SND_GetTimeMs();
// The variant range the sound system chose for a key, or null (none is ever chosen).
const SndAliasVariantRange* SND_PickVariantRange(const SndAliasList* list, uint32_t key);
