// The UIElement rows scripts call as methods of their elements: the tree, focus and priority
// rows and those that read and store the record's rectangles, colours and switches. The rest of
// the table lands with the animation, text, layout and drawing rows.

#include <cmath>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
}

#include "client/cl_main.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_zone.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_element_kinds.h"
#include "ui/lui/lui_entity_container.h"
#include "ui/lui/lui_text_edit.h"
#include "ui/lui/lui_text_edit.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch_kinds.h"

namespace {

constexpr uint64_t LUI_FLAG_USE_STENCIL = 1ull << 2;
constexpr uint64_t LUI_FLAG_FOCUSED = 1ull << 3;
// Three neighbouring bits, 12 to 14 (0x7000), which SetRGB sets together because it stores the
// three colour channels in one call.
constexpr uint64_t LUI_FLAG_RGB_PRESENT = 7ull << 12;
constexpr uint64_t LUI_FLAG_UI3D_WINDOW = 1ull << 26;
// This bit and the next mark a value the element was given itself. While one is set,
// LUI_InheritTimeAndMotion leaves that value alone; while it is clear, the parent's value is
// copied over it.
constexpr uint64_t LUI_FLAG_GAME_TIME_SET = 1ull << 38;
constexpr uint64_t LUI_FLAG_MOTION_SET = 1ull << 39;

// A strict row's element argument: a userdata of a live element, else the empty error.
LUIElement* StrictElement(lua_State* L, int index) {
  // The type test comes before the conversion, so a wrong type raises an error. The conversion can
  // still give null, which is why the rows test the result after their argument checks and before
  // they touch the element.
  if (!lua_isuserdata(L, index)) LUI_RaiseEmptyError(L);
  return LUI_ToElement(L, index);
}

// Checks the argument count first and then the type of each argument, but converts nothing: the
// caller fetches the elements itself and handles null.
void StrictElements(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  for (int i = 1; i <= count; i++) {
    if (!lua_isuserdata(L, i)) LUI_RaiseEmptyError(L);
  }
}

// Puts child into parent's sibling list in front of next, or at the end when next is null. It
// expects a child that is in no list, since links to former neighbours are not undone. With A and
// C in the list and next = C, B gets A as previous and C as next, then A and C are pointed at B.
void LinkBefore(LUIElement* parent, LUIElement* child, LUIElement* next) {
  child->nextSibling = next;
  // Read before next->previousSibling is overwritten below; in the other order the child would
  // become its own previous sibling.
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
  // This walks down the child's own subtree as well, so descendants without a value of their own
  // follow the new parent too.
  LUI_InheritTimeAndMotion(child, parent);
  LUI_AddChildReference(parent, child, L);
  LUI_InvalidateLayout(child);
}

// Attaches a parentless child at the place its priority gives it. The list is expected to run from
// low to high priority, and a child goes behind siblings of equal priority: with 0, 5, 5, 9 in the
// list, a new 5 lands just before the 9, so equal elements keep the order in which they were
// added.
int AddElementToC(lua_State* L) {
  StrictElements(L, 2);
  LUIElement* parent = LUI_ToElement(L, 1);
  LUIElement* child = LUI_ToElement(L, 2);
  if (!parent || !child) return 0;
  // A child that still has a parent is refused, because relinking it would leave its old siblings
  // and parent pointing at it. It has to be removed from the old parent first.
  if (parent == child || child->parent) LUI_RaiseEmptyError(L);
  Adopt(parent, child, L);
  LUIElement* next = parent->firstChild;
  while (next && next->priority <= child->priority) next = next->nextSibling;
  // When no sibling has a higher priority the loop ends with next null, and the child is appended.
  LinkBefore(parent, child, next);
  return 0;
}

// Places element directly before or after sibling, under the sibling's parent. Priorities are not
// looked at, so the list can end up out of priority order, and a later AddElementToC stops at the
// first sibling with a higher priority than its child.
int AddElementNextTo(lua_State* L, bool after) {
  StrictElements(L, 2);
  LUIElement* element = LUI_ToElement(L, 1);
  LUIElement* sibling = LUI_ToElement(L, 2);
  if (!element || !sibling) return 0;
  LUIElement* parent = sibling->parent;
  // The sibling must be attached, as its parent becomes the element's parent. The second test
  // keeps an element from becoming its own child, and the third refuses one that is already
  // attached elsewhere.
  if (!parent || parent == element || element->parent || element == sibling) LUI_RaiseEmptyError(L);
  Adopt(parent, element, L);
  // For the last sibling nextSibling is null, which LinkBefore takes as an append.
  LinkBefore(parent, element, after ? sibling->nextSibling : sibling);
  return 0;
}
int AddElementBeforeInC(lua_State* L) { return AddElementNextTo(L, false); }
int AddElementAfterInC(lua_State* L) { return AddElementNextTo(L, true); }

int RemoveElementInC(lua_State* L) {
  LUIElement* parent = LUI_ToElement(L, 1);
  LUIElement* child = LUI_ToElement(L, 2);
  // Unlike the add rows this one checks neither count nor types itself, and does nothing when
  // either element comes back null.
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
  // A null element answers false here instead of returning no value.
  LUI_PushBool(L, e && (e->props.flags & LUI_FLAG_FOCUSED));
  return 1;
}

// True when the element or a descendant at any depth has the focus flag. The search goes depth
// first and stops at the first hit, so a miss costs a walk over the whole subtree.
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
    // Records the path to the focus in each ancestor, so it can be followed down again from the
    // top. With root > menu > button, the menu remembers the button and the root remembers the
    // menu. Taking focus away below leaves these links as they are.
    for (LUIElement* c = e; c->parent; c = c->parent) c->parent->lastFocusedChild = c;
    e->props.flags |= LUI_FLAG_FOCUSED;
    LUI_InvalidateLayout(e);
  } else if (e && !focus) {
    // Dropping focus clears just the flag. Focusing an element that already has the flag reaches
    // neither branch, so its ancestors' links are not rewritten.
    e->props.flags &= ~LUI_FLAG_FOCUSED;
  }
  // The result is the value asked for, not whether anything changed, and it is pushed for a null
  // element too.
  LUI_PushBool(L, focus);
  return 1;
}

