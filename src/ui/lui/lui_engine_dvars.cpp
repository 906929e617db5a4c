// The Engine library's configuration variables (read, written, created and watched by name), the
// game-mode switches and the gamer-profile options the option menus flip.

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "cgame/weapons/cg_weapon_display.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "ui/lui/lui_engine.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Room for "0x", eight hex digits and the terminator, 11 bytes in all.
constexpr int LUI_HASH_TEXT_SIZE = 16;

// Must stay a power of two, because FindNamed picks the slot by masking with this size minus one.
constexpr int LUI_NAME_HASH_CACHE_SIZE = 64;
// Names of 32 bytes or more do not fit the copy and are looked up by name on each call.
constexpr size_t LUI_NAME_HASH_CACHE_TEXT = 32;

// Menus ask for the same few variables every frame: the variable of a name is kept by the
// address of the script's interned text, checked against a copy of the text and against the
// record's own hash (records stay in place; a record made again for another name fails it).
// Only found variables are kept, so one registered later is found.
struct LUINamedDvar {
  // Serves only as a key to compare with; it is not read through, so it may outlive the script's
  // string.
  const char* text;
  size_t length;
  uint32_t hash;
  Dvar* dvar;
  // Holds the name's bytes without a terminator; length tells how many are valid.
  char copy[LUI_NAME_HASH_CACHE_TEXT];
};
// Starts zeroed, and a null text matches no name, so the first use of a slot takes the filling
// branch. The getters and watch functions share it through NamedDvar, while the setters look names
// up directly.
LUINamedDvar s_namedDvars[LUI_NAME_HASH_CACHE_SIZE];

// The slot comes from the address without its low four bits. Address 0x1230 gives 0x123 & 63 = 35,
// and so does 0x1630; two such names evict each other, which costs a new lookup but gives no wrong
// answer.
Dvar* FindNamed(const char* name, size_t length) {
  if (length >= LUI_NAME_HASH_CACHE_TEXT) return Dvar_FindByName(name);
  LUINamedDvar& entry = s_namedDvars[(reinterpret_cast<uintptr_t>(name) >> 4) & (LUI_NAME_HASH_CACHE_SIZE - 1)];
  if (entry.text == name && entry.length == length && memcmp(entry.copy, name, length) == 0) {
    // If the record is missing or now carries another hash, control falls to the lookup below with
    // the stored hash, so the name is not hashed again.
    if (entry.dvar && entry.dvar->hash == entry.hash) return entry.dvar;
  } else {
    entry.text = name;
    entry.length = length;
    // Fits because longer names returned at the top of the function.
    memcpy(entry.copy, name, length);
    entry.hash = Dvar_HashName(name);
  }
  entry.dvar = Dvar_FindByHash(entry.hash);
  return entry.dvar;
}

// The variable named by argument 1 (a string or a number), checked with the row's count; none
// for the empty name.
Dvar* NamedDvar(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  // A real string skips the checks. A number is converted in its stack slot, so that lua_tolstring
  // below reads its text.
  if (lua_type(L, 1) != LUA_TSTRING) {
    LUI_CheckStringArg(L, 1);
    LUI_ToStringArg(L, 1);  // a number as its text
  }
  size_t length = 0;
  const char* name = lua_tolstring(L, 1, &length);
  // Returns before the cache is touched, so FindNamed can rely on a non-null name with at least
  // one character.
  if (!name || !length) return nullptr;
  return FindNamed(name, length);
}

int PushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// Adds the watch bit and keeps the other flags. An unknown name gives false and is not remembered,
// so a variable registered later has to be watched by a new call.
int WatchDvar(lua_State* L) {
  Dvar* dvar = NamedDvar(L, 1);
  if (dvar) Dvar_SetFlags(dvar, dvar->flags | DVAR_UI_WATCHED);
  LUI_PushBool(L, dvar != nullptr);
  return 1;
}

// Clears the watch bit alone. True means that the variable exists, not that it was being watched.
int StopWatchingDvar(lua_State* L) {
  Dvar* dvar = NamedDvar(L, 1);
  if (dvar) Dvar_SetFlags(dvar, dvar->flags & ~DVAR_UI_WATCHED);
  LUI_PushBool(L, dvar != nullptr);
  return 1;
}

