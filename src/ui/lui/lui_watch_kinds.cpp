#include "ui/lui/lui_watch_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/math/math_random.h"
#include "core/text/q_string.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking.h"
#include "playerdata/live_storage.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_element_kinds.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch.h"

namespace {

constexpr int32_t LUI_COUNTDOWN_ALERT_MS = 30000;
constexpr int LUI_COUNTDOWN_TEXT_SIZE = 10;
constexpr int LUI_BIND_TEXT_SIZE = 128;
constexpr int LUI_TECHY_MAX_DIGITS = 255;
constexpr uint32_t LUI_SECONDS_PER_DAY = 86400;

// ---- the element's Lua object ----

// The fields every frame reads, interned once per script state: no hashing per element.
enum LUIKindKey { KEY_FROZEN, KEY_DECIMALS, KEY_KNOWN_VALUE, KEY_INIT_DONE, KEY_TEXT_FORMAT, KEY_NEW_INDEX, KEY_COUNT };
const char* const kKindKeys[KEY_COUNT] = {"m_frozen",   "m_decimals", "m_knownValue",
                                          "m_initDone", "textFormat", "__newindex"};
int s_kindKeyRefs[KEY_COUNT] = {LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF};

// The field of the object at index pushed.
void GetKey(lua_State* L, int object, LUIKindKey key) {
  if (s_kindKeyRefs[key] == LUA_NOREF) {
    lua_getfield(L, object, kKindKeys[key]);
    return;
  }
  object = object > 0 ? object : lua_gettop(L) + object + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[key]);
  lua_gettable(L, object);
}

// The object's field pushed on the stack above the object; both are popped by the caller.
void PushField(LUIElement* e, const char* name, lua_State* L) {
  LUI_PushElement(e, L);
  lua_getfield(L, -1, name);
}

void PushKeyField(LUIElement* e, LUIKindKey key, lua_State* L) {
  LUI_PushElement(e, L);
  GetKey(L, -1, key);
}

bool KeyTruth(LUIElement* e, LUIKindKey key, lua_State* L) {
  PushKeyField(e, key, L);
  const bool truth = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return truth;
}

// A number field (nil and other types read as 0), truncated.
int32_t FieldInt(LUIElement* e, const char* name, lua_State* L) {
  PushField(e, name, L);
  const int32_t value = LUI_TruncToInt(static_cast<float>(lua_tonumber(L, -1)));
  lua_pop(L, 2);
  return value;
}

// A field that must be nil (fallback) or a number; another type raises the empty error.
float StrictFieldNumber(LUIElement* e, const char* name, float fallback, lua_State* L) {
  PushField(e, name, L);
  float value = fallback;
  if (lua_type(L, -1) == LUA_TNUMBER) {
    value = static_cast<float>(lua_tonumber(L, -1));
  } else if (!lua_isnil(L, -1)) {
    lua_pop(L, 2);
    LUI_RaiseEmptyError(L);
  }
  lua_pop(L, 2);
  return value;
}

