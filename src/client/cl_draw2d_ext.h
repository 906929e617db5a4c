#pragma once
// Pictures of the map drawings: a texture window turned about its centre inside a rectangle,
// and pictures on a four-corner quad (corners top-left, top-right, bottom-right, bottom-left in
// the quad placement's space).

#include "client/cl_draw2d.h"

struct FontHandle;
struct GfxTexFrame;
struct Material;
struct ScreenMapping;

void CL_DrawRotatedTexturePic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                              int vertAlign, const GfxTexFrame* frame, float angle, const float* colour,
                              const Material* material);
void CL_DrawRotatedTexturePicWarped(const ScreenMapping* mapping, const float (*warp)[2], const GfxTexFrame* frame,
                                    float angle, const float* colour, const Material* material);
void CL_DrawStretchPicWarped(const ScreenMapping* mapping, const float (*warp)[2], float sLo, float tLo, float sHi,
                             float tHi, const float* colour, const Material* material);
// CL_DrawText turned by angle degrees about its start.
void CL_DrawTextRotated(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                        float y, float angle, int horzAlign, int vertAlign, float xScale, float yScale,
                        const float* colour, int style);
