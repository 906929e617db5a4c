/*
 * Hides and shows weapon parts by turning tag names into bits of the instance's hidePartBits, one
 * bit per bone counted across all its models. The weapon's own hide tags go first, then each
 * attachment's changes on top. Bones that no tag names keep their bits.
 */
#include "bgame/bg_weapon_hide_parts.h"

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/bg_weapon_def.h"
#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapons.h"

void BG_SetTagHidden(DObj* obj, uint32_t tag, int fromModel, bool hide) {
  if (!tag) return;
  int base = 0;
  const int numModels = DObj_GetNumModels(obj);
  for (int m = 0; m < numModels; m++) {
    const XModel* model = DObj_GetModel(obj, m);
    const int numBones = XModel_GetNumBones(model);
    if (m >= fromModel) {
      const uint32_t* names = XModel_GetBoneNames(model);
      for (int b = 0; b < numBones && base + b < DOBJ_MAX_BONES; b++) {
        if (names[b] != tag) continue;
        if (hide) {
          DObj_SetBone(obj->hidePartBits, base + b);
        } else {
          obj->hidePartBits[(base + b) >> 5] &= ~DObj_BoneBit(base + b);
        }
      }
    }
    // Skipped models count as well: if model 0 has 30 bones, bone 5 of model 1 is bit 35, in word
    // 1.
    base += numBones;
  }
}

static void BG_SetTagListHidden(DObj* obj, const uint32_t* tags, int count, int fromModel, bool hide) {
  // A zero tag ends the list early, and a null list does nothing.
  for (int i = 0; tags && i < count && tags[i]; i++) BG_SetTagHidden(obj, tags[i], fromModel, hide);
}

void BG_SetWeaponHidePartBits(DObj* obj, WeaponValue value, int fromModel, int bipodState) {
  (void)bipodState;
  if (!obj || fromModel < 0 || BG_GetWeaponIndex(value) == 0) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(value, false);
  BG_SetTagListHidden(obj, def->hideTags, WEAPON_HIDE_TAG_COUNT, fromModel, true);
  const bool hasAltWeapon = def->altWeapon != 0 || (def->altWeaponName && def->altWeaponName[0]);
  if (hasAltWeapon) return;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_CollectAttachmentOverrides(value, false, applying);
  for (int i = 0; i < count; i++) {
    BG_SetTagListHidden(obj, applying[i]->hideTags, WEAPON_ATTACHMENT_TAG_COUNT, fromModel, true);
    // Showing comes after hiding, so a tag in both lists ends up visible, and a later attachment
    // overrides an earlier one.
    BG_SetTagListHidden(obj, applying[i]->showTags, WEAPON_ATTACHMENT_TAG_COUNT, fromModel, false);
  }
}
