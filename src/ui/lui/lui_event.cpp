/*
 * Sends engine events into the Lua menus and manages the root elements that receive them. A begin
 * function takes the lock, finds the handler under a protected call and leaves function, self and
 * event table on the stack. The setters add fields to the table on top, and the matching end
 * function calls the handler, deals with its errors and unlocks. When a begin function returns
 * false, nothing stays pushed or locked and no end function may follow. The rest creates and
 * resizes roots with their projections and runs a stored completion callback once.
 */
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_transform.h"

#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "render/backend/r_device.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr float LUI_ROOT_TAN_HALF = 0.26602155f;
constexpr int LUI_MENU_GAME = 5;
// Indexed by the cached event number. The last entry has to stay last, because
// LUI_BeginCachedEvent uses its index as the upper bound.
const char* const kCachedEventNames[] = {"process_events", "gamepad_button", "transition_complete"};

// The values index kBelowFunction, so both lists must change together.
enum LUILookupMode { LOOKUP_ROOT, LOOKUP_CACHED, LOOKUP_ELEMENT_HANDLER, LOOKUP_ELEMENT_PROCESS, LOOKUP_TRANSITION };
// Slots each mode leaves below the function, popped after the call.
constexpr int kBelowFunction[] = {3, 3, 2, 1, 2};

struct LUIEventGlobals {
  // A borrowed pointer, used for the error text: the caller's string must live until the end
  // function has run.
  const char* currentEvent;
  // Set while the menus are closed and reopened after a script error, so that an error in that
  // work does not start another recovery.
  bool recovering;
  int recoveryDepth;
  // Carries a memory failure of the lookup or of a setter to LUI_CallProtected, which then treats
  // the whole event as failed for lack of memory.
  bool lookupOutOfMemory;
  bool blurPass;
  // This and the next two are registry references to the C helpers, valid only in the Lua state
  // that made them.
  int setterRef;
  int makerRef;
  int lookupRef;
  int resolveRef = LUA_NOREF;
  int resolveValue;
  // Element event names already made Lua strings, by the address of their text: the check for a
  // missing handler runs outside a protected call, where making a string could fail.
  int nameRef = LUA_NOREF;
  int nameCount;
};
constexpr int LUI_EVENT_NAME_CACHE_SIZE = 64;
LUIEventGlobals s_luiEvent;

// Stays in the caller's frame and reaches Lua as light userdata. The two root modes use rootName,
// the other three use element, and only the cached mode uses cachedIndex.
struct LUILookupArgs {
  int mode;
  const char* rootName;
  LUIElement* element;
  const char* eventName;
  int cachedIndex;
};

void PushNewEvent(lua_State* L, const char* name) {
  // Room for the name and three more fields before the table has to grow.
  lua_createtable(L, 0, 4);
  lua_pushstring(L, name);
  lua_setfield(L, -2, "name");
}

// Leaves [below..., function, self, event] (LUI, LUI.roots, root, processEvent, root, event for a
// root; element, handlers, handler, element, event for a handler).
// Under the lookup's protection: the name's string kept for the next check of its handler.
void NoteEventName(lua_State* L, const char* name) {
  if (s_luiEvent.nameRef == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.nameRef);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_rawget(L, -2);
  // The key is only an address, so the text is compared too. A buffer reused for another name gets
  // its entry replaced and does not count as new.
  const bool known = lua_isstring(L, -1) && strcmp(lua_tostring(L, -1), name) == 0;
  const bool isNew = lua_isnil(L, -1);
  lua_pop(L, 1);
  // Once 64 names are kept, a further one is not stored. Its events still work, but each goes
  // through the protected lookup.
  if (!known && (!isNew || s_luiEvent.nameCount < LUI_EVENT_NAME_CACHE_SIZE)) {
    lua_pushlightuserdata(L, const_cast<char*>(name));
    lua_pushstring(L, name);
    lua_rawset(L, -3);
    if (isNew) s_luiEvent.nameCount++;
  }
  lua_pop(L, 1);
}

// The name's kept string pushed, without making one; false (nothing pushed) when none is kept
// or the address now holds another text.
bool PushKeptEventName(lua_State* L, const char* name) {
  // A raw read with a light userdata key allocates nothing, which is what allows this outside a
  // protected call.
  if (s_luiEvent.nameRef == LUA_NOREF) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.nameRef);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_type(L, -1) == LUA_TSTRING && strcmp(lua_tostring(L, -1), name) == 0) return true;
  lua_pop(L, 1);
  return false;
}

