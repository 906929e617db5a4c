#pragma once
// The effects, marks and glass settings, registered by name hash with the renderer's own.

#include <cstdint>

struct Dvar;

constexpr int FX_DVAR_COUNT = 51;

constexpr uint32_t FX_DVAR_HASH_ENABLE = 0x14B45233;
constexpr uint32_t FX_DVAR_HASH_DRAW = 0xFCCFD54A;
constexpr uint32_t FX_DVAR_HASH_SPOT_LIGHT_DRAW = 0xF10EC713;
constexpr uint32_t FX_DVAR_HASH_FOURTH_SWITCH = 0xD106324E;
constexpr uint32_t FX_DVAR_HASH_DEFERRED_ELEMS = 0xB2FC1763;
constexpr uint32_t FX_DVAR_HASH_SPAWN_CULL = 0x104B1466;
constexpr uint32_t FX_DVAR_HASH_CULL = 0x666F6645;
constexpr uint32_t FX_DVAR_HASH_DRAW_CLOUDS = 0x76725E78;
constexpr uint32_t FX_DVAR_HASH_MARKS = 0x1536D404;
constexpr uint32_t FX_DVAR_HASH_SIGHT_MIN_LENGTH = 0x7F4453DF;
constexpr uint32_t FX_DVAR_HASH_ALPHA_CUTOFF = 0x4B6CA889;
constexpr uint32_t FX_DVAR_HASH_LIGHT_SAMPLE_OFFSET = 0xB7007B77;

void FX_RegisterDvars();
// The handle kept for the setting of that hash; null before registration or for another hash.
Dvar* FX_GetDvar(uint32_t hash);
// A boolean setting's value; on while the settings are not registered (tools and tests).
bool FX_DvarEnabled(uint32_t hash);