// Hashes the text itself, so the variable need not exist. The result is padded to eight upper-case
// digits: 0xAB becomes "0x000000AB".
int GetDvarHash(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  char text[LUI_HASH_TEXT_SIZE];
  snprintf(text, sizeof(text), "0x%08X", Dvar_HashName(LUI_ToStringArg(L, 1)));
  lua_pushstring(L, text);
  return 1;
}

int GetDvarString(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  // A missing variable passes null to LUI_PushString, whereas the typed getters below push nil
  // themselves.
  LUI_PushString(L, dvar ? Dvar_GetString(dvar) : nullptr);
  return 1;
}

int GetDvarInt(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  // Nil lets the script tell a missing variable from one whose value is 0.
  if (!dvar) return PushNil(L);
  LUI_PushInt(L, Dvar_GetInt(dvar));
  return 1;
}

int GetDvarFloat(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  if (!dvar) return PushNil(L);
  LUI_PushFloat(L, Dvar_GetFloat(dvar));
  return 1;
}

int GetDvarBool(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  if (!dvar) return PushNil(L);
  // An integer variable counts as true for any value but 0, so 2 reads as true; other types go
  // through Dvar_GetBool.
  LUI_PushBool(L, dvar->type == DVAR_TYPE_INT ? Dvar_GetInt(dvar) != 0 : Dvar_GetBool(dvar));
  return 1;
}

// The value name a step away from the current one (the first match of the same text), wrapping.
int StepEnum(lua_State* L, int step) {
  const Dvar* dvar = NamedDvar(L, 1);
  if (!dvar || dvar->type != DVAR_TYPE_ENUM) return PushNil(L);
  const int count = dvar->domain.enumeration.stringCount;
  const char* const* names = dvar->domain.enumeration.strings;
  if (count <= 0 || !names) return PushNil(L);
  const char* current = Dvar_GetString(dvar);
  int index = 0;
  for (int i = 0; i < count; i++) {
    // Compares addresses, not characters, so it relies on Dvar_GetString returning the list's own
    // entry. With no match the step starts from index 0.
    if (names[i] == current) {
      index = i;
      break;
    }
  }
  // Adding count keeps the left side from going negative. With three names, stepping back from
  // index 0 gives (0 - 1 + 3) % 3 = 2, and stepping on from 2 gives 6 % 3 = 0.
  LUI_PushString(L, names[(index + step + count) % count]);
  return 1;
}

int GetDvarEnumNext(lua_State* L) { return StepEnum(L, 1); }
int GetDvarEnumPrev(lua_State* L) { return StepEnum(L, -1); }

int GetDvarEnumList(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  if (!dvar || dvar->type != DVAR_TYPE_ENUM) return PushNil(L);
  const int count = dvar->domain.enumeration.stringCount;
  // A count of 0 or less yields an empty table, while a variable that is missing or not an
  // enumeration yields nil.
  lua_createtable(L, count > 0 ? count : 0, 0);
  for (int i = 0; i < count; i++) {
    LUI_PushString(L, dvar->domain.enumeration.strings ? dvar->domain.enumeration.strings[i] : nullptr);
    // Lua arrays start at 1, hence the shift; the call also pops the name and leaves the table on
    // top for the next round.
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int GetDvarType(lua_State* L) {
  const Dvar* dvar = NamedDvar(L, 1);
  if (!dvar) return PushNil(L);
  LUI_PushInt(L, dvar->type);
  return 1;
}

int SetDvarFromString(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckStringArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const char* name = LUI_ToStringArg(L, 1);
  // Nothing is looked up here; the hash, the name and the text are handed over together, so what
  // happens to an unknown name is decided by the callee.
  Dvar_SetFromStringByHash(Dvar_HashName(name), name, LUI_ToStringArg(L, 2), DVAR_SOURCE_INTERNAL);
  // Answers its success like the other setters (never the caller's own argument back).
  LUI_PushBool(L, true);
  return 1;
}

// The setters' shared checks: a name, the value's type, an optional boolean create flag; the
// variable, or null with *create telling whether to make it.
Dvar* SetterDvar(lua_State* L, int valueType, bool* create) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 3) LUI_RaiseEmptyError(L);
  LUI_CheckStringArg(L, 1);
  if (valueType == LUA_TSTRING) LUI_CheckStringArg(L, 2);
  if (valueType == LUA_TNUMBER) LUI_CheckNumberArg(L, 2);
  if (valueType == LUA_TBOOLEAN) LUI_CheckBoolArg(L, 2);
  // A third argument must be a boolean; leaving it out means that no variable is created.
  if (count == 3) LUI_CheckBoolArg(L, 3);
  *create = count == 3 && LUI_ToBoolArg(L, 3);
  return Dvar_FindByName(LUI_ToStringArg(L, 1));
}

