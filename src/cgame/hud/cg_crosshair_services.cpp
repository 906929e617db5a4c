#include "cgame/hud/cg_crosshair_services.h"

#include "cgame/cg_globals.h"
#include "cgame/hud/cg_crosshair.h"

namespace {
constexpr uint32_t kStatusMountedGun = 1u << 22;
}  // namespace

WeaponValue CG_GetUsedEntityWeapon(int localClientNum, const PlayerState* ps) {
  if (!ps || !((ps->eFlags & CG_EFLAG_USING_MOUNTED_WEAPON) || (ps->statusFlags & kStatusMountedGun))) return 0;
  // The number comes from the snapshot: one past the entities names nothing.
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, ps->usedEntityNum);
  return ce ? ce->currentState.weapon : 0;
}