// The linked element of a strict one-argument row, or nothing.
int PushLink(lua_State* L, LUIElement* LUIElement::*link) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  // An unset link returns no value at all instead of a pushed nil. In a plain assignment the
  // script still sees nil.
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
  // No count is stored, so the sibling list is walked on each call, and a null element counts as
  // having no children.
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
  // lua_isnumber also accepts strings that read as numbers, so "5" gives 5. A missing or otherwise
  // non-numeric argument sets the priority to 0.
  e->priority = lua_type(L, 2) == LUA_TNUMBER || lua_isnumber(L, 2) ? LUI_ToIntArg(L, 2) : 0;
  return 0;
}

int SetLayoutCached(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // Nothing but a real boolean true marks the layout as cached. False, nil, numbers and strings
  // all go to the invalidation instead.
  if (lua_isboolean(L, 2) && lua_toboolean(L, 2)) {
    e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  } else {
    LUI_InvalidateLayout(e);
  }
  return 0;
}


// ---- properties ----

// Strict rows: the count, the element, then numbers from argument 2 on.
LUIElement* StrictNumbers(lua_State* L, int numbers) {
  // The element counts as an argument too: SetRGB passes 3, so four arguments are required and
  // numbers 2 to 4 are checked. All checks run before the caller stores anything, so a bad call
  // leaves the element unchanged.
  LUI_CheckArgCount(L, 1 + numbers);
  LUIElement* e = StrictElement(L, 1);
  for (int i = 2; i <= 1 + numbers; i++) LUI_CheckNumberArg(L, i);
  return e;
}

// For lenient rows: a missing or non-numeric argument gives the fallback, while a numeric string
// is converted.
float NumberOr(lua_State* L, int index, float fallback) {
  return lua_isnumber(L, index) ? LUI_ToFloatArg(L, index) : fallback;
}

