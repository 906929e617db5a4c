/*
 * Answers unrelated questions for the renderer's front end: how much memory images may take,
 * whether a sphere or a light reaches something, and which colour clears the frame. The geometry
 * and bit helpers depend on their arguments alone. The clear colour has state behind it:
 * R_SetClearFog and R_SetClearFarDistance store values that R_GetClearColor later reads, the
 * distance through R_GetFarPlaneDist, where a setting can replace it. Nothing here locks that
 * state.
 */
#include "render/frontend/r_support.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_heap.h"
#include "core/platform/sys_time.h"

namespace {

constexpr uint32_t R_DVAR_HASH_TEXTURE_QUALITY_WORLD = 0xE6B7FE18;
constexpr uint32_t R_DVAR_HASH_TEXTURE_QUALITY_MODELS = 0x74AC4725;
constexpr uint32_t R_DVAR_HASH_TEXTURE_QUALITY_CATEGORY8 = 0x5AC2DFA2;
constexpr uint32_t R_DVAR_HASH_VIDEO_MEMORY_SWITCH = 0x2F6F0B0F;
constexpr uint32_t R_DVAR_HASH_FAR_PLANE = 0x0FD32BD1;
constexpr uint32_t R_DVAR_HASH_CLEAR_MODE = 0x2381AFE7;
constexpr uint32_t R_DVAR_HASH_CLEAR_STEADY = 0x0B797232;
constexpr uint32_t R_DVAR_HASH_CLEAR_BLINK = 0xD06097D0;
constexpr uint32_t R_DVAR_HASH_DEBUG_MODE = 0xC4724D65;

constexpr uint64_t MIB = 1024 * 1024;
constexpr uint64_t s_imageSizeByQuality[R_TEXTURE_QUALITY_LEVELS] = {1500 * MIB, 900 * MIB, 400 * MIB,
                                                                      180 * MIB};

// The clear-mode setting's integer is compared with these directly, so their order is fixed, and
// the range check in R_GetClearColor needs CLEAR_FOG_COLOR to stay last.
enum ClearMode { CLEAR_NEVER, CLEAR_DEV_BLINK, CLEAR_BLINK, CLEAR_STEADY, CLEAR_FOG_COLOR };

// Starts zeroed, so a client that has handed over no fog reads as fog off.
GfxClearFog s_clearFog[R_MAX_CLEAR_CLIENTS];
float s_farDistance;

uint64_t R_ImageSizeForQuality(uint32_t hash) {
  int level = Dvar_GetIntByHash(hash);
  if (level < 0) level = 0;
  if (level >= R_TEXTURE_QUALITY_LEVELS) level = R_TEXTURE_QUALITY_LEVELS - 1;
  return s_imageSizeByQuality[level];
}

// A fog colour stored blue, green, red scaled by the exposure of its intensity.
void R_FogClearColor(const uint8_t* bgra, float intensity, float exposure, float* color) {
  // An intensity of exactly -8 leaves the colour unscaled and ignores the exposure. Otherwise each
  // step of 1 doubles it: 3.84 at exposure 1 gives a scale of 2.
  const float scale = intensity == -8.0f ? 1.0f : std::exp2(intensity - 2.84f) * exposure;
  color[0] = bgra[2] / 255.0f * scale;
  color[1] = bgra[1] / 255.0f * scale;
  color[2] = bgra[0] / 255.0f * scale;
  color[3] = 1.0f;
}

void R_SettingClearColor(uint32_t hash, float* color) {
  Dvar_GetColorByHash(hash, color);
  color[3] = 1.0f;
}

}  // namespace

uint64_t videoSharedMemory;
uint64_t videoDedicatedMemory;

void R_InitVideoMemoryInfo(uint64_t sharedMemory, uint64_t dedicatedMemory) {
  videoSharedMemory = sharedMemory;
  videoDedicatedMemory = dedicatedMemory;
  if (!dedicatedMemory) Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_VIDEO_MEMORY_SWITCH), false);
}

uint64_t R_GetFixedVideoMemoryEstimate() { return R_FIXED_VIDEO_MEMORY_ESTIMATE; }

uint64_t R_GetImageMemoryBudget() {
  // The weights add up to 10, so the result is a weighted mean. Levels 0, 1 and 2 give 7 x 1500 +
  // 2 x 900 + 400 = 12700 MiB, times 10 / 100 = 1270 MiB.
  const uint64_t total = 7 * R_ImageSizeForQuality(R_DVAR_HASH_TEXTURE_QUALITY_WORLD) +
                         2 * R_ImageSizeForQuality(R_DVAR_HASH_TEXTURE_QUALITY_MODELS) +
                         R_ImageSizeForQuality(R_DVAR_HASH_TEXTURE_QUALITY_CATEGORY8);
  return total * 10 / 100;
}

void* R_VirtualAlloc(size_t bytes) { return Mem_VirtualAllocCommitted(bytes); }
void R_VirtualFree(void* pointer) { Mem_VirtualFree(pointer); }

