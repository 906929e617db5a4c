#pragma once
// The weapon tables shared by the game logic and the client game.

// Not built yet: resets the two per-level counters of the weapon tables.
void BG_ResetWeaponLevelCounters();
