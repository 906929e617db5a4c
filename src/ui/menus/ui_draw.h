#pragma once
// The menus' drawing helpers, shared with the client game's HUD: materials and fills over
// rectangles of the virtual screen, a quad with chosen texture coordinates and the loading bars.
// They only queue render commands.

#include "ui/menus/ui_text.h"

struct FontHandle;
struct Material;
struct ScreenMapping;

// A material over a rectangle of the virtual screen with the alignments; a negative width or
// height mirrors it over the rectangle of the positive size.
void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color);
// The same with the texture coordinates given: right < left or bottom < top mirrors.
void UI_DrawMaterialWithTexCoords(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                  int vertAlign, const Material* material, const float* color, float left, float top,
                                  float right, float bottom);
// The rectangle filled with the colour; nothing before "white" can be registered.
void UI_FillRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 const float* color);
// The same in screen pixels, without a mapping.
void UI_FillRectPhysical(float x, float y, float w, float h, const float* color);
// A frame of thickness size: the top and bottom edges over the whole width, the left and right
// ones between them. TopBottom draws the first two only; Sides the left and right at full height.
void UI_DrawRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 float size, const float* color);
void UI_DrawRectTopBottom(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                          int vertAlign, float size, const float* color);
void UI_DrawRectSides(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                      float size, const float* color);
// The frame as four mitred quads of "white": top and left in the first colour, bottom and right
// in the second.
void UI_DrawBorderQuads(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                        float size, const float* color1, const float* color2);
// One quad through the mapped rectangle's corners (top-left, top-right, bottom-right,
// bottom-left); texCoords: left u, top v, right u, bottom v.
void UI_DrawMaterialQuad(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                         const float* color, const Material* material, const float* texCoords);
// The loading progress P advanced and read; the material revealed over the left w x P.
void UI_DrawLoadingBar(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                       const float* color, const Material* material);
// The bar in the back colour and the slow fade-in gradient, with a glint at its end that fades
// in over the first tenth and out over the last.
void UI_DrawLoadingBarWithGlint(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                int vertAlign, const float* backColor, const Material* glint);
float UI_LoadingGlintAlpha(float progress);
