// The Engine library's mixed rows: local clients, the popup answer, the lobby restart, depth
// helpers for UI in the 3-D scene, weapon facts by name, rank names, the menus' material ring,
// analytics, marketing messages and the store's upsell timestamps.

#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" {
#include <lua.h>
}

#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/json.h"
#include "game/g_weapon_name.h"
#include "net/net_peer.h"
#include "online/community/analytics.h"
#include "online/community/leaderboard_ranked_play.h"
#include "online/community/marketing.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_restart.h"
#include "playerdata/live_storage.h"
#include "playerdata/rank_table.h"
#include "render/backend/r_code_state.h"
#include "render/frontend/r_scene_view_data.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_engine_items.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_services.h"

namespace {

// Lua bindings for the menus: each handler reads its arguments from the Lua stack, calls one
// engine service and returns the number of results it pushed, so returning 0 gives the script no
// value. The handlers are reached only through the row table that LUI_GetEngineStoreRows hands
// out, and that call also installs the analytics hooks. The state kept here is the pair of upsell
// timestamps, written by two rows and read by two others, and the text buffer that
// MarketingGetMessage reuses on each call. The dvar RestartLobby reads is registered by a separate
// function.
constexpr uint32_t LUI_DVAR_RESTART_LOBBY_HOST_CHECK = 0x7a91fb5d;
constexpr int LUI_PARTY_STATE_RUNNING = 1;
constexpr float LUI_DEPTH_MIDDLE_PLANE = 0.984375f;
constexpr int LUI_WEAPON_NAME_SIZE = 1024;
// The message's 31 properties at most, its id and view mark, and the root.
constexpr int LUI_MARKETING_TOKENS = 34;
constexpr int32_t LUI_UPSELL_MAX_VIEW_TIME = 255;
constexpr int LUI_POPUP_COMMAND_SIZE = 1024;

struct UpsellTimestamps {
  uint32_t open;
  uint32_t close;
};
// One pair for the whole process, not one per controller. It starts as zero, and a zero pair gives
// a view time of 0.
UpsellTimestamps s_upsell;

// ---- local clients, popups and lobby ----

int MaxLocalClientCount(lua_State* L) {
  LUI_PushInt(L, 1);
  return 1;
}

int SplitscreenPlayerCount(lua_State* L) {
  LUI_PushInt(L, CL_GetLocalClientCount());
  return 1;
}

int UsingSplitscreenUpscaling(lua_State* L) {
  LUI_PushBool(L, LUI_UsingSplitscreenUpscaling());
  return 1;
}

int GetCurrentLocalClient(lua_State* L) {
  const int client = LUI_GetCurrentClient();
  // A negative index means there is no current client; the script then gets no value at all rather
  // than -1.
  if (client < 0) return 0;
  LUI_PushInt(L, client);
  return 1;
}

int GetControllerForLocalClient(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  LUI_PushInt(L, CL_GetLocalClientControllerIndex(LUI_ToIntArg(L, 1)));
  return 1;
}

// The answer must stay one word of one command line.
bool IsOneWord(const char* text) { return !strpbrk(text, "\r\n;\""); }

int PopupClosed(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const int controller = LUI_ToIntArg(L, 1);
  const char* response = LUI_ToStringArg(L, 2);
  // A line break or semicolon would end the command early and a quote would change how it is
  // split, so such an answer is dropped and nothing is sent.
  if (!IsOneWord(response)) return 0;
  const int client = LUI_LocalClientOfController(controller);
  // The first word is the server id (the format gives it no value); without the menu number the
  // server's "mr" answers "bad", as it always has to this row.
  char command[LUI_POPUP_COMMAND_SIZE];
  const int length = snprintf(command, sizeof(command), "cmd mr %i %s\n", CL_GetServerId(client), response);
  // snprintf returns the length the whole text needed, not what fitted: 1023 still fits with its
  // terminator, 1024 or more was cut and is dropped. With server id 12 and the answer "yes" the
  // line is "cmd mr 12 yes" and a newline.
  if (length < 0 || length >= static_cast<int>(sizeof(command))) return 0;  // never a cut line
  CmdBuf_AddText(client, command);
  return 0;
}

// Starts the private party's lobby again by running xstartlobby for the current client and
// controller. A refused request returns silently, so the script can't tell it from one that ran.
int RestartLobby(lua_State*) {
  int client, controller;
  LUI_GetClientAndController(&client, &controller);
  const PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  // Both conditions must hold: the party is in the running state and its start flags are set.
  if (Party_GetPartyState(party) != LUI_PARTY_STATE_RUNNING || !Party_AreStartFlagsSet(party)) return 0;
  // This test counts only while the dvar is nonzero. It then refuses the restart when the host is
  // in the party; at zero the host's presence makes no difference.
  if (Dvar_GetIntByHash(LUI_DVAR_RESTART_LOBBY_HOST_CHECK) && Party_IsHostInParty()) return 0;
  Cmd_ExecuteString(client, controller, "xstartlobby");
  return 0;
}

int UpdateRankedPlayLeaderboard(lua_State*) {
  LB_UpdateRankedPlay(LUI_CurrentController());
  return 0;
}

int CanVidRestart(lua_State* L) {
  LUI_PushBool(L, Com_CanRestartVideo());
  return 1;
}

int ToggleAimAssistLockon(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  GamerProfile_ToggleAimAssistLockon(LUI_ToIntArg(L, 1), false);
  return 0;
}

// ---- depth helpers ----

int DepthFromViewZ(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", true);
  const GfxViewParms* view = R_SceneViewData(LUI_LocalClientOfController(LUI_ToIntArg(L, 1)));
  // This stays the answer when the client has no scene view or when the point can't be projected.
  float depth = 1.0f;
  if (view) {
    // The renderer's matrices take row vectors: (0, 0, z, 1) times the projection.
    const float z = LUI_ToFloatArg(L, 2);
    const float (*m)[4] = view->projectionMatrix.m;
    const float clipZ = z * m[2][2] + m[3][2];
    const float clipW = z * m[2][3] + m[3][3];
    // A clipW of zero would divide by zero, and a negative one belongs to a point behind the eye,
    // so both keep the depth of 1.
    if (clipW > 0.0f) depth = clipZ / clipW;
  }
  LUI_PushFloat(L, depth);
  return 1;
}

int DepthFromClipPlane(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  // Indexed by the script's plane number: 0 gives 1.0, 1 gives 0.984375 and 2 gives 0.0. The range
  // test below must follow the length of this array.
  static constexpr float kPlanes[] = {1.0f, LUI_DEPTH_MIDDLE_PLANE, 0.0f};
  const int plane = LUI_ToIntArg(L, 1);
  if (plane >= 0 && plane < 3) {
    LUI_PushFloat(L, kPlanes[plane]);
  } else {
    lua_pushnil(L);  // no such plane: nil, never the caller's own argument
  }
  return 1;
}

// ---- weapons and ranks by name ----

int GetWeaponStartAmmo(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  LUI_PushInt(L, BG_GetWeaponStartAmmo(G_GetWeaponForName(LUI_ToStringArg(L, 1)), false));
  return 1;
}

int GetWeaponClipSize(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  const WeaponValue weapon = G_GetWeaponForName(LUI_ToStringArg(L, 1));
  // The size is worked out against the current client's predicted player state, so it is not a
  // fact of the weapon name alone, unlike the start ammo above.
  LUI_PushInt(L, BG_GetClipSize(CG_PredictedPlayerState(LUI_CurrentLocalClient()), weapon, false));
  return 1;
}

// The argument selects the slot: 0 is the primary offhand weapon, 1 the secondary. Any other
// number, or a client without a predicted player state, gives 0 rather than an error.
int GetOffhandWeaponClipSize(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  const int which = LUI_ToIntArg(L, 1);
  const PlayerState* ps = CG_PredictedPlayerState(LUI_CurrentLocalClient());
  int32_t clip = 0;
  if (ps && (which == 0 || which == 1)) {
    clip = BG_GetClipSize(ps, which == 0 ? ps->offHandPrimary : ps->offHandSecondary, false);
  }
  LUI_PushInt(L, clip);
  return 1;
}

int GetLootWeaponBaseName(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  char name[LUI_WEAPON_NAME_SIZE];
  snprintf(name, sizeof(name), "%s", LUI_ToStringArg(L, 1));
  lua_pushstring(L, name);
  return 1;
}

// Looks through the weapon's own attachment list for the name, ignoring case. An unknown weapon
// gives false, the same answer as a known weapon without the attachment.
int DoesWeaponSupportAttachment(lua_State* L) {
  LUI_CheckArgKinds(L, "ss", true);
  const char* attachment = LUI_ToStringArg(L, 2);
  const uint32_t index = BG_FindWeaponIndexForName(LUI_ToStringArg(L, 1));
  bool found = false;
  // Index 0 means the name matched no weapon, so no definition is fetched for it.
  if (index) {
    const WeaponDef* def = BG_GetWeaponDef(index);
    // The list pointer may be null, and so may an entry or its name; each is skipped. The loop
    // ends at the first match because found is part of its condition.
    for (int i = 0; def->attachments && i < def->numAttachments && !found; i++) {
      const AttachmentDef* a = def->attachments[i];
      found = a && a->name && !strcasecmp(a->name, attachment);
    }
  }
  LUI_PushBool(L, found);
  return 1;
}

int GetRankName(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", true);
  // A rank without a row has no name: nil, not an empty text.
  const char* name = Rank_GetTableValue(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2), RANK_TABLE_NAME_COLUMN);
  if (name && name[0]) {
    LUI_PushString(L, name);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// Gives the same two results on each call, the image name "white" and false, without looking at
// its arguments.
int GetEmblemCompositeImageFromPCache(lua_State* L) {
  lua_pushstring(L, "white");
  lua_pushboolean(L, 0);
  return 2;
}

// ---- menus, analytics and marketing ----

int CacheMaterial(lua_State* L) {
  // Anything but userdata is ignored without an error. The pointer is taken as a Material with no
  // further test, so a script must pass only material handles here.
  if (lua_isuserdata(L, 1)) UI_RememberMaterial(static_cast<const Material*>(lua_touserdata(L, 1)));
  return 0;
}

int ClearCachedMaterials(lua_State*) {
  UI_ClearRememberedMaterials();
  return 0;
}

int ComScoreRecordEvent(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  if (!lua_istable(L, 3)) LUI_RaiseEmptyError(L);
  const int controller = LUI_ToIntArg(L, 1);
  // The table is passed by its stack index, not copied first, so it has to stay in slot 3 until
  // the call returns.
  ComScore_RecordScriptEvent(L, 3, controller, LUI_ToStringArg(L, 2));
  return 0;
}

// One field of the message table per string, number or boolean member of the root object.
void SetMessageField(const JsonReader* reader, const JsonToken* member, lua_State* L) {
  const char* key = Json_GetKey(reader, member);
  if (!key) return;
  if (Json_IsString(member)) {
    lua_pushstring(L, Json_GetString(reader, member));
  } else if (Json_IsInteger(member) || Json_IsFloat(member)) {
    lua_pushnumber(L, Json_GetNumber(reader, member));
  } else if (Json_IsBool(member)) {
    lua_pushboolean(L, Json_IsTrue(member) ? 1 : 0);
  } else {
    return;
  }
  // The value was pushed last, so the table is at -2; lua_setfield pops the value and leaves the
  // table on top again.
  lua_setfield(L, -2, key);
}

// Fetches the message as JSON text and rebuilds it as a flat Lua table. No message, an empty text
// or a failed parse gives no value, while valid JSON whose root isn't an object gives an empty
// table. A script must therefore tell "nothing" from "a message without fields".
int MarketingGetMessage(lua_State* L) {
  LUI_CheckArgKinds(L, "nnn", true);
  // One static buffer, overwritten by the next call. Nothing in the result depends on it
  // afterwards, because Lua makes its own copies of strings and keys.
  static char text[MARKETING_OUTPUT_SIZE];
  if (!Marketing_GetMessage(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3), text, sizeof(text))) {
    return 0;
  }
  // Ends the text inside the buffer whatever was written to it, so that strlen below can't run
  // past the end.
  text[sizeof(text) - 1] = '\0';
  const uint32_t length = static_cast<uint32_t>(strlen(text));
  if (length == 0) return 0;
  JsonToken tokens[LUI_MARKETING_TOKENS];
  JsonReader reader;
  // The reader works in this fixed token array on the stack, so the tokens and the root are valid
  // only until this function returns.
  Json_ReaderInit(&reader, text, length, tokens, LUI_MARKETING_TOKENS);
  JsonToken* root = nullptr;
  if (Json_Parse(&reader, &root) < 0 || !root) return 0;
  lua_newtable(L);
  if (Json_GetType(root) != JSON_OBJECT) return 1;
  // Walks the root's direct members only: the first comes from Json_GetValue, the rest through the
  // sibling chain.
  for (const JsonToken* member = Json_GetValue(&reader, root); member; member = Json_NextSibling(&reader, member)) {
    SetMessageField(&reader, member, L);
  }
  return 1;
}

int MarketingReportMessageViewed(lua_State* L) {
  LUI_CheckArgKinds(L, "nnn", false);
  Marketing_ReportMessageViewed(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3));
  return 0;
}

