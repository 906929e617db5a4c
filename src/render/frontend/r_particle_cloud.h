#pragma once
// What the effects write for one particle cloud each frame, which the renderer expands on the
// GPU: a particle cloud takes one record, a spark cloud three consecutive ones (now and two
// earlier moments, for a streak).

#include <cstddef>
#include <cstdint>

constexpr uint32_t GFX_CLOUD_FLAG_SPARK = 4;
constexpr uint32_t GFX_CLOUD_FLAG_ATLAS = 8;
constexpr uint32_t GFX_CLOUD_FLAG_RANDOM_ATLAS_START = 16;

struct GfxParticleCloudData {
  float orientation[4];  // quaternion
  float position[3];
  float scale;
  float secondPosition[3];
  float colour[4];
  uint8_t atlasFrame;
  uint8_t unwritten[3];
  float size[2];
  uint32_t flags;
  float age;  // ms
};
static_assert(sizeof(GfxParticleCloudData) == 80);
static_assert(offsetof(GfxParticleCloudData, atlasFrame) == 60 && offsetof(GfxParticleCloudData, age) == 76);
