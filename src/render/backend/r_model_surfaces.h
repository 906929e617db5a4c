#pragma once
// Model scene surfaces: each visible surface of a model's level of detail becomes an 88-byte
// record in the frame's scene-surface area, with an optional motion-blur record of its previous
// placement. A skipped surface is the single word -3.

#include <cstdint>

#include "render/backend/r_code_state.h"

struct DObj;
struct XModel;
struct XModelSurface;

constexpr uint32_t R_SCENE_SURFACE_AREA_SIZE = 1u << 18;
constexpr uint32_t R_SCENE_SURFACE_RECORD_SIZE = 88;
constexpr uint32_t R_MODEL_SURFACE_BUFFER_LIMIT = 8136;  // a record may start at up to this many bytes
constexpr uint32_t R_MOTION_BLUR_RECORD_SIZE = 32;
constexpr uint32_t R_MOTION_BLUR_AREA_SIZE = 6144;
constexpr uint32_t R_MODEL_MAX_SURFACES = 1024;
constexpr int32_t R_SCENE_SURFACE_SKIPPED = -3;
constexpr int32_t R_SCENE_SURFACE_RECORD = -4;
constexpr int32_t R_SCENE_SURFACE_NOT_SKINNED = -5;
constexpr int R_WARN_MAX_SCENE_SURFS_SIZE = 10;
constexpr int R_WARN_MAX_SURFACE_BUFFER = 11;
constexpr int R_WARN_MOTION_BLUR_BUFFER = 102;
constexpr uint8_t XSURFACE_FLAG_SKINNED = 0x04;  // skinned per vertex
constexpr uint16_t XMODEL_FLAG_SKINNED = 0x01;

// The frame's area is emptied when the front end begins a frame.
void R_BeginSceneSurfaceFrame();
uint32_t R_GetSceneSurfaceBytes();
const uint8_t* R_GetSceneSurfaceArea();
// The area of a frame record (its frameIndex), which the back end draws while the front end
// fills the other: its bytes written so far.
const uint8_t* R_GetSceneSurfaceAreaHalf(uint32_t frameIndex, uint32_t* bytes);
// One claim of the frame's area for records built elsewhere: their place, or null (warning 10).
uint8_t* R_ClaimSceneSurfaceBytes(uint32_t bytes, uint32_t* offset);

// Writes the block for `surfaces` (hidden: the pose's hidden-part bits, null none); the model
// entry gets (draw tag != 0, model index, block offset in words). False for a negative model
// index, more than R_MODEL_MAX_SURFACES surfaces, or a full frame area (warning 10).
bool R_AddSurfaceBlock(uint32_t* entryOut, const XModelSurface* surfaces, int count, const uint32_t* hidden,
                       const GfxPlacement* placement, float scale, const GfxPlacement* prevPlacement,
                       float blurWeight, bool motionBlur, uint16_t drawTag, int modelIndex,
                       uint8_t skinningSlot = 0);
// The same for a model's surfaces at a level of detail (the scene's and the map's models, or
// model `modelIndex` of an animated model): a skinned model asks the skinning for its slot; a
// pose (null: none) hides the surfaces of its hidden parts. False also for a level of detail the
// model does not have.
bool R_AddModelSceneSurfaces(uint32_t* entryOut, const XModel* model, int lod, const DObj* pose,
                             const GfxPlacement* placement, float scale, const GfxPlacement* prevPlacement,
                             float blurWeight, bool motionBlur, uint16_t drawTag, int modelIndex);

bool R_IsModelSkinned(const DObj* dobj, int modelIndex);
bool R_IsSurfaceSkinned(const XModelSurface* surface);
// At unload: every buffer and shader view the surface holds is released and its field cleared.
void R_ReleaseSurfaceGpuData(XModelSurface* surface);
