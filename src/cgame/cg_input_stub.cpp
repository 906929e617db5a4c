#include "cgame/cg_input.h"

// Not built yet: no fully aimed turret weapon, remapping, weapon cycle or special view.
bool CG_IsWeaponAlwaysFullyAimed(int) { return false; }
int CG_GetAlternateViewState(int) { return 0; }
bool CG_IsLocalPlayerMarked(int) { return false; }
