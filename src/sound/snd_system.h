#pragma once
// What the alias selection asks of the running sound system.

#include <cstdint>

// The sound system's millisecond clock.
uint32_t SND_GetTimeMs();
