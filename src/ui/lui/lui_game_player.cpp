/*
 * Answers the HUD scripts' questions about the local player, the view and the running match, and
 * starts a few view effects for them. A row first asks for the UI's current local client, then
 * fetches that client's predicted player state or client-game record afresh and pushes the result
 * on the Lua stack. Small getters combined with row templates cover the plain values; rows with
 * arguments, several results or a choice of type are written out. Either record can be null
 * outside a game, so the rows test it before reading. The functions after the namespace give C
 * callers the same values by local client number.
 */
#include <cmath>
#include <cstring>
#include <type_traits>

extern "C" {
#include <lua.h>
}

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_perk_slots.h"
#include "bgame/bg_pmove.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_scores.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_cgame.h"
#include "client/cl_main.h"
#include "client/cl_migration.h"
#include "core/config/localize.h"
#include "core/math/math_angles.h"
#include "net/omnvar.h"
#include "script/scr_stringlist.h"
#include "server/sv_maplist.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_main.h"

namespace {

// The connection state that ConnectedWithoutMenu demands before view-model questions are answered.
constexpr int LUI_CONNECTION_ACTIVE = 10;
constexpr int LUI_PM_SPECTATOR_CAMERA = 5;
constexpr uint32_t LUI_MOVE_PRONE = 1u << 0;
constexpr uint32_t LUI_MOVE_CROUCH = 1u << 1;
constexpr uint32_t LUI_MOVE_LADDER = 1u << 3;
constexpr uint32_t LUI_MOVE_SPRINT = 1u << 14;
constexpr uint32_t LUI_MOVE_MELEE = 1u << 16;
// Three bits, 0x800, 0x1000 and 0x2000; any one of them counts as being on a turret.
constexpr int32_t LUI_EFLAG_TURRET = 0x3800;
constexpr int32_t LUI_EFLAG_DRIVING = 0x200000;
constexpr uint32_t LUI_STATUS_SPECTATING = 0x4000;
constexpr uint32_t LUI_WEAPFLAG_HIDDEN = 0x80;
constexpr uint32_t LUI_WEAPFLAG_NO_RELOAD = 0x400000;
constexpr uint32_t LUI_BUTTON_ATTACK = 0x1;
constexpr uint32_t LUI_BUTTONS_MISC = 0x1300;
// Both ends belong to the blocked range: hand states 17 and 24 refuse an attachment, 16 and 25
// allow it.
constexpr uint32_t LUI_WEAPON_STATE_NO_ATTACH_FIRST = 17;
constexpr uint32_t LUI_WEAPON_STATE_NO_ATTACH_LAST = 24;
constexpr int LUI_BLUR_PRIORITY = 1;
constexpr int LUI_BLUR_MODE = 0;

// Asks again on each call, since the UI's current client can change between rows. The controller
// is fetched only because the call returns both.
int CurrentClient() {
  int client = 0;
  int controller = 0;
  LUI_GetClientAndController(&client, &controller);
  return client;
}

// Either pointer may be null, and neither is kept beyond the row that asked for it.
const PlayerState* CurrentPlayerState() { return CG_PredictedPlayerState(CurrentClient()); }
const CgClientGameState* CurrentGameState() { return CG_ClientGameState(CurrentClient()); }

// The branch is chosen at compile time, so each instance contains a single push call. A type other
// than bool or float goes to the integer branch, so a double getter would need a branch of its
// own.
template <typename T>
void PushValue(lua_State* L, T value) {
  if constexpr (std::is_same_v<T, bool>) {
    LUI_PushBool(L, value);
  } else if constexpr (std::is_same_v<T, float>) {
    LUI_PushFloat(L, value);
  } else {
    LUI_PushInt(L, value);
  }
}

// Rows that push one value of the player state or of the client game's records; without the
// record they push its zero.
template <typename T, T (*get)(const PlayerState*)>
int PlayerValueRow(lua_State* L) {
  // The getters read ps without a test and rely on this one. T{} keeps the pushed Lua type the
  // same with and without a player state: 0, 0.0 or false.
  const PlayerState* ps = CurrentPlayerState();
  PushValue(L, ps ? get(ps) : T{});
  return 1;
}

// The counterpart of PlayerValueRow for values kept in the client-game record, with the same guard
// in front of the getter.
template <typename T, T (*get)(const CgClientGameState*)>
int GameStateRow(lua_State* L) {
  const CgClientGameState* s = CurrentGameState();
  PushValue(L, s ? get(s) : T{});
  return 1;
}

// No record is fetched here: the getter receives the client number and decides itself what to
// answer when that client has no game.
template <bool (*get)(int)>
int ClientBoolRow(lua_State* L) {
  LUI_PushBool(L, get(CurrentClient()));
  return 1;
}

// Lets scripts ask for the view-model entity numbers, which they can hand back to EntityHasTag.
template <int value>
int ConstantRow(lua_State* L) {
  LUI_PushInt(L, value);
  return 1;
}

int32_t Health(const PlayerState* ps) { return ps->stats[0]; }
int32_t Stance(const PlayerState* ps) { return LUI_PlayerStance(ps); }
// The conversion to bool turns any nonzero result into true, so high bits such as 1 << 14 are not
// cut off as they would be in a narrow integer.
bool OnLadder(const PlayerState* ps) { return ps->moveFlags & LUI_MOVE_LADDER; }
bool Sprinting(const PlayerState* ps) { return ps->moveFlags & LUI_MOVE_SPRINT; }
bool Melee(const PlayerState* ps) { return ps->moveFlags & LUI_MOVE_MELEE; }
bool OnTurret(const PlayerState* ps) { return ps->eFlags & LUI_EFLAG_TURRET; }
bool Driving(const PlayerState* ps) { return ps->eFlags & LUI_EFLAG_DRIVING; }
bool Spectating(const PlayerState* ps) { return ps->statusFlags & LUI_STATUS_SPECTATING; }
bool SpectatorCamera(const PlayerState* ps) { return ps->pm_type == LUI_PM_SPECTATOR_CAMERA; }
float ViewPitch(const PlayerState* ps) { return ps->viewAngles[0]; }
float AdsFraction(const PlayerState* ps) { return ps->adsFraction; }
// Either flag blocks reloading: weapFlags of 0x80 or 0x400000 gives false, 0 gives true.
// Ammunition is not looked at.
bool CanReload(const PlayerState* ps) { return !(ps->weapFlags & (LUI_WEAPFLAG_HIDDEN | LUI_WEAPFLAG_NO_RELOAD)); }

int32_t MaxHealth(const CgClientGameState* s) { return s->maxHealth; }
// Only state 2 counts as jitter; other nonzero states give false.
bool Jitter(const CgClientGameState* s) { return s->weaponJitterState == 2; }
bool KillCam(const CgClientGameState* s) { return s->killCam; }
bool ThirdPerson(const CgClientGameState* s) { return s->thirdPersonSpectating == 1; }
// The hint is either fully visible or gone; no fade is computed here.
float HintAlpha(const CgClientGameState* s) { return s->invalidCmdHint ? 1.0f : 0.0f; }
int32_t TraceDistance(const CgClientGameState* s) { return s->crosshairTraceDistance; }
float TurretFov(const CgClientGameState* s) { return s->turretFov; }
int32_t GroundSurface(const CgClientGameState* s) { return s->groundSurfaceType; }

bool Stunned(int localClient) { return LUI_IsStunned(localClient); }
// Only the fully submerged level counts, so any other water level gives false.
bool UnderWater(int localClient) { return CG_GetWaterLevel(localClient) == CG_WATER_LEVEL_UNDER; }

int GetShellShockBlendTime(lua_State* L) {
  LUI_PushInt(L, CG_GetShellShockBlendTime(CurrentClient()));
  return 1;
}

int GetFlashbangedRemainingTime(lua_State* L) {
  LUI_PushInt(L, CG_GetFlashbangedRemainingTime(CurrentClient()));
  return 1;
}

int GetCompassAlpha(lua_State* L) {
  LUI_PushFloat(L, CG_GetCompassFadeAlpha(CurrentClient(), CG_GetHudSetTimes()->compass, CG_COMPASS_KIND_COMPASS));
  return 1;
}

// Milliseconds, and 0 while the client game is not running.
int GetTime(lua_State* L) {
  LUI_PushInt(L, LUI_GetServerTime(CurrentClient()));
  return 1;
}

// Both times are taken for the same client, so a client game that is not running gives 0 - 0 = 0.
// An end time of 600000 at server time 450000 leaves 150000 ms.
int GetTimeLeft(lua_State* L) {
  const int localClient = CurrentClient();
  LUI_PushInt(L, LUI_GetMatchEndTime(localClient) - LUI_GetServerTime(localClient));
  return 1;
}

int GetMigrationStatus(lua_State* L) {
  LUI_PushString(L, CL_GetMigrationStatusText(CurrentClient()));
  return 1;
}

// The common gate of the view-model and tag rows: the client must be fully connected and have no
// menu on screen.
bool ConnectedWithoutMenu(int localClient) {
  return CL_GetConnectionState(localClient) == LUI_CONNECTION_ACTIVE && !UI_AnyMenuVisible(localClient);
}

int PlayerCanAttachToViewmodel(lua_State* L) {
  const int localClient = CurrentClient();
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgClientGameState* s = CG_ClientGameState(localClient);
  // The 0 only avoids reading through a null ps; the ps test in the expression below still makes
  // the answer false.
  const uint32_t state = ps ? ps->hands[0].weaponState : 0;
  LUI_PushBool(L, ps && s && ConnectedWithoutMenu(localClient) && ps->weapon != 0 && s->viewModels[0] &&
                      !(ps->weapFlags & LUI_WEAPFLAG_HIDDEN) &&
                      (state < LUI_WEAPON_STATE_NO_ATTACH_FIRST || state > LUI_WEAPON_STATE_NO_ATTACH_LAST));
  return 1;
}

// Pushes the three axis vectors of the view as nine separate numbers, one complete vector after
// the other. Without a player state the angles stay zero, so the script still receives nine
// values.
int GetPlayerVectors(lua_State* L) {
  const PlayerState* ps = CurrentPlayerState();
  vec3_t angles = {0.0f, 0.0f, 0.0f};
  if (ps) memcpy(angles, ps->viewAngles, sizeof(angles));
  vec3_t axes[3];
  Math_AngleVectors(angles, axes[0], axes[1], axes[2]);
  for (const vec3_t& axis : axes) {
    for (float f : axis) LUI_PushFloat(L, f);
  }
  // Must equal the number of pushes above, 3 axes of 3 components, because Lua takes this many
  // results from the stack.
  return 9;
}

// Pushes two results, first whether a reticle zoom applies and then the zoom, which is 0 without a
// player state.
int PlayerReticleZoom(lua_State* L) {
  const PlayerState* ps = CurrentPlayerState();
  float zoom = 0.0f;
  const bool applies = ps && CG_GetReticleZoom(ps, &zoom);
  LUI_PushBool(L, applies);
  LUI_PushFloat(L, zoom);
  return 2;
}

// Returns one table with the three colour channels and the kind of entity under the crosshair. The
// fourth colour component is not passed on.
int GetCrosshairColor(lua_State* L) {
  float color[4];
  const int kind = CG_GetCrosshairColor(CurrentClient(), 1.0f, color);
  lua_createtable(L, 0, 4);
  LUI_SetFieldFloat("r", color[0], L);
  LUI_SetFieldFloat("g", color[1], L);
  LUI_SetFieldFloat("b", color[2], L);
  LUI_SetFieldInt("crosshairEntityType", kind, L);
  return 1;
}

int CheckWeapLockBlink(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  LUI_PushBool(L, LUI_CheckWeapLockBlink(CurrentClient(), LUI_ToFloatArg(L, 1)));
  return 1;
}

int CheckPlayerAttackButton(lua_State* L) {
  LUI_PushBool(L, LUI_GetLatestButtons(CurrentClient(), LUI_BUTTON_ATTACK));
  return 1;
}

int CheckPlayerMiscInput(lua_State* L) {
  // The mask holds the bits 0x100, 0x200 and 0x1000; one of them in the latest command is enough.
  LUI_PushBool(L, LUI_GetLatestButtons(CurrentClient(), LUI_BUTTONS_MISC));
  return 1;
}

int IsEntityValid(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const ClientEntity* entity = CG_GetClientEntity(CurrentClient(), LUI_ToIntArg(L, 1));
  // An entity slot can exist without being in use, so bit 0 of its flags decides; a null entity
  // gives false.
  LUI_PushBool(L, entity && (entity->flags & 1u));
  return 1;
}

// The animated model an entity number stands for: the two view models, else the entity's own.
const DObj* EntityModel(int localClient, int entityNum) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  // 2047 and 2046 are the top two numbers below LUI_GAME_ENTITY_COUNT. They pass the range test in
  // EntityHasTag but have to be caught here, since their models live in the client-game record and
  // not under an entity number.
  if (entityNum == LUI_VIEWMODEL_ENTITY) return s ? s->viewModels[0] : nullptr;
  if (entityNum == LUI_VIEWMODEL_LEFT_ENTITY) return s ? s->viewModels[1] : nullptr;
  return Com_GetClientDObj(entityNum);
}

