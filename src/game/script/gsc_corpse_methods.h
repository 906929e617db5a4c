#pragma once
// Script methods of player corpses.

#include <cstdint>

// self corpse: its body falls under gravity (argument non-zero) or not.
void GScr_SetCorpseFlag(uint32_t entref, uint32_t);