int MarketingClearMessage(lua_State* L) {
  LUI_CheckArgKinds(L, "nnn", false);
  Marketing_ClearMessage(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3));
  return 0;
}

int MarketingClearLocation(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  Marketing_ClearLocation(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2));
  return 0;
}

// ---- store and upsell ----

int SetUpsellMenuOpenTimestamp(lua_State*) {
  s_upsell.open = LiveStorage_GetServerTime();
  return 0;
}

int SetUpsellMenuCloseTimestamp(lua_State*) {
  s_upsell.close = LiveStorage_GetServerTime();
  return 0;
}

int GetUpsellMenuOpenTimestamp(lua_State* L) {
  LUI_PushUnsigned(L, s_upsell.open);
  return 1;
}

// A close before the open (the menu opened again) counts as no time rather than wrapping.
int GetUpsellMenuViewTime(lua_State* L) {
  // Widened to 64 bits before subtracting, so an earlier close gives a negative number. Open 100
  // and close 160 give 60, close 500 is held to 255, and close 90 gives 0.
  const int64_t seconds = int64_t{s_upsell.close} - int64_t{s_upsell.open};
  LUI_PushInt(L, seconds < 0 ? 0 : seconds > LUI_UPSELL_MAX_VIEW_TIME ? LUI_UPSELL_MAX_VIEW_TIME : static_cast<int32_t>(seconds));
  return 1;
}