int EntityHasTag(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const int localClient = CurrentClient();
  // Entity numbers are treated as signed 16-bit values: 40000 becomes -25536 and fails the range
  // test below.
  const int16_t entityNum = static_cast<int16_t>(LUI_ToIntArg(L, 1));
  bool found = false;
  // Entity 0 is excluded too. Failing any of these tests is not an error; the row simply pushes
  // false.
  if (entityNum > 0 && entityNum < LUI_GAME_ENTITY_COUNT && ConnectedWithoutMenu(localClient)) {
    // A name with no string id gives 0, and then no model is looked up.
    const uint32_t tag = SL_FindString(LUI_ToStringArg(L, 2));
    const DObj* model = tag ? EntityModel(localClient, entityNum) : nullptr;
    uint8_t cached = 0;  // 255 would be a remembered miss
    found = model && DObj_GetBoneIndex(model, tag, &cached);
  }
  LUI_PushBool(L, found);
  return 1;
}

// Pushes a named variable with the Lua type its definition calls for. An unknown name raises an
// error, while a known one without a value for this client returns no results, so scripts see nil
// there.
int GetOmnvar(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  const int index = Omnvar_FindIndexByName(LUI_ToStringArg(L, 1));
  const OmnvarDef* def = Omnvar_GetDef(index);
  // The definition is read below without another test, which relies on the raise not returning.
  if (!def) LUI_RaiseEmptyError(L);
  const int localClient = CurrentClient();
  const OmnvarSlot* slot = Omnvar_GetValueForClient(localClient, index);
  if (!slot) return 0;
  switch (def->type) {
    case OMNVAR_TYPE_BOOL:
      // Only the low byte holds the flag; higher bits of the word are ignored.
      LUI_PushBool(L, (slot->value & 0xff) != 0);
      return 1;
    case OMNVAR_TYPE_FLOAT: {
      float f;
      // The word holds the float's bit pattern, so it is copied and not converted: 0x3f800000
      // becomes 1.0. memcpy does this without breaking the aliasing rules.
      memcpy(&f, &slot->value, sizeof(f));
      LUI_PushFloat(L, f);
      return 1;
    }
    // With a minimum of -10 and a stored word of 15 the script gets 5. The sum is done in unsigned
    // arithmetic, where wrapping is defined, and cast back to signed at the end.
    case OMNVAR_TYPE_INT:
      // The stored word is the value less the encoding base: the minimum of a bounded integer,
      // 0 for an unbounded one (whose minimum is the lowest integer).
      LUI_PushInt(L, static_cast<int32_t>(slot->value + static_cast<uint32_t>(def->encodeBase)));
      return 1;
    case OMNVAR_TYPE_TIME: {
      uint32_t value = slot->value;
      // Times kept in the player state are relative to its time base: 500 on a base of 90000
      // becomes 90500. Zero is left alone, so an unset time does not turn into the base itself.
      if ((def->flags & OMNVAR_FLAG_PLAYERSTATE) && value != 0) {
        value += static_cast<uint32_t>(CG_GetPredictedPlayerStateTimeBase(localClient));
      }
      LUI_PushUnsigned(L, value);
      return 1;
    }
    case OMNVAR_TYPE_STRING: {
      const char* text = nullptr;
      // A string that cannot be resolved returns no results instead of an empty text.
      if (!Omnvar_GetStringValue(def, slot, &text)) return 0;
      LUI_PushString(L, text);
      return 1;
    }
    default:
      return 0;
  }
}

