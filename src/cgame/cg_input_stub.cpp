#include "cgame/cg_input.h"

// Not built yet: no aim assistance, remapping, action slot or special view.
void CG_MouseAimStep(const CgAimInput* in, CgAimResult* out) {
  *out = {in->pitch, in->yaw, in->aimTarget, in->aimTargetPart};
}
void CG_GamepadAimStep(const CgAimInput* in, CgAimResult* out) {
  *out = {in->pitch, in->yaw, in->aimTarget, in->aimTargetPart};
}
bool CG_AcceptsGamepadAim(int) { return false; }
void CG_ActionSlotDown(int, int) {}
void CG_ActionSlotUp(int, int) {}
int CG_GetAlternateViewState(int) { return 0; }
bool CG_IsLocalPlayerMarked(int) { return false; }
