#pragma once
// The clock of the world's animated surfaces.

struct GfxSceneDef;

void R_SetWorldAnimationTime(float timeSeconds, float frameSeconds, const GfxSceneDef* scene);
