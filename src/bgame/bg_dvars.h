#pragma once
// The configuration variables of the shared game rules.

#include <cstdint>

struct Dvar;

// Not built yet: registers the shared game-rule variables (some with flags 0x8 or 0x10).
void BG_RegisterSharedDvars();

// One boolean record behind one hash with two readers: movement takes it as the
// extended-movement switch (higher jumps, no sprint limit, no jump-recovery penalties, other
// fall-damage heights) and the clip-size rule as the switch that doubles clips. The game and
// the client game both register it at their start; the second call finds the first record.
constexpr uint32_t BG_EXTENDED_MOVEMENT_DVAR = 0xC4595650;
constexpr uint32_t BG_EXTENDED_MOVEMENT_DVAR_FLAGS = 0x480;
const Dvar* BG_RegisterExtendedMovementDvar();
// False while nothing registered it.
bool BG_ExtendedMovementOn();
