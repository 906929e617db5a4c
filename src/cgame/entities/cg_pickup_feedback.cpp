/*
 * Plays a pickup's sound on the entity and passes the local player's own pickups on to the HUD.
 * Depending on a byte of the weapon definition, the weapon is either selected or kept as a notice,
 * one per local client in static storage. A notice stays until it is cleared, and pickups in
 * between do not replace it.
 */
#include "cgame/entities/cg_pickup_feedback.h"

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/entities/cg_event_services.h"

namespace {

// Sound slots: the pickup and the ammunition pickup, each followed by its own-player variant.
constexpr int kSlotPickup = 0, kSlotAmmoPickup = 2;

struct PickupGlobals {
  WeaponValue notice[CG_MAX_LOCAL_CLIENTS];
};
PickupGlobals s_pickup;

bool IsLocal(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

}  // namespace

void CG_PickupFeedback(int localClient, int entityNum, int event, WeaponValue weapon, int own) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index < 1 || index > CG_PICKUP_WEAPON_LAST || index >= BG_GetNumWeapons()) return;
  // An own ammunition pickup gives 2 + 1 = slot 3. An event other than EV_ITEM_PICKUP counts as
  // ammunition.
  const int slot = (event == EV_ITEM_PICKUP ? kSlotPickup : kSlotAmmoPickup) + (own ? 1 : 0);
  CG_PlaySoundOnEntity(localClient, entityNum, BG_GetWeaponSoundAlias(weapon, false, slot));
  if (own) CG_WeaponPickupSelect(localClient, weapon);
}

void CG_WeaponPickupSelect(int localClient, WeaponValue weapon) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg || !IsLocal(localClient)) return;
  if (BG_IsScavengerWeapon(weapon) || BG_GetWeaponClass(weapon, false) == WEAPCLASS_ITEM) return;
  if (!BG_GetWeaponByteField(weapon, false, CG_FIELD_PICKUP_NOTICE)) {
    // A HUD selection already made is left alone.
    if (!cg->weaponSelect) CG_SelectHudWeapon(localClient, weapon, false);
    return;
  }
  // The first notice wins: a second weapon picked up before the clear is dropped, not queued.
  if (s_pickup.notice[localClient]) return;
  s_pickup.notice[localClient] = weapon;
  CG_RefreshHudMenu(localClient, CG_HUD_MENU_SET_WEAPON_INFO);
}

WeaponValue CG_GetPickupNotice(int localClient) { return IsLocal(localClient) ? s_pickup.notice[localClient] : 0; }

void CG_ClearPickupNotice(int localClient) {
  if (IsLocal(localClient)) s_pickup.notice[localClient] = 0;
}
