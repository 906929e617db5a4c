#pragma once
// Model ambient-occlusion occluders gathered per frame for the view: boxes of baked occlusion
// volumes and ellipsoids fitted to flagged bones.

#include <atomic>
#include <cstdint>

#include "core/math/math_types.h"

struct GpuBuffer;
struct GpuView;

constexpr uint32_t R_MDAO_MAX_BOXES = 128;
constexpr uint32_t R_MDAO_MAX_ELLIPSOIDS = 512;
constexpr int R_WARN_MDAO_OCCLUDER_LIMIT = 109;

constexpr uint32_t R_DVAR_HASH_MDAO_RADIUS_SCALE = 0xC125AFDA;
constexpr uint32_t R_DVAR_HASH_MDAO_MIN_VOLUME = 0x64DA9EF8;
constexpr uint32_t R_DVAR_HASH_MDAO_DISTANCE = 0x26BAE691;
constexpr uint32_t R_DVAR_HASH_MDAO_FADE_DISTANCE = 0xD18BE96F;
constexpr uint32_t R_DVAR_HASH_MDAO_PARAM_A = 0xCECCFC09;
constexpr uint32_t R_DVAR_HASH_MDAO_PARAM_B = 0x05979D0C;
constexpr uint32_t R_DVAR_HASH_MDAO_OVERRIDE = 0xFAC3781D;
constexpr uint32_t R_DVAR_HASH_MDAO_OVERRIDE_SECOND = 0x1FA771C1;
constexpr uint32_t R_DVAR_HASH_MDAO_ALT_RADIUS = 0x2068D210;
constexpr uint32_t R_MDAO_CONSTANT_BYTES = 288;
constexpr uint32_t R_MDAO_ELLIPSOID_BYTES = 64;
constexpr uint32_t R_MDAO_BOUNDS_BYTES = 16;
constexpr uint32_t R_MDAO_TILE_SIZE = 16;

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
  float constants[R_MDAO_CONSTANT_BYTES / 4];
  GpuBuffer* constantBuffer;
  GpuBuffer* ellipsoidBuffer;
  GpuView* ellipsoidView;
  GpuBuffer* boundsBuffer;
  GpuView* boundsView;
};

// The ambient-occlusion pass's per-tile buffers over 16 x 16-pixel tiles.
struct GfxMdaoTileBuffers {
  uint32_t tileCount;
  GpuBuffer* buffers[2];  // 32 and 64 bytes a tile
  GpuView* shaderViews[2];
  GpuView* unorderedViews[2];
};

// A model's ambient-occlusion mode and parameters for its lighting record.
struct GfxMdaoModelParams {
  uint32_t mode;
  float params[4];
};
// What decides a model's mode besides the settings: its two occlusion radii, the renderer's two
// occlusion switches, the display flags and the highest mode the renderer allows.
struct GfxMdaoModelLimits {
  float occlusionRadius[2];
  bool occlusionOn[2];
  uint32_t displayFlags;
  uint32_t maxMode;
};