bool R_SphereOutsidePlanes(const float* centre, float radius, const float* planes, int count) {
  for (int i = 0; i < count; i++) {
    const float* p = planes + 4 * i;
    // Strict, so a sphere that just touches a plane is kept. The normals must have unit length for
    // the radius to be a distance.
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return true;
  }
  return false;
}

bool R_LightReachesPoint(const GfxLightReach* light, const float* point) {
  const float d[3] = {light->origin[0] - point[0], light->origin[1] - point[1], light->origin[2] - point[2]};
  const float distSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (distSq >= light->radius * light->radius) return false;
  if (light->type == GFX_LIGHT_TYPE_OMNI) return true;
  const float cA = light->cosHalfFov, cB = light->cosWidenFov;
  // The half angle plus the widening reaches 180 degrees, so the cone covers every direction.
  if (-cA >= cB) return true;
  const float s = d[0] * light->dir[0] + d[1] * light->dir[1] + d[2] * light->dir[2];
  // No widening. Comparing squares avoids a square root but loses the sign of s, so points behind
  // the light need the separate s > 0.
  if (cB == 1.0f) return s > 0.0f && cA * cA * distSq <= s * s;
  // The cosine of the cone's half angle widened by the second angle.
  const float c = cA * cB - std::sqrt((1.0f - cA * cA) * (1.0f - cB * cB));
  // Wider than a half space: the point is in the cone when s >= c |d|, so within the reach
  // s >= R c answers for every point the cone can hold.
  if (c <= 0.0f) return s >= light->radius * c;
  return s > 0.0f && c * c * distSq <= s * s;
}

void R_ClearBitRange(uint32_t* bits, uint32_t first, uint32_t count) {
  // Single bits up to a word boundary, then whole words, then the rest. First 30 with count 40
  // clears bits 30 and 31, word 1 in one go, then bits 64 to 69.
  uint32_t bit = first;
  const uint32_t end = first + count;
  while (bit < end && (bit & 31)) {
    bits[bit >> 5] &= ~(1u << (bit & 31));
    bit++;
  }
  if (bit < end) {
    const uint32_t words = (end - bit) >> 5;
    std::memset(bits + (bit >> 5), 0, words * sizeof(uint32_t));
    bit += words << 5;
  }
  for (; bit < end; bit++) bits[bit >> 5] &= ~(1u << (bit & 31));
}

void R_SetClearFog(int localClient, const GfxClearFog* fog) {
  if (localClient < 0 || localClient >= R_MAX_CLEAR_CLIENTS || !fog) return;
  s_clearFog[localClient] = *fog;
}

void R_SetClearFarDistance(float distance) { s_farDistance = distance; }
float R_GetViewFarDist() { return s_farDistance; }
float R_GetFarPlaneDist() {
  const float setting = Dvar_GetFloatByHash(R_DVAR_HASH_FAR_PLANE);
  return setting != 0.0f ? setting : s_farDistance;
}

bool R_GetClearColor(float* color, int localClient) {
  // A client out of range reads client 0's fog, whereas R_SetClearFog ignores such a client.
  const GfxClearFog& fog = s_clearFog[localClient >= 0 && localClient < R_MAX_CLEAR_CLIENTS ? localClient : 0];
  const float farDistance = R_GetFarPlaneDist();
  if (farDistance != 0.0f) {
    if (fog.useB) {
      R_FogClearColor(fog.colorB, fog.intensityB, fog.exposure, color);
      return true;
    }
    if (fog.fogOn != 0.0f) {
      R_FogClearColor(fog.colorA, fog.intensityA, fog.exposure, color);
      return true;
    }
  }
  int mode = Dvar_GetIntByHash(R_DVAR_HASH_CLEAR_MODE);
  if (mode == CLEAR_DEV_BLINK) {
    mode = Dvar_GetIntByHash(R_DVAR_HASH_DEBUG_MODE) ? CLEAR_BLINK : CLEAR_NEVER;
  } else if (mode == CLEAR_FOG_COLOR) {
    // A NaN counts as fog on.
    if (!(fog.fogOn == 0.0f)) {
      // Fog can be on here only when the far distance is 0; with any other distance the fog test
      // above has already returned.
      R_FogClearColor(fog.colorB, fog.intensityB, fog.exposure, color);
      return true;
    }
    mode = CLEAR_BLINK;
  }
  if (mode == CLEAR_NEVER || mode < 0 || mode > CLEAR_FOG_COLOR) {
    color[0] = color[1] = color[2] = color[3] = 0.0f;
    return false;
  }
  // Bit 0x200 of the millisecond clock flips every 512 ms, which sets the blink rate.
  if (mode == CLEAR_BLINK && (Sys_GetTimeMs() & 0x200)) {
    R_SettingClearColor(R_DVAR_HASH_CLEAR_BLINK, color);
  } else {
    R_SettingClearColor(R_DVAR_HASH_CLEAR_STEADY, color);
  }
  return true;
}
