#pragma once
// Start-up of the game logic's shared data.

// Not built yet: makes the game's canonical script strings.
void G_InitCanonicalStrings();
