#pragma once
// Particle clouds and sparks: a cloud record of the frame turned into code constants and one
// indexed draw from the static particle buffers, or a spark surface from the spark mesh buffer.

#include <cstdint>

#include "render/frontend/r_particle_cloud.h"  // the spark and atlas bits the effects set

struct GfxBackEndData;
struct GfxCodeState;
struct Material;

constexpr int GFX_CLOUD_RECORD_COUNT = 256;
constexpr int GFX_SPARK_RECORD_COUNT = 1024;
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

struct GfxSparkRecord {
  uint32_t triCount;
  uint32_t word4;
  uint32_t firstVertex;
  uint32_t word12;
  GfxParticleCloudRecord cloud;
};
static_assert(sizeof(GfxSparkRecord) == 96);

// The frame's records (the effects fill them while the frame is built).
GfxParticleCloudRecord* R_GetFrameCloudRecords(const GfxBackEndData* frame);
GfxSparkRecord* R_GetFrameSparkRecords(const GfxBackEndData* frame);

void R_SetParticleCloudConstants(GfxCodeState* state, const GfxParticleCloudRecord* record, const Material* material,
                                 int slot, bool oriented);
// The spread of the cloud's particles on screen: radii along the end points' direction in view space.
void R_ComputeCloudSpread(const GfxParticleCloudRecord* record, const float (*viewAxis)[3], float* out);
