#pragma once
// UI elements: fixed records from static pools, seen by scripts as 4-byte userdata holding a
// checked handle; the pools of animation states, root data and draw records beside them.

#include <cstdint>

struct lua_State;
struct Material;
struct FontHandle;

constexpr int LUI_ELEMENT_POOL_SIZE = 1700;
constexpr int LUI_ELEMENT_OVERFLOW_SIZE = 1800;
constexpr int LUI_ANIM_STATE_POOL_SIZE = 4200;
constexpr int LUI_ANIM_STATE_OVERFLOW_SIZE = 1600;
constexpr int LUI_ROOT_DATA_POOL_SIZE = 20;
constexpr int LUI_DRAW_RECORD_POOL_SIZE = 1024;
constexpr int LUI_ELEMENT_CACHE_INGAME = 1700;
constexpr int LUI_ELEMENT_CACHE_FRONTEND = 3500;
constexpr int LUI_NOREF = -2;
constexpr uint64_t LUI_ELEMENT_INITIAL_FLAGS = 0xf0c0;
constexpr uint64_t LUI_FLAG_LAYOUT_CACHED = 1ull << 1;
constexpr uint64_t LUI_FLAG_LEFT_RIGHT = 1ull << 6;
constexpr uint64_t LUI_FLAG_TOP_BOTTOM = 1ull << 7;

struct LUIElement;
using LUIElementFunc = void (*)(LUIElement* element, lua_State* L);
// An element kind's own update: (local client, element, root, game ms, real ms, in game, L).
using LUIUpdateFunc = void (*)(int localClient, LUIElement* element, LUIElement* root, int gameDelta, int realDelta,
                               bool inGame, lua_State* L);
// An element kind's drawing: (local client, element, root, alpha, in game, L).
using LUIDrawFunc = void (*)(int localClient, LUIElement* element, LUIElement* root, float alpha, bool inGame,
                             lua_State* L);

// The property block an element shares with its animation states.
struct LUIAnimationState {
  uint64_t flags;
  int32_t ui3DWindow;
  int32_t nameRef;
  LUIAnimationState* next;
  float left, top, right, bottom;
  float depth;
  float rectLeft, rectTop, rectRight, rectBottom;
  float xRot, yRot, zRot;
  float scale;
  float skewAngleX, skewAngleY;
  float red, green, blue, alpha;
  float lineSpacingRatio;
  float shaderVector0[4];
  float perspective, z;
  const Material* material;
  const FontHandle* font;
  uint32_t spacing;
  uint8_t leftAnchor, topAnchor, rightAnchor, bottomAnchor;
  uint8_t useGameTime, useMotion, hideInKillcam;
  int32_t horizontalAlignment, verticalAlignment;
  int32_t glow;
};

// One recorded image quad or text line of an element, replayed until its layout changes.
struct LUIDrawRecord {
  float corners[16];  // {x, y, z, w} x 4 from the top-left clockwise; a 3-D line's matrix
  uint8_t color[4];
  const void* resource;  // the image's material, the line's font
  uint8_t flags;         // LUI_DRAW_RECORD_*
  uint8_t kind;          // 1: 3-D, drawn only in the client game's UI view
  int32_t textRef;       // LUI_NOREF for an image
  int32_t textStyle;
  float scale;
  float rotation;
  float extra0;  // image: u repeat; text: skew y; 3-D text: the line's x
  float extra1;  // image: v repeat; text: skew x; 3-D text: the line's bottom
  float depth;
  int32_t styleIndex;
  LUIDrawRecord* next;
};
constexpr uint8_t LUI_DRAW_RECORD_NEEDS_LAYOUT = 1;
constexpr uint8_t LUI_DRAW_RECORD_MOTION = 2;
constexpr uint8_t LUI_DRAW_RECORD_PULSE = 4;

struct LUIElement {
  // What the update walk reads of every element sits together, next to the flags it tests, so
  // that a laid-out element costs it one or two cache lines.
  LUIElement* parent;
  LUIElement* nextSibling;
  LUIElement* firstChild;
  LUIUpdateFunc updateFunc;
  LUIAnimationState* fromState;
  LUIAnimationState* toState;
  // Set by the update walk when the element and all below it took the laid-out path; cleared
  // (LUI_UnsettleElement) by every change that gives one of them work again.
  uint8_t subtreeSettled;
  LUIAnimationState props;
  LUIElement* previousSibling;
  LUIElement* lastChild;
  LUIElement* lastFocusedChild;
  LUIDrawFunc drawFunc;
  LUIElementFunc hoverFunc;
  LUIAnimationState* states;
  LUIDrawRecord* textLayout;
  int32_t priority;
  int32_t textRef;
  int32_t timeLeft, duration;
  uint8_t usePulseFX;
  uint8_t usePulseFX2;
  uint32_t pulseStartTime;
  int32_t lastStateNameRef, targetStateNameRef;
  int32_t referenceSlot;
  float screenLeft, screenTop, screenRight, screenBottom;
  uint32_t kindWord0;
  float textBoxLeft, textBoxBottom, textBoxRight, textBoxTop;
  float textX, textY;
  uint32_t kindWord7;
};