int LUI_EventLookupFn(lua_State* L) {
  const auto* a = static_cast<const LUILookupArgs*>(lua_touserdata(L, 1));
  // The arguments are reached through the C pointer from here on, so the stack can be emptied and
  // fixed slots used: slot 1 is LUI for a root event and the element otherwise.
  lua_settop(L, 0);
  if (a->mode == LOOKUP_ELEMENT_HANDLER) NoteEventName(L, a->eventName);
  if (a->mode == LOOKUP_ROOT || a->mode == LOOKUP_CACHED) {
    lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
    lua_getfield(L, 1, "roots");
    // If the root is missing, the next lua_getfield raises an error on the nil, which
    // LUI_BeginLookup catches.
    lua_getfield(L, 2, a->rootName);
    lua_getfield(L, 3, "processEvent");
    lua_pushvalue(L, 3);
    if (a->mode == LOOKUP_ROOT) {
      PushNewEvent(L, a->eventName);
    } else {
      // This table is reused from send to send and nothing here clears it, so a field set for one
      // event is still there for the next unless it is overwritten.
      lua_getfield(L, 1, "CachedEvents");
      lua_getfield(L, -1, kCachedEventNames[a->cachedIndex]);
      lua_remove(L, -2);
    }
    return 6;
  }
  LUI_PushElement(a->element, L);
  if (a->mode == LOOKUP_ELEMENT_HANDLER || a->mode == LOOKUP_TRANSITION) {
    lua_getfield(L, 1, "m_eventHandlers");
    if (lua_istable(L, 2)) {
      lua_getfield(L, 2, a->eventName);
    } else {
      lua_pushnil(L);
    }
  } else {
    lua_getfield(L, 1, "processEvent");
  }
  lua_pushvalue(L, 1);
  if (a->mode == LOOKUP_ELEMENT_HANDLER && lua_isnil(L, -2)) {
    // No handler: the event would only be dropped.
    lua_pushnil(L);
    return lua_gettop(L);
  }
  if (a->mode == LOOKUP_TRANSITION) {
    // The one cached table of its kind, a fresh one when the scripts keep none.
    lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
    // LUI is in slot 5 and each further step runs only if the one before gave a table. A cached
    // table found this way is moved down to slot 5; otherwise everything above slot 4 is dropped
    // and a new event is pushed there.
    if (lua_istable(L, -1)) lua_getfield(L, -1, "CachedEvents");
    if (lua_istable(L, -1)) lua_getfield(L, -1, kCachedEventNames[LUI_CACHED_TRANSITION_COMPLETE]);
    if (lua_istable(L, -1)) {
      lua_replace(L, 5);
      lua_settop(L, 5);
    } else {
      lua_settop(L, 4);
      PushNewEvent(L, a->eventName);
    }
    return 5;
  }
  PushNewEvent(L, a->eventName);
  return lua_gettop(L);
}

int LUI_ControllerOfClient(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

bool LUI_BeginLookup(int localClient, const LUILookupArgs& args, lua_State* L) {
  if (!L) return false;
  LUI_Lock("LUI_BeginEvent");
  s_luiEvent.currentEvent = args.mode == LOOKUP_CACHED ? kCachedEventNames[args.cachedIndex]
                            : args.mode == LOOKUP_TRANSITION ? kCachedEventNames[LUI_CACHED_TRANSITION_COMPLETE]
                                                             : args.eventName;
  LUI_SetCurrentClient(localClient);
  // Function, self and event come on top of the slots below: 6 for a root, 5 for a handler, 4 for
  // an element's processEvent.
  const int results = kBelowFunction[args.mode] + 3;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.lookupRef);
  lua_pushlightuserdata(L, const_cast<LUILookupArgs*>(&args));
  const int status = LUI_PCall(L, 1, results);
  if (status != 0) {
    // The call at the end fails on the nils and reports the event.
    s_luiEvent.lookupOutOfMemory = status == LUA_ERRMEM;
    lua_pop(L, 1);
    // As many values as a good lookup leaves, so the pop count of the end function stays right.
    for (int i = 0; i < results; i++) lua_pushnil(L);
  }
  // Of five results, -3 is the handler. Without one the caller makes no end call, so the pushed
  // values and the lock have to be given back here.
  if ((args.mode == LOOKUP_ELEMENT_HANDLER || args.mode == LOOKUP_TRANSITION) && lua_isnil(L, -3)) {
    lua_pop(L, results);
    s_luiEvent.currentEvent = nullptr;
    LUI_Unlock();
    return false;
  }
  return true;
}

// Runs a table helper's setter under a protected call; inside a C function a failure goes on as
// that function's error.
void LUI_ProtectedSet(lua_State* L, int nargs) {
  const int status = LUI_PCall(L, nargs, 0);
  if (status == 0) return;
  // A C function called from Lua runs under an outer call that can take the error, which is still
  // on the stack. Elsewhere there is none to return to, so the error is dropped and the field
  // stays unset.
  if (LUI_InCFunction()) {
    lua_error(L);
    return;
  }
  if (status == LUA_ERRMEM) s_luiEvent.lookupOutOfMemory = true;
  lua_pop(L, 1);
}

// Bits of the setter's mode: a set bit says the slot holds a C string pointer, a clear one that it
// already holds a finished Lua value.
constexpr int SET_KEY_TEXT = 1;
constexpr int SET_VALUE_TEXT = 2;

// (table, key, value, mode): texts arrive as light userdata and become strings here.
int LUI_SetterFn(lua_State* L) {
  const int mode = static_cast<int>(lua_tonumber(L, 4));
  if (mode & SET_KEY_TEXT) {
    // lua_pushstring can run out of memory, so the strings are made here, under LUI_PCall, and not
    // by the code that fills the event.
    lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 2)));
  } else {
    lua_pushvalue(L, 2);
  }
  if (mode & SET_VALUE_TEXT) {
    const char* text = static_cast<const char*>(lua_touserdata(L, 3));
    // A null text is stored as nil, which removes the field or leaves it absent.
    if (text) {
      lua_pushstring(L, text);
    } else {
      lua_pushnil(L);
    }
  } else {
    lua_pushvalue(L, 3);
  }
  lua_settable(L, 1);
  return 0;
}

