/*
 * Loads the scripts a level needs, keeps a handle for each function native code will start later,
 * and turns game events into script threads. GScr_LoadGameTypeScripts fills the shared s_handles,
 * and the start and callback functions read it. A callback tests its handle first, pushes its
 * values with the script's first parameter last, then runs the handle through RunOnLevel or
 * RunOnEntity with the count of values pushed. A handle of 0 turns the event into a no-op, which
 * is how disabled bots, disabled agents and absent optional scripts are handled. Combat code can
 * take the GSCR_CB_ route instead, through CombatHandle, which reaches the same handles.
 */
#include "game/script/gsc_callbacks.h"

#include <cstdio>
#include <cstring>

#include "bgame/bg_hitloc.h"
#include "bgame/bg_match.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_parser.h"
#include "script/scr_report.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "server/sv_init.h"

namespace {

// Script functions are looked up by number, not by text; this is the number used wherever a
// script's main is wanted.
constexpr uint32_t kMainFunction = 615;
// Indexed by GScrGameTypeSlot: entry i fills gameType[i], so the two orders must change together.
// For example, GSCR_GT_PLAYER_DAMAGE is 3 and its function is 188.
constexpr uint32_t kGameTypeCallbackFunctions[GSCR_GAME_TYPE_CALLBACK_COUNT] = {
    194, 187, 189, 188, 191, 182, 190, 179, 195, 181, 180, 192, 193, 184, 186};
// Paths are built with snprintf, so one of 128 characters or more is cut to 127 and looked up in
// that form.
constexpr int kScriptNameSize = 128;
// The struct fields of a lobby member, by canonical number, in the record's order.
constexpr uint16_t kLobbyIntFields[GSCR_LOBBY_MEMBER_INTS] = {
    793, 822, 823, 824, 825, 828, 831, 938, 939, 940, 943, 946, 827, 942, 829,
    944, 591, 1063, 1317, 1318, 1319, 352, 353, 766, 767, 768, 769, 770, 771, 42983};
constexpr uint16_t kLobbyNameField = 679;
constexpr uint16_t kLobbyTextField = 1335;
// Paired by index with moreValues, as kLobbyIntFields is with values and kLobbyFlagFields with
// flags.
constexpr uint16_t kLobbyMoreIntFields[GSCR_LOBBY_MEMBER_MORE_INTS] = {436, 962, 482, 443, 796};
constexpr uint16_t kLobbyFlagFields[2] = {42987, 42988};
constexpr uint16_t kLobbyLastField = 42989;

// Shared by the whole file; 0 means no function. The handles belong to the scripts of the current
// load, so a new load clears them before it resolves others.
GScrLevelHandles s_handles;

// Maps the combat callback numbering onto the storage in s_handles. The numberings differ:
// GSCR_CB_PLAYER_KILLED is 2 but its slot GSCR_GT_PLAYER_KILLED is 4, and the two agent callbacks
// lie outside the gameType array. Set, test and run all go through here, so they cannot disagree;
// an unknown number gives null.
uint32_t* CombatHandle(int callback) {
  switch (callback) {
    case GSCR_CB_PLAYER_DAMAGE:
      return &s_handles.gameType[GSCR_GT_PLAYER_DAMAGE];
    case GSCR_CB_AGENT_DAMAGE:
      return &s_handles.agentDamage;
    case GSCR_CB_PLAYER_KILLED:
      return &s_handles.gameType[GSCR_GT_PLAYER_KILLED];
    case GSCR_CB_AGENT_KILLED:
      return &s_handles.agentKilled;
    case GSCR_CB_ENTITY_DAMAGE:
      return &s_handles.gameType[GSCR_GT_ENTITY_DAMAGE];
    case GSCR_CB_BULLET_HIT:
      return &s_handles.gameType[GSCR_GT_BULLET];
    case GSCR_CB_VEHICLE_DAMAGE:
      return &s_handles.gameType[GSCR_GT_VEHICLE];
    default:
      return nullptr;
  }
}

// A required script that is not there stops the level; an optional one answers false. The
// level error reaches the terminal as every recovered error does.
bool LoadScript(const char* name, bool required) {
  // Looked for before loading, so that an absent optional script is an ordinary answer and not a
  // load failure.
  if (!Scr_FindScriptFileAsset(name)) {
    // The literal is split after \x1f because a hex escape takes in every hex digit that follows:
    // joined to "Could", the C would become part of the escape.
    if (required) Com_Error(ERR_DROP, "\x1f" "Could not find script '%s'", name);
    return false;
  }
  Scr_LoadScript(name);
  return true;
}

// The level error names the script only: the terminal also learns which function it lacks.
uint32_t FunctionHandle(const char* script, uint32_t function, bool required) {
  const uint32_t handle = Scr_GetFunctionHandle(script, function);
  if (!handle && required) {
    char reason[128];
    std::snprintf(reason, sizeof(reason), "it has no function %s", Scr_GetFunctionNameText(function));
    // Reported before the level error is raised, since that error ends the load.
    Scr_ReportScriptRefusal(script, reason);
    Com_Error(ERR_DROP, "\x1f" "Could not find label in script '%s'", script);
  }
  return handle;
}

// The main function of an optional script, 0 when the script or its main is missing.
uint32_t OptionalMain(const char* script) {
  return LoadScript(script, false) ? FunctionHandle(script, kMainFunction, false) : 0;
}

// The virtual lobby ignores the game type dvar. The name goes into three paths, so a lobby loads
// maps/mp/gametypes/vlobby and looks for the bots and agents scripts that end in _vlobby.
const char* GameTypeName() {
  if (SV_IsVirtualLobbyServer()) return "vlobby";
  return Dvar_GetStringByHash(G_DVAR_GAMETYPE);
}

// Starts a thread with no entity. argCount must equal the number of values pushed before the call.
// The kept thread reference is released at once because nothing here follows the thread
// afterwards.
void RunOnLevel(uint32_t handle, uint32_t argCount) {
  Scr_RemoveObjectRef(Scr_ExecThreadKeepRef(handle, argCount));
  Scr_ClearOutParams();
}

// The same for a thread whose self is the entity. Only the entity's number is handed on, but ent
// is read for it and must not be null.
void RunOnEntity(uint32_t handle, const GameEntity* ent, uint32_t argCount) {
  Scr_RemoveObjectRef(Scr_ExecEntThreadNum(ent->s.number, 0, handle, argCount));
  Scr_ClearOutParams();
}

// hitLoc is unsigned, so the single upper test also catches a negative location converted by the
// caller: -1 arrives as 4294967295 and becomes HITLOC_NONE.
void PushHitLocation(uint32_t hitLoc) { Scr_AddConstString(G_HitLocationName(hitLoc < HITLOC_NUM ? hitLoc : HITLOC_NONE)); }

// The ten values of the damage callbacks, last first.
void PushDamage(GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t flags, uint32_t meansOfDeath,
                WeaponValue weapon, bool alt, const float* point, const float* dir, uint32_t hitLoc,
                int timeOffset) {
  // The script reads these bottom up: inflictor, attacker, damage, flags, means of death, weapon,
  // point, dir, hit location, time offset. Adding or removing one changes the count of 10 that
  // both damage callbacks pass.
  Scr_AddInt(timeOffset);
  PushHitLocation(hitLoc);
  Scr_PushVectorOrUndefined(dir);
  Scr_PushVectorOrUndefined(point);
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  // Script integers are signed, so a flag in the top bit shows up as a negative number while the
  // bits stay the same.
  Scr_AddInt(static_cast<int32_t>(flags));
  Scr_AddInt(damage);
  Scr_PushEntityOrUndefined(attacker);
  Scr_PushEntityOrUndefined(inflictor);
}

// The eight values the killed, grenade suicide and last stand callbacks share, last first.
void PushDeath(GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath, WeaponValue weapon,
               bool alt, const float* dir, uint32_t hitLoc, int timeOffset) {
  // The order is that of PushDamage without flags and point. A caller with a ninth value must push
  // it before calling, which makes it the script's last parameter.
  Scr_AddInt(timeOffset);
  PushHitLocation(hitLoc);
  Scr_PushVectorOrUndefined(dir);
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  Scr_AddInt(damage);
  Scr_PushEntityOrUndefined(attacker);
  Scr_PushEntityOrUndefined(inflictor);
}

}  // namespace

