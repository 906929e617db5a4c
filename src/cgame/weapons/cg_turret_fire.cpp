/*
 * Turns a turret's or vehicle's fire event into weapon shots at its muzzle tags and into marks on
 * the compass. The barrel setup decides whether one or two tags fire, and vehicles that alternate
 * keep their place in a toggle on the client vehicle. After the shots, the user and the turret
 * itself are each considered for the compass, under separate conditions.
 */
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_fire.h"
#include "vehicles/veh_client.h"

namespace {

constexpr int32_t kTurretUseHidden = 0x2000;
constexpr int32_t kTurretOnCompass = 0x200;
constexpr int kCompassFireMs = 50;

void Fire(int localClientNum, ClientEntity* cent, int event, const char* tag, bool own) {
  CG_FireWeapon(localClientNum, cent, event, CG_NO_TARGET_CLIENT, tag, 0, false, 0, own, true, 0, 0);
}

}  // namespace

// A player or agent shows on the compass firing where it is said to; a turret as a sentry.
void CG_CompassNoteFiring(int localClientNum, const ClientEntity* cent, const float* origin, int ms) {
  if (!cent) return;
  const EntityState& es = cent->currentState;
  if (es.eType == ET_PLAYER || es.eType == ET_AGENT) {
    // A given origin replaces the character's own position, which is how a turret's user is marked
    // at the turret.
    CG_CompassActorFired(localClientNum, cent, origin ? origin : cent->lerpOrigin, ms,
                         BG_IsWeaponSilenced(es.weapon, es.weaponFlag != 0));
    return;
  }
  CG_CompassWeaponFired(localClientNum, cent, ms);
}

// Returns how many tags were written; the caller provides room for two. Mode 1 fires both barrels
// at once. Mode 2 fires one and flips the toggle, so a toggle of 0 gives tag_flash, then
// tag_flash_2, then tag_flash again. Any other mode fires tag_flash alone and leaves the toggle as
// it was.
int CG_VehicleShotTags(int barrelMode, uint8_t* toggle, const char** tags) {
  switch (barrelMode) {
    case 1:
      tags[0] = "tag_flash";
      tags[1] = "tag_flash_2";
      return 2;
    case 2:
      tags[0] = *toggle ? "tag_flash_2" : "tag_flash";
      *toggle = *toggle ? 0 : 1;
      return 1;
    default:
      tags[0] = "tag_flash";
      return 1;
  }
}

void CG_FireTurret(int localClientNum, int entityNum, int event, int eventParm, int fireOption) {
  ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  if (!cent) return;
  const EntityState& es = cent->currentState;
  CG_AddEarthquake(localClientNum, 0.05f, 100, cent->lerpOrigin, 100.0f);
  const bool own = fireOption != 0;
  if (es.eType != ET_HELICOPTER && es.eType != ET_VEHICLE) {
    Fire(localClientNum, cent, event, "tag_flash", own);
    // With this barrel setting a turret that is not a vehicle fires both tags on the one event.
    if (BG_GetWeaponFireBarrels(BG_GetWeaponIndex(es.weapon), false) == 1) Fire(localClientNum, cent, event, "tag_flash_2", own);
  } else {
    ClientVehicle* vehicle = VEH_GetClientVehicle(localClientNum, entityNum);
    // Stands in for the toggle when there is no client vehicle; it starts at 0 each time, so mode
    // 2 then stays on tag_flash.
    uint8_t unused = 0;
    const char* tags[2];
    const int n = CG_VehicleShotTags(VEH_GetBarrelMode(localClientNum, entityNum), vehicle ? &vehicle->barrelToggle : &unused, tags);
    for (int i = 0; i < n; i++) Fire(localClientNum, cent, event, tags[i], own);
  }
  if (event == EV_FIRE_TURRET) {
    const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
    // For this event the parameter is the entity number of the turret's user.
    const ClientEntity* user = CG_GetClientEntity(localClientNum, eventParm);
    if (user && (user->flags & CG_CENT_VALID) &&
        (user->currentState.eType == ET_PLAYER || user->currentState.eType == ET_AGENT) &&
        (!ps || eventParm != ps->clientNum) && !(user->currentState.eFlags & kTurretUseHidden)) {
      CG_CompassNoteFiring(localClientNum, user, cent->lerpOrigin, kCompassFireMs);
    }
  }
  // Tested for every event, apart from the user's mark, so one shot can mark both.
  if (es.eFlags & kTurretOnCompass) CG_CompassNoteFiring(localClientNum, cent, cent->lerpOrigin, kCompassFireMs);
}