// Where a layout change lands: the target of a running transition, else the element.
LUIAnimationState* LayoutTarget(LUIElement* e) { return e->toState ? e->toState : &e->props; }

void SetFlag(LUIElement* e, uint64_t bit, bool on) {
  if (on) {
    e->props.flags |= bit;
  } else {
    e->props.flags &= ~bit;
  }
}

// Returns the number of pushed values so that a row can return the call directly. Scripts receive
// the values in argument order.
int PushFour(lua_State* L, float a, float b, float c, float d) {
  LUI_PushFloat(L, a);
  LUI_PushFloat(L, b);
  LUI_PushFloat(L, c);
  LUI_PushFloat(L, d);
  return 4;
}

int SetRGB(lua_State* L) {
  LUIElement* e = StrictNumbers(L, 3);
  if (!e) return 0;
  // Colours go straight into the element's own state, even while a transition runs. SetEdges
  // differs here, as it writes to the transition's target.
  e->props.red = LUI_ToFloatArg(L, 2);
  e->props.green = LUI_ToFloatArg(L, 3);
  e->props.blue = LUI_ToFloatArg(L, 4);
  e->props.flags |= LUI_FLAG_RGB_PRESENT;
  LUI_InvalidateLayout(e);
  return 0;
}

int SetGlowState(lua_State* L) {
  if (LUIElement* e = StrictNumbers(L, 1)) e->props.glow = LUI_ToIntArg(L, 2);
  return 0;
}

int SetAlphaMultiplierInC(lua_State* L) {
  // Without a number the multiplier goes back to 1, while the rotation rows below go back to 0.
  if (LUIElement* e = LUI_ToElement(L, 1)) e->props.alpha = NumberOr(L, 2, 1.0f);
  return 0;
}

int SetRotation(lua_State* L, float LUIAnimationState::*angle) {
  if (LUIElement* e = LUI_ToElement(L, 1)) e->props.*angle = NumberOr(L, 2, 0.0f);
  return 0;
}
int SetXRotInC(lua_State* L) { return SetRotation(L, &LUIAnimationState::xRot); }
int SetYRotInC(lua_State* L) { return SetRotation(L, &LUIAnimationState::yRot); }
int SetZRotInC(lua_State* L) { return SetRotation(L, &LUIAnimationState::zRot); }

// One axis of the layout described by pointers to members: its two anchors, its two offsets and
// the flag bits saying they were given. This lets SetEdges serve both axes with the same code.
struct LUIEdgePair {
  uint8_t LUIAnimationState::*firstAnchor;
  uint8_t LUIAnimationState::*secondAnchor;
  float LUIAnimationState::*first;
  float LUIAnimationState::*second;
  uint64_t present;
};

int SetEdges(lua_State* L, const LUIEdgePair& pair) {
  LUI_CheckArgCount(L, 5);
  LUIElement* e = StrictElement(L, 1);
  LUI_CheckNumberArg(L, 4);
  LUI_CheckNumberArg(L, 5);
  if (!e) return 0;
  // During a transition the new edges go into its target state, so getLocalRect, which reads the
  // element's own state, does not show them at once.
  LUIAnimationState* target = LayoutTarget(e);
  // Anchors follow Lua truth: nil and false give 0 and every other value gives 1, including the
  // number 0.
  target->*pair.firstAnchor = lua_toboolean(L, 2) ? 1 : 0;
  target->*pair.secondAnchor = lua_toboolean(L, 3) ? 1 : 0;
  target->*pair.first = LUI_ToFloatArg(L, 4);
  target->*pair.second = LUI_ToFloatArg(L, 5);
  target->flags |= pair.present;
  // The target may be a different record from the element's own state, so its cached bit is
  // cleared here in addition to invalidating the element.
  target->flags &= ~LUI_FLAG_LAYOUT_CACHED;
  LUI_InvalidateLayout(e);
  return 0;
}
int SetLeftRightInC(lua_State* L) {
  return SetEdges(L, {&LUIAnimationState::leftAnchor, &LUIAnimationState::rightAnchor, &LUIAnimationState::left,
                      &LUIAnimationState::right, LUI_FLAG_LEFT_RIGHT});
}
int SetTopBottomInC(lua_State* L) {
  return SetEdges(L, {&LUIAnimationState::topAnchor, &LUIAnimationState::bottomAnchor, &LUIAnimationState::top,
                      &LUIAnimationState::bottom, LUI_FLAG_TOP_BOTTOM});
}

