#pragma once
// Particle clouds and sparks: a cloud record of the frame turned into code constants and one
// indexed draw from the static particle buffers, or a spark surface from the spark mesh buffer.

#include <cstddef>
#include <cstdint>

#include "render/frontend/r_particle_cloud.h"  // the spark and atlas bits the effects set

struct GfxBackEndData;
struct GfxCodeState;
struct Material;
struct GfxParticleCloud;

constexpr int GFX_CLOUD_RECORD_COUNT = 256;
constexpr int GFX_CLOUD_MAX_PARTICLES = 1024;
constexpr uint32_t GFX_CLOUD_FLAG_LEVEL = 0x03;
constexpr uint32_t GFX_CLOUD_FLAG_ATLAS_BLEND = 0x10;

struct GfxParticleCloudRecord {
  uint32_t words0[4];
  float endA[3];
  float pad;
  float endB[3];
  uint32_t values[4];  // V
  uint32_t atlasFrameCount;
  float radiusA;
  float radiusB;
  uint32_t flags;
  float timeMs;
};
static_assert(sizeof(GfxParticleCloudRecord) == 80);

// The effects' record read by the renderer's names: position and second position are the end
// points, colour the values V, sizes the radii, age the time.
static_assert(offsetof(GfxParticleCloudRecord, endA) == offsetof(GfxParticleCloudData, position) &&
              offsetof(GfxParticleCloudRecord, endB) == offsetof(GfxParticleCloudData, secondPosition) &&
              offsetof(GfxParticleCloudRecord, values) == offsetof(GfxParticleCloudData, colour) &&
              offsetof(GfxParticleCloudRecord, atlasFrameCount) == offsetof(GfxParticleCloudData, atlasFrame) &&
              offsetof(GfxParticleCloudRecord, radiusA) == offsetof(GfxParticleCloudData, size) &&
              offsetof(GfxParticleCloudRecord, flags) == offsetof(GfxParticleCloudData, flags) &&
              offsetof(GfxParticleCloudRecord, timeMs) == offsetof(GfxParticleCloudData, age));

// The frame's records (copied from the scene once the effects have filled them); null without a frame.
GfxParticleCloudRecord* R_GetFrameCloudRecords(const GfxBackEndData* frame);

// The scene's claimed clouds become the frame's records and its cloud stream (one entry for a
// single record, one for the first of a spark cloud's three), and the frame's sorted spark
// surfaces its spark stream; the emissive list draws both streams.
void R_CopyFrameClouds(GfxBackEndData* frame, const GfxParticleCloud* clouds, uint32_t count);
void R_BuildFrameSparkEntries(GfxBackEndData* frame);

void R_SetParticleCloudConstants(GfxCodeState* state, const GfxParticleCloudRecord* record, const Material* material,
                                 int slot, bool oriented);
// The spread of the cloud's particles on screen: radii along the end points' direction in view space.
void R_ComputeCloudSpread(const GfxParticleCloudRecord* record, const float (*viewAxis)[3], float* out);
