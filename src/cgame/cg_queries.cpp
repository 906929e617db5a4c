/*
 * Keeps one static block of HUD records per local client and answers questions from it or from the
 * predicted player state, which is read anew on each call. The getters hand out pointers into that
 * block, so a caller sees and can change the live record. A scene effect is split: its flags and
 * parameters sit here, its start and duration in the active frame state, so starting and stopping
 * it write both. A weapon selection spans the same two places and ends by asking for a refresh of
 * the weapon menus.
 */
#include "cgame/cg_queries.h"

#include <cstdio>
#include <cstring>

#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_snapshot.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_stringtable.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr uint32_t kEntityFlagWeaponHudHidden = 1u << 21;
constexpr uint32_t kWeapFlagNoOffhandCount = 1u << 7;
// Movement types from this value up hide the offhand count.
constexpr uint8_t kFirstDeadMovementType = 7;
constexpr int kHudMenuSetSelection = 1;
constexpr int kHudMenuSetWeaponInfo = 3;
constexpr uint32_t kSceneEffectParamA = 0x92FFAB1B, kSceneEffectParamB = 0x670DB859, kSceneEffectParamC = 0xB56C6555;

struct QueryGlobals {
  CgCenterPrint centerPrints[CG_MAX_LOCAL_CLIENTS];
  CgSceneEffect sceneEffects[CG_MAX_LOCAL_CLIENTS];
  CgHudWeaponSelection selections[CG_MAX_LOCAL_CLIENTS];
  CgClientIcons icons[CG_MAX_LOCAL_CLIENTS][CG_ICON_CLIENTS];
};
QueryGlobals s_queries;

// Guards the indexing of s_queries, whose arrays hold CG_MAX_LOCAL_CLIENTS entries.
bool IsLocal(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

// Without client globals the word reads as 0, so every lock query built on it answers false or 0.
uint32_t LockWord(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? cgs->localPredictedState.targetingFlags : 0;
}

// The turret in use; -1 none. The player state does not name the ridden vehicle yet.
int32_t OffhandAmmo(int localClient, WeaponValue weapon, bool always) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return 0;
  const PlayerState& ps = cgs->localPredictedState;
  // The count shows only when all three tests pass; with always set they are skipped and the real
  // count comes back.
  const bool shown = ps.pm_type < kFirstDeadMovementType && !(ps.weapFlags & kWeapFlagNoOffhandCount) &&
                     !(ps.eFlags & kEntityFlagWeaponHudHidden);
  return shown || always ? CG_GetOffhandAmmo(&ps, weapon) : 0;
}

// The material a table row names for the id; none without the table or the row.
const Material* IconMaterial(const char* table, uint16_t id, int column) {
  // The largest 16-bit id, 65535, takes five digits and a terminator, so 8 bytes hold any id.
  char key[8];
  snprintf(key, sizeof(key), "%u", static_cast<unsigned>(id));
  const char* name = StringTable_LookupIfLoaded(table, 0, key, column);
  if (!name || !name[0]) return nullptr;
  // A name the zones lack gets their default material, as every registered material does.
  return static_cast<const Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 1));
}

}  // namespace

CgClientIcons* CG_GetClientIcons(int localClient, int clientNum) {
  if (!IsLocal(localClient) || clientNum < 0 || clientNum >= CG_ICON_CLIENTS) return nullptr;
  return &s_queries.icons[localClient][clientNum];
}

void CG_TouchClientIcons(int localClient) {
  if (!IsLocal(localClient)) return;
  for (int n = 0; n < CG_ICON_CLIENTS; n++) {
    const CgClientInfo* ci = CG_GetClientInfo(localClient, n);
    if (!ci || !ci->valid) continue;
    CgClientIcons* icons = &s_queries.icons[localClient][n];
    // A missing material is looked up again on each call, even for an unchanged id. That also
    // covers the first call for id 0, which equals the zeroed record and would otherwise look up
    // to date.
    if (ci->patch != icons->emblemId || !icons->emblem) {
      icons->emblemId = ci->patch;
      icons->emblem = IconMaterial(CG_EMBLEM_TABLE, icons->emblemId, 3);
    }
    if (ci->patchBacking != icons->cardId || !icons->card) {
      icons->cardId = ci->patchBacking;
      icons->card = IconMaterial(CG_CALLING_CARD_TABLE, icons->cardId, 1);
    }
    // Touched on every call, not just after a change, because the touch is what keeps the images
    // streaming.
    if (icons->emblem) DB_StreamTouchMaterial(icons->emblem);
    if (icons->card) DB_StreamTouchMaterial(icons->card);
  }
}

