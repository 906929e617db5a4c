#pragma once
// The front end's configuration variables, registered with the rest of the renderer's.

#include <cstdint>

#include "core/config/dvar.h"

// Marked changed at registration and again by every world load.
constexpr uint32_t R_DVAR_HASH_APPLIED_ON_WORLD_LOAD = 0x8E228A97;

void R_RegisterModelDvars();
void R_RegisterWorldDvars();
void R_RegisterFogDvars();
void R_RegisterLightDvars();
void R_RegisterShadowDvars();
// Every group above, in this order.
void R_RegisterFrontEndDvars();

// A setting's value now, or the value it starts with (its default); zero when it does not exist.
DvarValue R_SettingValue(uint32_t hash, bool defaultValue);