// (key, key is text, array size, record size) -> key, new table
int LUI_MakerFn(lua_State* L) {
  if (lua_toboolean(L, 2)) {
    lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 1)));
  } else {
    lua_pushvalue(L, 1);
  }
  lua_createtable(L, static_cast<int>(lua_tonumber(L, 3)), static_cast<int>(lua_tonumber(L, 4)));
  return 2;
}

// Leaves the setter, a copy of the table on the top and the key below the value to push.
void LUI_BeginSet(lua_State* L) {
  // The table to fill must be on top. Setter, table, key, value and mode take five slots of the
  // eight reserved.
  lua_checkstack(L, 8);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.setterRef);
  lua_pushvalue(L, -2);
}

void LUI_SetNamed(const char* name, lua_State* L, int mode) {
  // The key bit is added here, so callers pass only the value's mode: 0 becomes 1 and
  // SET_VALUE_TEXT becomes 3.
  lua_pushnumber(L, mode | SET_KEY_TEXT);
  LUI_ProtectedSet(L, 4);
  (void)name;
}

void LUI_Maker(lua_State* L, const void* key, bool keyIsText, int index, int arraySize, int recordSize) {
  lua_checkstack(L, 8);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.makerRef);
  if (keyIsText) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
  } else {
    lua_pushnumber(L, index);
  }
  lua_pushboolean(L, keyIsText);
  lua_pushnumber(L, arraySize);
  lua_pushnumber(L, recordSize);
  const int status = LUI_PCall(L, 4, 2);
  if (status == 0) return;
  if (LUI_InCFunction()) {
    lua_error(L);
    return;
  }
  // The error value gives way to two nils, so the caller still finds the two slots it expects and
  // LUI_SetTable can pop them as usual.
  lua_pop(L, 1);
  lua_pushnil(L);
  lua_pushnil(L);
}

bool LUI_PopupPending() {
  const char* message = Dvar_GetStringByHash(COM_ERROR_MESSAGE_DVAR);
  // A lone semicolon counts as no message.
  return message && message[0] && strcmp(message, ";") != 0;
}

}  // namespace

// ---- sending ----

void LUI_ResetEventState() {
  // Saved so that the helpers from LUI_CreateEventHelpers keep working after a reset. The other
  // fields return to their defaults, the completion resolve among them.
  const int setter = s_luiEvent.setterRef, maker = s_luiEvent.makerRef, lookup = s_luiEvent.lookupRef;
  const int names = s_luiEvent.nameRef, nameCount = s_luiEvent.nameCount;
  // A new state holds none of the old references.
  s_luiEvent = {};
  s_luiEvent.setterRef = setter;
  s_luiEvent.makerRef = maker;
  s_luiEvent.lookupRef = lookup;
  s_luiEvent.nameRef = names;
  s_luiEvent.nameCount = nameCount;
}

void LUI_CreateEventHelpers(lua_State* L) {
  // Making a function allocates, so it is done once per Lua state, and fetching it by reference
  // later does not. This must run before the first event or table helper.
  LUI_PushCFunction(L, LUI_SetterFn);
  s_luiEvent.setterRef = luaL_ref(L, LUA_REGISTRYINDEX);
  LUI_PushCFunction(L, LUI_MakerFn);
  s_luiEvent.makerRef = luaL_ref(L, LUA_REGISTRYINDEX);
  LUI_PushCFunction(L, LUI_EventLookupFn);
  s_luiEvent.lookupRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  s_luiEvent.nameRef = luaL_ref(L, LUA_REGISTRYINDEX);
  s_luiEvent.nameCount = 0;
}

int LUI_GetRecoveryDepth() { return s_luiEvent.recoveryDepth; }

bool LUI_BeginEvent(int localClient, const char* name, lua_State* L) {
  LUILookupArgs args = {LOOKUP_ROOT, nullptr, nullptr, name, 0};
  if (!L) return false;
  args.rootName = LUI_GetRootNameForClient(LUI_ControllerOfClient(localClient));
  return LUI_BeginLookup(localClient, args, L);
}

bool LUI_BeginCachedEvent(int localClient, int cachedIndex, lua_State* L) {
  if (!L || cachedIndex < 0 || cachedIndex > LUI_CACHED_TRANSITION_COMPLETE) return false;
  LUILookupArgs args = {LOOKUP_CACHED, nullptr, nullptr, nullptr, cachedIndex};
  args.rootName = LUI_GetRootNameForClient(LUI_ControllerOfClient(localClient));
  return LUI_BeginLookup(localClient, args, L);
}

bool LUI_BeginElementEvent(int localClient, LUIElement* element, const char* name, lua_State* L) {
  if (!L || !element) return false;
  // Most elements handle few events: an absent handler is seen without a protected call.
  if (PushKeptEventName(L, name)) {
    const bool lacks = LUI_ElementLacksHandler(element, lua_gettop(L), L);
    lua_pop(L, 1);
    if (lacks) {
      // The client is set even though the event is dropped, just as the full lookup would have
      // done.
      LUI_SetCurrentClient(localClient);
      return false;
    }
  }
  return LUI_BeginLookup(localClient, {LOOKUP_ELEMENT_HANDLER, nullptr, element, name, 0}, L);
}

