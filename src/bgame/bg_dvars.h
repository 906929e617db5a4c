#pragma once
// The extended-movement setting of the shared game rules.

#include <cstdint>

struct Dvar;

// One boolean record behind one hash with two readers: movement takes it as the
// extended-movement switch (higher jumps, no sprint limit, no jump-recovery penalties, other
// fall-damage heights) and the clip-size rule as the switch that doubles clips. The game and
// the client game both register it at their start; the second call finds the first record.
constexpr uint32_t BG_EXTENDED_MOVEMENT_DVAR = 0xC4595650;
constexpr uint32_t BG_EXTENDED_MOVEMENT_DVAR_FLAGS = 0x480;
const Dvar* BG_RegisterExtendedMovementDvar();
// False while nothing registered it.
bool BG_ExtendedMovementOn();
