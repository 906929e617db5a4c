// Element animation: registered states, transitions, the per-frame blend and the completion
// event, and the element class's rows that drive them.

#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_update.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Moves a UI element's properties from where they stand to a named target state over time and
// tells the script when it gets there. Scripts register states on an element's list;
// LUI_Row_AnimateToStateInC copies the chosen one into toState and a snapshot of props into
// fromState. LUI_AdvanceAnimation then blends the pair into props step by step until the time is
// used up, applies the target whole, frees both copies and sends the completion event. A non-null
// toState marks a running transition. State names are held as Lua registry references, so a name
// that is dropped has to be released there too.
constexpr char kDefaultMaterial[] = "white";
constexpr char kDepthMaterial[] = "white_depth";
constexpr char kDefaultFont[] = "fonts/fira_mono_regular.ttf";
constexpr int kDefaultFontHeight = 12;
constexpr int kNameTextSize = 32;

// Both pointers are null until LUI_RegisterDefaultMedia has run, and a state registered before
// that would start with a null material and font.
struct LUIAnimationGlobals {
  const Material* defaultMaterial;
  const FontHandle* defaultFont;
};
LUIAnimationGlobals s_luiAnimation;

// A state name as text: a string as it is, a number as "%0.8g" of its float; null otherwise.
const char* NameText(lua_State* L, int index, char (&buffer)[kNameTextSize], size_t* length) {
  // Only a real string reaches lua_tolstring, because that call rewrites a number in its stack
  // slot as a string.
  if (lua_type(L, index) == LUA_TSTRING) return lua_tolstring(L, index, length);
  if (lua_type(L, index) != LUA_TNUMBER) return nullptr;
  // Going through float and eight digits hides double noise: 0.1 becomes "0.1" and 1 becomes "1".
  // The longest result, such as "-1.2345678e-38", fits the 32 bytes with room to spare, so n is
  // the true length.
  const int n = snprintf(buffer, sizeof(buffer), "%0.8g", static_cast<double>(static_cast<float>(lua_tonumber(L, index))));
  *length = static_cast<size_t>(n);
  // This text lives in the caller's buffer, while a string's text belongs to Lua and lasts only as
  // long as the value is referenced.
  return buffer;
}

// Whether the registry value under ref reads as the given name.
bool RefNameEquals(lua_State* L, int ref, const char* name, size_t length) {
  if (ref == LUI_NOREF || ref == LUA_REFNIL) return false;
  // The value is pushed for the comparison and popped after it, since the text may point into that
  // value. A state registered as the number 1 therefore matches the name "1".
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  char buffer[kNameTextSize];
  size_t refLength = 0;
  const char* text = NameText(L, -1, buffer, &refLength);
  const bool equal = text && refLength == length && memcmp(text, name, length) == 0;
  lua_pop(L, 1);
  return equal;
}

// Resetting the reference makes a second call do nothing. Releasing the same registry slot twice
// could free a name that has since been given that slot.
void Unref(lua_State* L, int32_t* ref) {
  if (*ref != LUI_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, *ref);
  *ref = LUI_NOREF;
}

// Either copy may be null, as when a transition ends before its snapshot is taken. Clearing
// toState is what marks the element as idle.
void FreeTransition(LUIElement* e) {
  if (e->fromState) LUI_FreeAnimationState(e->fromState);
  if (e->toState) LUI_FreeAnimationState(e->toState);
  e->fromState = e->toState = nullptr;
}

float Lerp(float s, float from, float t, float to) { return s * from + t * to; }

// A strict row's element: the argument must be a userdata; a dead one gives null.
LUIElement* StrictElement(lua_State* L) {
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  return LUI_ToElement(L, 1);
}

// Names may be strings or numbers; NameText turns both into text for matching.
void CheckNameArg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) LUI_RaiseEmptyError(L);
}

// An absent argument and an explicit nil both pass. The count is tested first because the type of
// a missing slot is LUA_TNONE, which would otherwise be refused as a wrong type.
void CheckOptional(lua_State* L, int index, int type) {
  if (lua_gettop(L) >= index && !lua_isnil(L, index) && lua_type(L, index) != type) LUI_RaiseEmptyError(L);
}

bool OptionalTrue(lua_State* L, int index) { return lua_gettop(L) >= index && lua_toboolean(L, index); }