bool LUI_BeginTransitionEvent(int localClient, LUIElement* element, const char* handlerName, lua_State* L) {
  if (!L || !element) return false;
  // handlerName picks the handler, but the event it receives is the shared transition_complete
  // table, or a new event named handlerName when there is no such table.
  return LUI_BeginLookup(localClient, {LOOKUP_TRANSITION, nullptr, element, handlerName, 0}, L);
}

bool LUI_BeginElementProcessEvent(int localClient, LUIElement* element, const char* name, lua_State* L) {
  if (!L || !element) return false;
  return LUI_BeginLookup(localClient, {LOOKUP_ELEMENT_PROCESS, nullptr, element, name, 0}, L);
}

void LUI_ReportError(const char* text, lua_State* L) {
  LUI_ReportMemory();
  // The text belongs to the Lua value on the stack, so that value is popped only after both
  // reports.
  const char* message = lua_tostring(L, -1);
  LUI_DebugPrintf("%s:\n%s\n", text, message ? message : "");
  // An error value that is no text is named by its type on the terminal.
  char type[48];
  if (!message && !lua_isnil(L, -1)) snprintf(type, sizeof(type), "(a %s as the error)", luaL_typename(L, -1));
  LUI_ReportScriptError(text, message ? message : lua_isnil(L, -1) ? "" : type);
  lua_pop(L, 1);
}

// The call uses up function, self and event and leaves one error value if it fails. popCount
// covers the slots below them: 3 for a root, 2 for a handler, 1 for an element's processEvent.
void LUI_CallProtected(int popCount, lua_State* L) {
  // A handler that calls into the engine may run a nested event, which ends by clearing the name.
  const char* eventName = s_luiEvent.currentEvent;
  int status = 0;
  try {
    status = LUI_PCall(L, 2, 0);
  } catch (const ComErrorJump&) {
    // A Com_Error inside the event goes on unreported, with the stack left as it was found.
    lua_pop(L, popCount);
    s_luiEvent.currentEvent = nullptr;
    s_luiEvent.lookupOutOfMemory = false;
    throw;
  }
  // A set-up that ran out of memory fails the call on its nils: the memory error counts.
  if (s_luiEvent.lookupOutOfMemory) status = LUA_ERRMEM;
  s_luiEvent.lookupOutOfMemory = false;
  if (status != 0) {
    char text[256];
    if (eventName) {
      snprintf(text, sizeof(text), "Error processing event %s\n", eventName);
    } else {
      snprintf(text, sizeof(text), "Error processing event\n");
    }
    if (lua_gettop(L) > popCount) {
      LUI_ReportError(text, L);
    } else {
      LUI_ReportMemory();
    }
  }
  lua_pop(L, popCount);
  // Counts nested recoveries. Closing the menus sends closeallmenus, which passes through here too
  // and takes the depth from 1 to 2 and back, so the recovering flag is cleared only when the
  // outermost event reaches 0.
  s_luiEvent.recoveryDepth++;
  s_luiEvent.currentEvent = nullptr;
  if (status == LUA_ERRMEM) {
    s_luiEvent.recoveryDepth--;
    // Only memory and run-time errors reach here: the call has no message handler.
    if (!s_luiEvent.recoveryDepth) s_luiEvent.recovering = false;
    // Lack of memory is not answered by closing menus: the dvar chooses between Com_Error and a
    // restart of LUI.
    if (Dvar_GetBoolByHash(LUI_DVAR_OOM_DROPS)) Com_Error(ERR_DROP, "LUI: Out of memory\n");
    LUI_Restart();
    return;
  }
  // Recovery closes all menus, so it is skipped while an error message is waiting to be shown, and
  // also while another recovery is running.
  if (status == LUA_ERRRUN && !s_luiEvent.recovering && !LUI_PopupPending()) {
    s_luiEvent.recovering = true;
    // A negative current client means none is set, and client 0 is used.
    const int client = LUI_GetCurrentClient() >= 0 ? LUI_GetCurrentClient() : 0;
    LUI_CloseAllMenus(client);
    LUI_ReopenActiveMenu(client);
  }
  if (--s_luiEvent.recoveryDepth == 0) s_luiEvent.recovering = false;
}

void LUI_EndEvent(lua_State* L) {
  LUI_CallProtected(3, L);
  LUI_Unlock();
}

// Also ends a transition event, which has the same two slots below its handler.
void LUI_EndElementEvent(lua_State* L) {
  LUI_CallProtected(2, L);
  LUI_Unlock();
}

void LUI_EndElementProcessEvent(lua_State* L) {
  LUI_CallProtected(1, L);
  LUI_Unlock();
}

void LUI_ReopenActiveMenu(int localClient) {
  int menu = UI_GetActiveMenu(localClient);
  if (menu == LUI_MENU_GAME) menu = UI_GetActiveMenu(localClient);
  UI_SetActiveMenu(localClient, menu);
}

// ---- engine senders ----

namespace {

// The senders are given a controller while the lookup wants a client. A controller without a
// client falls back to client 0.
int LUI_ClientOfController(int controller) {
  const int client = CL_GetLocalClientForController(controller);
  return client >= 0 ? client : 0;
}

}  // namespace

