#pragma once
// The view's light lists: for each dynamic light of the view that reaches any surface, a draw-
// surface list of those surfaces under the light's index, with the light's rectangle on the
// screen, handed to the view's record for the back end to merge with the decal and trans lists.

#include <cstdint>

struct GfxDynamicLightView;
struct GfxLitView;
struct GfxViewInfo;
struct GfxViewParms;
struct GfxRect16;

// The screen rectangle {x, y, width, height} a sphere covers in the viewport; the whole viewport
// when the sphere reaches the eye's plane, and width and height 0 when it lies off the screen.
void R_LightSphereScreenRect(const GfxViewParms* parms, const GfxRect16* viewport, const float* centre, float radius,
                             int16_t* rect);
// Fills the view's light lists from the dynamic lights' draw records (after
// R_SetupDynamicLightViews); null lights clear them. More lights than the merge can hold are
// refused with a message naming the limit. Each list's light setup reads litView, the lit view
// over the view's light list (R_BuildLightListLitView).
void R_HandOverLightLists(const GfxDynamicLightView* lights, const GfxViewParms* parms, GfxViewInfo* info,
                          const GfxLitView* litView);
