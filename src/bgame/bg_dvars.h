#pragma once
// The configuration variables of the shared game rules.

// Not built yet: registers the shared game-rule variables (some with flags 0x8 or 0x10).
void BG_RegisterSharedDvars();