// This also drops handles set by GScr_SetGameTypeCallback, so an override has to be set again
// after a load.
void GScr_ClearLevelHandles() { s_handles = {}; }

// Points at the live handles, so a later load or override shows through the same pointer.
const GScrLevelHandles* GScr_GetLevelHandles() { return &s_handles; }

// Clearing first matters: whatever this load does not resolve stays 0 and its callback stays
// silent. A script is loaded before its functions are looked up. The load is left open on return
// and needs GScr_EndLoadGameTypeScripts.
void GScr_LoadGameTypeScripts() {
  GScr_ClearLevelHandles();
  Scr_BeginLoadScripts();
  LoadScript("1341", true);
  s_handles.entityTrigger = FunctionHandle("1341", kMainFunction, true);
  LoadScript("1342", true);
  s_handles.scriptStructsBegin = FunctionHandle("1342", 521, true);
  s_handles.scriptStructMaker = FunctionHandle("1342", 220, true);
  // Kept apart from name, which is overwritten for the map, bots and agents paths while the game
  // type is still needed.
  const char* gameType = GameTypeName();
  char name[kScriptNameSize];
  std::snprintf(name, sizeof(name), "maps/mp/gametypes/%s", gameType);
  LoadScript(name, true);
  s_handles.gameTypeMain = FunctionHandle(name, kMainFunction, true);
  LoadScript("1344", true);
  // All the slots are required, GSCR_GT_UNUSED included: a script that lacks that function still
  // stops the level.
  for (int i = 0; i < GSCR_GAME_TYPE_CALLBACK_COUNT; i++) {
    s_handles.gameType[i] = FunctionHandle("1344", kGameTypeCallbackFunctions[i], true);
  }
  std::snprintf(name, sizeof(name), "maps/mp/%s", Dvar_GetStringByHash(G_DVAR_MAPNAME));
  // A map may come without a script or without a main; the level loads either way and mapMain
  // stays 0.
  s_handles.mapMain = OptionalMain(name);
  // With bots off, the three bot handles stay 0 and the bot start functions do nothing. With bots
  // on, the game type's own bot script and the bot event function are optional, but _bots and its
  // main are required.
  if (BG_BotsEnabled()) {
    std::snprintf(name, sizeof(name), "maps/mp/bots/_bots_gametype_%s", gameType);
    s_handles.botsGameTypeMain = OptionalMain(name);
    LoadScript("maps/mp/bots/_bots", true);
    s_handles.botsMain = FunctionHandle("maps/mp/bots/_bots", kMainFunction, true);
    s_handles.botEvent = FunctionHandle("maps/mp/bots/_bots", 185, false);
  }
  // The agents follow the same pattern: only the game type's own agent script may be missing.
  if (BG_AgentsEnabled()) {
    std::snprintf(name, sizeof(name), "maps/mp/agents/_agents_gametype_%s", gameType);
    s_handles.agentsGameTypeMain = OptionalMain(name);
    LoadScript("maps/mp/agents/_agents", true);
    s_handles.agentsMain = FunctionHandle("maps/mp/agents/_agents", kMainFunction, true);
    const char* common = "maps/mp/agents/_agent_common";
    LoadScript(common, true);
    s_handles.agentSpawned = FunctionHandle(common, 176, true);
    s_handles.agentDamage = FunctionHandle(common, 177, true);
    s_handles.agentKilled = FunctionHandle(common, 178, true);
    const char* scripted = "maps/mp/agents/_scriptedAgents";
    LoadScript(scripted, true);
    s_handles.scriptedAgentA = FunctionHandle(scripted, 731, true);
    s_handles.scriptedAgentB = FunctionHandle(scripted, 730, true);
  }
}

