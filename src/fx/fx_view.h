#pragma once
// The effects view's culling tests and the sight blockers elements leave each frame.

#include "fx/fx_system.h"

struct GfxSceneDef;

// True as soon as one of the first `count` planes has normal . centre - dist + radius <= 0.
bool FX_SphereOutsidePlanes(const FxViewPlane* planes, int count, const float* centre, float radius);
bool FX_SphereOutsideView(const FxView* view, int planeCount, const float* centre, float radius);
// Adds a blocker to the fill list from any update job; a full list takes nothing.
void FX_AddSightBlocker(EffectSystem* system, const float* position, float radius, float opacity);
// The effects view of a scene view: five side and near planes, a sixth at the far distance
// when it is above 0.
void FX_SetupView(const GfxSceneDef* sceneView, float farDistance, int flagA, int flagB, FxView* out);