int GetLocalRect(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // These are the stored offsets, not the laid out rectangle, and they come back as left, top,
  // right, bottom, although the setters take them in pairs by axis.
  return PushFour(L, e->props.left, e->props.top, e->props.right, e->props.bottom);
}

int GetCurrentGlobalRect(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  const LUIAnimationState& p = e->props;
  // Four zeros are taken to mean that there is no rectangle yet, and nothing is returned.
  // GetRectInLUASpace reads the same fields without this test and returns the zeros.
  if (p.rectLeft == 0 && p.rectTop == 0 && p.rectRight == 0 && p.rectBottom == 0) return 0;
  return PushFour(L, p.rectLeft, p.rectTop, p.rectRight, p.rectBottom);
}

// Nothing before the element's first draw placed it.
int GetRect(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  if (e->screenLeft == 0 && e->screenTop == 0 && e->screenRight == 0 && e->screenBottom == 0) return 0;
  return PushFour(L, e->screenLeft, e->screenTop, e->screenRight, e->screenBottom);
}

int GetRectInLUASpace(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  return PushFour(L, e->props.rectLeft, e->props.rectTop, e->props.rectRight, e->props.rectBottom);
}

int SetRectInC(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // Missing numbers are stored as 0, so a call with just the element resets the rectangle to the
  // state in which GetRect returns nothing.
  e->screenLeft = NumberOr(L, 2, 0.0f);
  e->screenTop = NumberOr(L, 3, 0.0f);
  e->screenRight = NumberOr(L, 4, 0.0f);
  e->screenBottom = NumberOr(L, 5, 0.0f);
  return 0;
}

// Stricter than Lua truth: numbers and strings count as false here, although lua_toboolean alone
// would take even 0 as true.
bool IsTrue(lua_State* L, int index) { return lua_isboolean(L, index) && lua_toboolean(L, index); }

int GetUseStencil(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUI_PushBool(L, (e->props.flags & LUI_FLAG_USE_STENCIL) != 0);
  return 1;
}
int SetUseStencil(lua_State* L) {
  if (LUIElement* e = LUI_ToElement(L, 1)) SetFlag(e, LUI_FLAG_USE_STENCIL, IsTrue(L, 2));
  return 0;
}
int SetInvisibleToList(lua_State* L) {
  if (LUIElement* e = LUI_ToElement(L, 1)) SetFlag(e, LUI_FLAG_INVISIBLE_TO_LIST, IsTrue(L, 2));
  return 0;
}

// A boolean sets the value and marks it explicit; nil takes the parent's again.
int SetInherited(lua_State* L, uint8_t LUIAnimationState::*value, uint64_t explicitBit) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L, 1);
  // A missing second argument is already refused by the count, so going back to the parent's value
  // takes an explicit nil.
  if (!lua_isboolean(L, 2) && !lua_isnil(L, 2)) LUI_RaiseEmptyError(L);
  if (!e) return 0;
  if (lua_isboolean(L, 2)) {
    e->props.*value = lua_toboolean(L, 2) ? 1 : 0;
    e->props.flags |= explicitBit;
  } else {
    e->props.flags &= ~explicitBit;
    // Without a parent the value falls back to 0. If the element is attached later, the clear bit
    // lets Adopt bring in the new parent's value.
    e->props.*value = e->parent ? e->parent->props.*value : 0;
  }
  // Runs after the element's own value has been updated, because the children copy from it.
  // Descendants with their own explicit bit keep their value.
  for (LUIElement* c = e->firstChild; c; c = c->nextSibling) LUI_InheritTimeAndMotion(c, e);
  return 0;
}
int SetUseGameTime(lua_State* L) { return SetInherited(L, &LUIAnimationState::useGameTime, LUI_FLAG_GAME_TIME_SET); }
int SetUseMotion(lua_State* L) { return SetInherited(L, &LUIAnimationState::useMotion, LUI_FLAG_MOTION_SET); }