void GScr_EndLoadGameTypeScripts() {
  Scr_EndLoadScripts();
}

// Writes the same slot that loading filled, so an override for player damage also changes what
// GScr_CallbackPlayerDamage starts. An unknown callback number is ignored.
void GScr_SetGameTypeCallback(int callback, uint32_t handle) {
  if (uint32_t* slot = CombatHandle(callback)) *slot = handle;
}

bool GScr_HasGameTypeCallback(int callback) {
  const uint32_t* slot = CombatHandle(callback);
  return slot && *slot;
}

// Call this only after GScr_HasGameTypeCallback has answered true for the same callback, with
// exactly argCount values pushed: the handle is fetched here without another test.
void GScr_RunGameTypeCallback(int callback, uint32_t entnum, uint32_t argCount) {
  Scr_RemoveObjectRef(Scr_ExecEntThreadNum(entnum, 0, *CombatHandle(callback), argCount));
  Scr_ClearOutParams();
}

void GScr_StartGameTypeMain() {
  if (s_handles.gameTypeMain) RunOnLevel(s_handles.gameTypeMain, 0);
}

void GScr_CallbackStartGameType() {
  if (const uint32_t h = s_handles.gameType[GSCR_GT_START_GAME_TYPE]) RunOnLevel(h, 0);
}

