#pragma once
// The HUD kinds that hand their place on the screen to another system's drawing: the owner draw,
// painted by the menu-file system from the element's rectangle, font, colour and material.

#include "ui/menus/ui_main.h"

struct lua_State;
struct LUIElement;
struct FontHandle;
struct Material;

// The alignment modes the screen placement maps the rectangle with, and the two it is tagged with.
constexpr int LUI_OWNER_DRAW_PLACEMENT_ALIGN = 6;
constexpr uint8_t LUI_OWNER_DRAW_RECT_HORZ_ALIGN = 12;
constexpr uint8_t LUI_OWNER_DRAW_RECT_VERT_ALIGN = 13;
// The owner draw that is painted without the rectangle's alignment.
constexpr int LUI_OWNER_DRAW_UNALIGNED = 365;
// Owner-draw text sizes refer to a font of 48 pixels on 480 lines.
constexpr float LUI_OWNER_DRAW_TEXT_HEIGHT = 48.0f;

// What an owner-draw element hands to the menus' painter.
struct LUIOwnerDrawCall {
  UIRectDef rect;
  int ownerDraw;
  const FontHandle* font;
  float textScale;
  float color[4];
  const Material* material;
  int textStyle;
  int textAlign;
};

// The element's pixel rectangle through the current drawing matrix and the local client's screen
// placement, its colour, material and four corners (top-left, top-right, bottom-right,
// bottom-left, followed through the HUD motion where the element uses it); a null out is skipped.
void LUI_GetOwnerDrawRect(int localClient, const LUIElement* e, UIRectDef* rect, float* color,
                          const Material** material, float (*corners)[2]);
// The painter's arguments for an owner-draw element; false when it is not painted now (off the
// main thread, or outside the front end while the first local client is not in a game).
bool LUI_PrepareOwnerDraw(int localClient, LUIElement* e, LUIOwnerDrawCall* out, lua_State* L);

// The HUD pieces the client game draws in the element's place: they draw nothing while the
// client game is down or their rectangle is empty.
void LUI_DrawActionSlotKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawCompassKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawMinimapKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);
void LUI_DrawMinimapIconsKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame,
                              lua_State* L);
// Their rows: setupCompass (element), setupMinimap and setupMinimapIcons (element [, mode]),
// setupActionSlot (element, slot).
int LUI_SetupCompassRow(lua_State* L);
int LUI_SetupMinimapRow(lua_State* L);
int LUI_SetupMinimapIconsRow(lua_State* L);
int LUI_SetupActionSlotRow(lua_State* L);

void LUI_DrawOwnerDrawKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);

// The element row `setupOwnerdraw` (element [, number [, text scale [, text style]]]).
int LUI_SetupOwnerdrawRow(lua_State* L);