// The properties that cannot be interpolated take the target's values when a transition starts.
void ApplyDiscrete(LUIElement* e, const LUIAnimationState* to) {
  LUIAnimationState& p = e->props;
  if (to->flags & LUI_FLAG_MATERIAL) p.material = to->material;
  if (to->flags & LUI_FLAG_LINE_SPACING) p.lineSpacingRatio = to->lineSpacingRatio;
  if (to->flags & LUI_FLAG_FONT) p.font = to->font;
  if (to->flags & LUI_FLAG_H_ALIGNMENT) p.horizontalAlignment = to->horizontalAlignment;
  if (to->flags & LUI_FLAG_V_ALIGNMENT) p.verticalAlignment = to->verticalAlignment;
  if (to->flags & LUI_FLAG_UI3D) p.ui3DWindow = to->ui3DWindow;
  // The flags are merged, so properties set earlier stay marked as set and only these six kinds
  // are added here.
  p.flags |= to->flags & (LUI_FLAG_MATERIAL | LUI_FLAG_LINE_SPACING | LUI_FLAG_FONT | LUI_FLAG_H_ALIGNMENT |
                          LUI_FLAG_V_ALIGNMENT | LUI_FLAG_UI3D);
}

// Ends the running transition where its target lies.
void FinishTransition(LUIElement* e, bool interrupted, lua_State* L) {
  // The order matters: the target is read before it is freed, and both copies are gone before the
  // event, so a handler may start a new transition without its states being freed here. The
  // rectangle comes last, from the props as the handler left them.
  LUI_ApplyAnimationState(e, e->toState);
  FreeTransition(e);
  LUI_SendTransitionComplete(e, interrupted, L);
  LUI_ComputeRect(e, &e->props);
}

}  // namespace

// ---- defaults ----

void LUI_RegisterDefaultMedia() {
  s_luiAnimation.defaultMaterial = R_RegisterMaterial(kDefaultMaterial, 0);
  // The material has a fallback when "white" cannot be registered; the font is stored as it comes.
  if (!s_luiAnimation.defaultMaterial) s_luiAnimation.defaultMaterial = R_GetDefaultMaterial();
  // Registered without keeping the result, since no default here refers to it.
  R_RegisterMaterial(kDepthMaterial, 0);
  s_luiAnimation.defaultFont = R_RegisterFont(kDefaultFont, kDefaultFontHeight);
}

const Material* LUI_GetDefaultMaterial() { return s_luiAnimation.defaultMaterial; }
const FontHandle* LUI_GetDefaultFont() { return s_luiAnimation.defaultFont; }

// ---- states ----

LUIAnimationState* LUI_FindAnimationState(LUIElement* element, const char* name, lua_State* L) {
  const size_t length = strlen(name);
  // Registration adds at the head and first removes the same name, so a name occurs once and the
  // newest states are met first. The pointer belongs to the element and dies when that state is
  // removed or registered again.
  for (LUIAnimationState* s = element->states; s; s = s->next) {
    if (RefNameEquals(L, s->nameRef, name, length)) return s;
  }
  return nullptr;
}

bool LUI_RemoveAnimationState(LUIElement* element, const char* name, lua_State* L) {
  const size_t length = strlen(name);
  // Walks the links rather than the nodes, so unlinking the head needs no case of its own.
  for (LUIAnimationState** link = &element->states; *link; link = &(*link)->next) {
    LUIAnimationState* s = *link;
    if (!RefNameEquals(L, s->nameRef, name, length)) continue;
    *link = s->next;
    // The name is released while the record that holds its reference still exists.
    Unref(L, &s->nameRef);
    LUI_FreeAnimationState(s);
    return true;
  }
  return false;
}