void LUI_OpenMenu(int controller, const char* menu, bool replaceTop, bool exclusive, int immediate, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "restoreMenu", L)) return;
  LUI_SetFieldString("menu", menu, L);
  // Only the value 1 counts as immediate; any other number sends false.
  LUI_SetFieldBool("immediate", immediate == 1, L);
  // An option that is off is left out, so a handler reads nil for it and not false.
  if (replaceTop) LUI_SetFieldBool("replaceTop", true, L);
  if (exclusive) {
    LUI_SetFieldBool("exclusiveController", true, L);
    LUI_SetFieldInt("controller", controller, L);
  }
  LUI_EndEvent(L);
}

void LUI_OpenPopupMenu(int controller, const char* menu, bool exclusive, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "popupmenu", L)) return;
  LUI_SetFieldString("menu", menu, L);
  LUI_SetFieldBool("immediate", true, L);
  if (exclusive) {
    LUI_SetFieldBool("exclusiveController", true, L);
    LUI_SetFieldInt("controller", controller, L);
  }
  LUI_EndEvent(L);
}

void LUI_OpenModalPopupMenu(int controller, const char* menu, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "popupmenu", L)) return;
  LUI_SetFieldString("menu", menu, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_SetFieldBool("isModal", true, L);
  LUI_EndEvent(L);
}

void LUI_OpenOldMenu(int controller, const char* menu, bool ignorePriority, bool replaceTop, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "openOldMenu", L)) return;
  LUI_SetFieldString("menu", menu, L);
  LUI_SetFieldBool("immediate", true, L);
  if (replaceTop) LUI_SetFieldBool("replaceTop", true, L);
  if (ignorePriority) LUI_SetFieldBool("ignorePriority", true, L);
  LUI_EndEvent(L);
}

void LUI_LeaveMenu(int controller, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "leavemenu", L)) return;
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}

void LUI_LeaveNamedMenu(int controller, const char* menu, bool immediate, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "leavemenu", L)) return;
  LUI_SetFieldString("menu", menu, L);
  if (immediate) LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}

void LUI_CloseAllMenus(int localClient) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return;
  // Outside the frontend the event is sent only if the client's controller has a root record of
  // its own. With no record, or with the full root, the function returns without sending.
  if (!LUI_IsFrontend()) {
    const LUIRootRecord* record = LUI_FindRootRecord(LUI_GetRootNameForClient(LUI_ControllerOfClient(localClient)));
    if (!record || record == LUI_GetRootRecord(LUI_ROOT_FULL)) return;
  }
  if (!LUI_BeginEvent(localClient, "closeallmenus", L)) return;
  LUI_SetFieldBool("immediate", true, L);
  LUI_SetFieldBool("dispatchChildren", true, L);
  LUI_EndEvent(L);
}

void LUI_CloseHud(int controller) {
  lua_State* L = LUI_GetLuaState();
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "close_hud", L)) return;
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}

void LUI_GameMessage(int controller, const char* text, bool bold, lua_State* L) {
  if (!LUI_BeginEvent(LUI_ClientOfController(controller), "game_message", L)) return;
  LUI_SetFieldString("message", text, L);
  LUI_SetFieldBool("bold", bold, L);
  LUI_EndEvent(L);
}

void LUI_TogglePauseFromKeyboard(int localClient) {
  lua_State* L = LUI_GetLuaState();
  if (!LUI_BeginEvent(localClient, "toggle_pause", L)) return;
  LUI_SetFieldBool("fromKeyboard", true, L);
  LUI_EndEvent(L);
}

void LUI_SendEvent(int localClient, const char* name) {
  lua_State* L = LUI_GetLuaState();
  // Without a Lua state LUI_BeginEvent returns false, so the event is dropped quietly.
  if (LUI_BeginEvent(localClient, name, L)) LUI_EndEvent(L);
}

void LUI_ActionSlotPressed(int localClient, int index, bool down) {
  lua_State* L = LUI_GetLuaState();
  if (!LUI_BeginEvent(localClient, "action_slot_pressed", L)) return;
  LUI_SetFieldInt("index", index, L);
  LUI_SetFieldBool("down", down, L);
  LUI_EndEvent(L);
}

// ---- table helpers ----

void LUI_PushIndexAndNewTable(int index, int arraySize, int recordSize, lua_State* L) {
  // Key and new table stay on the stack above the parent table. The caller fills the new table and
  // then stores it with LUI_SetTable.
  LUI_Maker(L, nullptr, false, index, arraySize, recordSize);
}

void LUI_PushKeyAndNewTable(const char* key, int arraySize, int recordSize, lua_State* L) {
  LUI_Maker(L, key, true, 0, arraySize, recordSize);
}

void LUI_PushKeyAndEmptyTable(const char* key, lua_State* L) { LUI_Maker(L, key, true, 0, 0, 0); }

void LUI_SetTable(lua_State* L) {
  lua_checkstack(L, 8);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiEvent.setterRef);
  // On entry the stack holds table, key, value. With the setter pushed, -4 is the table; each copy
  // shifts the stack by one, so the same -4 then gives the key and after it the value.
  lua_pushvalue(L, -4);
  lua_pushvalue(L, -4);
  lua_pushvalue(L, -4);
  lua_pushnumber(L, 0);
  LUI_ProtectedSet(L, 4);
  // Key and value go, and the parent table is on top again for the next field.
  lua_pop(L, 2);
}