// The engine data behind a root's m_userData.
struct LUIRootData {
  float matrix[16];   // the root's projection of its pixels
  float inverse[16];  // its inverse, the identity when it has none
  float horizontalStretch;
  float rootLeft, rootTop, rootRight, rootBottom;  // pixels
  float viewWidth, viewHeight;  // the root in the projection's units at the UI plane
  float viewDepth;
  LUIElement* blurElement;  // where the root's blur is taken, none without
  int32_t blurStartTime;    // ms of the last change, 0 when no fade runs
  bool layoutDirty;
  bool blurActive;
  bool saveBlur;
  float motionPosition[3];
  float motionAngles[3];
  uint16_t motionEntity;  // LUI_MOTION_ENTITY_NONE for none
  uint8_t motionTag;      // LUI_MOTION_TAG_NONE for none
};
constexpr uint16_t LUI_MOTION_ENTITY_NONE = 2048;
constexpr uint8_t LUI_MOTION_TAG_NONE = 254;

struct LUIHandle {
  uint16_t index;
  uint16_t generation;
};
static_assert(sizeof(LUIHandle) == 4);

// Pools.
void LUI_ResetPools();
void LUI_ResetDrawRecordPool();
void LUI_AllocOverflowPools();
void LUI_ForgetOverflowPools();
bool LUI_HasOverflowPools();
int LUI_CountLiveElements();
int LUI_CountLiveAnimationStates();
// Sets the generation counter of the element pool (tests reach its wrap).
void LUI_SetElementGenerationForTest(uint16_t generation);

// Elements.
int LUI_LuaCall_ConstructLUIElement(lua_State* L);
LUIElement* LUI_AllocElement(lua_State* L);
LUIElement* LUI_ToElement(lua_State* L, int index);
bool LUI_ToHandle(lua_State* L, int index, LUIHandle* handle);
void LUI_PushElement(LUIElement* element, lua_State* L);
// True only when the element certainly has no handler named by the string at stack index
// `name`: read without running any script, making anything or raising; false leaves the answer
// to the full lookup.
bool LUI_ElementLacksHandler(LUIElement* element, int name, lua_State* L);
void LUI_CacheElement(LUIElement* element, lua_State* L);
void LUI_CreateElementCache(lua_State* L);
LUIAnimationState* LUI_AllocAnimationState(lua_State* L);
LUIAnimationState* LUI_CopyAnimationState(const LUIAnimationState* source, lua_State* L);
void LUI_FreeAnimationState(LUIAnimationState* state);
void LUI_FreeRegisteredStates(LUIElement* element, lua_State* L);
LUIDrawRecord* LUI_AllocDrawRecord(lua_State* L);
void LUI_FreeDrawRecord(LUIDrawRecord* record);
void LUI_FreeElementDrawRecords(lua_State* L, LUIElement* element);
// Releases the text of first and of every record after it, and returns those after it to the
// pool; the owner frees first.
void LUI_FreeTextLayout(lua_State* L, LUIDrawRecord* first);
void LUI_AddChildReference(LUIElement* parent, LUIElement* child, lua_State* L);
void LUI_RemoveChildReference(LUIElement* parent, LUIElement* child, lua_State* L);
void LUI_RemoveChild(LUIElement* parent, LUIElement* child, lua_State* L);
void LUI_RemoveAllChildren(LUIElement* element, lua_State* L);
// Appends child as the last child of parent (the tree helper the element methods build on).
void LUI_AddChild(LUIElement* parent, LUIElement* child, lua_State* L);
int LUI_UIElement_GC(lua_State* L);
int LUI_PooledObject_GC(lua_State* L);
// Root data: a new record behind a fresh userdata pushed on the stack.
LUIRootData* LUI_AllocRootData(lua_State* L);
LUIRootData* LUI_ToRootData(lua_State* L, int index);
// Registers the UIElement table (its __gc and the tree methods scripts call).
void LUI_RegisterElementMethods(lua_State* L);
// The rows of LUI.UIElement (the scripts' element class) as its metatable's methods; nothing
// when the scripts define no such class.
void LUI_RegisterElementClassMethods(lua_State* L);
// Pushes the registry value under ref as a text: a number as "%0.8g", nil for anything else.
void LUI_PushRefText(lua_State* L, int ref);
// Stores the element's text (nil for null) by registry reference: 0 when it was the same text.
int LUI_SetElementText(LUIElement* element, const char* text, lua_State* L);
// The update walk visits the element again, and every ancestor whose subtree it skipped as
// settled; to be called on every change that gives an element layout work, a kind's update, a
// UI 3-D window or a transition.
void LUI_UnsettleElement(LUIElement* element);
// Clears the element's layout-cached bit and unsettles it.
void LUI_InvalidateLayout(LUIElement* element);
// The element's and its subtree's clock and motion from the parent, except where set explicitly.
void LUI_InheritTimeAndMotion(LUIElement* element, const LUIElement* parent);
