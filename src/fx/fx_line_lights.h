#pragma once
// Line lights: a light spread along a segment, described anew each frame.

struct Material;

constexpr int FX_LINE_LIGHT_LIMIT = 96;

// Further lights past the limit are dropped silently.
void FX_AddLineLight(const float* start, const float* end, const float* color, float radius, float alpha,
                     const Material* light);
int FX_GetLineLightCount();
void FX_ClearLineLights();
