#include "cgame/hud/cg_overhead_names.h"

// Not built yet: the view's deferred visibility traces; every player is in plain sight.
bool CG_CanSeePlayer(int, const ClientEntity*) { return true; }
