#pragma once
// The sun's sprite, its visibility through an occlusion query, and the flare and the blind and
// glare overlay that fade with it: a state for each local client's view, local client 0's
// measured by the reserved query slot.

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
constexpr uint32_t R_SUN_FLARE_CLIENTS = 4;

bool R_IsSunFlareEnabled();
// Local client 0's query (the others take theirs at their view's first "Sun" pass).
void R_AllocSunOcclusionQuery();
// Every client's.
void R_FreeSunOcclusionQuery();
// The "Sun" pass body (the view's pass bracket is open).
void R_DrawSunAndQuery(uint32_t localClient);
// The "SunPost" pass body.
void R_UpdateSunFlare(uint32_t localClient);
void R_ArchiveSunFlare(MemFile* file);
// Tests put their own sun in place of the loaded world's; null restores the world's.
struct GfxSunSettings;
void R_OverrideSunFlareSettings(const GfxSunSettings* sun);
// Local client 0's slot (the reserved one), 65535 while none is allocated.
uint16_t R_GetSunOcclusionQuery();
uint16_t R_GetSunOcclusionQueryFor(uint32_t localClient);
// Null past the local clients.
GfxSunFlareState* R_GetSunFlareClientState(uint32_t localClient);
static_assert(sizeof(GfxSunFlareState) == R_SUN_FLARE_ARCHIVE_BYTES);