void LUI_ApplyAnimationState(LUIElement* element, const LUIAnimationState* state) {
  LUIAnimationState& p = element->props;
  const uint64_t f = state->flags;
  // Only flagged properties are taken over, and the element's own flags are kept: a state that
  // sets just alpha leaves position and colour alone.
  p.flags |= f;
  // Offsets and anchors travel together, because an offset has meaning only against its anchor.
  // The rect values are not copied here; FinishTransition computes them afterwards.
  if (f & LUI_FLAG_LEFT_RIGHT) {
    p.left = state->left;
    p.right = state->right;
    p.leftAnchor = state->leftAnchor;
    p.rightAnchor = state->rightAnchor;
  }
  if (f & LUI_FLAG_TOP_BOTTOM) {
    p.top = state->top;
    p.bottom = state->bottom;
    p.topAnchor = state->topAnchor;
    p.bottomAnchor = state->bottomAnchor;
  }
  if (f & LUI_FLAG_GLOW) p.glow = state->glow;
  if (f & LUI_FLAG_X_ROT) p.xRot = state->xRot;
  if (f & LUI_FLAG_Y_ROT) p.yRot = state->yRot;
  if (f & LUI_FLAG_Z_ROT) p.zRot = state->zRot;
  if (f & LUI_FLAG_RED) p.red = state->red;
  if (f & LUI_FLAG_GREEN) p.green = state->green;
  if (f & LUI_FLAG_BLUE) p.blue = state->blue;
  if (f & LUI_FLAG_ALPHA) p.alpha = state->alpha;
  if (f & LUI_FLAG_SPACING) p.spacing = state->spacing;
  if (f & LUI_FLAG_SHADER_VECTOR) memcpy(p.shaderVector0, state->shaderVector0, sizeof(p.shaderVector0));
  if (f & LUI_FLAG_MATERIAL) p.material = state->material;
  if (f & LUI_FLAG_FONT) p.font = state->font;
  if (f & LUI_FLAG_H_ALIGNMENT) p.horizontalAlignment = state->horizontalAlignment;
  if (f & LUI_FLAG_UI3D) {
    p.ui3DWindow = state->ui3DWindow;
    LUI_UnsettleElement(element);
  }
  if (f & LUI_FLAG_SCALE) p.scale = state->scale;
  if (f & LUI_FLAG_V_ALIGNMENT) p.verticalAlignment = state->verticalAlignment;
  if (f & LUI_FLAG_SKEW) {
    p.skewAngleX = state->skewAngleX;
    p.skewAngleY = state->skewAngleY;
  }
  if (f & LUI_FLAG_DEPTH) p.depth = state->depth;
  if (f & LUI_FLAG_PERSPECTIVE) p.perspective = state->perspective;
  if (f & LUI_FLAG_Z) p.z = state->z;
  if (f & LUI_FLAG_LINE_SPACING) p.lineSpacingRatio = state->lineSpacingRatio;
  // This one has no flag, so every applied state overwrites it.
  p.hideInKillcam = state->hideInKillcam;
}

void LUI_BlendAnimationStates(LUIElement* element, float t) {
  const LUIAnimationState* from = element->fromState;
  const LUIAnimationState* to = element->toState;
  if (!from || !to) return;
  LUIAnimationState& p = element->props;
  // A property blends only if both ends have set it. One that the element never had set keeps its
  // value during the run and changes when the target is applied at the end.
  const uint64_t both = from->flags & to->flags;
  const float s = 1.0f - t;
  if (both & LUI_FLAG_LEFT_RIGHT) {
    p.left = Lerp(s, from->left, t, to->left);
    p.right = Lerp(s, from->right, t, to->right);
    // The resolved rectangle is blended beside the offsets, so the movement does not depend on the
    // two states sharing anchors. Without a common flag the rectangle is held at the snapshot's
    // edges.
    p.rectLeft = Lerp(s, from->rectLeft, t, to->rectLeft);
    p.rectRight = Lerp(s, from->rectRight, t, to->rectRight);
  } else {
    p.rectLeft = from->rectLeft;
    p.rectRight = from->rectRight;
  }
  if (both & LUI_FLAG_TOP_BOTTOM) {
    p.top = Lerp(s, from->top, t, to->top);
    p.bottom = Lerp(s, from->bottom, t, to->bottom);
    p.rectTop = Lerp(s, from->rectTop, t, to->rectTop);
    p.rectBottom = Lerp(s, from->rectBottom, t, to->rectBottom);
  } else {
    p.rectTop = from->rectTop;
    p.rectBottom = from->rectBottom;
  }
  if (both & LUI_FLAG_X_ROT) p.xRot = Lerp(s, from->xRot, t, to->xRot);
  if (both & LUI_FLAG_Y_ROT) p.yRot = Lerp(s, from->yRot, t, to->yRot);
  if (both & LUI_FLAG_Z_ROT) p.zRot = Lerp(s, from->zRot, t, to->zRot);
  if (both & LUI_FLAG_SCALE) p.scale = Lerp(s, from->scale, t, to->scale);
  if (both & LUI_FLAG_SKEW) {
    p.skewAngleX = Lerp(s, from->skewAngleX, t, to->skewAngleX);
    p.skewAngleY = Lerp(s, from->skewAngleY, t, to->skewAngleY);
  }
  if (both & LUI_FLAG_RED) p.red = Lerp(s, from->red, t, to->red);
  if (both & LUI_FLAG_GREEN) p.green = Lerp(s, from->green, t, to->green);
  if (both & LUI_FLAG_BLUE) p.blue = Lerp(s, from->blue, t, to->blue);
  if (both & LUI_FLAG_ALPHA) p.alpha = Lerp(s, from->alpha, t, to->alpha);
  if (both & LUI_FLAG_SPACING) {
    // The bytes of spacing hold a float, so they are copied in and out with memcpy; a plain
    // conversion would change the value.
    float a, b;
    memcpy(&a, &from->spacing, sizeof(a));
    memcpy(&b, &to->spacing, sizeof(b));
    const float v = Lerp(s, a, t, b);
    memcpy(&p.spacing, &v, sizeof(v));
  }
  if (both & LUI_FLAG_DEPTH) p.depth = Lerp(s, from->depth, t, to->depth);
  if (both & LUI_FLAG_SHADER_VECTOR) {
    for (int i = 0; i < 4; i++) p.shaderVector0[i] = (to->shaderVector0[i] - from->shaderVector0[i]) * t + from->shaderVector0[i];
  }
  if (both & LUI_FLAG_PERSPECTIVE) p.perspective = Lerp(s, from->perspective, t, to->perspective);
  if (both & LUI_FLAG_Z) p.z = Lerp(s, from->z, t, to->z);
}

