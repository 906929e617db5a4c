/*
 * Resolves the self of a player method to its player state, reads weapon-name arguments, and
 * answers the rows whose result is fixed or comes from a placement test. A handler first resolves
 * the self, then checks its argument count where it has one, and pushes its answer last, so a
 * refused call leaves no result. The placement methods answer with an array, built by pushing a
 * value and then filing it under a key.
 */
#include "game/script/gsc_player_methods.h"

#include "ai/sv_agent_query.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_placement.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/text/q_string.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_placement.h"
#include "game/g_records.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

GameEntity* Scr_GetPlayerOrAgentSelf(uint32_t entref, PlayerState** ps) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // The client is tested first, so agent data is looked at just for entities without one. The
  // state pointer is written on the two successful paths alone.
  if (ent->client) {
    *ps = &ent->client->ps;
    return ent;
  }
  if (SV_IsAgent(ent)) {
    *ps = &ent->agent->ps;
    return ent;
  }
  Scr_Error();
  return nullptr;
}

PlayerState* Scr_GetPlayerOrAgentState(uint32_t entref) {
  PlayerState* ps = nullptr;
  return Scr_GetPlayerOrAgentSelf(entref, &ps) ? ps : nullptr;
}

bool Scr_GetWeaponArg(uint32_t index, bool validate, ScrWeaponArg* out) {
  const char* name = Scr_GetString(index);
  // A null string becomes an empty one, so the prefix test and the weapon lookup below get valid
  // text.
  if (!name) name = "";
  out->alt = I_strnicmp(name, "alt_", 4) == 0;
  // The whole name goes to the lookup, "alt_" included. The output is filled in before any check,
  // so it also holds values when the function returns false.
  out->weapon = G_GetWeaponForName(name);
  // Without validation the result is true even for a name that matches no weapon; the caller must
  // judge the weapon itself.
  if (!validate) return true;
  // The name writer prints any weapon back with the prefix: a mode the weapon lacks is refused
  // here.
  if (out->alt && BG_GetWeaponIndex(out->weapon) && !BG_WeaponHasAltMode(out->weapon)) {
    Scr_Error();
    return false;
  }
  return Scr_CheckWeaponNameMatches(out->weapon, out->alt, name);
}

// Fixed rows.

void GScr_PlayerNoOp(uint32_t, uint32_t) {}

void GScr_PlayerQueryFalse(uint32_t, uint32_t) { Scr_AddInt(0); }

void GScr_PlayerQueryFalseNoArgs(uint32_t entref, uint32_t) {
  if (Scr_GetPlayerOrAgentState(entref)) Scr_AddInt(0);
}

// The self is checked before the count, so a bad self and a bad count do not raise two errors in
// one call.
static void QueryFalseWithCount(uint32_t entref, uint32_t count) {
  if (!Scr_GetPlayerOrAgentState(entref)) return;
  if (Scr_GetNumParam() != count) {
    Scr_Error();
    return;
  }
  Scr_AddInt(0);
}

void GScr_PlayerQueryFalseOneArg(uint32_t entref, uint32_t) { QueryFalseWithCount(entref, 1); }
void GScr_PlayerQueryFalseTwoArgs(uint32_t entref, uint32_t) { QueryFalseWithCount(entref, 2); }

void GScr_PlayerQueryEmptyString(uint32_t, uint32_t) { Scr_AddString(""); }

void GScr_PlayerQueryZeroVector(uint32_t entref, uint32_t) {
  static const float kZero[3] = {};
  if (Scr_GetPlayerSelf(entref)) Scr_AddVector(kZero);
}

void GScr_PlayerQueryZero(uint32_t entref, uint32_t) {
  if (Scr_GetPlayerSelf(entref)) Scr_AddInt(0);
}

void GScr_PlayerQueryOne(uint32_t entref, uint32_t) {
  if (Scr_GetPlayerSelf(entref)) Scr_AddInt(1);
}

void GScr_PlayerQueryZeroUnchecked(uint32_t, uint32_t) { Scr_AddInt(0); }

void GScr_PlayerQueryPlacementDisabled(uint32_t entref, uint32_t) {
  if (!Scr_GetPlayerSelf(entref)) return;
  // Six arguments are required but their values are not read. The answer has the same three keys
  // as a real placement test, with result 0 and zero vectors.
  if (Scr_GetNumParam() != 6) {
    Scr_Error();
    return;
  }
  static const float kZero[3] = {};
  Scr_MakeArray();
  Scr_AddInt(0);
  Scr_AppendToArrayWithKey(scr_const.result);
  Scr_AddVector(kZero);
  Scr_AppendToArrayWithKey(scr_const.origin);
  Scr_AddVector(kZero);
  Scr_AppendToArrayWithKey(scr_const.angles);
}

void GScr_TestPlacement(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count > 2) {
    Scr_Error();
    return;
  }
  // When the entity is not wanted the trace gets a null pointer, and `entity` keeps its starting
  // value.
  const bool wantEntity = count > 0 && Scr_GetInt(0) != 0;
  const float distance = count > 1 ? Scr_GetFloat(1) : -1.0f;
  float origin[3], angles[3];
  int entity = ENTITYNUM_NONE;
  const int result = G_PlayerPlacementTrace(&ent->client->ps, origin, angles, wantEntity ? &entity : nullptr, distance);
  Scr_MakeArray();
  Scr_AddInt(result);
  Scr_AppendToArrayWithKey(scr_const.result);
  Scr_AddVector(origin);
  Scr_AppendToArrayWithKey(scr_const.origin);
  Scr_AddVector(angles);
  Scr_AppendToArrayWithKey(scr_const.angles);
  // The key is left out unless the number lies from BG_PLACEMENT_FIRST_ENTITY up to, but not
  // including, the world. Scripts must therefore expect a missing "entity".
  if (entity >= BG_PLACEMENT_FIRST_ENTITY && entity < ENTITYNUM_WORLD) {
    Scr_AddEntityNum(static_cast<uint32_t>(entity), 0);
    Scr_AppendToArrayWithKey(scr_const.entity);
  }
}

void GScr_TestPlacementAtFeet(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float origin[3], angles[3];
  int entity;
  const bool placeable = BG_FindPlacementGround(&ent->client->ps, origin, angles, &entity, GAME_MODULE_GAME);
  Scr_MakeArray();
  Scr_AddInt(placeable ? 1 : 0);
  Scr_AppendToArrayWithKey(scr_const.result);
  // A failed test gives an array with "result" 0 and no "origin" or "angles".
  if (placeable) {
    Scr_AddVector(origin);
    Scr_AppendToArrayWithKey(scr_const.origin);
    Scr_AddVector(angles);
    Scr_AppendToArrayWithKey(scr_const.angles);
  }
  // The range is tested before the number is used as an index. The entity is reported
  // independently of `placeable`, but just for a script mover in use.
  const GameEntity* under = entity >= 0 && entity < ENTITYNUM_WORLD ? &G_GetEntities()[entity] : nullptr;
  if (under && under->inUse && under->s.eType == ET_SCRIPTMOVER) {
    Scr_AddEntityNum(static_cast<uint32_t>(entity), 0);
    Scr_AppendToArrayWithKey(scr_const.entity);
  }
}

void GScr_PlayerAlwaysError(uint32_t, uint32_t) { Scr_Error(); }

void GScr_PlayerAlwaysErrorChecked(uint32_t entref, uint32_t) {
  if (Scr_GetPlayerSelf(entref)) Scr_Error();
}