int GetMapDisplayName(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  const ArenaRecord* arena = MapList_GetArena(MapList_GetArenaIndex(LUI_ToStringArg(L, 1)));
  // An unknown map or an arena without a long name passes null, so the script can tell it from a
  // real title.
  LUI_PushString(L, arena && arena->longName[0] ? Loc_TranslateOrCopy(arena->longName) : nullptr);
  return 1;
}

int StartBlur(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  // The order changes here: the script gives the float first and the integer second, CG_StartBlur
  // takes the integer ahead of the float.
  CG_StartBlur(CurrentClient(), LUI_ToIntArg(L, 2), LUI_ToFloatArg(L, 1), LUI_BLUR_MODE, LUI_BLUR_PRIORITY);
  return 0;
}

// Sets the time without touching the enabled flag, which has its own row below. Without a
// client-game record the value is dropped silently.
int SetViewModelUVAnimTimeOverride(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  if (CgClientGameState* s = CG_ClientGameState(CurrentClient())) s->viewModelUVAnimTime = LUI_ToIntArg(L, 1);
  return 0;
}

int EnableViewModelUVAnimTimeOverride(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckBoolArg(L, 1);
  if (CgClientGameState* s = CG_ClientGameState(CurrentClient())) {
    s->viewModelUVAnimTimeEnabled = LUI_ToBoolArg(L, 1) ? 1 : 0;
  }
  return 0;
}

