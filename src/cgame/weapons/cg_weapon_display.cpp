/*
 * Keeps a table of translated weapon and attachment names and of weapon icons, and answers lookups
 * from it. CG_InitWeaponNames empties s_names, fills it by weapon index and then has the asset
 * database call CollectAttachment for the attachments. The lookups only read the table, and the
 * names they take from it point into s_names, so the next initialization or clearing overwrites
 * them.
 */
#include "cgame/weapons/cg_weapon_display.h"

#include <cstring>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

constexpr int kNameSize = 64;

// Copies, so that nothing points into a zone once the level has gone.
struct CgWeaponNames {
  Material* icons[CG_WEAPON_NAME_SLOTS];
  char weapons[CG_WEAPON_NAME_SLOTS][kNameSize];
  char customAttachment[kNameSize];
  // Entry i belongs to attachmentNames[i]; lookups compare these pointers without reading through
  // them.
  const AttachmentDef* attachments[CG_ATTACHMENT_NAME_SLOTS];
  char attachmentNames[CG_ATTACHMENT_NAME_SLOTS][kNameSize];
  int attachmentCount;
};
CgWeaponNames s_names;

// The key's translation, or the key itself when it has none.
void Translate(const char* key, char* out) {
  const char* text = key && key[0] ? Loc_Translate(key) : nullptr;
  // The last fallback is an empty string, so out is written even for a null key.
  I_strncpy(out, text ? text : (key ? key : ""), kNameSize);
}

void CollectAttachment(XAssetHeader header, void*) {
  // Attachments past the 128th are dropped and later count as not listed.
  if (s_names.attachmentCount >= CG_ATTACHMENT_NAME_SLOTS || !header) return;
  const AttachmentDef* a = static_cast<const AttachmentDef*>(header);
  const int i = s_names.attachmentCount++;
  s_names.attachments[i] = a;
  Translate(a->name, s_names.attachmentNames[i]);
}

}  // namespace

void CG_InitWeaponNames() {
  CG_ClearWeaponNames();
  const int count = static_cast<int>(BG_GetNumWeapons());
  // Index 0 stands for no weapon and keeps its cleared entry. Both limits hold: with 300 weapons
  // the last index filled is 255.
  for (int i = 1; count >= 2 && i < count && i < CG_WEAPON_NAME_SLOTS; i++) {
    const WeaponValue weapon = static_cast<WeaponValue>(i);
    Material* icon = BG_GetWeaponHudIcon(weapon, false, nullptr);
    s_names.icons[i] = icon ? icon : BG_GetWeaponActionSlotIcon(weapon, false, nullptr);
    Translate(BG_GetWeaponDisplayName(weapon), s_names.weapons[i]);
  }
  Translate("WEAPON_CUSTOM_ATTACHMENT", s_names.customAttachment);
  CG_InitAttachmentNames();
}

void CG_InitAttachmentNames() {
  // Resetting the count is enough, since lookups stop at it and older entries beyond it are not
  // reached.
  s_names.attachmentCount = 0;
  DB_EnumXAssets(ASSET_TYPE_ATTACHMENT, CollectAttachment, nullptr, false);
}

void CG_ClearWeaponNames() { s_names = CgWeaponNames{}; }

const char* CG_GetLocalizedWeaponName(WeaponValue weapon, bool alt) {
  // Without an alternate weapon the request falls back to the weapon's own name.
  const WeaponValue named = alt && BG_GetAltWeapon(weapon) ? BG_GetAltWeapon(weapon) : weapon;
  const uint32_t index = BG_GetWeaponIndex(named);
  return index > 0 && index < CG_WEAPON_NAME_SLOTS && s_names.weapons[index][0] ? s_names.weapons[index] : nullptr;
}

Material* CG_GetWeaponNameIcon(uint32_t weaponIndex) {
  return weaponIndex < CG_WEAPON_NAME_SLOTS ? s_names.icons[weaponIndex] : nullptr;
}

const char* CG_GetCustomAttachmentText() { return s_names.customAttachment; }

int CG_GetAttachmentNumber(const AttachmentDef* attachment) {
  for (int i = 0; attachment && i < s_names.attachmentCount; i++) {
    // Numbers start at 1 so that 0 can mean not listed; the first entry answers 1.
    if (s_names.attachments[i] == attachment) return i + 1;
  }
  return 0;
}

const char* CG_GetLocalizedAttachmentName(const AttachmentDef* attachment) {
  if (const int number = CG_GetAttachmentNumber(attachment)) {
    return s_names.attachmentNames[number - 1][0] ? s_names.attachmentNames[number - 1] : nullptr;
  }
  // An attachment the level's assets did not list shows under its own name.
  return attachment && attachment->name && attachment->name[0] ? attachment->name : nullptr;
}
