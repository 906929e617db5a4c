// The Engine library's commands run for the UI (with a Lua function called when their action
// completes), the error popups' resolve, the old menus' local variables, unlock tests, the UI
// 3-D windows and the UI's housekeeping.

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_ui_records.h"
#include "core/config/cmd_buffer.h"
#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "database/db_stringtable.h"
#include "render/backend/r_ui3d.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_unlocks.h"

namespace {

// ResolveError reads the pending command through this hash and empties it afterwards, so a second
// call finds nothing to run until the variable is set again.
constexpr uint32_t LUI_DVAR_ERROR_RESOLVE = 0xAD5D40BE;
constexpr uint32_t LUI_UI3D_DEFAULT_KIND = 2;
constexpr float LUI_ROOT_HEIGHT = 720.0f;
// Bit 30 is masked off before the stats table is searched, so 0x4000001A and 0x1A lead to the same
// row.
constexpr uint32_t LUI_GUID_CLEARED_BIT = 1u << 30;
constexpr int LUI_STATS_GUID_COLUMN = 49;
constexpr int LUI_STATS_NAME_COLUMN = 4;
constexpr char LUI_STATS_TABLE[] = "mp/statstable.csv";

// Executes the stored command only when Script_IsSignInCommand accepts it. Any other command is
// dropped unexecuted, but the variable is emptied in both cases.
int ResolveError(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const int controller = LUI_ToControllerArg(L, 1);
  const char* command = Dvar_GetStringByHash(LUI_DVAR_ERROR_RESOLVE);
  if (!command || !command[0]) return 0;
  if (Script_IsSignInCommand(command)) {
    const int client = LUI_LocalClientOfController(controller);
    CmdBuf_AddText(client, command);
    CmdBuf_Execute(client, controller);
  }
  // Emptied last, because command may point into the variable's own text, which must stay intact
  // until the command has been added and executed.
  Dvar_SetStringByHash(LUI_DVAR_ERROR_RESOLVE, "", "");
  return 0;
}

// Arguments are the command, the function to call on completion and an optional controller. With
// two arguments the current client and controller are used, and a negative client falls back to 0.
// The argument checks come before the earlier resolve is cleared.
int ExecWithResolve(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 2 && count != 3) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  if (lua_type(L, 2) != LUA_TFUNCTION) LUI_RaiseEmptyError(L);
  int client, controller;
  if (count == 3) {
    controller = LUI_ToControllerArg(L, 3);
    client = LUI_LocalClientOfController(controller);
  } else {
    LUI_GetClientAndController(&client, &controller);
    if (client < 0) client = 0;
  }
  const char* command = LUI_ToStringArg(L, 1);
  // The earlier resolve's function is released with it.
  LUI_ClearCompletionResolve();
  // luaL_ref pops the value it stores, so a copy of the function is pushed for it. The registry
  // reference keeps the function from being collected while the command is pending.
  lua_pushvalue(L, 2);
  // The function is registered before the command text is added, so it is already in place however
  // soon the command completes.
  LUI_SetCompletionResolve(luaL_ref(L, LUA_REGISTRYINDEX), controller);
  CmdBuf_AddText(client, command);
  // The newline ends the command, so text added to the buffer later does not join it.
  CmdBuf_AddText(client, "\n");
  return 0;
}

// Goes through UI_ClearCompletionResolve, whereas ExecWithResolve calls
// LUI_ClearCompletionResolve; a change to how the resolve is dropped has to consider both.
int ClearCompletionResolve(lua_State*) {
  UI_ClearCompletionResolve();
  return 0;
}

// The local variable named by argument 2 in the UI's menu context (argument 1 names the
// controller; the one local client shares the context); null when the table is full.
LocalVar* LocalVarArgs(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  // The returned controller is dropped, because the variable lives in the one UI context whichever
  // controller is named.
  LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  return UI_GetOrCreateLocalVar(&UI_GetUIContext()->localVars, LUI_ToStringArg(L, 2));
}

