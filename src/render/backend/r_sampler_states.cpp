/*
 * Turns the texture-filter settings into 24 packed filter codes and builds from them the sampler
 * objects looked up by sampler byte. R_SetTextureFilterSettings fills the codes and the LOD bias
 * in s_samplers before it rebuilds the objects, because each description is decoded from both. A
 * code packs the anisotropy in bits 0-7, the min, mag and mip filters in four bits each from bit
 * 8, the addresses in bits 20-25 and the comparison flag in bit 27.
 */
#include "render/backend/r_sampler_states.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/config/dvar.h"
#include "render/backend/r_state_cache.h"

namespace {

constexpr uint32_t kDvarMaxAniso = 0x168987A1, kDvarAnisoFloor = 0xF841194F, kDvarForcePoint = 0x32DCE893;
constexpr uint32_t kDvarMipMode = 0x239CF2A0, kDvarLodBias = 0xD9045F3A;
constexpr int kMipForceOff = 3;
constexpr uint8_t kMipCodes[4][3] = {{0, 1, 2}, {0, 2, 2}, {0, 1, 1}, {0, 0, 0}};
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3, kAddressBorder = 4;

struct SamplerGlobals {
  uint32_t filterCodes[R_FILTER_CODE_COUNT];
  float lodBias;
  GpuState* objects[R_SAMPLER_STATE_COUNT];
};
SamplerGlobals s_samplers;

int DvarInt(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetInt(dvar) : fallback;
}

uint32_t WithAddress(uint32_t code, uint32_t u, uint32_t v, uint32_t w) {
  return (code & ~(0x3Fu << 20)) | (u << 20) | (v << 22) | (w << 24);
}

}  // namespace

void R_SetTextureFilterSettings() {
  int a = std::max(DvarInt(kDvarMaxAniso, 16), 1);
  int floorAniso = DvarInt(kDvarAnisoFloor, 1);
  const Dvar* force = Dvar_FindByHash(kDvarForcePoint);
  bool forcePoint = force && Dvar_GetBool(force);
  int mipMode = std::clamp(DvarInt(kDvarMipMode, 0), 0, 3);
  int c = std::min(a, floorAniso);
  uint32_t linearBase = 0x2200;
  uint32_t l2 = (c == 1 || a < 2) ? 0x2200 : 0x3300;
  uint32_t l346 = a < 2 ? 0x2200 : 0x3300;
  // With a maximum of 16 and a floor of 4, levels 2, 3, 4 and 6 get 4, 4, 4 and 16; with a floor
  // of 1 they get 1, 2, 4 and 16, and level 2 stays linear.
  uint32_t k2 = c, k3 = std::max(std::min(a, 2), c), k4 = std::max(std::min(a, 4), c), k6 = std::max(std::min(a, 16), c);
  if (forcePoint) {
    l2 = l346 = linearBase = 0x1100;
    k2 = k3 = k4 = k6 = 1;
    mipMode = kMipForceOff;
  }
  for (int e = 0; e < R_FILTER_CODE_COUNT; e++) {
    uint32_t m = uint32_t(kMipCodes[mipMode][e / 8]) << 16;
    uint32_t code;
    switch (e % 8) {
      case 5: code = m | l2 | 0x8000001; break;
      case 2: code = m ? (m | l2 | k2) : (linearBase | 1); break;
      case 3: code = m | l346 | k3; break;
      case 4: code = m | l346 | k4; break;
      case 6: code = m | l346 | k6; break;
      default: code = m | 0x1101; break;
    }
    s_samplers.filterCodes[e] = code;
  }
  const Dvar* bias = Dvar_FindByHash(kDvarLodBias);
  s_samplers.lodBias = bias ? Dvar_GetFloat(bias) : 0.0f;
  R_CreateSamplerStates();
}

uint32_t R_GetFilterCode(int entry) { return s_samplers.filterCodes[entry]; }

GfxSamplerDesc R_DecodeFilterCode(uint32_t code) {
  GfxSamplerDesc d = {};
  uint32_t minFilter = (code >> 8) & 15, magFilter = (code >> 12) & 15, mipFilter = (code >> 16) & 15;
  d.filter = (code & 0x8000000) ? 0x80 : 0;
  // A min filter of 3 is anisotropic and sets all the filter bits at once, so the mag and mip
  // codes no longer count. Otherwise each linear filter adds its own bit: code 0x2201 gives 0x14.
  if (minFilter == 3)
    d.filter |= 0x55;
  else
    d.filter |= (minFilter == 2 ? 0x10 : 0) | (magFilter == 2 ? 0x4 : 0) | (mipFilter == 2 ? 0x1 : 0);
  d.addressU = uint8_t((code >> 20) & 3);
  d.addressV = uint8_t((code >> 22) & 3);
  d.addressW = uint8_t((code >> 24) & 3);
  // Border (4) needs a third bit: the one border sampler sets it after decoding.
  d.mipLodBias = s_samplers.lodBias;
  d.maxAnisotropy = std::max(1u, code & 0xFF);
  d.comparisonFunc = 5;
  d.minLod = 0;
  d.maxLod = FLT_MAX;
  return d;
}

bool R_GetSamplerDesc(uint8_t s, GfxSamplerDesc* out) {
  // Group 3 would index past the 24 filter codes, so this test also guards the table. The border
  // byte is let through because it borrows entry 1.
  if ((s & 0x18) == 0x18) {
    if (s != R_SAMPLER_BORDER) return false;
    *out = R_DecodeFilterCode(WithAddress(s_samplers.filterCodes[1], kAddressWrap, kAddressWrap, kAddressWrap));
    out->addressU = out->addressV = out->addressW = kAddressBorder;
    return true;
  }
  // Byte 0x2E takes entry 14 (group 1, level 6) with U clamped and V and W wrapped.
  uint32_t u = (s & 0x20) ? kAddressClamp : kAddressWrap;
  uint32_t v = (s & 0x40) ? kAddressClamp : kAddressWrap;
  uint32_t w = (s & 0x80) ? kAddressClamp : kAddressWrap;
  *out = R_DecodeFilterCode(WithAddress(s_samplers.filterCodes[s & 31], u, v, w));
  return true;
}

void R_ReleaseSamplerStates() {
  for (GpuState*& state : s_samplers.objects) {
    if (state) Gpu_ReleaseState(state);
    state = nullptr;
  }
}

void R_CreateSamplerStates() {
  R_ReleaseSamplerStates();
  for (int s = 0; s < R_SAMPLER_STATE_COUNT; s++) {
    GfxSamplerDesc d;
    // Bytes without an object keep the null that the release left in their slot.
    if (!R_GetSamplerDesc(uint8_t(s), &d)) continue;
    GpuStateDesc state = {};
    state.kind = GPU_STATE_SAMPLER;
    memcpy(state.bytes, &d, sizeof(d));
    s_samplers.objects[s] = Gpu_CreateState(&state);
  }
}

GpuState* R_GetSamplerStateObject(uint8_t sampler) { return s_samplers.objects[sampler]; }