// Runs one step of the transition, counting timeLeft down by the game or the real delta as the
// element asks. A transition that arrives with no time left, such as one of zero duration, skips
// the blend and finishes.
void LUI_AdvanceAnimation(LUIElement* element, int gameDelta, int realDelta, lua_State* L) {
  if (!element->toState) return;
  if (element->timeLeft > 0 && element->fromState) {
    element->timeLeft -= element->props.useGameTime ? gameDelta : realDelta;
    // With a duration of 200 and 50 left, t is 1 - 50/200 = 0.75. A step past the end makes
    // timeLeft negative and t larger than 1, hence the clamp.
    float t = element->duration > 0 ? 1.0f - static_cast<float>(element->timeLeft) / static_cast<float>(element->duration)
                                    : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const uint64_t flags = element->props.flags;
    if (((flags & LUI_FLAG_EASE_IN) && t < 0.5f) || ((flags & LUI_FLAG_EASE_OUT) && t > 0.5f)) {
      // This equals (1 - cos(pi * t)) / 2. Ease-in bends only the first half and ease-out only the
      // second: 0.25 becomes about 0.146 and 0.75 about 0.854. The curve passes through 0.5 at t =
      // 0.5, so it meets the straight half without a jump.
      t = (sinf(t * static_cast<float>(M_PI) + 3.0f * static_cast<float>(M_PI) / 2.0f) + 1.0f) * 0.5f;
    }
    if (t < 1.0f) {
      LUI_BlendAnimationStates(element, t);
      return;
    }
  }
  FinishTransition(element, false, L);
}

// Reports the end of a transition and turns its target name into the last name. It reads timeLeft,
// so callers must leave that untouched until it returns.
void LUI_SendTransitionComplete(LUIElement* element, bool interrupted, lua_State* L) {
  char handlerName[LUI_TRANSITION_NAME_SIZE];
  char buffer[kNameTextSize];
  size_t length = 0;
  const char* name = nullptr;
  if (element->targetStateNameRef != LUI_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, element->targetStateNameRef);
    name = NameText(L, -1, buffer, &length);
  } else {
    // Keeps the stack level, so the pop below fits both branches.
    lua_pushnil(L);
  }
  // The prefix takes 20 of the 63 usable bytes, so a state name longer than 43 bytes is cut in the
  // event name.
  snprintf(handlerName, sizeof(handlerName), "transition_complete_%s", name ? name : "");
  lua_pop(L, 1);
  Unref(L, &element->lastStateNameRef);
  // Ownership of the reference moves from target to last without a new registry entry. This
  // happens before the event, so a handler already sees the finished name and can set a new
  // target, and it holds even when no event is begun.
  element->lastStateNameRef = element->targetStateNameRef;
  element->targetStateNameRef = LUI_NOREF;
  const int client = LUI_GetCurrentClient() >= 0 ? LUI_GetCurrentClient() : 0;
  if (!LUI_BeginTransitionEvent(client, element, handlerName, L)) return;
  LUI_SetFieldString("name", handlerName, L);
  // Time overrun in milliseconds: 30 left and a step of 50 leaves -20, reported as 20. A
  // transition cut with 60 left reports -60.
  LUI_SetFieldInt("lateness", -element->timeLeft, L);
  if (interrupted) {
    LUI_SetFieldBool("interrupted", true, L);
  } else {
    LUI_SetFieldNil("interrupted", L);
  }
  LUI_EndElementEvent(L);
}