// When the variable table is full LocalVarArgs gives null and the value is dropped silently: the
// script gets no result and no error. The boolean and string setters below behave the same way.
int SetOldLocalVarInt(lua_State* L) {
  LocalVar* var = LocalVarArgs(L);
  LUI_CheckNumberArg(L, 3);
  if (var) UI_SetLocalVarInt(var, LUI_ToIntArg(L, 3));
  return 0;
}

int SetOldLocalVarBool(lua_State* L) {
  LocalVar* var = LocalVarArgs(L);
  LUI_CheckBoolArg(L, 3);
  if (var) UI_SetLocalVarBool(var, LUI_ToBoolArg(L, 3));
  return 0;
}

int SetOldLocalVarString(lua_State* L) {
  LocalVar* var = LocalVarArgs(L);
  LUI_CheckStringArg(L, 3);
  if (var) UI_SetLocalVarString(var, LUI_ToStringArg(L, 3));
  return 0;
}

int IsItemUnlocked(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  LUI_PushBool(L, UI_IsItemUnlocked(controller, LUI_ToStringArg(L, 2)));
  return 1;
}

int IsGuidUnlocked(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  // Base 16 accepts the text with or without its 0x prefix, and text without hex digits gives 0.
  // For example "0x4000001A" becomes 0x1A here, and the key below becomes "0x1a".
  const uint32_t guid = static_cast<uint32_t>(strtoul(LUI_ToStringArg(L, 2), nullptr, 16)) & ~LUI_GUID_CLEARED_BIT;
  char text[16];
  // The table is searched by text, so the key needs this exact spelling: lower case, without
  // leading zeros. The longest form takes 11 bytes with its terminator.
  snprintf(text, sizeof(text), "0x%x", guid);
  const StringTable* table = nullptr;
  StringTable_GetAsset(LUI_STATS_TABLE, &table);
  // The table pointer stays null if no asset was delivered; the name is then empty, and the line
  // below turns a null lookup result into an empty name as well.
  const char* name = table ? StringTable_Lookup(table, LUI_STATS_GUID_COLUMN, text, LUI_STATS_NAME_COLUMN) : "";
  LUI_PushBool(L, UI_IsItemUnlocked(controller, name ? name : ""));
  return 1;
}

// The profile text holds one digit per level, indexed from 0. With "2041", level 0 gives
// "@MENU_REGULAR", level 1 gives the empty text and level 3 gives "@MENU_RECRUIT".
int GetHighestDifficultyForLevel(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int level = LUI_ToControllerArg(L, 1);
  const int controller = LUI_ToControllerArg(L, 2);
  static const char* const kDifficulties[] = {"", "@MENU_RECRUIT", "@MENU_REGULAR", "@MENU_HARDENED", "@MENU_VETERAN"};
  const GamerProfileValue value = GamerProfile_GetValue(controller, "missionhighestdifficulty", -1);
  // A value of another type, or a null text, is treated as an empty text, so each level then reads
  // as having no difficulty.
  const char* digits = value.type == GPVT_STRING && value.text ? value.text : "";
  // A level past the profile's text has no difficulty.
  const char digit = level >= 0 && static_cast<size_t>(level) < strlen(digits) ? digits[level] : '0';
  // Characters other than 1 to 4 select the empty entry, which keeps the index inside the five
  // names.
  const int index = digit >= '1' && digit <= '4' ? digit - '0' : 0;
  lua_pushstring(L, kDifficulties[index]);
  return 1;
}

int SetUI3DWindows(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 5);
  for (int i = 1; i <= 5; i++) LUI_CheckNumberArg(L, i);
  uint32_t kind = LUI_UI3D_DEFAULT_KIND;
  // The sixth argument is optional; without it the default kind is used.
  if (lua_gettop(L) >= 6) kind = static_cast<uint32_t>(LUI_ToControllerArg(L, 6));
  R_SetUI3DWindow(LUI_ToIntArg(L, 1), LUI_ToFloatArg(L, 2), LUI_ToFloatArg(L, 3), LUI_ToFloatArg(L, 4),
                  LUI_ToFloatArg(L, 5), kind);
  return 0;
}

int GetUI3DWindowAspectRatio(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_PushFloat(L, R_GetUI3DWindowAspectRatio(LUI_ToControllerArg(L, 1)));
  return 1;
}