void SetFieldValue(LUIElement* e, const char* name, lua_State* L) {
  // The value is on the top of the stack.
  LUI_PushElement(e, L);
  lua_insert(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void SetFieldNumber(LUIElement* e, const char* name, float value, lua_State* L) {
  lua_pushnumber(L, value);
  SetFieldValue(e, name, L);
}

void SetFieldBoolean(LUIElement* e, const char* name, bool value, lua_State* L) {
  lua_pushboolean(L, value ? 1 : 0);
  SetFieldValue(e, name, L);
}

// Calls the element's handler of an event without fields.
void SendPlainEvent(int localClient, LUIElement* e, const char* name, lua_State* L) {
  if (LUI_BeginElementEvent(localClient, e, name, L)) LUI_EndElementEvent(L);
}

// ---- kind data: the first half-word the watch id, the second the index and the switch ----

uint16_t WatchId(const LUIElement* e) { return static_cast<uint16_t>(e->props.spacing); }
int WatchIndex(const LUIElement* e) { return static_cast<int>((e->props.spacing >> 16) & LUI_WATCH_INDEX_MASK); }
bool WatchSwitch(const LUIElement* e) { return ((e->props.spacing >> 16) & LUI_WATCH_SWITCH_BIT) != 0; }
void SetWatchId(LUIElement* e, int id) {
  e->props.spacing = (e->props.spacing & 0xffff0000u) | (static_cast<uint32_t>(id) & 0xffffu);
}

// A row's element: without a live one the row raises, before anything changes.
LUIElement* ElementArg(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  return e;
}

// The watch named by argument 2 (a text or a number as its text); another type raises.
int WatchNameArg(lua_State* L) {
  const int type = lua_type(L, 2);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) LUI_RaiseEmptyError(L);
  return LUI_FindIntWatch(LUI_ToStringArg(L, 2));
}

void InstallKind(LUIElement* e, LUIDrawFunc draw, LUIUpdateFunc update) {
  if (draw) e->drawFunc = draw;
  e->updateFunc = update;
  LUI_UnsettleElement(e);
}

// ---- updates ----

void UpdateCountdown(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                     lua_State* L) {
  const bool frozen = KeyTruth(e, KEY_FROZEN, L);
  const bool decimals = KeyTruth(e, KEY_DECIMALS, L);
  if (!frozen) {
    const uint32_t end = LUI_GetCountdownEndTime(localClient, e);
    const int32_t remaining = static_cast<int32_t>(end - static_cast<uint32_t>(LUI_GetServerTime(localClient)));
    // The element's first kind word keeps the remaining time shown last, 0 for none.
    uint32_t& lastRemaining = e->kindWord0;
    const int32_t last = static_cast<int32_t>(lastRemaining);
    char text[LUI_COUNTDOWN_TEXT_SIZE];
    if (remaining < 1) {
      if (last != 0) SendPlainEvent(localClient, e, "timeout", L);
      LUI_SetElementText(e, decimals ? "0:00.0" : "0:00", L);
      lastRemaining = 0;
    } else {
      if (last > LUI_COUNTDOWN_ALERT_MS && remaining < LUI_COUNTDOWN_ALERT_MS) {
        SendPlainEvent(localClient, e, "time30sec", L);
      } else if (last < remaining) {
        SendPlainEvent(localClient, e, "timeReset", L);
      }
      const int32_t s = remaining / 1000;
      const int32_t m = s / 60;
      if (m == 0 && s < 30 && decimals) {
        I_snprintf(text, sizeof(text), "0:%02d.%d", s, (remaining - 1000 * s) / 100);
      } else {
        I_snprintf(text, sizeof(text), "%d:%02d", m, s - 60 * m);
      }
      LUI_SetElementText(e, text, L);
      lastRemaining = static_cast<uint32_t>(remaining);
    }
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void UpdateLongCountdown(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                         lua_State* L) {
  char text[LUI_COUNTDOWN_TEXT_SIZE];
  LUI_LongCountdownText(e->props.spacing, LiveStorage_GetServerTime(), text);
  LUI_SetElementText(e, text, L);
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

// A watched number reads two fields of its Lua object every frame, which costs as much as the
// script the watch saves. Its kind words keep what the fields hold instead: the first the known
// value as read back, the last whether that copy holds and the init flag. The object's writes go
// through a hook that drops the copy when a script stores either field, so the fields stay what
// is compared.
constexpr uint32_t WATCH_COPY_VALID = 0x1;
constexpr uint32_t WATCH_COPY_INIT_DONE = 0x2;
constexpr uint32_t WATCH_COPY_HOOKED = 0x4;  // the hook is the object's __newindex

void UpdateIntWatch(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                    lua_State* L);

// The object's field stores: (object, key, value), the field table and the two keys as upvalues.
// Called by Lua without the engine's guard: it raises nothing of its own.
int LUI_WatchedFieldStoreFn(lua_State* L) {
  if (lua_rawequal(L, 2, lua_upvalueindex(2)) || lua_rawequal(L, 2, lua_upvalueindex(3))) {
    LUIElement* e = LUI_ToElement(L, 1);
    if (e && e->updateFunc == UpdateIntWatch) e->kindWord7 &= ~WATCH_COPY_VALID;
  }
  lua_settop(L, 3);
  // As a table __newindex stores: through the table's own metatable, if any.
  lua_settable(L, lua_upvalueindex(1));
  return 0;
}

// The hook becomes the object's __newindex when that is still its field table.
bool HookFieldStores(LUIElement* e, lua_State* L) {
  for (LUIKindKey key : {KEY_KNOWN_VALUE, KEY_INIT_DONE, KEY_NEW_INDEX}) {
    if (s_kindKeyRefs[key] == LUA_NOREF) return false;
  }
  const int top = lua_gettop(L);
  LUI_PushElement(e, L);
  bool hooked = false;
  if (lua_getmetatable(L, -1)) {
    const int meta = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_NEW_INDEX]);
    lua_pushvalue(L, -1);
    lua_rawget(L, meta);
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_KNOWN_VALUE]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_INIT_DONE]);
      lua_pushcclosure(L, LUI_WatchedFieldStoreFn, 3);
      lua_rawset(L, meta);
      hooked = true;
    } else {
      hooked = lua_tocfunction(L, -1) == LUI_WatchedFieldStoreFn;  // set up before
    }
  }
  lua_settop(L, top);
  return hooked;
}