struct GfxMdaoView {
  float origin[3];
  float occlusionDistance;
  float fadeStart;
  float strength;
  float sidePlanes[4][4];  // normal and distance, inside positive
  bool occlusionOn;        // animated models occlude only when set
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

// A model's baked occlusion volume, as the model asset stores it: 4-aligned in the zone, its
// pointer too.
struct __attribute__((packed, aligned(4))) GfxMdaoVolume {
  float bounds[6];  // mins, maxs in the model's space
  uint16_t dims[3];  // the volume texture's size
  int16_t bone;      // -1 none; the low byte names the bone
  const void* texture;
};
static_assert(sizeof(GfxMdaoVolume) == 40);

// A placed model (of the world's static models, or an entity's) with the mark that lets it add
// its volumes once a frame.
struct GfxMdaoPlacement {
  float quat[4];
  float origin[3];
  float scale;
  std::atomic<uint32_t> added;
  const GfxMdaoVolume* volumes;
  uint32_t volumeCount;
};

// The world's static models the cell traversal's visibility bits index (null: none).
void R_SetMdaoStaticModels(GfxMdaoPlacement* placements, uint32_t count);
// One volume of a placed model, added by the first caller of the frame within the distance.
void R_AddMdaoStaticModel(GfxMdaoOccluders* record, const GfxMdaoView* view, GfxMdaoPlacement* placement,
                          const GfxMdaoVolume* volume);
// Every volume of the static models whose bits are set (most significant bit first); the first
// model beyond the occlusion distance ends the walk.
void R_AddMdaoCellModels(GfxMdaoOccluders* record, const GfxMdaoView* view, const uint32_t* bits, uint32_t words);
// Every volume of an entity's model, once a frame, within the distance.
void R_AddMdaoEntity(GfxMdaoOccluders* record, const GfxMdaoView* view, GfxMdaoPlacement* entity);

// The volumes of an animated model's part: a volume on a bone follows the bone's world matrix
// (bones: rigid world matrices, bases: the bones' base matrices, boneCount of each), one without
// follows the model's; each is added only when its bounding sphere is inside the view's sides.
// A bone index past boneCount adds nothing.
void R_AddMdaoBonedVolumes(GfxMdaoOccluders* record, const GfxMdaoView* view, const GfxMdaoVolume* volumes,
                           uint32_t count, const Mat43 model, const Mat43* bones, const Mat43* bases,
                           uint32_t boneCount, float fade);

// One model of an animated model: its volumes and its bones fitted with ellipsoids.
constexpr uint32_t R_MDAO_SKIPPED_MODEL_FLAG = 0x800;
struct GfxMdaoAnimatedPart {
  const GfxMdaoVolume* volumes;
  uint32_t volumeCount;
  uint32_t flags;  // R_MDAO_SKIPPED_MODEL_FLAG: never occludes
  bool hidden;
  const uint8_t* ellipsoidBones;
  const float (*ellipsoidExtents)[3];  // per ellipsoid bone
  uint32_t ellipsoidCount;
  uint32_t boneBase;  // the model's first bone in the instance's numbering
};
// Fills the world matrices of the wanted bones (256 bits, most significant first per word).
using GfxMdaoBoneFn = void (*)(const uint32_t* wanted, void* arg);
struct GfxMdaoAnimatedModel {
  GfxMdaoPlacement* entity;  // its mark and placement
  Mat43 model;
  const GfxMdaoAnimatedPart* parts;
  uint32_t partCount;
  const Mat43* bones;  // world matrices, filled by computeBones
  const Mat43* bases;
  uint32_t boneCount;
  GfxMdaoBoneFn computeBones;
  void* computeArg;
};
// With the view's occlusion on, once a frame within the distance: the fade constants, the
// wanted bones computed, then every visible part's volumes and ellipsoids.
void R_AddMdaoAnimatedModel(GfxMdaoOccluders* record, const GfxMdaoView* view, const GfxMdaoAnimatedModel* model);

// The two records, alternating per frame; made with the dynamic buffers.
GfxMdaoOccluders* R_GetOccluderData(int index);
void R_InitOccluderData(GfxMdaoOccluders* record);
void R_FreeOccluderData(GfxMdaoOccluders* record);
void R_InitTileBuffers(GfxMdaoTileBuffers* out, uint32_t width, uint32_t height);
// The tile buffers of the display's size.
void R_CreateTileBuffers(GfxMdaoTileBuffers* out);
void R_FreeTileBuffers(GfxMdaoTileBuffers* set);
// Releases the display-size pair R_CreateTileBuffers made.
void R_ReleaseTileBuffers(GfxMdaoTileBuffers* set);
void R_ResetCountA(GfxMdaoOccluders* record);  // ellipsoids
void R_ResetCountB(GfxMdaoOccluders* record);  // boxes
void R_ResetCountC(GfxMdaoTileBuffers* set);   // tiles
void R_ResetCountD(GfxMdaoModelParams* params);  // the model's mode
void R_SetModelMdaoParams(GfxMdaoModelParams* out, const GfxMdaoModelLimits* model, const GfxMdaoModelParams* source);