int AnimationTimeLeftInC(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // A finished or overrun animation reports 0, never a negative time.
  LUI_PushInt(L, e->timeLeft < 1 ? 0 : e->timeLeft);
  return 1;
}

int GetHeight(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // Taken from the laid out rectangle, not from the offsets: a top of 100 and a bottom of 340 give
  // 240.
  LUI_PushFloat(L, e->props.rectBottom - e->props.rectTop);
  return 1;
}
int GetWidth(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUI_PushFloat(L, e->props.rectRight - e->props.rectLeft);
  return 1;
}

int SetUI3DWindow(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L, 1);
  LUI_CheckNumberArg(L, 2);
  if (!e) return 0;
  LUIAnimationState* target = LayoutTarget(e);
  target->ui3DWindow = LUI_ToIntArg(L, 2);
  LUI_UnsettleElement(e);
  // The value -1 stands for no window: it is stored like other values, but the flag is cleared.
  // Value and flag go to the same target so that they stay in step during a transition.
  if (target->ui3DWindow == -1) {
    target->flags &= ~LUI_FLAG_UI3D_WINDOW;
  } else {
    target->flags |= LUI_FLAG_UI3D_WINDOW;
  }
  return 0;
}

int GetCurrentRGBA(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  return PushFour(L, e->props.red, e->props.green, e->props.blue, e->props.alpha);
}

int GetCurrentHorizontalAlignment(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUI_PushInt(L, e->props.horizontalAlignment);
  return 1;
}
int GetCurrentVerticalAlignment(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUI_PushInt(L, e->props.verticalAlignment);
  return 1;
}

int GetAnchorData(lua_State* L) {
  StrictElements(L, 1);
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // The order is left, top, right, bottom, the same as for the rectangle rows.
  LUI_PushBool(L, e->props.leftAnchor != 0);
  LUI_PushBool(L, e->props.topAnchor != 0);
  LUI_PushBool(L, e->props.rightAnchor != 0);
  LUI_PushBool(L, e->props.bottomAnchor != 0);
  return 4;
}

// ---- text, image and per-kind slots ----

int SetTextInC(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L, 1);
  // Numbers are accepted and stored as text. Nil is an error, so this row cannot clear a text;
  // that takes a null text passed to LUI_SetElementText.
  if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER) LUI_RaiseEmptyError(L);
  if (e) LUI_SetElementText(e, LUI_ToStringArg(L, 2), L);
  return 0;
}

// Nothing without a text; nil when the stored value is neither a string nor a number.
int GetText(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e || e->textRef == LUI_NOREF) return 0;
  LUI_PushRefText(L, e->textRef);
  return 1;
}

int SetEndTimeInC(lua_State* L) {
  LUIElement* e = StrictNumbers(L, 1);
  if (!e) return 0;
  // The spacing slot is shared: the end time, the character handle, the emblem id and the bytes
  // read by LUI_KindByte all live in the same 32 bits. Calling a setter that does not belong to
  // the element's kind overwrites that kind's data.
  e->props.spacing = static_cast<uint32_t>(LUI_ToIntArg(L, 2));
  e->kindWord0 = 0;
  return 0;
}

int GetEndTime(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUIElement* e = StrictElement(L, 1);
  int localClient = 0;
  int controller = 0;
  LUI_GetClientAndController(&localClient, &controller);
  // A null element reports 0 here, where many of the other getters return no value.
  LUI_PushUnsigned(L, e ? LUI_GetCountdownEndTime(localClient, e) : 0);
  return 1;
}

