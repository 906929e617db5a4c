#pragma once
// Element animation: named target states registered on an element, transitions from a snapshot
// towards a private copy of the target over a duration, the per-frame blend and the completion
// event; and the definition tables the states are read from.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUIAnimationState;
struct Material;
struct FontHandle;

constexpr uint64_t LUI_FLAG_VISITED = 1ull << 0;
constexpr uint64_t LUI_FLAG_EASE_IN = 1ull << 4;
constexpr uint64_t LUI_FLAG_EASE_OUT = 1ull << 5;
constexpr uint64_t LUI_FLAG_GLOW = 1ull << 8;
constexpr uint64_t LUI_FLAG_X_ROT = 1ull << 9;
constexpr uint64_t LUI_FLAG_Y_ROT = 1ull << 10;
constexpr uint64_t LUI_FLAG_Z_ROT = 1ull << 11;
constexpr uint64_t LUI_FLAG_RED = 1ull << 12;
constexpr uint64_t LUI_FLAG_GREEN = 1ull << 13;
constexpr uint64_t LUI_FLAG_BLUE = 1ull << 14;
constexpr uint64_t LUI_FLAG_ALPHA = 1ull << 15;
constexpr uint64_t LUI_FLAG_SPACING = 1ull << 16;
constexpr uint64_t LUI_FLAG_SHADER_VECTOR = 1ull << 17;
constexpr uint64_t LUI_FLAG_MATERIAL = 1ull << 23;
constexpr uint64_t LUI_FLAG_FONT = 1ull << 24;
constexpr uint64_t LUI_FLAG_H_ALIGNMENT = 1ull << 25;
constexpr uint64_t LUI_FLAG_UI3D = 1ull << 26;
constexpr uint64_t LUI_FLAG_SCALE = 1ull << 27;
constexpr uint64_t LUI_FLAG_V_ALIGNMENT = 1ull << 28;
constexpr uint64_t LUI_FLAG_SKEW = 1ull << 33;
constexpr uint64_t LUI_FLAG_DEPTH = 1ull << 34;
constexpr uint64_t LUI_FLAG_PERSPECTIVE = 1ull << 36;
constexpr uint64_t LUI_FLAG_Z = 1ull << 37;
constexpr uint64_t LUI_FLAG_LINE_SPACING = 1ull << 40;

constexpr int LUI_TRANSITION_NAME_SIZE = 64;

// The defaults of every new element and state (registered by LUI_Init).
const Material* LUI_GetDefaultMaterial();
const FontHandle* LUI_GetDefaultFont();
void LUI_RegisterDefaultMedia();

// States.
LUIAnimationState* LUI_FindAnimationState(LUIElement* element, const char* name, lua_State* L);
bool LUI_RemoveAnimationState(LUIElement* element, const char* name, lua_State* L);
void LUI_ApplyAnimationState(LUIElement* element, const LUIAnimationState* state);
void LUI_BlendAnimationStates(LUIElement* element, float t);
// The per-frame step of a running transition (deltas in ms); the completion event when it ends.
void LUI_AdvanceAnimation(LUIElement* element, int gameDelta, int realDelta, lua_State* L);
void LUI_SendTransitionComplete(LUIElement* element, bool interrupted, lua_State* L);

// Definitions: the table at index into state (flags cleared first); raises on a bad definition.
// fromProperties reads the properties of the element at argument 1 of the running call.
void LUI_ReadAnimationState(LUIAnimationState* state, int index, lua_State* L);
void LUI_ReadStateProperties(LUIAnimationState* state, int table, lua_State* L);
void LUI_ReadStateFromProperties(LUIAnimationState* state, int fromProperties, int properties, lua_State* L);
// The four numbers of the vector table on the top of the stack; a nil among them raises.
void LUI_ReadVector4(float* destination, lua_State* L);

// The element class's animation rows.
int LUI_Row_RegisterAnimationState(lua_State* L);
int LUI_Row_HasAnimationStateInC(lua_State* L);
int LUI_Row_GetAnimationStateInC(lua_State* L);
int LUI_Row_GetAnimationStateName(lua_State* L);
int LUI_Row_AnimateToStateInC(lua_State* L);
int LUI_Row_CancelAnimateToState(lua_State* L);