// An existing variable is set and the create flag ignored; a missing one is registered only when
// the flag is true. The result is false only when neither happened, in which case nothing changed.
// The three setters below follow the same pattern.
int SetDvarString(lua_State* L) {
  bool create;
  Dvar* dvar = SetterDvar(L, LUA_TSTRING, &create);
  const char* name = LUI_ToStringArg(L, 1);
  if (dvar) {
    Dvar_SetString(dvar, LUI_ToStringArg(L, 2));
  } else if (create) {
    Dvar_RegisterString(Dvar_HashName(name), name, LUI_ToStringArg(L, 2), DVAR_EXTERNAL);
  }
  LUI_PushBool(L, dvar || create);
  return 1;
}

int SetDvarInt(lua_State* L) {
  bool create;
  Dvar* dvar = SetterDvar(L, LUA_TNUMBER, &create);
  const char* name = LUI_ToStringArg(L, 1);
  const int value = LUI_ToIntArg(L, 2);
  if (dvar) {
    Dvar_SetInt(dvar, value);
  } else if (create) {
    // The limits span the whole int range, so the new variable does not restrict the values set
    // later.
    Dvar_RegisterInt(Dvar_HashName(name), name, value, INT_MIN, INT_MAX, DVAR_EXTERNAL);
  }
  LUI_PushBool(L, dvar || create);
  return 1;
}

int SetDvarFloat(lua_State* L) {
  bool create;
  Dvar* dvar = SetterDvar(L, LUA_TNUMBER, &create);
  const char* name = LUI_ToStringArg(L, 1);
  const float value = LUI_ToFloatArg(L, 2);
  if (dvar) {
    Dvar_SetFloat(dvar, value);
  } else if (create) {
    // The lower limit is -FLT_MAX because FLT_MIN is the smallest positive normal number, not the
    // most negative one.
    Dvar_RegisterFloat(Dvar_HashName(name), name, value, -FLT_MAX, FLT_MAX, DVAR_EXTERNAL);
  }
  LUI_PushBool(L, dvar || create);
  return 1;
}

int SetDvarBool(lua_State* L) {
  bool create;
  Dvar* dvar = SetterDvar(L, LUA_TBOOLEAN, &create);
  const char* name = LUI_ToStringArg(L, 1);
  const bool value = LUI_ToBoolArg(L, 2);
  if (dvar) {
    Dvar_SetBool(dvar, value);
  } else if (create) {
    Dvar_RegisterBool(Dvar_HashName(name), name, value, DVAR_EXTERNAL);
  }
  LUI_PushBool(L, dvar || create);
  return 1;
}

// ---- game modes ----

template <void (*set)(bool)>
int SetMode(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckBoolArg(L, 1);
  set(LUI_ToBoolArg(L, 1));
  // The setter returns nothing, so true says only that it was called.
  LUI_PushBool(L, true);
  return 1;
}

// The engine function is a template parameter, so each instance is a plain function with Lua's
// signature and the rows can hold its address directly.
template <bool (*get)()>
int GetMode(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LUI_PushBool(L, get());
  return 1;
}

// ---- profile options ----

int ControllerArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

// Serves the profile functions that take a second, boolean parameter, and passes false for it.
// Toggle below serves those taking the controller alone; a row using the wrong template does not
// compile.
template <void (*toggle)(int, bool)>
int ToggleWithArgument(lua_State* L) {
  toggle(ControllerArg(L), false);
  return 0;
}

// Fits any action on one controller that returns nothing, not just toggles: the EULA and menu
// variable rows use it too.
template <void (*toggle)(int)>
int Toggle(lua_State* L) {
  toggle(ControllerArg(L));
  return 0;
}

template <bool (*read)(int)>
int Read(lua_State* L) {
  LUI_PushBool(L, read(ControllerArg(L)));
  return 1;
}