int SetCharacterHandleInC(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L, 1);
  if (lua_type(L, 2) != LUA_TLIGHTUSERDATA) LUI_RaiseEmptyError(L);
  // The handle is the pointer value itself, not something it points to. The slot keeps its low 32
  // bits, so a handle has to fit in them.
  if (e) e->props.spacing = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, 2)));
  return 0;
}

// The material given, the default one when none is.
int SetImage(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  LUIElement* e = StrictElement(L, 1);
  if (count == 2 && !lua_isnil(L, 2) && !lua_isuserdata(L, 2)) LUI_RaiseEmptyError(L);
  if (!e) return 0;
  // An explicit nil also arrives as a null pointer, so leaving the argument out and passing nil
  // both select the default material.
  const auto* material = count == 2 ? static_cast<const Material*>(lua_touserdata(L, 2)) : nullptr;
  e->props.material = material ? material : LUI_GetDefaultMaterial();
  LUI_InvalidateLayout(e);
  return 0;
}

int SetEmblemId(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) LUI_RaiseEmptyError(L);
  LUIElement* e = StrictElement(L, 1);
  if (count == 2) LUI_CheckNumberArg(L, 2);
  if (!e || count < 2) return 0;
  const int32_t id = LUI_ToIntArg(L, 2);
  // An id of 0 is ignored just like a missing one: the previous id stays and the layout is not
  // invalidated.
  if (id == 0) return 0;
  e->props.spacing = static_cast<uint32_t>(id);
  LUI_InvalidateLayout(e);
  return 0;
}

int GetCurrentFont(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  // The font goes out as a light userdata, an opaque pointer that Lua does not manage. A null font
  // would still reach the script as a userdata and not as nil, so it would test as true.
  lua_pushlightuserdata(L, const_cast<FontHandle*>(e->props.font));
  return 1;
}

int SetUsePulseFX(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  LUIElement* e = StrictElement(L, 1);
  LUI_CheckBoolArg(L, 2);
  LUI_CheckBoolArg(L, 3);
  if (!e) return 0;
  e->usePulseFX = lua_toboolean(L, 2) ? 1 : 0;
  // pulseStartTime has two units: the renderer's frame count when the third argument is true,
  // otherwise the client's real time. Code that compares against it must use the matching clock.
  e->pulseStartTime = lua_toboolean(L, 3) ? R_GetFrameCount() : static_cast<uint32_t>(CL_GetRealTime());
  return 0;
}

// Root pixels to the root's units (720 to its height); a root without height gives 0, 0.
int RootPixelsToUnits(lua_State* L) {
  const LUIElement* root = LUI_ToElement(L, 1);
  if (!root) return 0;
  // One scale taken from the height serves both axes. For a root from 0 to 1080 it is 1.5, so the
  // pixel 960, 540 becomes 640, 360 in units when the root's left edge is 0.
  const float scale = (root->props.bottom - root->props.top) / 720.0f;
  const float x = NumberOr(L, 2, 0.0f);
  const float y = NumberOr(L, 3, 0.0f);
  LUI_PushFloat(L, scale != 0.0f ? (x - root->props.left) / scale : 0.0f);
  LUI_PushFloat(L, scale != 0.0f ? (y - root->props.top) / scale : 0.0f);
  return 2;
}

// The element's transform in its root: the client's in game (none without a client), the
// full-screen root's in the front end.
int ApplyElementTransform(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  const char* rootName = LUI_ROOT_FULL_NAME;
  if (!LUI_IsFrontend()) {
    const LUIRootRecord* client = LUI_GetRootRecord(LUI_ROOT_CLIENT);
    // The created flag is tested before the name is used, so that root data is not looked up for a
    // client root that has not been created.
    if (!client->created) return 0;
    rootName = client->name;
  }
  LUI_ApplyElementTransform(e, LUI_GetRootData(rootName, L), L);
  return 0;
}

int GetElementTextDims(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  float width, height;
  LUI_GetElementTextDimensions(e, L, &width, &height);
  lua_pushnumber(L, width);
  lua_pushnumber(L, height);
  return 2;
}

