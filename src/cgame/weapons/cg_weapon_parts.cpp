/*
 * Shows and hides bones of weapon models, and keeps a hand's record of its weapon and view model
 * up to date. The bullet-joint code turns a cartridge count into a bit mask, bit i standing for
 * kBulletJoints[i], and then applies the mask bone by bone through ShowJoint. The two per-hand
 * updates start from the predicted player state and the local client's view model, and do nothing
 * while either is null. CG_SetViewModelWeapon registers the weapon again only when asked to or
 * when the new weapon does not share the old one's view model.
 */
#include <algorithm>
#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "script/scr_stringlist.h"

namespace {

// The joint number indexes this table and is also the bit number in the mask from
// CG_BulletJointsShown, so the order must stay as it is.
const char* const kBulletJoints[CG_BULLET_JOINT_NAMES] = {
    "j_bulletempty", "j_bullet1",  "j_bullet2",  "j_bullet3",  "j_bullet4",  "j_bullet5",  "j_bullet6",
    "j_bullet7",     "j_bullet8",  "j_bullet9",  "j_bullet10", "j_bullet11", "j_bullet12", "j_bullet13",
    "j_bullet14",    "j_bullet15", "j_bullet16", "j_bullet17", "j_bullet18", "j_bullet19", "j_bullet20"};

struct BulletJoints {
  // With remaining set, one joint stands for the whole count; without it the joints show together
  // and one of them is hidden.
  bool on, remaining;
  int count;    // joints
  int perJoint;  // cartridges
};

BulletJoints ReadJoints(WeaponValue weapon, bool alt) {
  BulletJoints j;
  j.on = BG_GetWeaponBoolField(weapon, alt, CG_FIELD_BULLET_JOINTS);
  j.remaining = BG_GetWeaponBoolField(weapon, alt, CG_FIELD_BULLET_JOINTS_REMAINING);
  j.count = BG_GetWeaponIntField(weapon, alt, CG_FIELD_BULLET_JOINT_COUNT);
  // CeilDiv divides by this value, so a field of 0 is raised to 1.
  j.perJoint = std::max(1, BG_GetWeaponIntField(weapon, alt, CG_FIELD_CARTRIDGES_PER_JOINT));
  return j;
}

// Joints beyond the name table have no bone to show: the index stays hidden.
void ShowJoint(DObj* dobj, int joint, bool show) {
  if (joint < 0 || joint > CG_BULLET_JOINT_MAX) return;
  if (const uint32_t name = SL_FindString(kBulletJoints[joint])) BG_SetTagHidden(dobj, name, 0, !show);
}

// Rounds up, so a partly used joint still counts: 3 cartridges at 2 a joint give (3 + 2 - 1) / 2 =
// 2.
int CeilDiv(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// The hand's cartridges, with the stock the reload is putting in once the animation passed its
// "ammo_show" note.
int HandCartridges(const PlayerState* ps, WeaponValue weapon, bool alt, int hand, DObj* dobj, int capacity) {
  int c = std::max(0, BG_PlayerClipAmmo(ps, weapon, alt, hand));
  if (!CG_IsReloadState(ps->hands[hand].weaponState) || !dobj || !dobj->tree) return c;
  const int anim = BG_GetViewModelAnim(ps, PM_WeaponAnimNumber(ps, hand), weapon, alt, hand, 0);
  const XAnimSet* set = XAnim_GetAnims(dobj->tree);
  // Without a valid animation that has weight there is no reload time to compare with the note,
  // and the clip count stands.
  if (!set || anim <= 0 || anim >= static_cast<int>(set->size) || XAnim_GetWeight(dobj->tree, anim) <= 0.0f) return c;
  const float note = XAnim_GetNotetrackTimeByName(set, anim, "ammo_show");
  if (note < 0.0f || XAnim_GetTime(dobj->tree, anim) <= note) return c;
  // The cap loses nothing, since CG_BulletJointsShown treats all counts from capacity up alike.
  return std::min(capacity, c + std::max(0, BG_PlayerStockAmmo(ps, weapon, alt)));
}

}  // namespace

uint32_t CG_BulletJointsShown(WeaponValue weapon, bool altMode, int cartridges) {
  const BulletJoints j = ReadJoints(weapon, altMode);
  const int last = std::min(j.count, CG_BULLET_JOINT_MAX);
  // The smallest count whose rounded-up division reaches the last joint: 5 joints of 2 give 4 * 2
  // + 1 = 9, and CeilDiv(9, 2) is 5 while CeilDiv(8, 2) is 4.
  const int capacity = (j.count - 1) * j.perJoint + 1;
  uint32_t shown = 0;
  if (j.remaining) {
    // With 5 joints of 2, 3 cartridges select joint 2, 9 or more select joint 5, and 0 selects
    // joint 0.
    const int joint = cartridges < capacity ? CeilDiv(cartridges, j.perJoint) : j.count;
    if (joint <= CG_BULLET_JOINT_MAX) shown |= 1u << joint;
    return shown;
  }
  for (int i = 1; i <= last; i++) shown |= 1u << i;
  if (cartridges < capacity) {
    // Clears one bit only: with 5 joints of 2, 3 cartridges hide joint 3 and leave 1, 2, 4 and 5
    // shown.
    const int hidden = CeilDiv(cartridges, j.perJoint) + 1;
    if (hidden <= CG_BULLET_JOINT_MAX) shown &= ~(1u << hidden);
  }
  return shown;
}

void CG_HideItemBulletJoints(int, WeaponValue weapon, DObj* dobj) {
  const BulletJoints j = ReadJoints(weapon, false);
  if (!dobj || !j.on || !j.remaining) return;
  // Everything is hidden first, then the last joint is shown, so the item looks full whatever was
  // visible before.
  for (int i = 0; i <= std::min(j.count, CG_BULLET_JOINT_MAX); i++) ShowJoint(dobj, i, false);
  ShowJoint(dobj, j.count, true);
}

void CG_UpdateViewModelBulletJoints(int localClientNum) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps || vm->bulletJointFreeze) return;
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  // The joint fields and the ammunition must come from the alternate weapon where one exists;
  // otherwise the active weapon is read with the alt flag.
  if (alt && BG_GetAltWeapon(weapon)) weapon = BG_GetAltWeapon(weapon);
  const BulletJoints j = ReadJoints(weapon, alt);
  if (!j.on) return;
  const int capacity = (j.count - 1) * j.perJoint + 1;
  for (int h = 0; h < CG_VIEWMODEL_HANDS; h++) {
    DObj* dobj = vm->hands[h].dobj;
    if (!dobj) continue;
    const int c = HandCartridges(ps, weapon, alt, h, dobj, capacity);
    const uint32_t shown = CG_BulletJointsShown(weapon, alt, c);
    // Joint 0 gets a bit only in remaining mode; in the other mode its bone is left untouched.
    const int first = j.remaining ? 0 : 1;
    for (int i = first; i <= std::min(j.count, CG_BULLET_JOINT_MAX); i++) ShowJoint(dobj, i, (shown >> i) & 1u);
  }
}