CgCenterPrint* CG_GetCenterPrint(int localClient) { return IsLocal(localClient) ? &s_queries.centerPrints[localClient] : nullptr; }
CgSceneEffect* CG_GetSceneEffect(int localClient) { return IsLocal(localClient) ? &s_queries.sceneEffects[localClient] : nullptr; }
CgHudWeaponSelection* CG_GetHudWeaponSelection(int localClient) {
  return IsLocal(localClient) ? &s_queries.selections[localClient] : nullptr;
}

bool CG_LockAttackDirect(int localClient) { return (LockWord(localClient) & CG_LOCK_ATTACK_DIRECT) != 0; }
bool CG_LockAttackTop(int localClient) { return (LockWord(localClient) & CG_LOCK_ATTACK_TOP) != 0; }
bool CG_LockFlag4(int localClient) { return (LockWord(localClient) & CG_LOCK_FLAG4) != 0; }
bool CG_LockLocked(int localClient) { return (LockWord(localClient) & CG_LOCK_LOCKED) != 0; }
bool CG_LockAcquiring(int localClient) {
  const uint32_t w = LockWord(localClient);
  return (w & CG_LOCK_TARGET_HELD) && !(w & CG_LOCK_LOCKED);
}

// A locked target stays lit and no target stays dark; only a held, unlocked one blinks. At rate 4
// the period is 250 ms: time 500 gives 2, an even count and dark, while time 750 gives 3 and is
// lit.
int CG_LockBlink(int localClient, float rate) {
  const uint32_t w = LockWord(localClient);
  if (w & CG_LOCK_LOCKED) return 1;
  if (!(w & CG_LOCK_TARGET_HELD)) return 0;
  // Also keeps a zero rate out of the division below.
  if (rate <= 0.0f) return 1;
  // Above 1000 blinks a second the period truncates to 0 ms: too fast to show, it stays lit.
  const int32_t period = static_cast<int32_t>(1000.0f / rate);
  if (period <= 0) return 1;
  // The globals exist here: without them LockWord gives 0 and the held test above has already
  // returned.
  return (CG_GetLocalClientGlobals(localClient)->time / period) & 1;
}

int32_t CG_GetOffhandAmmo(const PlayerState* ps, WeaponValue weapon) {
  return weapon ? BG_GetTotalAmmo(ps, weapon, false) : 0;
}

int32_t CG_GetLethalAmmo(int localClient, bool always) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? OffhandAmmo(localClient, cgs->localPredictedState.offHandPrimary, always) : 0;
}

int32_t CG_GetTacticalAmmo(int localClient, bool always) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? OffhandAmmo(localClient, cgs->localPredictedState.offHandSecondary, always) : 0;
}

WeaponValue CG_GetLinkedWeapon(const PlayerState* ps) {
  // A negative current client means none is being processed; client 0 then stands in.
  const int lc = CG_GetCurrentLocalClient() >= 0 ? CG_GetCurrentLocalClient() : 0;
  return CG_GetMountedWeapon(lc, ps);
}

