/*
 * Marks which bones of a weapon's model instance are hidden by setting and clearing bits in its
 * hidePartBits. BG_SetWeaponHidePartBits applies the definition's hide tags, then the part rules
 * with the attachments' tag lists, then the bipod pair, and BG_SetTagHidden turns each tag into
 * bone bits. A later step overrides an earlier one on the same bone, so the order shapes the
 * result. The mask is not reset first: bones that no step names keep the bit they had.
 */
#include "bgame/weapons/bg_weapon_hide_parts.h"

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "script/scr_stringlist.h"

const WeaponPartTags g_weaponPartTags = {
    {"tag_rail_top", "tag_rail_top_2"},
    {"tag_iron_sight_front", "tag_iron_sight_rear"},
    {"tag_rail_side", "tag_rail_side_cover"},
    {"tag_rail_bottom", "tag_rail_bottom_cover"},
    {"tag_handguard", "tag_handguard_2"},
    "tag_underbarrel_mount",
    "tag_muzzle_device",
    {"tag_mag_second", "tag_mag_second_2"},
    {"tag_bipod_deployed", "tag_bipod_folded"},
};

void BG_SetTagHidden(DObj* obj, uint32_t tag, int fromModel, bool hide, bool keepUnderHidden) {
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
        const int bone = base + b;
        if (hide) {
          DObj_SetBone(obj->hidePartBits, bone);
          continue;
        }
        const int parent = DObj_GetParentBone(obj, bone);
        // Tests the parent's bit as it stands now, so the parent must be settled before this call.
        if (keepUnderHidden && parent != DOBJ_NO_BONE && DObj_TestBone(obj->hidePartBits, parent)) continue;
        obj->hidePartBits[bone >> 5] &= ~DObj_BoneBit(bone);
      }
    }
    // Mask bits are numbered across the whole instance, so skipped models must still add their
    // bones. With models of 40 and 10 bones, bone 3 of the second is bit 43, in word 1.
    base += numBones;
  }
}

namespace {

// Names that were never made script strings name no bone either.
void SetNamedHidden(DObj* obj, const char* name, int fromModel, bool hide, bool keepUnderHidden = false) {
  BG_SetTagHidden(obj, SL_FindString(name), fromModel, hide, keepUnderHidden);
}

void SetPairHidden(DObj* obj, const char* const* pair, int fromModel, bool hide) {
  SetNamedHidden(obj, pair[0], fromModel, hide);
  SetNamedHidden(obj, pair[1], fromModel, hide);
}

// The list ends at its first zero tag or after count entries; a null list does nothing.
void SetTagListHidden(DObj* obj, const uint32_t* tags, int count, int fromModel, bool hide) {
  for (int i = 0; tags && i < count && tags[i]; i++) BG_SetTagHidden(obj, tags[i], fromModel, hide);
}

bool AnyAttachment(const AttachmentDef* const* list, int count, bool (*test)(const AttachmentDef*)) {
  for (int i = 0; i < count; i++) {
    if (test(list[i])) return true;
  }
  return false;
}

void ApplyPartRules(DObj* obj, WeaponValue value, int fromModel) {
  const WeaponPartTags& t = g_weaponPartTags;
  const AttachmentDef* combo[MAX_ATTACHMENTS_PER_COMBO];
  const int comboCount = BG_GetWeaponAttachments(value, combo);
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int applyingCount = BG_CollectAttachmentOverrides(value, false, applying);
  const AttachmentDef* underBarrel = BG_GetWeaponAttachmentOfType(value, ATTACHMENT_TYPE_UNDERBARREL);
  const bool altMode = BG_HasUnderBarrelAltMode(value);

  const bool optic = BG_GetWeaponAttachmentOfType(value, 0) != nullptr ||
                     (altMode && underBarrel->modelPartFlags[0] != 0);
  SetPairHidden(obj, t.opticShown, fromModel, !optic);
  SetPairHidden(obj, t.opticHidden, fromModel, optic);
  if (AnyAttachment(applying, applyingCount, [](const AttachmentDef* a) { return a->modelPartFlags[1] != 0; })) {
    SetNamedHidden(obj, t.sideRail[0], fromModel, false);
    SetNamedHidden(obj, t.sideRail[1], fromModel, true);
  }
  if (AnyAttachment(applying, applyingCount, [](const AttachmentDef* a) { return a->modelPartFlags[2] != 0; })) {
    SetNamedHidden(obj, t.bottomRail[0], fromModel, false);
    SetNamedHidden(obj, t.bottomRail[1], fromModel, true);
  }
  const bool othersKept =
      AnyAttachment(combo, comboCount, [](const AttachmentDef* a) { return a->keepsOthersInAltMode != 0; });
  SetPairHidden(obj, t.altModeHidden, fromModel, altMode && !othersKept);
  // A grenade or spread under-barrel shows the mount only through altMode; other classes show it
  // just by being fitted.
  const bool plainUnderBarrel = underBarrel && underBarrel->weapClass != WEAPCLASS_GRENADE &&
                                underBarrel->weapClass != WEAPCLASS_SPREAD;
  SetNamedHidden(obj, t.underBarrelMount, fromModel, !(plainUnderBarrel || altMode));
  const WeaponDef* def = BG_GetWeaponDefForMode(value, false);
  SetNamedHidden(obj, t.muzzleDevice, fromModel, def->silenced != 0);
  SetPairHidden(obj, t.secondMagazine, fromModel, def->alternatingReload == 0);
  // Runs last so that an attachment's own tags win over the rules above. Showing follows hiding,
  // so a tag in both lists of one attachment ends up shown.
  for (int i = 0; i < applyingCount; i++) {
    SetTagListHidden(obj, applying[i]->hideTags, WEAPON_ATTACHMENT_TAG_COUNT, fromModel, true);
    SetTagListHidden(obj, applying[i]->showTags, WEAPON_ATTACHMENT_TAG_COUNT, fromModel, false);
  }
}

}  // namespace

void BG_SetWeaponHidePartBits(DObj* obj, WeaponValue value, int fromModel, int bipodState) {
  if (!obj || fromModel < 0 || BG_GetWeaponIndex(value) == 0) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(value, false);
  SetTagListHidden(obj, def->hideTags, WEAPON_HIDE_TAG_COUNT, fromModel, true);
  // A name alone counts as an alternate weapon, even while altWeapon is zero. Such weapons skip
  // the part rules and the attachment tag lists.
  const bool hasAltWeapon = def->altWeapon != 0 || (def->altWeaponName && def->altWeaponName[0]);
  if (!hasAltWeapon) ApplyPartRules(obj, value, fromModel);
  const WeaponPartTags& t = g_weaponPartTags;
  const int shown = bipodState ? 1 : 0;
  // Comes after the other rules so that parent bits are final when keepUnderHidden reads them: a
  // bipod bone under a hidden part stays hidden. A bipodState of 0 hides bipod[1] and shows
  // bipod[0].
  SetNamedHidden(obj, t.bipod[1 - shown], fromModel, true);
  SetNamedHidden(obj, t.bipod[shown], fromModel, false, true);
}
