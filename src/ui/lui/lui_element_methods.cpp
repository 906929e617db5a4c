// The UIElement rows scripts call as methods of their elements: the tree, focus and priority
// rows. The rest of the table lands with the animation, layout and drawing rows.

#include <cmath>

extern "C" {
#include <lauxlib.h>
}

#include "ui/lui/lui_element.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr uint64_t LUI_FLAG_FOCUSED = 1ull << 3;
constexpr uint64_t LUI_FLAG_GAME_TIME_SET = 1ull << 38;
constexpr uint64_t LUI_FLAG_MOTION_SET = 1ull << 39;

// A strict row's element argument: a userdata of a live element, else the empty error.
LUIElement* StrictElement(lua_State* L, int index) {
  if (!lua_isuserdata(L, index)) LUI_RaiseEmptyError(L);
  return LUI_ToElement(L, index);
}

void StrictElements(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  for (int i = 1; i <= count; i++) {
    if (!lua_isuserdata(L, i)) LUI_RaiseEmptyError(L);
  }
}

void LinkBefore(LUIElement* parent, LUIElement* child, LUIElement* next) {
  child->nextSibling = next;
  child->previousSibling = next ? next->previousSibling : parent->lastChild;
  if (child->previousSibling) {
    child->previousSibling->nextSibling = child;
  } else {
    parent->firstChild = child;
  }
  if (next) {
    next->previousSibling = child;
  } else {
    parent->lastChild = child;
  }
}

// The parent link, the inherited clock and motion and the reference, before the sibling links.
void Adopt(LUIElement* parent, LUIElement* child, lua_State* L) {
  child->parent = parent;
  LUI_InheritTimeAndMotion(child, parent);
  LUI_AddChildReference(parent, child, L);
  child->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
}

int AddElementToC(lua_State* L) {
  StrictElements(L, 2);
  LUIElement* parent = LUI_ToElement(L, 1);
  LUIElement* child = LUI_ToElement(L, 2);
  if (!parent || !child) return 0;
  if (parent == child || child->parent) LUI_RaiseEmptyError(L);
  Adopt(parent, child, L);
  LUIElement* next = parent->firstChild;
  while (next && next->priority <= child->priority) next = next->nextSibling;
  LinkBefore(parent, child, next);
  return 0;
}

int AddElementNextTo(lua_State* L, bool after) {
  StrictElements(L, 2);
  LUIElement* element = LUI_ToElement(L, 1);
  LUIElement* sibling = LUI_ToElement(L, 2);
  if (!element || !sibling) return 0;
  LUIElement* parent = sibling->parent;
  if (!parent || parent == element || element->parent || element == sibling) LUI_RaiseEmptyError(L);
  Adopt(parent, element, L);
  LinkBefore(parent, element, after ? sibling->nextSibling : sibling);
  return 0;
}
int AddElementBeforeInC(lua_State* L) { return AddElementNextTo(L, false); }
int AddElementAfterInC(lua_State* L) { return AddElementNextTo(L, true); }

int RemoveElementInC(lua_State* L) {
  LUIElement* parent = LUI_ToElement(L, 1);
  LUIElement* child = LUI_ToElement(L, 2);
  if (parent && child) LUI_RemoveChild(parent, child, L);
  return 0;
}

int RemoveAllChildren(lua_State* L) {
  if (LUIElement* element = LUI_ToElement(L, 1)) LUI_RemoveAllChildren(element, L);
  return 0;
}

int IsInFocus(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  LUI_PushBool(L, e && (e->props.flags & LUI_FLAG_FOCUSED));
  return 1;
}

bool ChainInFocus(const LUIElement* e) {
  if (e->props.flags & LUI_FLAG_FOCUSED) return true;
  for (const LUIElement* c = e->firstChild; c; c = c->nextSibling) {
    if (ChainInFocus(c)) return true;
  }
  return false;
}

int IsChainInFocus(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  LUI_PushBool(L, e && ChainInFocus(e));
  return 1;
}

