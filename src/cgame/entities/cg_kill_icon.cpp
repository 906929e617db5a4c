/*
 * Picks the picture and size of a kill notice from one number that is either a weapon index or a
 * means of death offset by CG_KILL_ICON_MOD_BASE. CG_GetKillIconName hands back either a weapon's
 * own material or a material name, and CG_GetKillIcon turns that pair into one material.
 */
#include "cgame/entities/cg_kill_icon.h"

#include "bgame/weapons/bg_weapon_icon.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "render/resources/r_material.h"

namespace {

constexpr uint32_t kAttachmentShift = 22;
constexpr uint32_t kAttachmentMask = 0x1FFu << kAttachmentShift;

}  // namespace

const char* CG_GetKillIconName(uint32_t* outWeapon, int value, uint32_t attachments, bool alternate, bool* outFlip,
                               float* outWidth, float* outHeight, Material** outWeaponIcon) {
  *outWidth = CG_KILL_ICON_SIZE;
  *outHeight = CG_KILL_ICON_SIZE;
  *outWeaponIcon = nullptr;
  // The low byte and bits 22-30 are replaced and the other bits of the caller's word stay. On a
  // zero word, value 25 with attachments 3 gives 0xC00019.
  if (value >= 0 && value < CG_KILL_ICON_MOD_BASE) {
    *outWeapon = (*outWeapon & ~kAttachmentMask & ~0xFFu) | static_cast<uint32_t>(value) |
                 ((attachments & 0x1FFu) << kAttachmentShift);
    bool flip = false;
    int ratio = 0;
    Material* icon = BG_GetWeaponKillIcon(*outWeapon, alternate, &flip, &ratio);
    if (!icon) return "killicondied";
    *outWeaponIcon = icon;
    // Set here but not cleared otherwise, so the caller must start it at false.
    if (flip) *outFlip = true;
    // Ratio 0 stays 1.4 by 1.4, ratio 1 becomes 2.8 by 1.4, and other ratios become 2.8 by 0.7.
    if (ratio == 1) {
      *outWidth = 2.0f * CG_KILL_ICON_SIZE;
    } else if (ratio != 0) {
      *outWidth = 2.0f * CG_KILL_ICON_SIZE;
      *outHeight = 0.5f * CG_KILL_ICON_SIZE;
    }
    // A null name tells the caller to use outWeaponIcon.
    return nullptr;
  }
  switch (value - CG_KILL_ICON_MOD_BASE) {
    case MOD_MELEE: return "killiconmelee";
    case MOD_HEAD_SHOT: return "killiconheadshot";
    case MOD_CRUSH: return "killiconcrush";
    case MOD_FALLING: return "killiconfalling";
    case MOD_SUICIDE: return "killiconsuicide";
    case MOD_IMPACT: return "killiconimpact";
    default: return "killicondied";
  }
}

void CG_GetKillIcon(uint32_t* outWeapon, int value, uint32_t attachments, bool alternate, Material** outMaterial,
                    bool* outFlip, float* outWidth, float* outHeight) {
  Material* weaponIcon = nullptr;
  const char* name =
      CG_GetKillIconName(outWeapon, value, attachments, alternate, outFlip, outWidth, outHeight, &weaponIcon);
  *outMaterial = weaponIcon ? weaponIcon : R_RegisterMaterial(name, 0);
}