void CG_UpdateViewModelReticles(int localClientNum, bool altMode) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps) return;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  for (int h = 0; h < CG_VIEWMODEL_HANDS; h++) {
    DObj* dobj = vm->hands[h].dobj;
    if (!dobj) continue;
    const int anim = BG_GetViewModelAnim(ps, PM_WeaponAnimNumber(ps, h), weapon, altMode, h, 0);
    // The alternate part shows in alternate mode, and while switching into it.
    const bool showAlt = altMode || anim == 40 || anim == 41;
    if (const uint32_t tag = SL_FindString("tag_show_alt")) BG_SetTagHidden(dobj, tag, 0, !showAlt);
  }
}

bool CG_RebuildViewModel(int localClientNum, const PlayerState* ps, WeaponValue weapon, CgViewModelHand* record) {
  constexpr uint32_t kNoViewModelInventory = 8;
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm || !record || BG_GetWeaponInventoryType(weapon, false) == kNoViewModelInventory) return false;
  CG_RegisterWeapon(localClientNum, ps, weapon, vm->armsModel, vm->customArmsCount, vm->customArms, false, true);
  return true;
}

void CG_SetViewModelWeapon(int localClientNum, const PlayerState* ps, int, WeaponValue weapon,
                           CgViewModelHand* record, bool rebuild) {
  if (BG_GetWeaponIndex(weapon) == 0 || !record) return;
  bool rebuilt = false;
  // Compares with the weapon recorded by the previous call, so record->weapon may change only
  // after this test.
  if (rebuild || (record->weapon != weapon && !BG_WeaponsShareViewModel(ps, record->weapon, weapon, 0))) {
    rebuilt = CG_RebuildViewModel(localClientNum, ps, weapon, record);
  }
  // The model is looked up when the record has none or the weapon was just registered again;
  // otherwise the present one stays.
  if (!(record->viewModel && !rebuilt)) record->viewModel = BG_GetWeaponGunModel(weapon, false, 0);
  record->weapon = weapon;
}

void CG_SetWeaponModelParts(DObj* dobj, uint32_t* hidePartBits, WeaponValue weapon, bool altMode) {
  if (!dobj) return;
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponModelVariant(weapon, altMode, &variant, &camo, &emblem);
  if (const XModel* gun = BG_GetWeaponGunModel(weapon, altMode, variant ? 1 : 0)) {
    for (int m = 0; m < DObj_GetNumModels(dobj); m++) {
      const XModel* model = DObj_GetModel(dobj, m);
      if (model != gun) continue;
      // Shows all of the gun's bones again, so parts hidden for an earlier weapon do not stay
      // hidden. It has to run before BG_SetWeaponHidePartBits, or it would undo that call's work
      // on these bones.
      for (int b = 0; b < model->numBones; b++) BG_SetTagHidden(dobj, model->boneNames[b], m, false);
    }
  }
  BG_SetWeaponHidePartBits(dobj, weapon, 0, 0);
  // Read last, so the caller gets the bits as they stand after both steps.
  if (hidePartBits) DObj_GetHidePartBits(dobj, hidePartBits);
}
