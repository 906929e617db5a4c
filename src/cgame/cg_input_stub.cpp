#include "cgame/cg_input.h"

// Not built yet: no fully aimed turret weapon, remapping, action slot, weapon cycle or special view.
bool CG_IsWeaponAlwaysFullyAimed(int) { return false; }
void CG_ActionSlotDown(int, int) {}
void CG_ActionSlotUp(int, int) {}
int CG_GetAlternateViewState(int) { return 0; }
bool CG_IsLocalPlayerMarked(int) { return false; }