int UndoElementTransform(lua_State* L) {
  if (const LUIElement* e = LUI_ToElement(L, 1)) LUI_UndoElementTransforms(e, L);
  return 0;
}

// The full-screen root's blur is taken at the element while on; a fade starts whenever a blur
// element appears or goes.
int SetBlur(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L);
  if (!data) return 0;
  // Remembered before the pointer is replaced. Handing the blur from one element to another
  // therefore keeps the running start time; it restarts when the pointer changes between null and
  // set.
  const bool had = data->blurElement != nullptr;
  // Switching off clears the pointer whichever element asks, even when another one holds the blur.
  data->blurElement = lua_toboolean(L, 2) ? e : nullptr;
  if (had != (data->blurElement != nullptr)) data->blurStartTime = static_cast<int32_t>(Sys_GetTimeMs());
  // Both marks are set when switching off as well, since the fade also has to run after the blur
  // element has gone.
  data->layoutDirty = true;
  data->blurActive = true;
  return 0;
}

// The names are the keys scripts look up, mixed capitals included, so respelling one breaks its
// callers. New rows go above the null row, which is what ends the registration loop.
constexpr LUILibraryRow kElementRows[] = {
    {"registerAnimationState", LUI_Row_RegisterAnimationState},
    {"hasAnimationStateInC", LUI_Row_HasAnimationStateInC},
    {"getAnimationStateInC", LUI_Row_GetAnimationStateInC},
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
    {"setTextInC", SetTextInC},
    {"setEndTimeInC", SetEndTimeInC},
    {"getEndTime", GetEndTime},
    {"setCharacterHandleInC", SetCharacterHandleInC},
    {"setImage", SetImage},
    {"setEmblemId", SetEmblemId},
    {"setRGB", SetRGB},
    {"setGlowState", SetGlowState},
    {"setAlphaMultiplierInC", SetAlphaMultiplierInC},
    {"setXRotInC", SetXRotInC},
    {"setYRotInC", SetYRotInC},
    {"setZRotInC", SetZRotInC},
    {"setLeftRightInC", SetLeftRightInC},
    {"setTopBottomInC", SetTopBottomInC},
    {"getLocalRect", GetLocalRect},
    {"getCurrentGlobalRect", GetCurrentGlobalRect},
    {"getRect", GetRect},
    {"getRectInLUASpace", GetRectInLUASpace},
    {"setRectInC", SetRectInC},
    {"getUseStencil", GetUseStencil},
    {"setUseStencil", SetUseStencil},
    {"setUseGameTime", SetUseGameTime},
    {"setUseMotion", SetUseMotion},
    {"setInvisibleToList", SetInvisibleToList},
    {"getAnimationStateName", LUI_Row_GetAnimationStateName},
    {"animateToStateInC", LUI_Row_AnimateToStateInC},
    {"animationTimeLeftInC", AnimationTimeLeftInC},
    {"cancelAnimateToState", LUI_Row_CancelAnimateToState},
    {"getHeight", GetHeight},
    {"getWidth", GetWidth},
    {"getText", GetText},
    {"applyElementTransform", ApplyElementTransform},
    {"undoElementTransform", UndoElementTransform},
    {"getElementTextDims", GetElementTextDims},
    {"RootPixelsToUnits", RootPixelsToUnits},
    {"setUI3DWindow", SetUI3DWindow},
    {"setBlur", SetBlur},
    {"getCurrentFont", GetCurrentFont},
    {"getCurrentRGBA", GetCurrentRGBA},
    {"getCurrentHorizontalAlignment", GetCurrentHorizontalAlignment},
    {"getCurrentVerticalAlignment", GetCurrentVerticalAlignment},
    {"GetAnchorData", GetAnchorData},
    {"setUsePulseFX", SetUsePulseFX},
    {nullptr, nullptr},
};

}  // namespace