// Shared by rows that only have to accept a call: it checks that there are no arguments and
// returns nothing.
int NoArguments(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return 0;
}

// Script name to handler. Only a pointer to this table is handed out, without a count, so the null
// row is what marks the end and new rows must go above it. Several names share one handler where
// the call has no work to do here.
const LUILibraryRow kStoreRows[] = {
    {"MaxLocalClientCount", MaxLocalClientCount},
    {"SplitscreenPlayerCount", SplitscreenPlayerCount},
    {"UsingSplitscreenUpscaling", UsingSplitscreenUpscaling},
    {"GetCurrentLocalClient", GetCurrentLocalClient},
    {"GetControllerForLocalClient", GetControllerForLocalClient},
    {"PopupClosed", PopupClosed},
    {"RestartLobby", RestartLobby},
    {"UpdateRankedPlayLeaderboard", UpdateRankedPlayLeaderboard},
    {"CanVidRestart", CanVidRestart},
    {"ToggleAimAssistLockon", ToggleAimAssistLockon},
    {"DepthFromViewZ", DepthFromViewZ},
    {"DepthFromClipPlane", DepthFromClipPlane},
    {"GetWeaponStartAmmo", GetWeaponStartAmmo},
    {"GetWeaponClipSize", GetWeaponClipSize},
    {"GetOffhandWeaponClipSize", GetOffhandWeaponClipSize},
    {"GetLootWeaponBaseName", GetLootWeaponBaseName},
    {"DoesWeaponSupportAttachment", DoesWeaponSupportAttachment},
    {"GetRankName", GetRankName},
    {"GetEmblemCompositeImageFromPCache", GetEmblemCompositeImageFromPCache},
    {"CacheMaterial", CacheMaterial},
    {"ClearCachedMaterials", ClearCachedMaterials},
    {"ComScoreRecordEvent", ComScoreRecordEvent},
    {"MarketingGetMessage", MarketingGetMessage},
    {"MarketingReportMessageViewed", MarketingReportMessageViewed},
    {"MarketingClearMessage", MarketingClearMessage},
    {"MarketingClearLocation", MarketingClearLocation},
    {"SetUpsellMenuOpenTimestamp", SetUpsellMenuOpenTimestamp},
    {"SetUpsellMenuCloseTimestamp", SetUpsellMenuCloseTimestamp},
    {"GetUpsellMenuOpenTimestamp", GetUpsellMenuOpenTimestamp},
    {"GetUpsellMenuViewTime", GetUpsellMenuViewTime},
    {"SetStoreEnterTimestamp", NoArguments},
    {"HidePsStoreIcon", NoArguments},
    {"CloseInGameStore", NoArguments},
    {"ShowPsStoreIcon", LUI_Stub_NoResults},
    {"ShowPSPlusUpsell", LUI_Stub_NoResults},
    {"ShowXB3GoldUpsell", LUI_Stub_NoResults},
    {"ActivityFeedWriteInGamePost", LUI_Stub_NoResults},
    {"AnyContentDamaged", LUI_Stub_PushFalse},
    {"EmblemsEnabled", LUI_Stub_PushFalse},
    {"CheckSatus", LUI_Stub_PushFalse},
    {"AnyoneHasBadReputation", LUI_Stub_PushFalse},
    {nullptr, nullptr},
};