void LUI_SetFieldBool(const char* name, bool value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_pushboolean(L, value);
  LUI_SetNamed(name, L, 0);
}

void LUI_SetFieldInt(const char* name, int value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  // The value passes through float, which holds whole numbers exactly up to 16777216.
  lua_pushnumber(L, static_cast<float>(value));
  LUI_SetNamed(name, L, 0);
}

void LUI_SetFieldFloat(const char* name, float value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_pushnumber(L, value);
  LUI_SetNamed(name, L, 0);
}

void LUI_SetFieldString(const char* name, const char* value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_pushlightuserdata(L, const_cast<char*>(value));
  LUI_SetNamed(name, L, SET_VALUE_TEXT);
}

void LUI_SetFieldNil(const char* name, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_pushnil(L);
  LUI_SetNamed(name, L, 0);
}

void LUI_SetFieldLightUserdata(const char* name, void* pointer, lua_State* L) {
  // A null pointer stores nothing: it raises an error inside a C function called from Lua and is
  // passed over elsewhere.
  if (!pointer) {
    if (LUI_InCFunction()) LUI_RaiseEmptyError(L);
    return;
  }
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  lua_pushlightuserdata(L, pointer);
  LUI_SetNamed(name, L, 0);
}

void LUI_SetFieldElement(const char* name, LUIElement* element, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushlightuserdata(L, const_cast<char*>(name));
  LUI_PushElement(element, L);
  LUI_SetNamed(name, L, 0);
}

void LUI_SetArrayInt(int index, int value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushnumber(L, static_cast<float>(index));
  lua_pushnumber(L, static_cast<float>(value));
  // The key is a number, so the mode is pushed here directly; LUI_SetNamed would add the bit for a
  // text key.
  lua_pushnumber(L, 0);
  LUI_ProtectedSet(L, 4);
}

void LUI_SetArrayString(int index, const char* value, lua_State* L) {
  LUI_BeginSet(L);
  lua_pushnumber(L, static_cast<float>(index));
  lua_pushlightuserdata(L, const_cast<char*>(value));
  lua_pushnumber(L, SET_VALUE_TEXT);
  LUI_ProtectedSet(L, 4);
}

void LUI_SetBlurPass(bool flag) { s_luiEvent.blurPass = flag; }
bool LUI_GetBlurPass() { return s_luiEvent.blurPass; }

// ---- roots ----

void LUI_BuildRootProjection(float left, float top, float right, float bottom, float* outTop, float* outBottom,
                             float* matrix) {
  *outTop = top;
  *outBottom = bottom;
  Mat44 perspective;
  const float height = bottom - top;
  // The vertical tangent is fixed and the horizontal one follows the rectangle's shape: 1280 by
  // 720 gives 0.26602155 * 1280 / 720, about 0.473. A zero height uses the same tangent for both.
  const float tanX = height != 0.0f ? LUI_ROOT_TAN_HALF * (right - left) / height : LUI_ROOT_TAN_HALF;
  Mat44_Perspective(tanX, LUI_ROOT_TAN_HALF, 2.0f, 100.0f, perspective);
  // The record holds the transposed matrix, and its inverse is later taken from that form.
  Mat44_Transpose(perspective, reinterpret_cast<float(*)[4]>(matrix));
}

// Pushes LUI.roots[name] (nil when any step is missing).
void LUI_PushRootEntry(lua_State* L, const char* name) {
  // Each step removes the parent below its result, so every path adds exactly one value to the
  // stack.
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "roots");
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, name);
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

// The root's entry stays on the stack, as nil when it is missing, and the caller has to pop it.
// The data pointer is null when there is no root.
LUIElement* LUI_PushRootElement(lua_State* L, const char* name, LUIRootData** data) {
  LUI_PushRootEntry(L, name);
  LUIElement* root = LUI_ToElement(L, -1);
  *data = nullptr;
  if (root) {
    lua_getfield(L, -1, "m_userData");
    *data = LUI_ToRootData(L, -1);
    lua_pop(L, 1);
  }
  return root;
}