// Each entry is a plain Lua function, including the template instances, whose value type must
// match the getter's return type. The pair of nulls ends the table and has to stay last.
const LUILibraryRow kPlayerRows[] = {
    {"GetPlayerHealth", PlayerValueRow<int32_t, Health>},
    {"GetPlayerMaxHealth", GameStateRow<int32_t, MaxHealth>},
    {"GetPlayerStance", PlayerValueRow<int32_t, Stance>},
    {"PlayerOnLadder", PlayerValueRow<bool, OnLadder>},
    {"PlayerIsSprinting", PlayerValueRow<bool, Sprinting>},
    {"GetPlayerMelee", PlayerValueRow<bool, Melee>},
    {"PlayerOnTurret", PlayerValueRow<bool, OnTurret>},
    {"PlayerDrivingVehicle", PlayerValueRow<bool, Driving>},
    {"IsSpectating", PlayerValueRow<bool, Spectating>},
    {"IsSpectatorCameraActive", PlayerValueRow<bool, SpectatorCamera>},
    {"CheckWeaponJitter", GameStateRow<bool, Jitter>},
    {"PlayerViewPitch", PlayerValueRow<float, ViewPitch>},
    {"PlayerADS", PlayerValueRow<float, AdsFraction>},
    {"PlayerCanReloadWeapon", PlayerValueRow<bool, CanReload>},
    {"IsRadarEnabled", ClientBoolRow<CG_IsRadarEnabled>},
    {"IsEmpJammed", ClientBoolRow<CG_IsEmpJammed>},
    {"IsStunned", ClientBoolRow<Stunned>},
    {"GetShellShockBlendTime", GetShellShockBlendTime},
    {"GetFlashbangedRemainingTime", GetFlashbangedRemainingTime},
    {"InKillCam", GameStateRow<bool, KillCam>},
    {"IsKillCamEntityActive", ClientBoolRow<CG_IsKillCamEntityActive>},
    {"SpectatingThirdPerson", GameStateRow<bool, ThirdPerson>},
    {"GetCompassAlpha", GetCompassAlpha},
    {"GetInvalidCmdHintAlpha", GameStateRow<float, HintAlpha>},
    {"GetCrosshairTraceDistance", GameStateRow<int32_t, TraceDistance>},
    {"GetTurretFov", GameStateRow<float, TurretFov>},
    {"GetJavelinActive", ClientBoolRow<CG_IsJavelinActive>},
    {"GetPlayerGroundSurfaceType", GameStateRow<int32_t, GroundSurface>},
    {"UnderWater", ClientBoolRow<UnderWater>},
    {"GetTime", GetTime},
    {"GetTimeLeft", GetTimeLeft},
    {"GetViewmodelEntNum", ConstantRow<LUI_VIEWMODEL_ENTITY>},
    {"GetViewmodelLeftEntNum", ConstantRow<LUI_VIEWMODEL_LEFT_ENTITY>},
    {"GetMigrationStatus", GetMigrationStatus},
    {"PlayerCanAttachToViewmodel", PlayerCanAttachToViewmodel},
    {"GetPlayerVectors", GetPlayerVectors},
    {"PlayerReticleZoom", PlayerReticleZoom},
    {"GetCrosshairColor", GetCrosshairColor},
    {"CheckWeapLockAttackDirect", ClientBoolRow<CG_LockAttackDirect>},
    {"CheckWeapLockAttackTop", ClientBoolRow<CG_LockAttackTop>},
    {"CheckWeapLockBlink", CheckWeapLockBlink},
    {"CheckPlayerAttackButton", CheckPlayerAttackButton},
    {"CheckPlayerMiscInput", CheckPlayerMiscInput},
    {"IsEntityValid", IsEntityValid},
    {"EntityHasTag", EntityHasTag},
    {"GetOmnvar", GetOmnvar},
    {"GetMapDisplayName", GetMapDisplayName},
    {"StartBlur", StartBlur},
    {"SetViewModelUVAnimTimeOverride", SetViewModelUVAnimTimeOverride},
    {"EnableViewModelUVAnimTimeOverride", EnableViewModelUVAnimTimeOverride},
    {"HandleEnterPauseMenu", LUI_Stub_NoResults},
    {"HandleLeavePauseMenu", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetGamePlayerRows() { return kPlayerRows; }

int32_t LUI_GetServerTime(int localClient) {
  // The range test comes first because the client number indexes g_clCGameTime below.
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || !CL_IsCGameRunning(localClient)) return 0;
  return g_clCGameTime[localClient].serverTime;
}

int32_t LUI_GetMatchEndTime(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || !CL_IsCGameRunning(localClient)) return 0;
  return CG_GetGameStateValue(localClient);
}