// Leaves exactly one value on the stack in every case, so callers can return it as a single
// result.
void LUI_PushRefText(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (lua_type(L, -1) == LUA_TNUMBER) {
    // The returned pointer is dropped because the call is made for its effect on the stack slot,
    // turning the number into a string there. The registry still holds the number.
    LUI_ToStringArg(L, -1);
  } else if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

// Stores a text in the Lua registry and keeps the reference in the element. Returns 0 when the
// same text is already stored, leaving the layout valid, and 1 when it was replaced. A null text
// never counts as the same, so it returns 1 each time.
int LUI_SetElementText(LUIElement* element, const char* text, lua_State* L) {
  char upper[LUI_TEXT_BUFFER_SIZE];
  // Upper-casing comes before the comparison because the stored text is already in upper case.
  // Setting "play" again on an upper-case element then matches the stored "PLAY" and changes
  // nothing.
  if (text && (LUI_GetTextStyle(element, L) & LUI_TEXT_STYLE_UPPER)) {
    LUI_UpperCaseText(text, upper, sizeof(upper));
    text = upper;
  }
  if (element->textRef != LUI_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, element->textRef);
    // strcmp stops at the first zero byte, so the lengths are compared too: a stored string of
    // "ab", a zero byte and "c" would otherwise pass as equal to "ab". The type test comes first
    // because lua_tostring gives null for nil.
    const bool same = text && lua_type(L, -1) == LUA_TSTRING && strcmp(lua_tostring(L, -1), text) == 0 &&
                      lua_objlen(L, -1) == strlen(text);
    // Popped after the comparison, which reads the string through the stack, and before the early
    // return, so both paths leave the stack level.
    lua_pop(L, 1);
    if (same) return 0;
    // Releases the old registry slot. Without this each text change would leave another string
    // that the garbage collector can never free.
    luaL_unref(L, LUA_REGISTRYINDEX, element->textRef);
    element->textRef = LUI_NOREF;
  }
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
  // luaL_ref pops the value and returns its slot. For nil it takes no slot and returns LUA_REFNIL,
  // which luaL_unref later ignores. lua_pushstring has made its own copy, so the local upper-case
  // buffer may go away.
  element->textRef = luaL_ref(L, LUA_REGISTRYINDEX);
  LUI_InvalidateLayout(element);
  return 1;
}

// Updates the element before its children, so values travel down level by level. An explicit value
// stops the copy but not the walk: if the parent has game time 1 and the element an explicit 0,
// the element's children without their own value get 0.
void LUI_InheritTimeAndMotion(LUIElement* element, const LUIElement* parent) {
  if (!(element->props.flags & LUI_FLAG_GAME_TIME_SET)) element->props.useGameTime = parent->props.useGameTime;
  if (!(element->props.flags & LUI_FLAG_MOTION_SET)) element->props.useMotion = parent->props.useMotion;
  for (LUIElement* c = element->firstChild; c; c = c->nextSibling) LUI_InheritTimeAndMotion(c, element);
}

void LUI_RegisterElementClassMethods(lua_State* L) {
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "UIElement");
  // One test covers two failures: if LUI is not a table, the lookup above is skipped and that same
  // value fails here. Scripts must therefore have created LUI.UIElement beforehand, or no methods
  // are registered and no error is raised.
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return;
  }
  lua_newtable(L);  // the metatable
  lua_newtable(L);  // the methods
  // All four tables fill the same method table in this order, so a name that occurs twice ends up
  // with the function of the later table.
  for (const LUILibraryRow* rows : {kElementRows, LUI_GetElementKindRows(), LUI_GetTextEditRows(),
                                     LUI_GetEntityContainerRows()}) {
    for (const LUILibraryRow* row = rows; row->name; row++) {
      LUI_PushCFunction(L, row->fn);
      lua_setfield(L, -2, row->name);
    }
  }
  // The stack now holds UIElement, the metatable and the methods. This stores the methods as the
  // metatable's __index and pops them, leaving the metatable on top for the next call.
  lua_setfield(L, -2, "__index");
  // Through __index the rows are found when UIElement has no such key itself, so a script function
  // of the same name takes precedence. Any earlier metatable of UIElement is replaced.
  lua_setmetatable(L, -2);
  lua_settop(L, top);
}