// The profile offers a setter here rather than a toggle, so the current state is read and its
// opposite written.
void ToggleInvertedPitch(int controller) {
  GamerProfile_SetInvertedPitch(controller, !GamerProfile_IsPitchInverted(controller));
}

void ToggleWeaponEmblems(int controller) {
  // The profile changes before the refresh, so the refresh runs with the new setting in place.
  GamerProfile_ToggleDisplayWeaponEmblems(controller);
  const int client = CL_GetLocalClientForController(controller);
  // A controller without a local client refreshes client 0.
  CG_RefreshWeaponEmblems(client >= 0 ? client : 0);
}

// The rows bind script names to functions, and the null pair ends them. ToggleExoShieldHold is
// bound to the shared stub, so scripts can call the name and get nothing back.
const LUILibraryRow kDvarRows[] = {
    {"WatchDvar", WatchDvar},
    {"StopWatchingDvar", StopWatchingDvar},
    {"GetDvarHash", GetDvarHash},
    {"GetDvarString", GetDvarString},
    {"GetDvarInt", GetDvarInt},
    {"GetDvarFloat", GetDvarFloat},
    {"GetDvarBool", GetDvarBool},
    {"GetDvarEnumNext", GetDvarEnumNext},
    {"GetDvarEnumPrev", GetDvarEnumPrev},
    {"GetDvarEnumList", GetDvarEnumList},
    {"GetDvarType", GetDvarType},
    {"SetDvarFromString", SetDvarFromString},
    {"SetDvarString", SetDvarString},
    {"SetDvarInt", SetDvarInt},
    {"SetDvarFloat", SetDvarFloat},
    {"SetDvarBool", SetDvarBool},
    {"SetSystemLink", SetMode<Live_SetSystemLink>},
    {"SetOnlineGame", SetMode<Live_SetOnlineGame>},
    {"SetSplitScreen", SetMode<Live_SetSplitscreen>},
    {"GetSystemLink", GetMode<Live_IsSystemLink>},
    {"GetOnlineGame", GetMode<Live_IsOnlineGame>},
    {"GetSplitScreen", GetMode<Live_IsSplitscreen>},
    {"ToggleAimAssistSlowdown", ToggleWithArgument<GamerProfile_ToggleAimAssistSlowdown>},
    {"ToggleInvertedPitch", Toggle<ToggleInvertedPitch>},
    {"IsPitchInverted", Read<GamerProfile_IsPitchInverted>},
    {"ToggleRumble", ToggleWithArgument<GamerProfile_ToggleRumble>},
    {"ToggleLean", ToggleWithArgument<GamerProfile_ToggleLean>},
    {"ToggleAutoWeaponSwitch", ToggleWithArgument<GamerProfile_ToggleAutoWeaponSwitch>},
    {"ToggleAutoAim", ToggleWithArgument<GamerProfile_ToggleAutoAim>},
    {"ToggleRenderColorBlind", Toggle<GamerProfile_ToggleRenderColorBlind>},
    {"ToggleAutoMantle", Toggle<GamerProfile_ToggleAutoMantle>},
    {"WantsDisplayKillstreakCounter", Read<GamerProfile_WantsDisplayKillstreakCounter>},
    {"DisplayKillstreakCounterToggle", Toggle<GamerProfile_ToggleDisplayKillstreakCounter>},
    {"WantsDisplayMedalSplashes", Read<GamerProfile_WantsDisplayMedalSplashes>},
    {"DisplayMedalSplashesToggle", Toggle<GamerProfile_ToggleDisplayMedalSplashes>},
    {"ShouldDisplayWeaponEmblems", Read<GamerProfile_ShouldDisplayWeaponEmblems>},
    {"DisplayWeaponEmblemsToggle", Toggle<ToggleWeaponEmblems>},
    {"HasAcceptedEULA", Read<GamerProfile_HasAcceptedEULA>},
    {"AcceptEULA", Toggle<GamerProfile_AcceptEULA>},
    {"MenuDvarsSetup", Toggle<GamerProfile_MenuDvarsSetup>},
    {"MenuDvarsFinish", Toggle<GamerProfile_MenuDvarsFinish>},
    {"ToggleExoShieldHold", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineDvarRows() { return kDvarRows; }