// A script value the analytics writer takes (booleans, numbers, strings); others are none.
ComScoreValue AnalyticsValue(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return {COMSCORE_VALUE_BOOL, lua_toboolean(L, index) != 0, 0, nullptr};
    case LUA_TNUMBER: return {COMSCORE_VALUE_NUMBER, false, lua_tonumber(L, index), nullptr};
    case LUA_TSTRING: return {COMSCORE_VALUE_STRING, false, 0, lua_tostring(L, index)};
    default: return {COMSCORE_VALUE_NONE, false, 0, nullptr};
  }
}

// The event table's string keys; a table value is a list of its elements 1..n. The texts stay
// valid while the table is on the stack. Fields and elements past the limits are left out.
bool ReadAnalyticsTable(lua_State* L, int tableIndex, ComScoreScriptTable* table) {
  if (!lua_istable(L, tableIndex)) return false;
  // Made absolute, because the pushes below would shift a relative index: with five values on the
  // stack, -1 becomes 5.
  const int t = tableIndex > 0 ? tableIndex : lua_gettop(L) + tableIndex + 1;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    // Testing the type first also keeps lua_tostring away from number keys, which it would convert
    // in place and so confuse lua_next. The counts are not reset here, so the caller has to pass
    // them in as zero.
    if (lua_type(L, -2) == LUA_TSTRING && table->fieldCount < COMSCORE_SCRIPT_FIELDS_MAX) {
      ComScoreScriptField& f = table->fields[table->fieldCount];
      f = {lua_tostring(L, -2), AnalyticsValue(L, -1), nullptr, 0};
      if (lua_istable(L, -1)) {
        // A list is a run inside the shared values array: it begins at the current count and takes
        // the next listCount entries. Elements of an unsupported kind still use a slot, with the
        // kind none, so positions in the list are kept.
        f.list = &table->values[table->valueCount];
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int k = 1; k <= n && table->valueCount < COMSCORE_SCRIPT_VALUES_MAX; k++) {
          lua_rawgeti(L, -1, k);
          table->values[table->valueCount++] = AnalyticsValue(L, -1);
          f.listCount++;
          lua_pop(L, 1);
        }
      }
      // The slot was filled above but is counted only if it holds a value or a list that isn't
      // empty. Otherwise the next key writes over it.
      if (f.value.kind != COMSCORE_VALUE_NONE || f.listCount > 0) table->fieldCount++;
    }
    // Drops the value and keeps the key, which lua_next needs to find the following entry.
    lua_pop(L, 1);
  }
  return true;
}

uint32_t LastInputTime(int controller) { return CL_GetLastInputTime(controller); }

}  // namespace

const LUILibraryRow* LUI_GetEngineStoreRows() {
  // The rows can be reached only through the pointer returned here, so the hooks are in place
  // before a script can record an event.
  ComScore_SetHooks({ReadAnalyticsTable, UI_GetBuildVersionString, LastInputTime});
  return kStoreRows;
}

// Must run before RestartLobby can see a configured value. It uses the same hash constant that
// RestartLobby reads by.
void LUI_RegisterEngineStoreDvars() {
  Dvar_RegisterInt(LUI_DVAR_RESTART_LOBBY_HOST_CHECK, "lui_restartLobbyHostCheck", 0, 0, 1, 0);
}

// Puts both times back to zero, so that one test's menu visit doesn't reach the next.
void LUI_ResetUpsellTimestampsForTest() { s_upsell = UpsellTimestamps{}; }
