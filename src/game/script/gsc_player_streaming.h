#pragma once
// The player methods of the server's asset streaming, and the readers of their argument lists.

#include <cstdint>

#include "bgame/bg_state.h"

struct CostumeFilter;

// Arguments first to last: weapon names, arrays of them (and of filter structs) and filter
// structs, into the two lists up to their capacities (a filter once); the counts are updated.
// False after the script error of an array entry that is not a weapon name at an index.
bool Scr_ReadStreamRequestArgs(uint32_t first, int* weaponCount, WeaponValue* weapons, int weaponCapacity,
                               int* filterCount, CostumeFilter* filters, int filterCapacity);
// A struct's team, weapon and environment fields over the default filter {3, 0, -1}.
void Scr_ReadCostumeFilter(uint32_t object, CostumeFilter* out);

void GScr_GetStreamedWeapons(uint32_t entref, uint32_t);
void GScr_GetWantedStreamedWeapons(uint32_t entref, uint32_t);
void GScr_RequestStreamedAssets(uint32_t entref, uint32_t);
void GScr_RequestStreamedWeapons(uint32_t entref, uint32_t);
void GScr_AreStreamedWeaponsLoaded(uint32_t entref, uint32_t);
void GScr_SetStreamingHint(uint32_t entref, uint32_t);
void GScr_CostumeMatchesMask(uint32_t entref, uint32_t);