// Tests the newest command only, so a button pressed and released between two calls can go
// unnoticed. Any one bit of the mask is enough.
bool LUI_GetLatestButtons(int localClient, uint32_t mask) {
  UserCmd cmd;
  // cmd is not initialized, so it may be read only after this call has succeeded.
  if (!CL_GetUserCmd(localClient, CL_LatestUserCmdNumber(localClient), &cmd)) return false;
  return (cmd.buttons & mask) != 0;
}

int LUI_GetPerkInSlot(int localClient, int slot) {
  PlayerState* ps = CG_PredictedPlayerState(localClient);
  // Valid slots are 0 to 8. A missing player state answers 0 just like a slot out of range.
  if (!ps || slot < 0 || slot >= LUI_PERK_SLOTS) return 0;
  return BG_PerkSlot(ps, slot);
}

int LUI_GetLocalPlayerTeam(int localClient) { return CG_GetLocalPlayerTeam(localClient); }

bool LUI_GetTeamScore(int localClient, int team, int32_t* score) {
  // On false the caller's score is left untouched, so the return value has to be checked before
  // using it.
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || (team != 1 && team != 2)) return false;
  *score = CG_GetTeamScore(localClient, team);
  return true;
}

// Returns 0 standing, 1 crouched and 2 prone. Prone is tested first and wins when both bits are
// set: moveFlags of 3 gives 2.
int LUI_PlayerStance(const PlayerState* ps) {
  if (!ps) return 0;
  if (ps->moveFlags & LUI_MOVE_PRONE) return 2;
  return (ps->moveFlags & LUI_MOVE_CROUCH) ? 1 : 0;
}

bool LUI_IsStunned(int localClient) { return CG_IsStunned(localClient); }

bool LUI_CheckWeapLockBlink(int localClient, float rate) { return CG_LockBlink(localClient, rate) != 0; }

// An exact comparison: a fraction of 0.99, still moving into the sights, is not full.
bool LUI_PlayerADSFull(const PlayerState* ps) { return ps && ps->adsFraction == 1.0f; }
