/*
 * Packs event parameters with the surface type in the low bits and the other fields shifted above
 * it.
 */
#include "anim/bg_animscript.h"

uint32_t BG_PackSurfaceEventParm(uint32_t surfaceType, uint32_t flag) {
  return ((flag | 0x1E0u) << 6) | surfaceType;
}

uint32_t BG_PackLandingDamageParm(uint32_t damage, bool softSurface, uint32_t surfaceType) {
  return (((softSurface ? 0xF080u : 0xF000u) | damage) << 6) | surfaceType;
}

uint32_t BG_PackLandingScaleParm(uint32_t scale, uint32_t surfaceType) {
  return ((scale | 0x1E00u) << 6) | surfaceType;
}

uint32_t BG_PackMantleEventParm(float scale, uint32_t anim, uint32_t surfaceType) {
  // A scale of 1.0 becomes 16384; below 4.0 it stays clear of anim.
  return ((static_cast<uint32_t>(scale * 16384.0f) | anim << 16) << 4) | surfaceType;
}
