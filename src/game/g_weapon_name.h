#pragma once
// Weapons by full name (base name, attachments, camouflage, scope, emblem and kit texts), the
// weapon table of a level, the camouflage table, and giving and taking player weapons.

#include <cstdint>

#include "bgame/bg_state.h"

struct Material;

constexpr int G_CAMO_COUNT = 127;
constexpr int G_CAMO_SUFFIX_COUNT = 19;
constexpr int G_CAMO_SUFFIX_SIZE = 64;
constexpr int G_CAMO_CACHE_SIZE = 72;
constexpr int G_CAMO_CACHE_MATERIALS = 5;
constexpr uint8_t G_CAMO_NO_SUFFIX = 255;
constexpr int G_WEAPON_TOKEN_SIZE = 128;
constexpr int G_WEAPON_CUSTOM_TEXT_SIZE = 32;  // 31 characters kept
constexpr const char* G_CAMO_TABLE_FILE = "mp/camoTable.csv";

// 0 for "none" and for names that name no weapon.
WeaponValue G_GetWeaponForName(const char* name);
WeaponValue G_ParseWeaponName(const char* name);
void G_InitWeapons(bool restart);
void G_RegisterKnownWeapons();

// The camouflage table belongs to the main thread (the client game reads it while it
// registers weapon models): a load asked for on another thread is done by the main thread's
// next camouflage query.
void G_LoadCamoTable(bool force);
void G_GetCamoMaterials(WeaponValue weapon, int camoIndex, uint8_t variant, int32_t key, Material* const* materials,
                        Material** out, int count, uint8_t* perSurfaceOut);
Material* G_GetCamoMaterial(int camoIndex);
// Material registration of the camouflage lookups (the renderer's unless replaced).
using GCamoMaterialRegistrar = Material* (*)(const char* name);
void G_SetCamoMaterialRegistrar(GCamoMaterialRegistrar registrar);

bool G_GivePlayerWeapon(PlayerState* ps, WeaponValue weapon, bool dualWield, bool alternate, bool flag0,
                        uint8_t extraByte);
bool G_TakePlayerWeapon(PlayerState* ps, WeaponValue weapon);
void G_SendOffhandWeaponCommand(int clientNum, WeaponValue weapon);
void G_SendSelectWeaponCommand(int clientNum, WeaponValue weapon);
void G_SendWeaponListCommand(int clientNum, WeaponValue weapon);
