// Stand-ins for the steps of other modules that entity events, shots and impacts reach. Each
// reports that it was reached and does nothing more.

#include "cgame/entities/cg_event_services.h"

#include <cstring>

#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_globals.h"

// Not built yet: the client the view shows when it is another than the local player's own.
int CG_GetFollowedClient(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs || !cgs->currentSnapshot) return -1;
  const int shown = cgs->currentSnapshot->ps.clientNum;
  return shown != cgs->clientNum ? shown : -1;
}
// Not built yet: only reported.
// Not built yet: only reported.
void CG_UseOffhand(int, ClientEntity* cent, bool) { CG_ReportEventStep(cent->currentState.number, "CG_UseOffhand"); }
// Not built yet: only reported.
void CG_MeleeHitWorld(int, ClientEntity* cent, bool) {
  CG_ReportEventStep(cent->currentState.number, "CG_MeleeHitWorld");
}
// Not built yet: only reported.
void CG_PlayPhysicsImpactSound(int, ClientEntity* cent) {
  CG_ReportEventStep(cent->currentState.number, "CG_PlayPhysicsImpactSound");
}
// Not built yet: only reported.
void CG_SpawnBlankTracer(int, ClientEntity* cent) { CG_ReportEventStep(cent->currentState.number, "CG_SpawnBlankTracer"); }
// Not built yet: only reported.
void CG_MissileGlassPenetration(int, ClientEntity* cent) {
  CG_ReportEventStep(cent->currentState.number, "CG_MissileGlassPenetration");
}
// Not built yet: only reported.
void CG_SendWeaponSwitchUiEvent(int, int) { CG_ReportEventStep(-1, "CG_SendWeaponSwitchUiEvent"); }
// Not built yet: only reported.
void CG_UpdateEnergyTurretBeam(int, ClientEntity* cent) {
  CG_ReportEventStep(cent->currentState.number, "CG_UpdateEnergyTurretBeam");
}
// Not built yet: only reported.
void CG_HelicopterFireShake(int, ClientEntity* cent, float) {
  CG_ReportEventStep(cent->currentState.number, "CG_HelicopterFireShake");
}
// Not built yet: nothing turns the special weapon sounds on.
bool CG_AlternateWeaponSoundsOn() { return false; }