namespace {

// Handed to the protected root functions as light userdata. A controllerIndex of 0xFFFFFFFF means
// that no m_controllerIndex is written.
struct LUIRootArgs {
  const char* name;
  float left, top, right, bottom;
  uint32_t controllerIndex;
  bool newFailed;
  float* projection;
  float horizontalStretch;
};

int LUI_RootNewFn(lua_State* L) {
  const auto* a = static_cast<const LUIRootArgs*>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  lua_getfield(L, -1, "UIRoot");
  lua_getfield(L, -1, "new");
  lua_pushstring(L, a->name);
  // No result is taken from the script's constructor; later steps look the root up by name under
  // LUI.roots.
  lua_call(L, 1, 0);
  return 0;
}

int LUI_RootSetupFn(lua_State* L) {
  const auto* a = static_cast<const LUIRootArgs*>(lua_touserdata(L, 1));
  if (!LUI_SetRootRect(a->name, a->left, a->top, a->right, a->bottom, a->projection, a->horizontalStretch, L)) return 0;
  if (a->controllerIndex != 0xFFFFFFFFu) {
    LUI_PushRootEntry(L, a->name);
    lua_pushnumber(L, static_cast<float>(a->controllerIndex));
    lua_setfield(L, -2, "m_controllerIndex");
    lua_pop(L, 1);
  }
  return 0;
}

int LUI_GetRootFn(lua_State* L) {
  auto* out = static_cast<std::pair<const char*, LUIElement*>*>(lua_touserdata(L, 1));
  LUI_PushRootEntry(L, out->first);
  out->second = LUI_ToElement(L, -1);
  return 0;
}

int LUI_GetRootDataFn(lua_State* L) {
  auto* out = static_cast<std::pair<const char*, LUIRootData*>*>(lua_touserdata(L, 1));
  LUI_PushRootEntry(L, out->first);
  // Indexing a missing root would raise an error, so the result just stays null.
  if (lua_isnil(L, -1)) return 0;
  lua_getfield(L, -1, "m_userData");
  out->second = LUI_ToRootData(L, -1);
  return 0;
}

void LUI_RunRootFn(lua_State* L, lua_CFunction fn, void* args, const char* errorText) {
  // Both branches below take the error value off, so the stack is level again after a failure.
  if (LUI_CPCall(L, fn, args) == 0) return;
  if (errorText) {
    LUI_ReportError(errorText, L);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

void LUI_CreateRoot(const char* name, float left, float top, float right, float bottom, LUIRootRecord* record,
                    float horizontalStretch, lua_State* L) {
  // Unlike LUI_CreateRootForRecord this does not call LUI_BuildRootProjection; it works with the
  // projection already in the record.
  LUIRootArgs args = {name, left, top, right, bottom, 0xFFFFFFFFu, false, record->projection, horizontalStretch};
  LUI_RunRootFn(L, LUI_RootNewFn, &args, "Error creating root");
  LUI_RunRootFn(L, LUI_RootSetupFn, &args, nullptr);
  Mat44_Inverse(reinterpret_cast<float(*)[4]>(record->projection), reinterpret_cast<float(*)[4]>(record->inverse));
}

void LUI_CreateRootForRecord(LUIRootRecord* record, float left, float top, float right, float bottom,
                             float horizontalStretch, uint32_t controllerIndex) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return;
  // Marked before the scripts run, so a root whose creation fails is not tried again by
  // LUI_CreateClientRoot while the mark stands.
  record->created = 1;
  float outTop, outBottom;
  // The set-up below gets a pointer to this matrix, so it must be filled first. The inverse is
  // taken last, from the same matrix.
  LUI_BuildRootProjection(left, top, right, bottom, &outTop, &outBottom, record->projection);
  LUIRootArgs args = {record->name, left, top, right, bottom, controllerIndex, false, record->projection,
                      horizontalStretch};
  LUI_RunRootFn(L, LUI_RootNewFn, &args, "Error creating root");
  LUI_RunRootFn(L, LUI_RootSetupFn, &args, nullptr);
  Mat44_Inverse(reinterpret_cast<float(*)[4]>(record->projection), reinterpret_cast<float(*)[4]>(record->inverse));
}

LUIElement* LUI_GetRootElement(const char* name, lua_State* L) {
  std::pair<const char*, LUIElement*> out = {name, nullptr};
  // Restoring the height removes whatever the call left behind, an error value included.
  const int top = lua_gettop(L);
  if (LUI_CPCall(L, LUI_GetRootFn, &out) != 0) out.second = nullptr;
  lua_settop(L, top);
  return out.second;
}

LUIRootData* LUI_GetRootData(const char* name, lua_State* L) {
  std::pair<const char*, LUIRootData*> out = {name, nullptr};
  const int top = lua_gettop(L);
  if (LUI_CPCall(L, LUI_GetRootDataFn, &out) != 0) out.second = nullptr;
  lua_settop(L, top);
  return out.second;
}

namespace {

// Each value falls back by itself: 1280, 720 and 1 are used where the config is missing or holds
// nothing usable.
void LUI_DisplaySize(float* width, float* height, float* aspect) {
  const GfxVidConfig* vid = R_GetVidConfig();
  *width = vid && vid->displayWidth ? static_cast<float>(vid->displayWidth) : 1280.0f;
  *height = vid && vid->displayHeight ? static_cast<float>(vid->displayHeight) : 720.0f;
  *aspect = vid && vid->pixelAspect > 0.0f ? vid->pixelAspect : 1.0f;
}

}  // namespace

void LUI_CreateClientRoot() {
  LUI_Lock("LUI_CreateClientRoot");
  LUIRootRecord* record = LUI_GetRootRecord(LUI_ROOT_CLIENT);
  // Written before the test, so the record has its name even when the root is not created in this
  // call.
  snprintf(record->name, sizeof(record->name), "UIRoot%d", 0);
  // The created mark lets this be called again without making a second root. The root is made only
  // while client 0 is the primary client and uses controller 0.
  if (LUI_GetLuaState() && !record->created && CL_IsPrimaryLocalClient(0) && CL_GetLocalClientControllerIndex(0) == 0) {
    float width, height, aspect;
    LUI_DisplaySize(&width, &height, &aspect);
    // The width is stretched by the pixel aspect: 1440 pixels at an aspect of 1.25 become 1800
    // units.
    LUI_CreateRootForRecord(record, 0, 0, width * aspect, height, aspect, 0);
  }
  LUI_Unlock();
}

void LUI_CreateStartRoots() {
  float width, height, aspect;
  LUI_DisplaySize(&width, &height, &aspect);
  // The full root is tied to no controller, hence the index with all bits set.
  LUI_CreateRootForRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, width * aspect, height, aspect, 0xFFFFFFFFu);
  LUI_CreateClientRoot();
}

// ---- completion resolve ----

namespace {

int LUI_ResolveFn(lua_State* L) {
  const int* args = static_cast<const int*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, args[0]);
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(args[1])));
  // The function is already on the stack, so giving up its reference cannot free it, and a
  // callback that fails leaves no reference behind.
  luaL_unref(L, LUA_REGISTRYINDEX, args[0]);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

