#pragma once
// The old menus' drawing helpers the client game's HUD items use.

#include "ui/menus/ui_text.h"

struct FontHandle;
struct Material;
struct ScreenMapping;

// Not built yet: a material over a rectangle of the virtual screen with the alignments.
void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color);
