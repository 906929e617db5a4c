/*
 * Keeps a mask of waiting events for each local client and turns the bits into UI events later.
 * LUI_SetPendingEvent sets a bit, and LUI_ProcessPendingEvents calls the handler of each set row
 * and clears the bit once the handler returns true. Handlers read the game's state when they send,
 * so several raises before delivery become one event with the latest values.
 */
#include "ui/lui/lui_pending_events.h"

#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "online/platform/live_user.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"

namespace {

constexpr int LUI_CONNECTION_ACTIVE_STATE = 10;
constexpr uint32_t LUI_WEAPON_FLAG_ALTERNATE = 0x4000;

// Set without a lock on the main thread, read there too: the UI frame runs after the setters.
struct PendingEventGlobals {
  uint64_t masks[CL_MAX_LOCAL_CLIENTS];
};
PendingEventGlobals s_pending;

bool FullyConnected(int localClient) { return CL_GetConnectionState(localClient) >= LUI_CONNECTION_ACTIVE_STATE; }

bool SendWeaponChange(int localClient) {
  if (!FullyConnected(localClient)) return false;
  lua_State* L = LUI_GetLuaState();
  // False here keeps the weapon change pending, so it is tried again at the next processing.
  if (!L || !LUI_BeginEvent(localClient, "weapon_change", L)) return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // A missing player state falls back to weapon 0 instead of returning, because the event is
  // already begun and must reach LUI_EndEvent.
  const WeaponValue weapon = ps ? ps->weapon : 0;
  char name[LUI_WEAPON_NAME_SIZE];
  BG_GetWeaponName(weapon, name, sizeof(name));
  LUI_SetFieldString("weapon_name", name, L);
  // The display name overwrites the same buffer, so weapon_name has to be set first.
  if (LUI_GetWeaponDisplayName(localClient, name, sizeof(name))) LUI_SetFieldString("display_name", name, L);
  LUI_SetFieldBool("in_alt", ps && (ps->weapFlags & LUI_WEAPON_FLAG_ALTERNATE) != 0, L);
  LUI_EndEvent(L);
  return true;
}

bool SendLiveConnection(int localClient) {
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(localClient, "live_connection", L)) return false;
  LUI_SetFieldBool("signed_in", Live_IsUserSignedIn(CL_GetLocalClientControllerIndex(localClient)), L);
  LUI_EndEvent(L);
  return true;
}

// Returning true clears the bit with no event sent; false would leave it set for good.
bool SendNothing(int) { return true; }

bool SendSocialPresence(int localClient) {
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(localClient, "social_presence", L)) return false;
  LUI_EndEvent(L);
  return true;
}

bool SendCrosshairEnt(int localClient) {
  if (!FullyConnected(localClient) || !CL_IsCGameRunning(localClient)) return false;
  lua_State* L = LUI_GetLuaState();
  if (!L || !LUI_BeginEvent(localClient, "crosshair_ent", L)) return false;
  const CgClientGameState* cg = CG_ClientGameState(localClient);
  const uint32_t flags = cg ? cg->crosshairFlags : 0;
  // A field is present only when its flag is set: flags 0x8 give friendlyTarget alone, and flags 0
  // give an event with neither field.
  if (flags & LUI_CROSSHAIR_FRIENDLY) LUI_SetFieldBool("friendlyTarget", true, L);
  if (flags & LUI_CROSSHAIR_ENEMY) LUI_SetFieldBool("enemyTarget", true, L);
  LUI_EndEvent(L);
  return true;
}

using PendingHandler = bool (*)(int localClient);
// Indexed by LUIPendingEventRow, so the order must match the enum. A row added there without a
// handler here would leave a null pointer to be called.
constexpr PendingHandler kHandlers[LUI_PENDING_ROW_COUNT] = {
    SendWeaponChange, SendLiveConnection, SendNothing, SendSocialPresence, SendNothing, SendCrosshairEnt,
};

bool ValidClient(int localClient) { return localClient >= 0 && localClient < CL_MAX_LOCAL_CLIENTS; }

}  // namespace

void LUI_SetPendingEvent(int localClient, int row) {
  if (!ValidClient(localClient)) return;
  // The remainder keeps the shift below 64: row 5 sets 0x20. Raising a row that is already set
  // changes nothing.
  s_pending.masks[localClient] |= uint64_t{1} << (static_cast<unsigned>(row) % 64);
}

uint64_t LUI_GetPendingEvents(int localClient) { return ValidClient(localClient) ? s_pending.masks[localClient] : 0; }

void LUI_ClearPendingEvents(int localClient) {
  if (ValidClient(localClient)) s_pending.masks[localClient] = 0;
}

void LUI_ProcessPendingEvents(int localClient) {
  if (!ValidClient(localClient)) return;
  for (int row = 0; row < LUI_PENDING_ROW_COUNT; ++row) {
    const uint64_t bit = uint64_t{1} << row;
    // The mask is read afresh for each row, so an event raised by a handler goes out in this pass
    // if its row comes later, otherwise in the next.
    if ((s_pending.masks[localClient] & bit) && kHandlers[row](localClient)) s_pending.masks[localClient] &= ~bit;
  }
}
