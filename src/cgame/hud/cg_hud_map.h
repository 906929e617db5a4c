#pragma once
// The client game's map and slot pieces of the HUD that the Lua HUD places: the compass, the
// minimap and its icon layers, and the action slots.

struct UIRectDef;
struct FontHandle;
struct Material;

// The icon layer that only the Lua HUD's minimap icons draw (the others are owner-draw numbers).
constexpr int CG_MINIMAP_LAYER_LUI = 0;
constexpr int CG_MINIMAP_LAYER_PLAYER = 150;

// The action slot's icon and ammo count in the rectangle (cg_action_slots.cpp).
void CG_DrawActionSlot(int localClient, int slot, const UIRectDef* rect, float textX, float textY,
                       const float* color, const FontHandle* font, float textScale, int textAlign);
// The heading tape in the rectangle, on its four corners.
void CG_DrawCompass(int localClient, const UIRectDef* rect, const float (*corners)[2], const Material* material,
                    const float* color, const FontHandle* font, float textScale);
// The map of the level (mode 0 the compass window, else the full map).
void CG_DrawMinimap(int localClient, int mode, const float* color, const UIRectDef* rect, const Material* material,
                    const float (*corners)[2]);
// One layer of map icons, by its owner-draw number.
void CG_DrawMinimapIconLayer(int localClient, int layer, int mode, const UIRectDef* rect, const float* color,
                             const float (*corners)[2]);
