#pragma once
// The list kinds: children placed one after another, horizontally or vertically, by writing
// their offsets and anchors (and focus effects) into them or into their running transition's
// target; scrolling to the focused child, rings, carousels, and the vertical list's scroll report.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUIAnimationState;

// Placements closer than these are the same.
constexpr float LUI_LIST_OFFSET_TOLERANCE = 0.1f;
constexpr float LUI_LIST_EFFECT_TOLERANCE = 0.01f;
// A vertical list's alignment that places its children below its centre.
constexpr int LUI_LIST_ALIGN_BELOW = 5;

void LUI_UpdateHorizontalList(int localClient, LUIElement* list, LUIElement* root, int gameDelta, int realDelta,
                              bool inGame, lua_State* L);
void LUI_UpdateVerticalList(int localClient, LUIElement* list, LUIElement* root, int gameDelta, int realDelta,
                            bool inGame, lua_State* L);
// Whether every child keeps its layout cached, and every child that is a list in turn.
bool LUI_ListChildrenCached(const LUIElement* list);

// A placement at p with the focus effects into target (the child or its toState); the child's
// extent along the axis. The Differs forms say whether target is off that placement.
float LUI_PlaceListChildH(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                          float alpha, float rotation, float depth, uint64_t effects);
float LUI_PlaceListChildV(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                          float alpha, float rotation, float depth, uint64_t effects);
bool LUI_ListChildDiffersH(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                           float alpha, float rotation, float depth, uint64_t effects);
bool LUI_ListChildDiffersV(LUIElement* child, LUIAnimationState* target, int alignment, float p, float scale,
                           float alpha, float rotation, float depth, uint64_t effects);
// The scripts' LUI.UIElement.animateToState(child, last state's name, 0).
void LUI_ListChildJumpToLastState(lua_State* L, LUIElement* child);
// The child's transition from its current properties, over the list's autoScrollTime.
void LUI_ListChildRestartTransition(lua_State* L, LUIElement* child, LUIElement* list);

// The element rows `setupUIHorizontalList` and `setupUIVerticalList`.
int LUI_SetupUIHorizontalListRow(lua_State* L);
int LUI_SetupUIVerticalListRow(lua_State* L);
