#pragma once
// Ambient shadows: the half-size occlusion target R_RENDERTARGET_MDAO darkened near the
// front end's occluders (tiled compute: tile bounds, per-tile culling, shadows) and inside the
// level's occlusion volumes (one draw each).

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxBackEndData;
struct GfxViewInfo;

constexpr uint32_t R_AMBIENT_SHADOW_TILE_OCCLUDERS = 15;  // the per-tile list: a count and 15 indices
constexpr uint32_t R_AMBIENT_SHADOW_GROUP = 16;           // pixels of a group's side

// At the start of each back-end frame: the frame's occluders (at most 512) and the constant
// block of its first view into the GPU buffers, whole, under the device lock; the count is then
// consumed.
void R_UploadAmbientOccluders(GfxBackEndData* data);
// The sampler and the tile buffers of the display's size (again when the display changes).
void R_CreateAmbientShadowResources();
void R_ReleaseAmbientShadowResources();
// The frame step for a view with ambient shadows.
void R_AmbientShadows(GfxBackEndData* data, GfxCmdBufContext context, const GfxViewInfo* view);
// The half-size depth and highlight direction the compute steps and the volumes read.
void R_AmbientShadowDownsample(GfxCmdBufContext context, const GfxViewInfo* view);
// Each listed volume (at most 128; a longer list is cut there with a warning) drawn into
// R_RENDERTARGET_MDAO; the list is then consumed.
void R_DrawOcclusionVolumes(GfxBackEndData* data, GfxCmdBufContext context, const GfxViewInfo* view);

// The 288-byte constant block of a view (the occluder count, the list's fade pair and strength
// and the lookup's size given).
void R_BuildAmbientShadowConstants(const GfxViewInfo* view, uint32_t count, const float* fade, float strength,
                                   uint32_t lookupWidth, uint32_t lookupHeight, float* out);
