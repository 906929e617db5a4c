#pragma once
// The sun's sprite, its visibility through the reserved occlusion query, and the flare and the
// blind and glare overlay that fade with it. One state, for local client 0's view.

#include <cstddef>
#include <cstdint>

#include "render/resources/r_post_passes.h"

struct MemFile;
struct GfxViewInfo;

constexpr uint32_t R_DVAR_HASH_SUN_FLARE = 0xF913E44E;
constexpr uint32_t R_DVAR_HASH_SUN_FLARE_DRAW = 0xBF5836E6;
constexpr int32_t R_SUN_FLARE_FIRST_ELAPSED_MS = 10;
constexpr size_t R_SUN_FLARE_ARCHIVE_BYTES = 28;
constexpr float R_SUN_BLIND_MIN_OUTPUT = 0.01f;

bool R_IsSunFlareEnabled();
void R_AllocSunOcclusionQuery();
void R_FreeSunOcclusionQuery();
// The "Sun" pass body (the view's pass bracket is open).
void R_DrawSunAndQuery(uint32_t localClient);
// The "SunPost" pass body.
void R_UpdateSunFlare(uint32_t localClient);
void R_ArchiveSunFlare(MemFile* file);
// Tests put their own sun in place of the loaded world's; null restores the world's.
struct GfxSunSettings;
void R_OverrideSunFlareSettings(const GfxSunSettings* sun);
// The reserved slot, 65535 while none is allocated.
uint16_t R_GetSunOcclusionQuery();
static_assert(sizeof(GfxSunFlareState) == R_SUN_FLARE_ARCHIVE_BYTES);
