#pragma once
// Line lights: a light spread along a segment, described anew each frame. No renderer pass
// lights with them yet: the frame keeps the list.

struct Material;

constexpr int FX_LINE_LIGHT_LIMIT = 96;

struct FxLineLight {
  float start[3];
  float end[3];
  float color[3];
  float radius;
  float alpha;
  const Material* light;
};

// Further lights past the limit are dropped silently.
void FX_AddLineLight(const float* start, const float* end, const float* color, float radius, float alpha,
                     const Material* light);
void FX_ClearLineLights();
int FX_GetLineLightCount();
const FxLineLight* FX_GetLineLights();
