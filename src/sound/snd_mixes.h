#pragma once
// Mixes: sound submixes that lower or raise whole volume-mod groups for a while.

// Not built yet: the active mixes' per-frame update of the groups' levels.
void SND_UpdateMixes();
