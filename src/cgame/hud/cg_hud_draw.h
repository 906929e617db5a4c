#pragma once
// Drawing and timing helpers the HUD code shares: pictures turned about their centre without
// the screen's aspect stretching them, quarter-turned pictures, fade fractions and colours of
// timed texts, and the projection of world points to HUD coordinates.

#include <cstdint>

struct GfxSceneDef;
struct Material;
struct ScreenMapping;

// The rectangle (virtual units) mapped with its alignments, drawn turned by angle degrees
// about its centre.
void CG_DrawRotatedPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horizontalAlign,
                       int verticalAlign, float angle, const float* color, const Material* material);
// The quad whose four corner offsets (virtual units) are turned about the centre.
void CG_DrawRotatedQuad(const ScreenMapping* mapping, float x, float y, const float (*offsets)[2], float angle,
                        const float* color, const Material* material);
// The rectangle mapped, drawn with the texture a quarter turn round, centred horizontally on x.
void CG_DrawQuarterTurnPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horizontalAlign,
                           int verticalAlign, const float* color, const Material* material);

float CG_FadeFraction(int32_t startTime, int32_t now, int32_t offset, int32_t duration);
// What is left of a hold of `hold` ms from start, over its last fadeTime ms: 1 before, falling
// to 0 at its end; with a fade time of 0 it ends at once, without dividing.
float CG_FadeInFraction(int32_t now, int32_t startTime, int32_t hold, int32_t fadeTime);
// Null once the text's time is over (or it never started); else a shared white whose alpha
// falls over the last fadeTime ms. The next call overwrites it.
const float* CG_FadeColor(int32_t now, int32_t startTime, int32_t totalTime, int32_t fadeTime);

// A unit direction to HUD coordinates of the local client's view; false when it points behind
// the viewer (the point then lies off the screen on its side).
bool CG_DirToScreen(const ScreenMapping* mapping, const float* dir, float* x, float* y);
bool CG_WorldPosToScreen(int localClientNum, const ScreenMapping* mapping, const float* point, float* x, float* y);
// The plain projection on the active screen: a point behind the view gives (0, 0) and false.
bool CG_WorldToScreen(int localClientNum, const float* point, float* x, float* y);
// The projection for a given view.
bool CG_DirToScreenForView(const GfxSceneDef* view, const ScreenMapping* mapping, const float* dir, float* x,
                           float* y);
