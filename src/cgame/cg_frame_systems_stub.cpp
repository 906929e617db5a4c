#include "cgame/cg_frame_systems.h"

// Not built yet: the frame's other systems do nothing.
void CG_CopyPredictedViewParms(int) {}
void CG_UpdateWeaponFireTimers(int) {}
void CG_UpdatePlayerAnimClass(int) {}
void CG_UpdateDestructibles(int, int32_t) {}
void CG_UpdateScriptedModels(int) {}
void CG_CalcWeaponFlashPosition(int) {}
void CG_UpdateViewLimits(int) {}
