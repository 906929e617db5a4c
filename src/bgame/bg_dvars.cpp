/*
 * Registers the switch, off by default, and reads it back by hash, so readers need no pointer.
 */
#include "bgame/bg_dvars.h"

#include "core/config/dvar.h"

const Dvar* BG_RegisterExtendedMovementDvar() {
  return Dvar_RegisterBool(BG_EXTENDED_MOVEMENT_DVAR, "extended movement", false,
                           BG_EXTENDED_MOVEMENT_DVAR_FLAGS);
}

bool BG_ExtendedMovementOn() { return Dvar_GetBoolByHash(BG_EXTENDED_MOVEMENT_DVAR); }