int SetFocus(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L, 1);
  LUI_CheckBoolArg(L, 2);
  const bool focus = LUI_ToBoolArg(L, 2);
  if (e && focus && !(e->props.flags & LUI_FLAG_FOCUSED)) {
    for (LUIElement* c = e; c->parent; c = c->parent) c->parent->lastFocusedChild = c;
    e->props.flags |= LUI_FLAG_FOCUSED;
    e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  } else if (e && !focus) {
    e->props.flags &= ~LUI_FLAG_FOCUSED;
  }
  LUI_PushBool(L, focus);
  return 1;
}

// The linked element of a strict one-argument row, or nothing.
int PushLink(lua_State* L, LUIElement* LUIElement::*link) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e || !(e->*link)) return 0;
  LUI_PushElement(e->*link, L);
  return 1;
}
int GetParent(lua_State* L) { return PushLink(L, &LUIElement::parent); }
int GetFirstChild(lua_State* L) { return PushLink(L, &LUIElement::firstChild); }
int GetLastChild(lua_State* L) { return PushLink(L, &LUIElement::lastChild); }
int GetLastFocusedChild(lua_State* L) { return PushLink(L, &LUIElement::lastFocusedChild); }
int GetNextSibling(lua_State* L) { return PushLink(L, &LUIElement::nextSibling); }
int GetPreviousSibling(lua_State* L) { return PushLink(L, &LUIElement::previousSibling); }

int GetNumChildren(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  int count = 0;
  for (const LUIElement* c = e ? e->firstChild : nullptr; c; c = c->nextSibling) count++;
  LUI_PushInt(L, count);
  return 1;
}

int GetPriority(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUI_PushInt(L, e->priority);
  return 1;
}

// Siblings are not re-sorted: an attached element keeps its place.
int SetPriority(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  e->priority = lua_type(L, 2) == LUA_TNUMBER || lua_isnumber(L, 2) ? LUI_ToIntArg(L, 2) : 0;
  return 0;
}

int SetLayoutCached(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  if (lua_isboolean(L, 2) && lua_toboolean(L, 2)) {
    e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  } else {
    e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  }
  return 0;
}

constexpr LUILibraryRow kElementRows[] = {
    {"addElementToC", AddElementToC},
    {"addElementBeforeInC", AddElementBeforeInC},
    {"addElementAfterInC", AddElementAfterInC},
    {"removeElementInC", RemoveElementInC},
    {"removeAllChildren", RemoveAllChildren},
    {"isInFocus", IsInFocus},
    {"isChainInFocus", IsChainInFocus},
    {"setFocus", SetFocus},
    {"getParent", GetParent},
    {"getFirstChild", GetFirstChild},
    {"getLastChild", GetLastChild},
    {"getLastFocusedChild", GetLastFocusedChild},
    {"getNextSibling", GetNextSibling},
    {"getPreviousSibling", GetPreviousSibling},
    {"getNumChildren", GetNumChildren},
    {"getPriority", GetPriority},
    {"setPriority", SetPriority},
    {"setLayoutCached", SetLayoutCached},
    {nullptr, nullptr},
};

}  // namespace

void LUI_InheritTimeAndMotion(LUIElement* element, const LUIElement* parent) {
  if (!(element->props.flags & LUI_FLAG_GAME_TIME_SET)) element->props.useGameTime = parent->props.useGameTime;
  if (!(element->props.flags & LUI_FLAG_MOTION_SET)) element->props.useMotion = parent->props.useMotion;
  for (LUIElement* c = element->firstChild; c; c = c->nextSibling) LUI_InheritTimeAndMotion(c, element);
}

void LUI_RegisterElementClassMethods(lua_State* L) {
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "UIElement");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return;
  }
  lua_newtable(L);  // the metatable
  lua_newtable(L);  // the methods
  for (const LUILibraryRow* row = kElementRows; row->name; row++) {
    LUI_PushCFunction(L, row->fn);
    lua_setfield(L, -2, row->name);
  }
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_settop(L, top);
}