// The field table behind the hook pushed, or false when the object's __newindex is no longer
// the hook (nothing pushed then).
bool PushHookedFields(LUIElement* e, lua_State* L) {
  const int top = lua_gettop(L);
  LUI_PushElement(e, L);
  if (lua_getmetatable(L, -1)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_NEW_INDEX]);
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) == LUI_WatchedFieldStoreFn) {
      lua_getupvalue(L, -1, 1);
      lua_replace(L, top + 1);
      lua_settop(L, top + 1);
      return true;
    }
  }
  lua_settop(L, top);
  return false;
}

// The watched number's own stores, as the hook would make them but keeping the copy: the caller
// sets it after them.
void StoreWatchFields(LUIElement* e, int32_t value, bool setInitDone, lua_State* L) {
  if (!(e->kindWord7 & WATCH_COPY_HOOKED) || !PushHookedFields(e, L)) {
    // A script replaced the hook: its stores can no longer be seen, so nothing is copied.
    e->kindWord7 = 0;
    SetFieldNumber(e, "m_knownValue", static_cast<float>(value), L);
    if (setInitDone) SetFieldBoolean(e, "m_initDone", true, L);
    return;
  }
  const int fields = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_KNOWN_VALUE]);
  lua_pushnumber(L, static_cast<float>(value));
  lua_settable(L, fields);
  if (setInitDone) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_kindKeyRefs[KEY_INIT_DONE]);
    lua_pushboolean(L, 1);
    lua_settable(L, fields);
  }
  lua_settop(L, fields - 1);
}

