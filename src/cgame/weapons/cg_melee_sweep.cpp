/*
 * Turns a local melee swing into a short fan of traces that damages at most one dynamic entity.
 * The swinging entity must be the predicted player's, because the directions come from the
 * predicted view while the eye position and weapon come from the client entity. The rays share one
 * start, and the first hit ends the sweep.
 */
#include "cgame/weapons/cg_melee_sweep.h"

#include "bgame/bg_callbacks.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/predict/cg_predict.h"

namespace {

// (right, up) factors of the rays, in the order they are tried.
constexpr float kRayFactors[CG_MELEE_SWEEP_RAYS][2] = {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

}  // namespace

bool CG_IsLocalEventEntity(int localClient, int entityNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps && entityNum == ps->clientNum;
}

bool CG_MeleeDynEntTraces(int localClient, int entityNum, bool alternate) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent || !CG_IsLocalEventEntity(localClient, entityNum)) return false;
  const WeaponValue weapon = cent->currentState.weapon;
  if (BG_GetWeaponIndex(weapon) == 0 || BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return false;
  // Only the local player's own swings come here: its view is the predicted one.
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  float forward[3], right[3], up[3];
  BG_GetPlayerViewDirections(GAME_MODULE_CGAME, ps, forward, right, up);
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alternate);
  if (!def) return false;
  float eye[3], start[3];
  CG_GetEntityEyePosition(localClient, cent, eye);
  // Range counts from this pulled-back start: a range of 64 ends the centre ray 54 units past the
  // eye.
  for (int i = 0; i < 3; i++) start[i] = eye[i] - forward[i] * CG_MELEE_SWEEP_BACK;
  const float range = BG_GetWeaponMeleeRange(ps->perks, weapon, alternate);
  const float width = BG_GetWeaponMeleeWidth(weapon, alternate), height = BG_GetWeaponMeleeHeight(weapon, alternate);
  for (const float* f : kRayFactors) {
    float end[3];
    for (int i = 0; i < 3; i++) {
      // Width and height are half extents, since the factors go both ways: a width of 10 puts the
      // corner ends 10 units right or left of the centre line, 20 apart.
      end[i] = start[i] + forward[i] * range + right[i] * width * f[0] + up[i] * height * f[1];
    }
    if (DynEnt_BulletHit(localClient, entityNum, start, end, def->meleeDamage, MOD_MELEE, weapon, true, alternate)) {
      return true;
    }
  }
  return false;
}