void LUI_SetCompletionResolve(int reference, int value) {
  // LUI_RunCompletionResolve looks for this text before it touches the stored reference.
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "luiresolve");
  s_luiEvent.resolveRef = reference;
  s_luiEvent.resolveValue = value;
}

int LUI_GetCompletionResolveRef() { return s_luiEvent.resolveRef; }

void LUI_ClearCompletionResolve() {
  Dvar_SetStringByHash(LUI_DVAR_COMPLETION_RESOLVE, "", "");
  // The function goes with its resolve; without a state the reference went with the state.
  lua_State* L = LUI_GetLuaState();
  if (L && s_luiEvent.resolveRef != LUA_NOREF && s_luiEvent.resolveRef != LUA_REFNIL) {
    luaL_unref(L, LUA_REGISTRYINDEX, s_luiEvent.resolveRef);
  }
  s_luiEvent.resolveRef = LUA_NOREF;
  s_luiEvent.resolveValue = 0;
}

bool LUI_RunCompletionResolve() {
  const char* action = Dvar_GetStringByHash(LUI_DVAR_COMPLETION_RESOLVE);
  // The comparison ignores case. With any other action in the dvar the stored callback is left as
  // it is.
  if (!action || I_stricmp(action, "luiresolve") != 0) return false;
  lua_State* L = LUI_GetLuaState();
  if (!L) return false;
  LUI_Lock("LUI_RunCompletionResolve");
  bool ok = false;
  if (s_luiEvent.resolveRef != LUA_NOREF) {
    // The reference goes before the call: a callback that sets a new one keeps it.
    const int args[2] = {s_luiEvent.resolveRef, s_luiEvent.resolveValue};
    // With the field set to none, LUI_ClearCompletionResolve does not release the reference.
    // LUI_ResolveFn still needs it and releases it through the copy in args.
    s_luiEvent.resolveRef = LUA_NOREF;
    LUI_ClearCompletionResolve();
    ok = LUI_CPCall(L, LUI_ResolveFn, const_cast<int*>(args)) == 0;
    if (!ok) LUI_ReportError("Error running the completion resolve", L);
  }
  LUI_Unlock();
  return ok;
}

// ---- root sizes ----

void LUI_RootPixelsToCentredUnits(const char* rootName, float x, float y, float* outX, float* outY, lua_State* L) {
  const LUIRootData* data = LUI_GetRootData(rootName, L);
  *outX = *outY = 0.0f;
  if (!data) return;
  // Root pixels are scaled to view units and the origin moves to the middle. On a root 1920 wide
  // with a view 1280 wide, x 0 gives -640, 960 gives 0 and 1920 gives 640.
  const float width = data->rootRight - data->rootLeft;
  const float height = data->rootBottom - data->rootTop;
  // An empty root would divide by zero, so both results stay 0.
  if (width <= 0.0f || height <= 0.0f) return;
  *outX = x / width * data->viewWidth - data->viewWidth / 2;
  *outY = y / height * data->viewHeight - data->viewHeight / 2;
}

// A resize gives the root a new projection and a new data record.
void LUI_SetupRootRecord(LUIRootRecord* record, float left, float top, float right, float bottom,
                         float horizontalStretch) {
  float outTop, outBottom;
  LUI_BuildRootProjection(left, top, right, bottom, &outTop, &outBottom, record->projection);
  // Without a Lua state only the record's two matrices are renewed.
  if (lua_State* L = LUI_GetLuaState()) {
    LUIRootArgs args = {record->name, left, top, right, bottom, 0xFFFFFFFFu, false, record->projection,
                        horizontalStretch};
    LUI_RunRootFn(L, LUI_RootSetupFn, &args, nullptr);
  }
  Mat44_Inverse(reinterpret_cast<float(*)[4]>(record->projection), reinterpret_cast<float(*)[4]>(record->inverse));
}

void LUI_SetupRoots() {
  LUI_Lock("LUI_SetupRoots");
  // Collecting first gives back unreferenced memory before the new data records are made.
  if (lua_State* L = LUI_GetLuaState()) LUI_FullCollect(L);
  LUIRootRecord* client = LUI_GetRootRecord(LUI_ROOT_CLIENT);
  snprintf(client->name, sizeof(client->name), "UIRoot%d", 0);
  float width, height, aspect;
  LUI_DisplaySize(&width, &height, &aspect);
  // The client root is resized only once it has been created, while the full root is set up on
  // each call.
  if (client->created) LUI_SetupRootRecord(client, 0, 0, width * aspect, height, aspect);
  LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, width * aspect, height, aspect);
  LUI_Unlock();
}