void UpdateIntWatch(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                    lua_State* L) {
  int32_t value = 0;
  if (LUI_GetIntWatch(localClient, WatchId(e), WatchIndex(e), &value)) {
    uint32_t& copy = e->kindWord7;
    int32_t known;
    bool initDone;
    if (copy & WATCH_COPY_VALID) {
      known = static_cast<int32_t>(e->kindWord0);
      initDone = (copy & WATCH_COPY_INIT_DONE) != 0;
    } else {
      LUI_PushElement(e, L);
      GetKey(L, -1, KEY_KNOWN_VALUE);
      GetKey(L, -2, KEY_INIT_DONE);
      known = LUI_TruncToInt(static_cast<float>(lua_tonumber(L, -2)));
      initDone = lua_toboolean(L, -1) != 0;
      lua_pop(L, 3);
    }
    const bool alert = value != known || !initDone;
    if (alert) StoreWatchFields(e, value, !initDone, L);
    if (copy & WATCH_COPY_HOOKED) {
      // What the fields hold now, as they would be read back; the handler may store them again.
      e->kindWord0 = static_cast<uint32_t>(alert ? LUI_TruncToInt(static_cast<float>(value)) : known);
      copy = WATCH_COPY_HOOKED | WATCH_COPY_VALID | (alert || initDone ? WATCH_COPY_INIT_DONE : 0);
    }
    if (alert && LUI_BeginElementEvent(localClient, e, "int_watch_alert", L)) {
      LUI_SetFieldInt("oldValue", known, L);
      LUI_SetFieldInt("newValue", value, L);
      LUI_EndElementEvent(L);
    }
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void UpdateScorebar(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                    lua_State* L) {
  const int id = WatchId(e);
  // A watch without a value counts as 0.
  int32_t value = 0;
  LUI_GetIntWatch(localClient, id, 0, &value);
  const float width = StrictFieldNumber(e, "m_maxWidth", 1.0f, L);
  float maximum = 0.0f;
  if (id == LUI_WATCH_CLIP_AMMO_LEFT || id == LUI_WATCH_CLIP_AMMO_RIGHT) {
    int32_t clip = 0;
    LUI_GetIntWatch(localClient, LUI_WATCH_CLIP_AMMO_MAX, 0, &clip);
    maximum = static_cast<float>(clip);
  } else {
    maximum = StrictFieldNumber(e, "m_maxScore", 0.0f, L);
  }
  const float x = LUI_ScorebarWidth(value, maximum, width);
  bool changed = std::floor(x) != std::floor(e->props.right - e->props.left);
  if (!changed && e->parent && !(e->parent->props.flags & LUI_FLAG_LAYOUT_CACHED)) changed = true;
  const bool cached = (e->props.flags & LUI_FLAG_LAYOUT_CACHED) != 0;
  e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  if (!changed && cached) {
    LUI_UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L);
    return;
  }
  if (e->props.leftAnchor == e->props.rightAnchor) LUI_RaiseEmptyError(L);
  if (e->props.rightAnchor) {
    e->props.left = e->props.right - x;
  } else {
    e->props.right = e->props.left + x;
  }
  LUI_ComputeRect(e, &e->props);
  if (e->fromState && e->toState) LUI_AdvanceAnimation(e, gameDelta, realDelta, L);
  LUI_ComputeScreenRect(e, root, L);
  // A bar that changed while cached is laid out once more next frame.
  if (cached) e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  LUI_UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L);
}

int32_t RandomSpan(int32_t low, int32_t high) {
  return static_cast<int32_t>(std::floor(Math_RandomUnit() * static_cast<float>(high - low) + 0.5f)) + low;
}

