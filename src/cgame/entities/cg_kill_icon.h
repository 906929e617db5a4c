#pragma once
// The kill icon of a weapon or a means of death, for the obituary line and the UI.

#include <cstdint>

#include "cgame/entities/cg_events.h"

struct Material;

constexpr float CG_KILL_ICON_SIZE = 1.4f;

// The icon's material name and size: for a weapon (value below 200) its own kill icon,
// widened by its ratio, else "killicondied"; for a means of death the icon of that death.
// outWeapon gets the weapon index with the attachment combination in bits 22-30.
const char* CG_GetKillIconName(uint32_t* outWeapon, int value, uint32_t attachments, bool alternate, bool* outFlip,
                               float* outWidth, float* outHeight, Material** outWeaponIcon);
void CG_GetKillIcon(uint32_t* outWeapon, int value, uint32_t attachments, bool alternate, Material** outMaterial,
                    bool* outFlip, float* outWidth, float* outHeight);
