#pragma once
// The game logic's omnvar values: the level's global block and each client's block.

#include "net/omnvar.h"

// Not built yet: the level's global omnvar slots (one per omnvar).
OmnvarSlot* G_GetGlobalOmnvars();
// Not built yet: the per-client omnvar slots of a client (one per per-client omnvar), null
// for a client number outside the slots.
OmnvarSlot* G_GetClientOmnvars(int clientNum);