void UpdateTechyDigits(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                       lua_State* L) {
  int32_t digits = FieldInt(e, "digits", L);
  const int32_t longWait = FieldInt(e, "longWait", L);
  const int32_t shortWait = FieldInt(e, "m_shortWait", L);
  const int32_t pulsesDone = FieldInt(e, "m_pulsesDone", L);
  int32_t pulsesTotal = FieldInt(e, "m_pulsesTotal", L);
  const uint32_t lastUpdated = static_cast<uint32_t>(FieldInt(e, "m_lastUpdated", L));
  const uint32_t now = Sys_GetTimeMs();
  const int32_t elapsed = static_cast<int32_t>(now - lastUpdated);
  if (elapsed > longWait || (pulsesDone >= 1 && elapsed > shortWait)) {
    // Scripts may leave the counts at 0 or past the text's room.
    digits = digits < 1 ? 1 : (digits > LUI_TECHY_MAX_DIGITS ? LUI_TECHY_MAX_DIGITS : digits);
    if (pulsesTotal < 1) pulsesTotal = 1;
    char text[LUI_TECHY_MAX_DIGITS + 1];
    LUI_TechyDigitsText(digits, Matchmaking_ServerAssignedFlag(), text);
    LUI_SetElementText(e, text, L);
    SetFieldNumber(e, "m_lastUpdated", static_cast<float>(now), L);
    const int32_t done = (pulsesDone + 1) % pulsesTotal;
    SetFieldNumber(e, "m_pulsesDone", static_cast<float>(done), L);
    if (done == 0) {
      int32_t total = RandomSpan(FieldInt(e, "pulsesMin", L), FieldInt(e, "pulsesMax", L));
      if (total < 1) total = 1;
      SetFieldNumber(e, "m_pulsesTotal", static_cast<float>(total), L);
    }
    SetFieldNumber(e, "m_shortWait",
                   static_cast<float>(RandomSpan(FieldInt(e, "shortWaitMin", L), FieldInt(e, "shortWaitMax", L))), L);
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void UpdateBindImage(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                     lua_State* L) {
  const Material* material = nullptr;
  if (LUI_GetMaterialWatch(localClient, WatchId(e), WatchIndex(e), &material) && material) {
    const Material* old = e->props.material;
    const char* oldName = old ? R_GetMaterialName(old) : nullptr;
    const char* newName = R_GetMaterialName(material);
    if (strcmp(oldName ? oldName : "", newName ? newName : "") != 0) {
      LUI_InvalidateLayout(e);
      e->props.material = material;
      if (WatchSwitch(e) && LUI_BeginElementEvent(localClient, e, "material_bind_change", L)) {
        LUI_SetFieldLightUserdata("oldValue", const_cast<Material*>(old), L);
        LUI_SetFieldLightUserdata("newValue", const_cast<Material*>(material), L);
        LUI_EndElementEvent(L);
      }
    }
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void UpdateBindText(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                    lua_State* L) {
  PushKeyField(e, KEY_TEXT_FORMAT, L);
  const int type = lua_type(L, -1);
  char format[LUI_BIND_TEXT_SIZE];
  I_strncpy(format, type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "%d", sizeof(format));
  lua_pop(L, 2);
  char text[LUI_BIND_TEXT_SIZE];
  int32_t value = 0;
  if (LUI_GetIntWatch(localClient, WatchId(e), WatchIndex(e), &value)) {
    LUI_FormatWatchNumber(format, value, text, sizeof(text));
  } else if (!LUI_GetTextWatch(localClient, WatchId(e), WatchIndex(e), text)) {
    text[0] = '\0';
  }
  LUI_SetElementText(e, text, L);
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

}  // namespace

void LUI_InternWatchKindKeys(lua_State* L) {
  for (int i = 0; i < KEY_COUNT; i++) {
    lua_pushstring(L, kKindKeys[i]);
    s_kindKeyRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

// ---- rows ----

int LUI_SetupUICountdownRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  if (count == 2) LUI_CheckNumberArg(L, 2);
  LUIElement* e = ElementArg(L);
  InstallKind(e, LUI_DrawTextKind, UpdateCountdown);
  e->props.spacing = count == 2 ? static_cast<uint32_t>(LUI_ToIntArg(L, 2)) : 0;
  e->kindWord0 = 0;
  return 0;
}

int LUI_SetupUILongCountdownRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  LUIElement* e = ElementArg(L);
  InstallKind(e, LUI_DrawTextKind, UpdateLongCountdown);
  e->props.spacing = 0;
  return 0;
}

int LUI_SetupUIIntWatchRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 3) LUI_RaiseEmptyError(L);
  LUIElement* e = ElementArg(L);
  const int id = WatchNameArg(L);
  // A bad index raises before anything changes.
  if (count == 3 && !lua_isnil(L, 3)) LUI_CheckNumberArg(L, 3);
  InstallKind(e, nullptr, UpdateIntWatch);
  SetWatchId(e, id);
  LUI_ReadWatchIndexArgument(3, e, L);
  SetFieldNumber(e, "m_knownValue", 0.0f, L);
  SetFieldBoolean(e, "m_initDone", false, L);
  e->kindWord0 = 0;
  e->kindWord7 = HookFieldStores(e, L) ? WATCH_COPY_HOOKED | WATCH_COPY_VALID : 0;
  return 0;
}

int LUI_SetupUIScorebarRow(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = ElementArg(L);
  // The kind is installed before the name is tested.
  InstallKind(e, LUI_DrawImageKind, UpdateScorebar);
  SetWatchId(e, WatchNameArg(L));
  return 0;
}

int LUI_SetupTechyDigitsRow(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUIElement* e = ElementArg(L);
  InstallKind(e, LUI_DrawTextKind, UpdateTechyDigits);
  SetFieldNumber(e, "m_lastUpdated", 0.0f, L);
  SetFieldNumber(e, "m_shortWait", 0.0f, L);
  SetFieldNumber(e, "m_pulsesDone", -1.0f, L);
  SetFieldNumber(e, "m_pulsesTotal", 1.0f, L);
  return 0;
}

int LUI_SetupUIBindImageRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 4) LUI_RaiseEmptyError(L);
  LUIElement* e = ElementArg(L);
  InstallKind(e, LUI_DrawImageKind, UpdateBindImage);
  SetWatchId(e, WatchNameArg(L));
  LUI_ReadWatchIndexArgument(3, e, L);
  LUI_ReadWatchSwitchArgument(4, e, L);
  return 0;
}

