#include "cgame/predict/cg_action_allowed.h"

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "core/config/dvar.h"

namespace {

constexpr uint32_t kMoveFlagsBlocking = 0x400 | 0x800;
constexpr uint32_t kWeapOffhandHeld = 0x800, kWeapBlocked = 0x80;
constexpr uint32_t kStatusBlocked = 0x2, kStatusInPlay = 0x8000;
constexpr int32_t kOnTurretOrVehicle = 0x203800;

}  // namespace

bool CG_ActionAllowed(const ClientGameGlobals* cg) {
  if (!cg) return false;
  const PlayerState& ps = cg->localPredictedState;
  if (ps.moveFlags & kMoveFlagsBlocking) return false;
  // A held offhand lets only a ball throw through, and only by a weapon switch this engine's
  // weapon records do not carry: nothing passes while it is held.
  if (ps.weapFlags & kWeapOffhandHeld) return false;
  if ((ps.weapFlags & kWeapBlocked) || (ps.statusFlags & kStatusBlocked)) return false;
  const int delay = g_cgDvars.viewModelAnimDelay ? Dvar_GetInt(g_cgDvars.viewModelAnimDelay) : 0;
  if (cg->time - cg->actionStartTime < delay || cg->time < cg->actionEarliestTime) return false;
  if (!(ps.statusFlags & kStatusInPlay)) return false;
  return (ps.eFlags & kOnTurretOrVehicle) == 0;
}
