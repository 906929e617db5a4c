#pragma once
// The game's canonical script strings: fixed texts interned once as script strings, each id kept
// in a global of its own so that game code compares and pushes them without a lookup.

#include <cstdint>

#include "game/g_records.h"

struct GameCanonicalStrings {
  uint32_t noString;  // the no-string value of model-name and similar comparisons
#define G_CANONICAL_STRING(ident, text) uint32_t ident;
#include "game/g_canonical_strings.inc"
#undef G_CANONICAL_STRING
};

constexpr int G_CANONICAL_STRING_COUNT = 886;
static_assert(sizeof(GameCanonicalStrings) == (G_CANONICAL_STRING_COUNT + 1) * sizeof(uint32_t));

extern GameCanonicalStrings scr_const;
// The means-of-death names by MeansOfDeath.
extern uint32_t* const g_modNames[MOD_NUM];

// Interns the empty text, then every text in list order, for the fixed-strings owner.
void G_InitCanonicalStrings();
