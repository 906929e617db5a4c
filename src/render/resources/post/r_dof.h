#pragma once
// Depth of field from a physical camera model: the circle of confusion's constants, its tiles,
// and the bokeh as rotated one-dimensional box blurs (hexagonal, octagonal) or a half-size
// gather with a median and an upsample (circular), from one scene target into the other.

#include <cstdint>

struct GfxViewInfo;

constexpr uint32_t R_DVAR_HASH_DOF_QUALITY = 0x92610810;
constexpr uint32_t R_DVAR_HASH_DOF_SHAPE = 0x3EF9CC02;
constexpr uint32_t R_DVAR_HASH_DOF_ROTATION = 0x67EB2F09;
constexpr uint32_t R_DVAR_HASH_DOF_BLEND = 0x206DCF36;

enum GfxBokehShape : uint8_t { R_BOKEH_HEXAGONAL, R_BOKEH_OCTAGONAL, R_BOKEH_CIRCULAR };

void R_RegisterDOFSettings();
// The blur radius R in display pixels: half the maximum blur, at most 32 pixels, on the display.
float R_DOFRadius(const GfxViewInfo* view);
// The box directions of a shape turned by the rotation in degrees (3 or 4 of them, x and y).
int R_DOFBoxDirections(uint8_t shape, float degrees, float (*out)[2]);
void R_DepthOfField(GfxViewInfo* view);
