#pragma once
// Model ambient-occlusion occluders gathered per frame for the view: boxes of baked occlusion
// volumes and ellipsoids fitted to flagged bones.

#include <atomic>
#include <cstdint>

constexpr uint32_t R_MDAO_MAX_BOXES = 128;
constexpr uint32_t R_MDAO_MAX_ELLIPSOIDS = 512;
constexpr int R_WARN_MDAO_OCCLUDER_LIMIT = 109;

constexpr uint32_t R_DVAR_HASH_MDAO_RADIUS_SCALE = 0xC125AFDA;
constexpr uint32_t R_DVAR_HASH_MDAO_MIN_VOLUME = 0x64DA9EF8;

struct GfxMdaoBox {
  float transform[3][4];  // axes scaled by the half extents, centre relative to the view origin
  float invMinDimension;
  const void* volumeTexture;
  float fade;
};

struct GfxMdaoOccluders {
  std::atomic<uint32_t> ellipsoidCount;
  float fadeScale, fadeBias, fadeThird;
  float ellipsoids[R_MDAO_MAX_ELLIPSOIDS][16];
  float ellipsoidBounds[R_MDAO_MAX_ELLIPSOIDS][4];  // centre and radius
  std::atomic<uint32_t> boxCount;
  GfxMdaoBox boxes[R_MDAO_MAX_BOXES];
};

struct GfxMdaoView {
  float origin[3];
  float occlusionDistance;
  float fadeStart;
  float strength;
  float sidePlanes[4][4];  // normal and distance, inside positive
};

// Clears the counts and the ellipsoid tables for a new frame.
void R_ResetMdaoOccluders(GfxMdaoOccluders* record, const GfxMdaoView* view);
// False beyond the occlusion distance.
bool R_MdaoDistanceFade(const GfxMdaoView* view, const float* position, float* fade);
// bounds: mins then maxs in the model's space; dims: the volume texture's size.
void R_AddMdaoBox(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* origin, const float* axisX,
                  const float* axisY, const float* axisZ, const float* bounds, const uint16_t* dims, float fade,
                  const void* volumeTexture);
// A bone's ellipsoid: its world centre, world axes and extents. False when it adds nothing.
bool R_AddMdaoEllipsoid(GfxMdaoOccluders* record, const GfxMdaoView* view, const float* centre,
                        const float (*axes)[3], const float* extents);
// Entry `index`: centre and radius; the largest extent's axis and s; the third axis and s / m;
// the second axis and 0.85 x radius (s: 0.9 x the smallest extent, m: the largest).
void R_FillMdaoEllipsoid(GfxMdaoOccluders* record, uint32_t index, const float* centre, const float (*axes)[3],
                         const float* extents, int largest, float s, float m, float radius);
