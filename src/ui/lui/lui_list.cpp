/*
 * Each frame, places an element's visible children one after another along one axis, with both
 * directions sharing a single body that takes the axis as a table of member pointers. The update
 * lays out the list itself, returns early when nothing changed, and otherwise measures the
 * children, picks a starting position from alignment and focus, then places each child and steps
 * on by its extent. Placement writes offsets, anchors and focus effects into the child's own
 * properties or into the target of its running transition. Time is passed to the children once per
 * frame, after placement, because the earlier pass uses zero deltas.
 */
#include "ui/lui/lui_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_element_kinds.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"

namespace {

// In degrees. The walk in FocusEffectsFor stops once the rotation has passed this, but the value
// reached is not clamped to it.
constexpr float LUI_LIST_ROTATION_LIMIT = 90.0f;

// One axis of a list: the offsets, anchors and rectangle sides it places along.
struct ListAxis {
  bool vertical;
  float LUIAnimationState::*nearOffset;
  float LUIAnimationState::*farOffset;
  uint8_t LUIAnimationState::*nearAnchor;
  uint8_t LUIAnimationState::*farAnchor;
  float LUIAnimationState::*rectNear;
  float LUIAnimationState::*rectFar;
  // Flag saying that a state carries its own offsets on this axis. ComputePlacement uses it to
  // choose which rectangle to measure, and Place sets it.
  uint64_t positionBit;
};

constexpr ListAxis kHorizontal = {false,
                                  &LUIAnimationState::left,
                                  &LUIAnimationState::right,
                                  &LUIAnimationState::leftAnchor,
                                  &LUIAnimationState::rightAnchor,
                                  &LUIAnimationState::rectLeft,
                                  &LUIAnimationState::rectRight,
                                  LUI_FLAG_LEFT_RIGHT};
constexpr ListAxis kVertical = {true,
                                &LUIAnimationState::top,
                                &LUIAnimationState::bottom,
                                &LUIAnimationState::topAnchor,
                                &LUIAnimationState::bottomAnchor,
                                &LUIAnimationState::rectTop,
                                &LUIAnimationState::rectBottom,
                                LUI_FLAG_TOP_BOTTOM};

// What the update reads of the list each frame.
struct ListSettings {
  int alignment;
  // Gap added after a child of positive extent; stays 0 when the list lacks LUI_FLAG_SPACING.
  float spacing;
  bool hasProperties;
  // 1 scrolls just enough to show the focused child, 2 and 3 count as rings, and of those only 2
  // wraps positions round. 0 ignores the focused child when the start is chosen.
  int autoScroll;
  float scaleFactor, alphaFactor, rotationFactor, radius;
  // Read for horizontal lists only, like the rotation factor and radius; a vertical list leaves
  // all three at 0.
  int beforeFocusCount;
  bool disableOutside;
};

// The focus effects of one child.
struct FocusEffects {
  // Scale is a change from normal size, from 0 down to -1, while alpha is the value itself, from 1
  // down to 0.
  float scale, alpha, rotation, depth;
  // The LUI_FLAG_* bits of the effects in force. Scale and alpha without their bit are neither
  // written nor compared.
  uint64_t bits;
};

// A vertical list's last reported layout, in its kind words.
float KindWordFloat(uint32_t word) { return LUI_KindWordFloat(word); }
uint32_t FloatKindWord(float f) { return LUI_FloatKindWord(f); }

bool InvisibleToList(const LUIElement* e) { return (e->props.flags & LUI_FLAG_INVISIBLE_TO_LIST) != 0; }

// Signed: negative when the far side lies before the near one. Callers that need a size take the
// absolute value.
float RectExtent(const LUIAnimationState& s, const ListAxis& axis) { return s.*axis.rectFar - s.*axis.rectNear; }

// An element's kind is known by its update function alone, so InstallList is what makes an element
// a list.
bool IsList(const LUIElement* e) {
  return e->updateFunc == LUI_UpdateHorizontalList || e->updateFunc == LUI_UpdateVerticalList;
}

// The number under the name in the table at the top, 0 when absent.
float FieldNumber(lua_State* L, const char* name) {
  // Lua reads a missing or non-numeric field as 0, so callers can't tell an absent setting from a
  // zero one.
  lua_getfield(L, -1, name);
  const float v = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

// Pushes the list's properties; false (nothing pushed) when they are not a table.
bool PushProperties(LUIElement* list, lua_State* L) {
  // The element is removed from under the table, so on success exactly one value is left for the
  // caller to pop.
  LUI_PushElement(list, L);
  lua_getfield(L, -1, "properties");
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Starts from all zeros, so a list without a properties table, or a field of the other axis,
// behaves as if the setting were off.
ListSettings ReadSettings(LUIElement* list, const ListAxis& axis, lua_State* L) {
  ListSettings s = {};
  s.alignment = axis.vertical ? list->props.verticalAlignment : list->props.horizontalAlignment;
  // The stored bytes are taken as a float as they stand, with no numeric conversion.
  if (list->props.flags & LUI_FLAG_SPACING) memcpy(&s.spacing, &list->props.spacing, sizeof(s.spacing));
  if (axis.vertical) {
    LUI_PushElement(list, L);
    lua_getfield(L, -1, "disableOutsideChildren");
    // Only a real boolean true counts; a number or a text leaves it off.
    s.disableOutside = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_pop(L, 2);
  }
  s.hasProperties = PushProperties(list, L);
  if (!s.hasProperties) return s;
  s.autoScroll = LUI_TruncToInt(FieldNumber(L, "autoScroll"));
  // A negative factor becomes 0, which FocusEffectsFor treats as the effect being off.
  s.scaleFactor = std::max(FieldNumber(L, "focusScaleFactor"), 0.0f);
  s.alphaFactor = std::max(FieldNumber(L, "focusAlphaFactor"), 0.0f);
  if (!axis.vertical) {
    s.rotationFactor = FieldNumber(L, "focusRotationFactor");
    s.radius = FieldNumber(L, "focusRadius");
    s.beforeFocusCount = LUI_TruncToInt(FieldNumber(L, "beforeFocusCount"));
  }
  lua_pop(L, 1);
  return s;
}

bool Ring(const ListSettings& s) { return s.autoScroll == 2 || s.autoScroll == 3; }

// ---- placement ----

struct Placement {
  float nearOffset, farOffset;
  uint8_t nearAnchor, farAnchor;
  // Keeps its sign, unlike the size used to work out the offsets.
  float extent;
};

// Works out offsets and anchors without storing them, so Place and Differs agree on what the right
// place is. The size comes from the target when it has its own position on this axis, else from
// the child's current rectangle.
Placement ComputePlacement(LUIElement* child, LUIAnimationState* target, int alignment, float p, const ListAxis& axis) {
  float e;
  if ((target->flags & axis.positionBit) && target == child->toState) {
    // A transition's target has its rectangle computed here before it is measured; the child's own
    // properties are measured as they stand.
    LUI_ComputeRect(child, target);
    e = RectExtent(*target, axis);
  } else if (target->flags & axis.positionBit) {
    e = RectExtent(*target, axis);
  } else {
    e = RectExtent(child->props, axis);
  }
  const float size = std::fabs(e);
  Placement out;
  if (alignment == 3) {
    // Alignment 3 counts back from the far side, so p = 10 and a size of 50 give the offsets -60
    // and -10.
    out = {-p - size, -p, 0, 1, e};
  } else if (alignment == 2 || (axis.vertical && alignment == LUI_LIST_ALIGN_BELOW)) {
    out = {p, p + size, 0, 0, e};
  } else {
    out = {p, p + size, 1, 0, e};
  }
  // Keeps a reversed child reversed: an extent of -50 at p = 10 gives 60 and 10, so far minus near
  // is still -50.
  if (e < 0.0f) std::swap(out.nearOffset, out.farOffset);
  return out;
}

// Writes the placement into the target and returns the signed extent. The extent is measured
// first, before the offsets it may depend on are overwritten.
float Place(LUIElement* child, LUIAnimationState* target, int alignment, float p, const FocusEffects& fx,
            const ListAxis& axis) {
  const Placement at = ComputePlacement(child, target, alignment, p, axis);
  target->*axis.nearOffset = at.nearOffset;
  target->*axis.farOffset = at.farOffset;
  target->*axis.nearAnchor = at.nearAnchor;
  target->*axis.farAnchor = at.farAnchor;
  // From now on the target counts as having its own position, so later placements measure the
  // target's rectangle.
  target->flags |= axis.positionBit;
  if (fx.bits & LUI_FLAG_SCALE) target->scale = fx.scale;
  if (fx.bits & LUI_FLAG_ALPHA) target->alpha = fx.alpha;
  if (!axis.vertical && (fx.bits & LUI_FLAG_Y_ROT)) target->yRot = fx.rotation;
  if (!axis.vertical && (fx.bits & LUI_FLAG_Z)) target->z = fx.depth;
  target->flags |= fx.bits;
  return at.extent;
}

// Asks whether Place would move the target noticeably. The tolerances keep rounding noise from
// restarting transitions or invalidating layout every frame; anchors must match exactly.
bool Differs(LUIElement* child, LUIAnimationState* target, int alignment, float p, const FocusEffects& fx,
             const ListAxis& axis) {
  const Placement at = ComputePlacement(child, target, alignment, p, axis);
  if (std::fabs(target->*axis.nearOffset - at.nearOffset) > LUI_LIST_OFFSET_TOLERANCE ||
      std::fabs(target->*axis.farOffset - at.farOffset) > LUI_LIST_OFFSET_TOLERANCE ||
      target->*axis.nearAnchor != at.nearAnchor || target->*axis.farAnchor != at.farAnchor) {
    return true;
  }
  if ((fx.bits & LUI_FLAG_SCALE) && std::fabs(target->scale - fx.scale) > LUI_LIST_EFFECT_TOLERANCE) return true;
  if ((fx.bits & LUI_FLAG_ALPHA) && std::fabs(target->alpha - fx.alpha) > LUI_LIST_EFFECT_TOLERANCE) return true;
  if (axis.vertical) return false;
  if (std::fabs(fx.rotation) > LUI_LIST_EFFECT_TOLERANCE &&
      std::fabs(target->yRot - fx.rotation) > LUI_LIST_EFFECT_TOLERANCE) {
    return true;
  }
  return std::fabs(fx.depth) > LUI_LIST_EFFECT_TOLERANCE && std::fabs(target->z - fx.depth) > LUI_LIST_EFFECT_TOLERANCE;
}

FocusEffects EffectsOf(float scale, float alpha, float rotation, float depth, uint64_t bits) {
  return {scale, alpha, rotation, depth, bits};
}

// ---- focus effects ----

LUIElement* NextInRing(const LUIElement* list, const LUIElement* e) {
  return e->nextSibling ? e->nextSibling : list->firstChild;
}

LUIElement* PreviousInRing(const LUIElement* list, const LUIElement* e) {
  return e->previousSibling ? e->previousSibling : list->lastChild;
}

// Counts children invisible to the list too, as the ring walk steps over them like any other.
int ChildCount(const LUIElement* list) {
  int n = 0;
  for (const LUIElement* c = list->firstChild; c; c = c->nextSibling) n++;
  return n;
}

// Effects grow with the child's distance in steps from the reference, taken the shorter way round.
// With five children, the first as reference and a scale factor of 0.25, the second and the fifth
// get -0.25, the third and fourth -0.5. The siblings are treated as a ring here whatever
// autoScroll says.
FocusEffects FocusEffectsFor(const LUIElement* list, const LUIElement* child, const LUIElement* reference,
                             const ListSettings& s, float p, const ListAxis& axis) {
  FocusEffects fx = {0.0f, 1.0f, 0.0f, 0.0f, 0};
  const float fs = s.scaleFactor, fa = s.alphaFactor, fr = axis.vertical ? 0.0f : s.rotationFactor;
  const float radius = axis.vertical ? 0.0f : s.radius;
  // With no bits set, placing the child leaves its scale, alpha, rotation and depth alone. A
  // vertical list without a focused child ends here, having no reference.
  if ((fs == 0.0f && fa == 0.0f && fr == 0.0f) || !reference) return fx;
  if (fa != 0.0f) fx.bits |= LUI_FLAG_ALPHA;
  if (fs != 0.0f) fx.bits |= LUI_FLAG_SCALE;
  if (child != reference) {
    // Both ways round the ring at once: the shorter way to the child, cut short by the limits.
    const LUIElement* forward = reference;
    const LUIElement* backward = reference;
    // The count bounds the walk, so it ends even if the child is never met.
    for (int steps = ChildCount(list); steps > 0; steps--) {
      if (forward == child) break;
      // One effect at its limit stops them all: factors of 0.5 for scale and 0.1 for alpha stop
      // after two steps at -1 and 0.8, however far away the child is. A rotation factor of 40 can
      // reach 120, as 80 is not yet past the limit.
      if ((fs != 0.0f && fx.scale <= -1.0f) || (fa != 0.0f && fx.alpha <= 0.0f) ||
          (fr != 0.0f && fx.rotation > LUI_LIST_ROTATION_LIMIT)) {
        break;
      }
      fx.scale -= fs;
      fx.alpha -= fa;
      fx.rotation += fr;
      forward = NextInRing(list, forward);
      backward = PreviousInRing(list, backward);
      if (backward == child) break;
    }
  }
  // The last step may overshoot: a factor of 0.4 reaches -1.2 after three steps and is brought
  // back to -1.
  fx.scale = std::max(fx.scale, -1.0f);
  fx.alpha = std::max(fx.alpha, 0.0f);
  if (axis.vertical) return fx;
  // Children placed beyond the reference's left offset turn the opposite way, which mirrors the
  // two sides.
  if (p > reference->props.left) fx.rotation = -fx.rotation;
  if (fr != 0.0f) {
    // Depth follows a circle: the full radius at 0 degrees, half of it at 60. The sign of the
    // rotation makes no difference to the cosine.
    fx.depth = std::cos(fx.rotation * static_cast<float>(M_PI) / 180.0f) * radius;
    fx.bits |= LUI_FLAG_Y_ROT;
    if (radius != 0.0f) fx.bits |= LUI_FLAG_Z;
  }
  return fx;
}

// ---- the update ----

void SetCachedBit(LUIElement* list, bool cacheable) {
  if (cacheable) {
    list->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  } else {
    list->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  }
}

// The focus reference: the focused child, else in a horizontal list the first one, moved on by
// beforeFocusCount in a ring.
const LUIElement* ReferenceChild(const LUIElement* list, const ListSettings& s, const ListAxis& axis) {
  // Null for a vertical list with no focus. In the horizontal case the first child exists, since
  // UpdateList returns before this on an empty list.
  if (list->lastFocusedChild || axis.vertical) return list->lastFocusedChild;
  const LUIElement* ref = list->firstChild;
  if (Ring(s)) {
    // Stops at the last child instead of wrapping: a count of 2 picks the third child, or the last
    // one if there are fewer.
    for (int i = 0; i < s.beforeFocusCount && ref->nextSibling; i++) ref = ref->nextSibling;
  }
  return ref;
}

// Must run before ReportScroll stores the new values, because the old ones are read from the
// list's fields.
void SendScrollReport(int localClient, LUIElement* list, LUIElement* root, float p, float total, float length,
                      lua_State* L) {
  // Length of the scroll thumb: a list 200 long with 800 of content gives 50. Content shorter than
  // the list gives the full length, and then neither arrow shows.
  const float visible = std::min(length, length * length / total);
  // Where the thumb starts, with p negative when scrolled: 200 long, 800 of content and p = -300
  // give 75. At p = -600 it is 150, and the thumb's end at 200 hides the down arrow. Equal lengths
  // would divide by zero, hence the 0.
  const float thumb = length - total == 0.0f ? 0.0f : (length - visible) * p / (length - total);
  if (!LUI_BeginElementProcessEvent(localClient, root, "list_scroll", L)) return;
  LUI_SetFieldElement("list", list, L);
  LUI_SetFieldFloat("oldTopOffset", list->textX, L);
  LUI_SetFieldFloat("newTopOffset", p, L);
  LUI_SetFieldFloat("oldElementsHeight", list->textY, L);
  LUI_SetFieldFloat("newElementsHeight", total, L);
  LUI_SetFieldFloat("oldLayoutHeight", KindWordFloat(list->kindWord7), L);
  LUI_SetFieldFloat("newLayoutHeight", length, L);
  LUI_SetFieldBool("show_up_arrow", thumb > 0.0f, L);
  LUI_SetFieldBool("show_down_arrow", length > thumb + visible, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndElementProcessEvent(L);
}

void ReportScroll(int localClient, LUIElement* list, LUIElement* root, const ListSettings& s, float p, float total,
                  float length, lua_State* L) {
  const float topOffset = list->textX, elementsHeight = list->textY, layoutHeight = KindWordFloat(list->kindWord7);
  // Compared with the last stored layout, not with the last frame, so slow drift still adds up:
  // steps of 0.04 get through at the third.
  if (std::fabs(p - topOffset) <= LUI_LIST_OFFSET_TOLERANCE &&
      std::fabs(total - elementsHeight) <= LUI_LIST_OFFSET_TOLERANCE &&
      std::fabs(length - layoutHeight) <= LUI_LIST_OFFSET_TOLERANCE) {
    return;
  }
  // The stored layout is kept up to date in every scroll mode, but the event goes out only in mode
  // 1.
  if (s.autoScroll == 1) SendScrollReport(localClient, list, root, p, total, length, L);
  list->textX = p;
  list->textY = total;
  list->kindWord7 = FloatKindWord(length);
}

// Sends the event only when the child's top crosses the list's bounds. The old top is read from
// the child's properties, so this has to run before the child is placed. A top of 0 is inside, a
// top equal to the length is outside.
void TellOutside(int localClient, LUIElement* child, float p, float length, lua_State* L) {
  const float top = child->props.top;
  const bool was = top < 0.0f || top >= length;
  const bool now = p < 0.0f || p >= length;
  if (was == now || !LUI_BeginElementEvent(localClient, child, "update_outside_list", L)) return;
  LUI_SetFieldBool("outside_list", now, L);
  LUI_EndElementEvent(L);
}

float PlaceOnAxis(LUIElement* child, LUIAnimationState* target, int alignment, float p, const FocusEffects& fx,
                  const ListAxis& axis) {
  return (axis.vertical ? LUI_PlaceListChildV : LUI_PlaceListChildH)(child, target, alignment, p, fx.scale, fx.alpha,
                                                                     fx.rotation, fx.depth, fx.bits);
}

bool DiffersOnAxis(LUIElement* child, LUIAnimationState* target, int alignment, float p, const FocusEffects& fx,
                   const ListAxis& axis) {
  return (axis.vertical ? LUI_ListChildDiffersV : LUI_ListChildDiffersH)(child, target, alignment, p, fx.scale,
                                                                         fx.alpha, fx.rotation, fx.depth, fx.bits);
}

// Moves the child to its place: a running transition is turned towards it, an idle child jumps.
// The extent it advances by in the idle case, else a negative number.
float PlaceChild(LUIElement* child, LUIElement* list, int alignment, float p, const FocusEffects& fx,
                 const ListAxis& axis, lua_State* L) {
  if (child->fromState && child->toState) {
    if (DiffersOnAxis(child, child->toState, alignment, p, fx, axis)) {
      // The properties are placed before the restart because the restart copies them into
      // fromState; toState is then given the same placement.
      PlaceOnAxis(child, &child->props, alignment, p, fx, axis);
      LUI_ListChildRestartTransition(L, child, list);
      PlaceOnAxis(child, child->toState, alignment, p, fx, axis);
      LUI_UnsettleElement(child);
    }
    // Negative means that no extent was measured, and AdvanceExtent falls back on the child's
    // current rectangle.
    return -1.0f;
  }
  if (!DiffersOnAxis(child, &child->props, alignment, p, fx, axis)) return -1.0f;
  // Runs a script, so it comes before the placement, and the target is chosen only afterwards from
  // whatever toState the child then has.
  LUI_ListChildJumpToLastState(L, child);
  LUIAnimationState* target = child->toState ? child->toState : &child->props;
  const float extent = PlaceOnAxis(child, target, alignment, p, fx, axis);
  LUI_InvalidateLayout(child);
  return extent;
}

// How far the next child is moved on. A text child in a vertical list takes up the height of its
// text, whatever its rectangle says.
float AdvanceExtent(LUIElement* child, float placed, const ListAxis& axis, lua_State* L) {
  if (axis.vertical && child->textRef != LUI_NOREF) {
    float width, height;
    LUI_GetElementTextDimensions(child, L, &width, &height);
    return height;
  }
  return placed >= 0.0f ? placed : RectExtent(child->props, axis);
}

// Shared body of both lists. LUI_UpdateElement must come first, since the list's own rectangle
// gives the length used below.
void UpdateList(int localClient, LUIElement* list, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                lua_State* L, const ListAxis& axis) {
  // 1-3: the list's own layout; a frame in which nothing of it or its children changed ends here.
  const bool cacheable = LUI_UpdateElement(list, root, gameDelta, realDelta, L);
  if (!list->firstChild) {
    SetCachedBit(list, cacheable);
    return;
  }
  // Taken before the children are updated and tested again after, so a change on either side of
  // that zero-time pass leads to a full placement.
  const bool quiet = (list->props.flags & LUI_FLAG_LAYOUT_CACHED) && LUI_ListChildrenCached(list);
  LUI_UpdateSiblings(localClient, list->firstChild, root, 0, 0, inGame, L);
  if (quiet && LUI_ListChildrenCached(list)) {
    // The real deltas are passed here or at the end of the full placement, never in both, so
    // children don't advance twice in a frame.
    LUI_UpdateSiblings(localClient, list->firstChild, root, gameDelta, realDelta, inGame, L);
    SetCachedBit(list, cacheable);
    return;
  }
  // 4-5: the settings, the total extent and the focused child's position.
  const ListSettings s = ReadSettings(list, axis, L);
  const float length = RectExtent(list->props, axis);
  LUIElement* focused = list->lastFocusedChild;
  float total = 0.0f, p = 0.0f;
  for (LUIElement* c = list->firstChild; c; c = c->nextSibling) {
    if (InvisibleToList(c)) continue;
    const float extent = RectExtent(c->props, axis);
    if (s.autoScroll != 0 && c == focused) {
      // Puts the focused child's near edge at 0: with extents of 50 and spacing 10, focus on the
      // third child gives p = -120.
      p = -total;
      if (axis.vertical && s.alignment == LUI_LIST_ALIGN_BELOW) p -= RectExtent(c->props, kVertical);
    }
    total += extent;
    // No gap follows a child without positive extent or the last sibling, so three children of 50
    // with spacing 10 total 170.
    if (c->nextSibling && extent > 0.0f) total += s.spacing;
  }
  // 6-8: the focus reference, scrolling as little as needed, centring.
  const LUIElement* reference = ReferenceChild(list, s, axis);
  if (s.autoScroll == 1 && focused) {
    // Where the first child stands now, which is the current scroll position; d is then where the
    // focused child would be if nothing scrolled.
    const float x = list->firstChild->props.*axis.nearOffset;
    const float d = x - p;
    const float extent = RectExtent(focused->props, axis);
    p = x;
    if (d < 0.0f) {
      // The focused child lies before the start, so the list scrolls back until it begins at 0.
      p = x - d;
    } else if (d + extent > length) {
      // It ends past the list, so the list moves by the overhang only: with x = 0, d = 120, an
      // extent of 50 and a length of 100, p becomes -70 and the child ends exactly at 100.
      p = x - (d + extent - length);
    }
  }
  // A ring with a focused child centres that child; otherwise the whole row is centred, so a total
  // of 170 starts at -85.
  if (s.alignment == 2) p -= 0.5f * (Ring(s) && focused ? RectExtent(focused->props, axis) : total);
  // 9: the vertical list's scroll report.
  if (axis.vertical) ReportScroll(localClient, list, root, s, p, total, length, L);
  // 10-11: the ring's extent.
  float ring = 0.0f;
  // The position at which a wrapping child goes back one lap. Other alignments keep 0.
  if (s.alignment == 1) {
    ring = total;
  } else if (s.alignment == 2 || (axis.vertical && s.alignment == LUI_LIST_ALIGN_BELOW)) {
    ring = 0.5f * total;
  }
  const bool wraps = s.autoScroll == 2 && focused;
  // A lap is the total plus one more gap, between the last child and the first. With five children
  // of 50, spacing 10 and the fourth focused under alignment 1, p = -180 becomes 120.
  if (wraps && ring - total - LUI_LIST_OFFSET_TOLERANCE > p) p += total + s.spacing;
  // 12: the children placed in turn.
  for (LUIElement* c = list->firstChild; c; c = c->nextSibling) {
    if (InvisibleToList(c)) continue;
    if (axis.vertical && s.disableOutside) TellOutside(localClient, c, p, length, L);
    // Continuing that case, the first three children land at 120, 180 and 240, the fourth would
    // reach 300 and wraps to 0, and the fifth follows at 60.
    if (wraps && p >= ring + LUI_LIST_OFFSET_TOLERANCE) p -= total + s.spacing;
    const FocusEffects fx = FocusEffectsFor(list, c, reference, s, p, axis);
    const float placed = PlaceChild(c, list, s.alignment, p, fx, axis, L);
    const float extent = AdvanceExtent(c, placed, axis, L);
    // A child without positive extent takes no room and no gap, matching how the total was added
    // up.
    if (extent > 0.0f) p += extent + s.spacing;
  }
  // 13.
  LUI_UpdateSiblings(localClient, list->firstChild, root, gameDelta, realDelta, inGame, L);
  // Set last, from the result of the list's own layout, so the next frame can take the short way
  // out.
  SetCachedBit(list, cacheable);
}

}  // namespace

void LUI_UpdateHorizontalList(int localClient, LUIElement* list, LUIElement* root, int gameDelta, int realDelta,
                              bool inGame, lua_State* L) {
  UpdateList(localClient, list, root, gameDelta, realDelta, inGame, L, kHorizontal);
}

void LUI_UpdateVerticalList(int localClient, LUIElement* list, LUIElement* root, int gameDelta, int realDelta,
                            bool inGame, lua_State* L) {
  UpdateList(localClient, list, root, gameDelta, realDelta, inGame, L, kVertical);
}

// True for an empty list. It descends only into children that are lists themselves; for other
// children their own flag is enough.
bool LUI_ListChildrenCached(const LUIElement* list) {
  for (const LUIElement* c = list->firstChild; c; c = c->nextSibling) {
    if (!(c->props.flags & LUI_FLAG_LAYOUT_CACHED)) return false;
    if (IsList(c) && !LUI_ListChildrenCached(c)) return false;
  }
  return true;
}

// The effect values arrive singly and are packed for the shared code; the effects argument holds
// the flags saying which of them apply.
float LUI_PlaceListChildH(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                          float alpha, float rotation, float depth, uint64_t effects) {
  return Place(child, target, alignment, p, EffectsOf(scale, alpha, rotation, depth, effects), kHorizontal);
}

float LUI_PlaceListChildV(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                          float alpha, float rotation, float depth, uint64_t effects) {
  return Place(child, target, alignment, p, EffectsOf(scale, alpha, rotation, depth, effects), kVertical);
}

bool LUI_ListChildDiffersH(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                           float alpha, float rotation, float depth, uint64_t effects) {
  return Differs(child, target, alignment, p, EffectsOf(scale, alpha, rotation, depth, effects), kHorizontal);
}

bool LUI_ListChildDiffersV(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                           float alpha, float rotation, float depth, uint64_t effects) {
  return Differs(child, target, alignment, p, EffectsOf(scale, alpha, rotation, depth, effects), kVertical);
}

// Each lookup is checked and raises the empty error if the scripts' table or function is missing.
// An error inside the called function isn't caught here either and passes to the caller.
void LUI_ListChildJumpToLastState(lua_State* L, LUIElement* child) {
  lua_getfield(L, LUA_GLOBALSINDEX, "LUI");
  if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
  lua_getfield(L, -1, "UIElement");
  if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
  lua_getfield(L, -1, "animateToState");
  if (!lua_isfunction(L, -1)) LUI_RaiseEmptyError(L);
  LUI_PushElement(child, L);
  // The state's name is kept as a registry reference, so it is fetched by number.
  lua_rawgeti(L, LUA_REGISTRYINDEX, child->lastStateNameRef);
  lua_pushnumber(L, 0);
  lua_call(L, 3, 0);
  // The call consumed the function and its three arguments; the LUI and UIElement tables are still
  // on the stack.
  lua_pop(L, 2);
}

// The child owns its fromState, so the old one is freed before the copy replaces it. If the list
// has no properties table, the start state is still replaced but the times stay as they were.
void LUI_ListChildRestartTransition(lua_State* L, LUIElement* child, LUIElement* list) {
  if (child->fromState) LUI_FreeAnimationState(child->fromState);
  child->fromState = LUI_CopyAnimationState(&child->props, L);
  if (!PushProperties(list, L)) return;
  // An absent autoScrollTime reads as 0, giving a transition of no length.
  const int32_t time = LUI_TruncToInt(FieldNumber(L, "autoScrollTime"));
  lua_pop(L, 1);
  // Equal values put the transition at its very beginning.
  child->timeLeft = child->duration = time;
}

namespace {

// An element becoming a list starts with no layout length; one that was a list keeps its own.
void InstallList(LUIElement* e, LUIUpdateFunc update) {
  // The word holds the last reported layout length, which ReportScroll compares against; an
  // element of another kind may have left something else there.
  if (e->updateFunc != LUI_UpdateHorizontalList && e->updateFunc != LUI_UpdateVerticalList) e->kindWord7 = 0;
  e->updateFunc = update;
  LUI_UnsettleElement(e);
}

}  // namespace

int LUI_SetupUIHorizontalListRow(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  InstallList(e, LUI_UpdateHorizontalList);
  return 0;
}

int LUI_SetupUIVerticalListRow(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  InstallList(e, LUI_UpdateVerticalList);
  const int count = lua_gettop(L);
  // With the element alone, both fields keep whatever an earlier call stored.
  if (count < 2) return 0;
  // Anything but a real boolean true is stored as false.
  const bool byChildHeight = lua_isboolean(L, 2) && lua_toboolean(L, 2);
  // With only two arguments the field is still written, as false, which turns off an earlier
  // setting.
  const bool disableOutside = count >= 3 && lua_isboolean(L, 3) && lua_toboolean(L, 3);
  LUI_PushElement(e, L);
  lua_pushboolean(L, byChildHeight);
  lua_setfield(L, -2, "scrollByChildHeight");
  lua_pushboolean(L, disableOutside);
  lua_setfield(L, -2, "disableOutsideChildren");
  lua_pop(L, 1);
  return 0;
}