// Scales both coordinates by a root 720 units high and 720 times the aspect ratio wide, then
// divides by the window's size. At 16:9 with a 640 by 360 window, (0.5, 0.5) gives 0.5 * 1280 /
// 640 = 1 and 0.5 * 720 / 360 = 1.
int LUICoordsFromUI3DCoords(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  const int index = LUI_ToControllerArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckNumberArg(L, 3);
  const GfxUI3DWindow* window = R_GetUI3DWindow(index);
  float x = 0.0f, y = 0.0f;
  // Guards the divisions: a missing window or a zero side yields 0, 0, so the script still
  // receives two numbers.
  if (window && window->width && window->height) {
    x = LUI_ToFloatArg(L, 2) * g_clRuntime.vidConfig.aspectRatio * LUI_ROOT_HEIGHT / window->width;
    y = LUI_ToFloatArg(L, 3) * LUI_ROOT_HEIGHT / window->height;
  }
  LUI_PushFloat(L, x);
  LUI_PushFloat(L, y);
  return 2;
}

int SetUsingScrollbar(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckBoolArg(L, 2);
  LUI_SetUsingScrollbar(LUI_LocalClientOfController(controller), LUI_ToBoolArg(L, 2) ? 1 : 0);
  return 0;
}

int GetMaterialAspectRatio(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  // The raw pointer is taken as the material, so only light userdata is accepted.
  if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) LUI_RaiseEmptyError(L);
  const float ratio = LUI_GetMaterialAspectRatio(static_cast<const Material*>(lua_touserdata(L, 1)));
  // A ratio of 0 is returned as no result, which the script reads as nil.
  if (ratio == 0.0f) return 0;
  LUI_PushFloat(L, ratio);
  return 1;
}

int ReportMemory(lua_State*) {
  LUI_ReportMemory();
  return 0;
}

int CollectGarbage(lua_State*) {
  LUI_CollectGarbage();
  return 0;
}

int GetBytesFree(lua_State* L) {
  // A float holds whole numbers exactly only up to 16777216, so larger byte counts arrive rounded.
  LUI_PushFloat(L, static_cast<float>(LUI_GetBytesFree()));
  return 1;
}

int Quit(lua_State*) {
  // Run from the command buffer, outside the UI's script state.
  CmdBuf_AddCallback(0, Sys_QuitCallback);
  return 0;
}

int SetRecommended(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  Com_ConfigureFromHardware(LUI_CurrentLocalClient(), COM_CONFIGURE_RUN_OPTIONS);
  return 0;
}

int ClearMatchData(lua_State*) {
  CL_ClearClientMatchData(LUI_CurrentLocalClient());
  return 0;
}

// The table carries no count; the null pair marks its end, so new rows belong above it.
const LUILibraryRow kCommandRows[] = {
    {"ResolveError", ResolveError},
    {"ExecWithResolve", ExecWithResolve},
    {"ClearCompletionResolve", ClearCompletionResolve},
    {"SetOldLocalVarInt", SetOldLocalVarInt},
    {"SetOldLocalVarBool", SetOldLocalVarBool},
    {"SetOldLocalVarString", SetOldLocalVarString},
    {"IsItemUnlocked", IsItemUnlocked},
    {"IsGuidUnlocked", IsGuidUnlocked},
    {"GetHighestDifficultyForLevel", GetHighestDifficultyForLevel},
    {"SetUI3DWindows", SetUI3DWindows},
    {"GetUI3DWindowAspectRatio", GetUI3DWindowAspectRatio},
    {"LUICoordsFromUI3DCoords", LUICoordsFromUI3DCoords},
    {"SetUsingScrollbar", SetUsingScrollbar},
    {"GetMaterialAspectRatio", GetMaterialAspectRatio},
    {"ReportMemory", ReportMemory},
    {"CollectGarbage", CollectGarbage},
    {"GetBytesFree", GetBytesFree},
    {"Quit", Quit},
    {"SetRecommended", SetRecommended},
    {"ClearMatchData", ClearMatchData},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineCommandRows() { return kCommandRows; }