// Returns true when the weapon is selected afterwards, also when it already was, and false when it
// has no ammunition or the client has no state.
bool CG_SelectHudWeapon(int localClient, WeaponValue weapon, bool alternate) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg) return false;
  // Stamped before the tests below, so picking the same weapon again, or one that is refused,
  // still renews the time.
  s_queries.selections[localClient].selectTime = cgs->time;
  // Asking for the alternate mode of a weapon without one selects its normal mode.
  const uint32_t alt = alternate && BG_WeaponHasAltMode(weapon) ? 1 : 0;
  if (weapon == cg->weaponSelect && alt == cg->weaponSelectAlternate) return true;
  if (CG_IsWeaponOutOfAmmo(&cgs->localPredictedState, weapon)) return false;
  // Only weapons of inventory type 0 are remembered here, so selecting another type leaves the
  // last such weapon in place.
  if (weapon && BG_GetWeaponInventoryType(weapon, false) == 0) cg->lastWeaponSelect = weapon;
  // Must run before weaponSelect is overwritten. Switching only the alternate mode keeps the
  // previous weapon, which would otherwise become the present one.
  if (cg->weaponSelect != weapon) s_queries.selections[localClient].previousWeapon = cg->weaponSelect;
  cg->weaponSelect = weapon;
  cg->weaponSelectAlternate = alt;
  CG_RefreshHudMenu(localClient, kHudMenuSetSelection);
  LUI_SetPendingEvent(localClient, 0);
  CL_SetAdsToggle(localClient, 0);
  return true;
}

void CG_SetHudWeapon(int localClient, WeaponValue weapon) {
  if (!IsLocal(localClient)) return;
  s_queries.selections[localClient].hudWeapon = weapon;
  CG_RefreshHudMenu(localClient, kHudMenuSetWeaponInfo);
}

void CG_StartSceneEffect(int localClient, int32_t ms) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg) return;
  CgSceneEffect* fx = &s_queries.sceneEffects[localClient];
  cg->screenEffectStart = cg->time;
  // A negative length means the default of 3000 ms; 0 is kept as 0.
  cg->screenEffectDuration = ms < 0 ? CG_SCENE_EFFECT_DEFAULT_MS : ms;
  fx->active = fx->second = 1;
  const Dvar* a = Dvar_FindByHash(kSceneEffectParamA);
  const Dvar* b = Dvar_FindByHash(kSceneEffectParamB);
  const Dvar* c = Dvar_FindByHash(kSceneEffectParamC);
  // A setting that is not registered gives 0 for its parameters instead of being read through
  // null.
  fx->params[0] = c ? Dvar_GetFloat(c) : 0.0f;
  fx->params[1] = b ? Dvar_GetFloat(b) : 0.0f;
  fx->params[2] = a ? a->current.vector[0] : 0.0f;
  fx->params[3] = a ? a->current.vector[1] : 0.0f;
  fx->params[4] = 0.3f;
}

void CG_StopSceneEffect(int localClient) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg) return;
  CgSceneEffect* fx = &s_queries.sceneEffects[localClient];
  fx->active = fx->second = 0;
  // Only the first parameter is cleared; the others and hudFlag keep their values.
  fx->params[0] = 0.0f;
  cg->screenEffectStart = 0;
  cg->screenEffectDuration = 0;
}

bool CG_IsSceneEffectActive(int localClient) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // Both halves must agree: clearing the start in the frame state ends the effect even while the
  // flag here is still 1.
  return cg && cg->screenEffectStart != 0 && s_queries.sceneEffects[localClient].active;
}

void CG_SetHudFlag(int localClient, bool on) {
  if (IsLocal(localClient)) s_queries.sceneEffects[localClient].hudFlag = on ? 1 : 0;
}

void CG_LocalizeGameMessage(int localClient, const char* text, const char* messageKind, char* out, int size) {
  if (!out || size <= 0) return;
  UI_ReplaceKeyBindings(localClient, Loc_LocalizeTextMessage(text, messageKind, 0), out, size);
}

void CG_ShowCenterMessage(int localClient, const char* text, int priority) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  CgCenterPrint* cp = &s_queries.centerPrints[localClient];
  // Equal priority replaces the present message. With priority 2 showing, a 1 is dropped while a 2
  // or 3 takes over; once startTime is 0 any priority gets in.
  if (cp->startTime && priority < cp->priority) return;
  CG_LocalizeGameMessage(localClient, text, "Center Print", cp->text, CG_CENTER_PRINT_SIZE);
  cp->startTime = cgs->time;
  cp->priority = priority;
}

void CG_CenterPrint(int localClient, const char* text, int priority) { CG_ShowCenterMessage(localClient, text, priority); }

void CG_UpdateFrameInterpolation(int localClient) {
  if (ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient)) CG_UpdateLerpFraction(cgs);
}


void CG_ShutdownHook() {}