void GScr_CallbackPlayerConnect(GameEntity* player) {
  if (const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_CONNECT]) RunOnEntity(h, player, 0);
}

void GScr_CallbackPlayerDisconnect(GameEntity* player, const char* reason) {
  const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_DISCONNECT];
  // Tested before anything is pushed, because only starting a thread consumes the values. The
  // callbacks below that take values keep this order.
  if (!h) return;
  // Room for 25 characters and the terminator; a longer reason is shortened for the script.
  char text[GSCR_DISCONNECT_REASON_MAX + 1];
  I_strncpy(text, reason ? reason : "NULL", sizeof(text));
  Scr_AddString(text);
  RunOnEntity(h, player, 1);
}

void GScr_CallbackPlayerDamage(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                               uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon, bool alt,
                               const float* point, const float* dir, uint32_t hitLoc, int timeOffset) {
  const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_DAMAGE];
  if (!h) return;
  PushDamage(inflictor, attacker, damage, flags, meansOfDeath, weapon, alt, point, dir, hitLoc, timeOffset);
  RunOnEntity(h, victim, 10);
}

void GScr_CallbackAgentDamage(GameEntity* agent, GameEntity* inflictor, GameEntity* attacker, int damage,
                              uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon, bool alt,
                              const float* point, const float* dir, uint32_t hitLoc, int timeOffset) {
  // Stays 0 when agents were off at load, unless a handle was set by hand.
  if (!s_handles.agentDamage) return;
  PushDamage(inflictor, attacker, damage, flags, meansOfDeath, weapon, alt, point, dir, hitLoc, timeOffset);
  RunOnEntity(s_handles.agentDamage, agent, 10);
}

void GScr_CallbackPlayerKilled(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                               uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                               uint32_t hitLoc, int timeOffset, int deathAnimDuration) {
  const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_KILLED];
  if (!h) return;
  // Pushed ahead of the shared eight, so the script receives the duration as its ninth parameter.
  Scr_AddInt(deathAnimDuration);
  PushDeath(inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset);
  RunOnEntity(h, victim, 9);
}

void GScr_CallbackAgentKilled(GameEntity* agent, GameEntity* inflictor, GameEntity* attacker, int damage,
                              uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                              uint32_t hitLoc, int timeOffset, int deathAnimDuration) {
  if (!s_handles.agentKilled) return;
  Scr_AddInt(deathAnimDuration);
  PushDeath(inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset);
  RunOnEntity(s_handles.agentKilled, agent, 9);
}

void GScr_CallbackGrenadeSuicide(GameEntity* player, GameEntity* inflictor, GameEntity* attacker, int damage,
                                 uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                                 uint32_t hitLoc, int timeOffset) {
  const uint32_t h = s_handles.gameType[GSCR_GT_GRENADE_SUICIDE];
  if (!h) return;
  PushDeath(inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset);
  // Eight values here: unlike the killed and last stand callbacks, this one has no ninth
  // parameter.
  RunOnEntity(h, player, 8);
}

void GScr_CallbackPlayerLastStand(GameEntity* victim, GameEntity* inflictor, GameEntity* attacker, int damage,
                                  uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir,
                                  uint32_t hitLoc, int timeOffset) {
  const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_LAST_STAND];
  if (!h) return;
  // Fills the ninth parameter, where the killed callback passes the death animation's duration, so
  // both kinds of script function take the same nine parameters.
  Scr_AddInt(0);
  PushDeath(inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset);
  RunOnEntity(h, victim, 9);
}

