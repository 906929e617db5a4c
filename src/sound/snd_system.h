#pragma once
// What the alias selection asks of the running sound system.

#include <cstdint>

struct SndAliasList;
struct SndAliasVariantRange;

// Not built yet: the sound system's millisecond clock.
uint32_t SND_GetTimeMs();
// Not built yet: the variant range the sound system chose for a key, or null.
const SndAliasVariantRange* SND_PickVariantRange(const SndAliasList* list, uint32_t key);
