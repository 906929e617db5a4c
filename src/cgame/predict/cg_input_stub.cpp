#include "cgame/predict/cg_input.h"

// Not built yet: no remapping, weapon cycle or special view.
int CG_GetAlternateViewState(int) { return 0; }
bool CG_IsLocalPlayerMarked(int) { return false; }
