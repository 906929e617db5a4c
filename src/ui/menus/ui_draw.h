#pragma once
// The old menus' drawing helpers the client game's HUD items use.

#include "ui/menus/ui_text.h"

struct FontHandle;
struct Material;
struct ScreenMapping;

// A material over a rectangle of the virtual screen with the alignments; a negative width or
// height mirrors it.
void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color);
// The same with the texture coordinates given: right < left or bottom < top mirrors.
void UI_DrawMaterialWithTexCoords(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                  int vertAlign, const Material* material, const float* color, float left, float top,
                                  float right, float bottom);
// The rectangle filled with the colour; nothing before "white" can be registered.
void UI_FillRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 const float* color);