// ---- rows ----

// registerAnimationState(element, name, definition): a userdata definition passes the class's
// type check but means nothing, so it is refused like any other wrong type.
int LUI_Row_RegisterAnimationState(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  LUIElement* e = StrictElement(L);
  CheckNameArg(L, 2);
  if (!lua_istable(L, 3)) LUI_RaiseEmptyError(L);
  if (!e) return 0;
  const char* name = LUI_ToStringArg(L, 2);
  // Removing first keeps one state per name; the old state is gone even if the new definition is
  // then refused.
  LUI_RemoveAnimationState(e, name, L);
  // Read into a local record first: a refused definition leaves no state taken from the pool.
  LUIAnimationState read = {};
  read.nameRef = LUI_NOREF;
  read.ui3DWindow = -1;
  read.material = LUI_GetDefaultMaterial();
  read.font = LUI_GetDefaultFont();
  LUI_ReadAnimationState(&read, 3, L);
  // The reference is taken only after the definition has been read, since an error raised there
  // would leave it without an owner. luaL_ref pops the pushed copy.
  lua_pushvalue(L, 2);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  LUIAnimationState* state = LUI_CopyAnimationState(&read, L);
  state->nameRef = ref;
  state->next = e->states;
  e->states = state;
  return 0;
}

// A dead element answers false instead of raising.
int LUI_Row_HasAnimationStateInC(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L);
  CheckNameArg(L, 2);
  LUI_PushBool(L, e && LUI_FindAnimationState(e, LUI_ToStringArg(L, 2), L));
  return 1;
}

int LUI_Row_GetAnimationStateInC(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUIElement* e = StrictElement(L);
  CheckNameArg(L, 2);
  const LUIAnimationState* s = e ? LUI_FindAnimationState(e, LUI_ToStringArg(L, 2), L) : nullptr;
  // The script gets a table in either case, empty when the element is dead or the state unknown.
  // The 10 slots are the six numbers and four anchors below.
  lua_createtable(L, 0, s ? 10 : 0);
  if (!s) return 1;
  float spacing;
  memcpy(&spacing, &s->spacing, sizeof(spacing));
  const struct {
    const char* key;
    float value;
  } numbers[] = {{"left", s->left}, {"right", s->right}, {"top", s->top},
                 {"bottom", s->bottom}, {"zRot", s->zRot}, {"spacing", spacing}};
  for (const auto& n : numbers) {
    LUI_PushFloat(L, n.value);
    lua_setfield(L, -2, n.key);
  }
  const struct {
    const char* key;
    uint8_t value;
  } anchors[] = {{"leftAnchor", s->leftAnchor},
                 {"rightAnchor", s->rightAnchor},
                 {"topAnchor", s->topAnchor},
                 {"bottomAnchor", s->bottomAnchor}};
  for (const auto& a : anchors) {
    LUI_PushBool(L, a.value != 0);
    lua_setfield(L, -2, a.key);
  }
  return 1;
}

// Answers the name being animated to, or else the last one finished or cut, or nil if there has
// been none. A dead element returns no value.
int LUI_Row_GetAnimationStateName(lua_State* L) {
  const LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  const int ref = e->targetStateNameRef != LUI_NOREF ? e->targetStateNameRef : e->lastStateNameRef;
  if (ref == LUI_NOREF) {
    lua_pushnil(L);
  } else {
    LUI_PushRefText(L, ref);
  }
  return 1;
}

