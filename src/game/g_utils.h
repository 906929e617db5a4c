#pragma once
// Small services of the game logic.

#include <cstdint>

// Not built yet: the name of a model index as a script string id (0 when none).
uint32_t G_ModelNameForIndex(uint32_t modelIndex);