void GScr_CallbackPlayerResumed(GameEntity* player) {
  // Runs whether or not the scripts have the callback, and before it, so the script starts with
  // the clients already sorted.
  G_SortClients();
  if (const uint32_t h = s_handles.gameType[GSCR_GT_PLAYER_RESUMED]) RunOnEntity(h, player, 0);
}

void GScr_CallbackEntityOutsideWorld(GameEntity* ent) {
  if (const uint32_t h = s_handles.gameType[GSCR_GT_ENTITY_OUTSIDE_WORLD]) RunOnEntity(h, ent, 0);
}

void GScr_CallbackHostMigration() {
  if (const uint32_t h = s_handles.gameType[GSCR_GT_HOST_MIGRATION]) RunOnLevel(h, 0);
}

void GScr_CallbackLobbyMembers(const GScrLobbyMember* members, int count) {
  const uint32_t h = s_handles.gameType[GSCR_GT_LOBBY_MEMBERS];
  if (!h) return;
  // The array is made first and stays beneath each struct while that struct is filled. With no
  // valid member the callback still runs and gets an empty array.
  Scr_MakeArray();
  for (int m = 0; m < count; m++) {
    const GScrLobbyMember& member = members[m];
    // Skipped members leave no gap: if members 0 and 2 are valid and 1 is not, the script gets two
    // entries, so its index is not the member's index.
    if (!member.valid) continue;
    Scr_MakeStruct();
    for (int i = 0; i < GSCR_LOBBY_MEMBER_INTS; i++) {
      // A value is pushed and then stored under its field number, so each push needs its own
      // Scr_SetStructField before the next one.
      Scr_AddInt(member.values[i]);
      Scr_SetStructField(kLobbyIntFields[i]);
    }
    char text[GSCR_LOBBY_MEMBER_TEXT_SIZE];
    I_strncpy(text, member.name, sizeof(text));
    Scr_AddString(text);
    Scr_SetStructField(kLobbyNameField);
    I_strncpy(text, member.text, sizeof(text));
    Scr_AddString(text);
    Scr_SetStructField(kLobbyTextField);
    for (int i = 0; i < GSCR_LOBBY_MEMBER_MORE_INTS; i++) {
      Scr_AddInt(member.moreValues[i]);
      Scr_SetStructField(kLobbyMoreIntFields[i]);
    }
    for (int i = 0; i < 2; i++) {
      Scr_AddBool(member.flags[i] ? 1 : 0);
      Scr_SetStructField(kLobbyFlagFields[i]);
    }
    Scr_AddInt(member.lastValue);
    Scr_SetStructField(kLobbyLastField);
    // Moves the finished struct into the array, which leaves the array on top for the next member
    // or for the callback.
    Scr_AppendToArray();
  }
  // The array is the single argument, however many members it holds.
  RunOnLevel(h, 1);
}

void GScr_StartBotsGameTypeMain() {
  if (s_handles.botsGameTypeMain) RunOnLevel(s_handles.botsGameTypeMain, 0);
}

// Starts nothing when bots were off at load, so the caller need not ask first.
void GScr_StartBotsMain() {
  if (s_handles.botsMain) RunOnLevel(s_handles.botsMain, 0);
}

void GScr_StartAgentsGameTypeMain() {
  if (s_handles.agentsGameTypeMain) RunOnLevel(s_handles.agentsGameTypeMain, 0);
}

void GScr_StartAgentsMain() {
  if (s_handles.agentsMain) RunOnLevel(s_handles.agentsMain, 0);
}

void GScr_CallbackBotEvent(GameEntity* bot, uint32_t eventName, const float* position) {
  if (!s_handles.botEvent) return;
  // Pushed first, so the script gets the event name as its first parameter and the position as its
  // second.
  Scr_PushVectorOrUndefined(position);
  Scr_AddConstString(eventName);
  RunOnEntity(s_handles.botEvent, bot, 2);
}

void GScr_CallbackAgentSpawned(GameEntity* agent) {
  if (s_handles.agentSpawned) RunOnEntity(s_handles.agentSpawned, agent, 0);
}