// Arguments after the name are optional: duration in milliseconds, ease in, ease out, and a flag
// that leaves a running transition to the same state undisturbed.
int LUI_Row_AnimateToStateInC(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  LUIElement* e = StrictElement(L);
  CheckNameArg(L, 2);
  CheckOptional(L, 3, LUA_TNUMBER);
  for (int i = 4; i <= 6; i++) CheckOptional(L, i, LUA_TBOOLEAN);
  if (!e) return 0;
  const char* name = LUI_ToStringArg(L, 2);
  const size_t length = strlen(name);
  if (OptionalTrue(L, 6) && e->toState && RefNameEquals(L, e->targetStateNameRef, name, length)) return 0;
  // Cut what runs; a completion handler that starts another transition is cut in turn.
  while (e->toState) {
    const bool sameName = RefNameEquals(L, e->targetStateNameRef, name, length);
    // The cut transition jumps to its target before the new one begins. Restarting towards the
    // same name sends no interrupted event.
    LUI_ApplyAnimationState(e, e->toState);
    FreeTransition(e);
    if (!sameName) LUI_SendTransitionComplete(e, true, L);
  }
  const int duration = lua_gettop(L) >= 3 && !lua_isnil(L, 3) ? LUI_ToIntArg(L, 3) : 0;
  if (duration < 0) LUI_RaiseEmptyError(L);
  e->duration = duration;
  e->timeLeft = duration;
  e->props.flags &= ~(LUI_FLAG_EASE_IN | LUI_FLAG_EASE_OUT);
  if (OptionalTrue(L, 4)) e->props.flags |= LUI_FLAG_EASE_IN;
  if (OptionalTrue(L, 5)) e->props.flags |= LUI_FLAG_EASE_OUT;
  // Looked up only after the loop, because a completion handler may have removed or replaced
  // states and left an earlier pointer dangling.
  const LUIAnimationState* target = LUI_FindAnimationState(e, name, L);
  if (!target) {
    LUI_DebugPrintf("LUI WARNING: Tried to enter animation state %s but no such state exists!\n", name);
    return 0;
  }
  lua_pushvalue(L, 2);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Still holds a name when a transition to the same state was cut without an event; otherwise
  // this does nothing.
  Unref(L, &e->targetStateNameRef);
  e->targetStateNameRef = ref;
  // A private copy lets the script remove or re-register the state while the transition runs.
  e->toState = LUI_CopyAnimationState(target, L);
  LUI_InvalidateLayout(e);
  // An element not yet visited with no duration arrives within this call, event included. A
  // visited one takes the path below and finishes at its next step.
  if (!(e->props.flags & LUI_FLAG_VISITED) && duration == 0) {
    FinishTransition(e, false, L);
    return 0;
  }
  // The snapshot must precede ApplyDiscrete, or it would record the target's values as the
  // starting point.
  e->fromState = LUI_CopyAnimationState(&e->props, L);
  ApplyDiscrete(e, e->toState);
  return 0;
}

int LUI_Row_CancelAnimateToState(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUIElement* e = StrictElement(L);
  if (!e) return 0;
  // The event goes out only if a transition was running, but the element is frozen in either case.
  if (e->fromState) LUI_FreeAnimationState(e->fromState);
  e->fromState = nullptr;
  if (e->toState) {
    LUI_FreeAnimationState(e->toState);
    e->toState = nullptr;
    LUI_SendTransitionComplete(e, true, L);
  }
  // Frozen where it is: the rectangle as offsets from the parent's centre, no anchors.
  LUIAnimationState& p = e->props;
  const float cx = e->parent ? (e->parent->props.rectLeft + e->parent->props.rectRight) * 0.5f : 0.0f;
  const float cy = e->parent ? (e->parent->props.rectTop + e->parent->props.rectBottom) * 0.5f : 0.0f;
  // With a parent spanning 0 to 1280 the centre is 640, so an edge at 700 becomes the offset 60.
  // Without a parent the offsets are the rectangle itself.
  p.left = p.rectLeft - cx;
  p.right = p.rectRight - cx;
  p.top = p.rectTop - cy;
  p.bottom = p.rectBottom - cy;
  p.leftAnchor = p.topAnchor = p.rightAnchor = p.bottomAnchor = 0;
  // Cleared after the event, which derives its lateness from this field.
  e->timeLeft = 0;
  return 0;
}