int LUI_SetupUIBindTextRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 4) LUI_RaiseEmptyError(L);
  LUIElement* e = ElementArg(L);
  InstallKind(e, LUI_DrawTextKind, UpdateBindText);
  SetWatchId(e, WatchNameArg(L));
  if (count >= 3 && (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER)) {
    lua_pushstring(L, LUI_ToStringArg(L, 3));
    SetFieldValue(e, "textFormat", L);
  }
  LUI_ReadWatchIndexArgument(4, e, L);
  return 0;
}

uint32_t LUI_GetCountdownEndTime(int localClient, const LUIElement* e) {
  return e->props.spacing ? e->props.spacing : static_cast<uint32_t>(LUI_GetMatchEndTime(localClient));
}

// ---- the texts ----

void LUI_LongCountdownText(uint32_t end, uint32_t now, char* text) {
  if (end == 0 || now >= end) {
    snprintf(text, LUI_COUNTDOWN_TEXT_SIZE, "00:00:00");
    return;
  }
  const uint32_t left = end - now;
  // Days past 99 would not fit: the buffer keeps what fits.
  I_snprintf(text, LUI_COUNTDOWN_TEXT_SIZE, "%02u:%02u:%02u", left / LUI_SECONDS_PER_DAY,
           left % LUI_SECONDS_PER_DAY / 3600, left % 3600 / 60);
}

float LUI_ScorebarWidth(int32_t value, float maximum, float width) {
  if (maximum == 0.0f) return 0.0f;
  return static_cast<float>(value) / maximum * width;
}

void LUI_TechyDigitsText(int digits, bool serverAssigned, char* text) {
  for (int i = 0; i < digits; i++) {
    text[i] = static_cast<char>('0' + static_cast<int>(std::floor(Math_RandomUnit() * 9.0f + 0.5f)));
  }
  // The second digit tells, by its parity, whether matchmaking has assigned a server.
  if (digits >= 2) text[1] = static_cast<char>(serverAssigned ? (text[1] & ~1) : (text[1] | 1));
  text[digits] = '\0';
}

bool LUI_IsSafeNumberFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p && strchr("-+ 0#", *p)) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p != 'd' && *p != 'i') return false;
    conversions++;
  }
  return conversions == 1;
}

void LUI_FormatWatchNumber(const char* format, int32_t value, char* text, int size) {
  // Scripts' formats go to printf only when they hold exactly one integer conversion.
  const int written = LUI_IsSafeNumberFormat(format) ? snprintf(text, static_cast<size_t>(size), format, value)
                                                     : snprintf(text, static_cast<size_t>(size), "%d", value);
  if (written < 0) text[0] = '\0';
}
