#pragma once
// The player animation types that a weapon's player animation type indexes.

// Not built yet: loads the type names from "mp/playeranimtypes.txt" (none yet).
void BG_LoadPlayerAnimTypes();
// Not built yet: hands each type name with its index to the animation system.
void BG_RegisterPlayerAnimTypes();
