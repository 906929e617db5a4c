#pragma once
// Entity containers: elements that follow an entity of the client game (or a bone of its model)
// on the screen, may grow as it comes closer, stay in the safe area and take over its rotation.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUILibraryRow;

constexpr uint16_t LUI_ENTITY_CONTAINER_DETACH = 65535;
constexpr uint8_t LUI_ENTITY_CONTAINER_ORIGIN = 254;  // the bone byte of a container on the origin
constexpr uint8_t LUI_ENTITY_CONTAINER_SCALE = 1;
constexpr uint8_t LUI_ENTITY_CONTAINER_CLAMP = 2;
constexpr uint8_t LUI_ENTITY_CONTAINER_ROTATE = 4;
constexpr int LUI_VIEW_MODEL_LEFT = 2046, LUI_VIEW_MODEL_RIGHT = 2047;

// The rows setupEntityContainer and its four tuning rows of the element methods.
const LUILibraryRow* LUI_GetEntityContainerRows();
void LUI_UpdateEntityContainerKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                                   bool inGame, lua_State* L);
// How much a container grows at that distance for the view's tangent of half its horizontal field.
float LUI_EntityContainerScale(float distance, float tanHalfFov);
// The shift that keeps [low, high] inside [margin, size - margin].
float LUI_EntityContainerClampShift(float low, float high, float margin, float size);
