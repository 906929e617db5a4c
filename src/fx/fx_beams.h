#pragma once
// Beams: screen-facing ribbons or half-tubes between two points, described anew each frame by
// the client game and drawn into the emissive stream before the effects.

#include <cstdint>

#include "core/math/math_types.h"

struct GfxCodeMesh;
struct Material;
struct FxVertJobContext;

constexpr int FX_BEAM_LIMIT = 48;
constexpr int FX_WARN_BEAM_LIMIT = 69;

enum FxBeamKind : uint8_t { FX_BEAM_NOISY = 0, FX_BEAM_TAPERED = 1 };

struct FxBeam {
  uint8_t kind;
  float start[3];
  float end[3];
  float colours[5][4];  // tapered beams use the first two
  float width;
  const Material* material;
  uint8_t segmentCount;
  float noiseOrEndWidth;  // noisy: the noise amplitude; tapered: the end width
  float texSpread;        // tapered only
  uint8_t tube;           // tapered only: 0 ribbon, 1 half-tube
};

struct FxBeamList {
  FxBeam beams[FX_BEAM_LIMIT];
  int32_t count;
};

void FX_AddBeam(const FxBeam* beam);
void FX_ClearBeams();
FxBeamList* FX_GetBeamList();
void FX_DrawBeams(GfxCodeMesh* stream, const FxVertJobContext* context);

// World to view space: x along the view's right (-left), y up, z forward, w kept.
void FX_BuildViewMatrix(const float* origin, const float (*axis)[3], Mat44 out);
// Then to clip space (x / tanX, y / tanY, w, z): clip z is the point's w, clip w its depth.
void FX_BuildViewProjection(const Mat44 view, float tanX, float tanY, Mat44 out);
// Clips a clip-space segment to 0 <= z and z <= w; false when it lies wholly outside.
bool FX_ClipSegmentDepth(float* a, float* b);
