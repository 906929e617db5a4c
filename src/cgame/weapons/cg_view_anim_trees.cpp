/*
 * Builds the animation sets of a weapon's first-person model and answers questions about playing
 * them. CG_BuildWeaponAnimTrees fills the sets of one CgWeaponAnimTrees from the weapon's
 * animation lists, going through CG_BuildViewAnimTree for the slots and CG_BuildAdditiveGroups for
 * the layers on top; turrets get a small tree of their own. The rate functions then read animation
 * lengths from a tree made of such a set and divide them by the weapon's timings. The sound
 * functions and CG_HasViewAnimPair stand apart and only read the weapon or player state.
 */
#include "cgame/weapons/cg_view_anim_trees.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_perks.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kIdle = 1;
constexpr int kAnimCount = WEAPON_ANIM_COUNT;  // slots 0..189 of a weapon's list

// Rows are applied in order; a later row for a node replaces its child range.
struct GroupRow {
  int node;
  const char* name;
  int child;
};
// Where a node has several rows, the last row whose animation exists wins. If a weapon has
// animations in slots 180 and 182 but not in 181 and 183, node 179 ends with 182 as its child.
constexpr GroupRow kGroups[] = {
    {133, "additive_ads_root", 134},
    {149, "additive_jump_root", 150},
    {149, "additive_jump_root", 151},
    {152, "additive_jump_land_root", 153},
    {152, "additive_jump_land_root", 154},
    {155, "additive_walk_root", 156},
    {157, "additive_cooldown_loop_root", 158},
    {159, "additive_overheat_in_root", 160},
    {161, "additive_overheat_loop_root", 162},
    {163, "additive_crawl_in_root", 164},
    {165, "additive_crawl_loop_root", 166},
    {167, "additive_crawl_loop_back_root", 168},
    {169, "additive_crawl_loop_left_root", 170},
    {171, "additive_crawl_loop_right_root", 172},
    {173, "additive_prone_drop_root", 174},
    {175, "additive_empty_root", 176},
    {177, "additive_mantle_root", 178},
    {179, "additive_low_mantle_root", 180},
    {179, "additive_low_mantle_root", 181},
    {179, "additive_low_mantle_root", 182},
    {179, "additive_low_mantle_root", 183},
    {184, "additive_charge_in_root", 185},
    {186, "additive_charge_loop_root", 187},
};

// A null list and a slot outside 0 to 189 both give null, so callers can pass a weapon's list
// without testing it first. Null here means that the slot has no animation.
XAnim* Anim(const XAnim* const* animations, int slot) {
  return animations && slot >= 0 && slot < kAnimCount ? const_cast<XAnim*>(animations[slot]) : nullptr;
}

// This clears the built mark along with the storage, and built is what tells a reader of the set
// that it may be used.
void ClearSet(CgViewAnimSet* set) { std::memset(static_cast<void*>(set), 0, sizeof(*set)); }

void BuildInto(CgViewAnimSet* set, const XAnim* const* animations) {
  CG_BuildViewAnimTree(animations, CG_ViewAnimSetOf(set));
  set->built = 1;
}

// The idle slot stands for the whole list: a list without an idle animation counts as no left-hand
// list at all.
bool HasAkimboLists(const WeaponDef* def) { return def->akimboAnims && def->akimboAnims[kIdle]; }

// The perk speed settings; a missing setting leaves the rate as it is.
constexpr uint32_t kSettingFastSprintRecovery = 0xE9C25D3C;

float PerkDivide(float rate, uint32_t settingHash) {
  const Dvar* setting = Dvar_FindByHash(settingHash);
  if (!setting) return rate;
  const float value = Dvar_GetFloat(setting);
  return value == 0.0f ? CG_VIEW_ANIM_RATE_NO_SPEED : rate / value;
}

bool HasPerkBit(const PlayerState* ps, uint32_t bit) { return (ps->perks[0] & bit) != 0; }

// The weapon's time in ms for a view-model slot; -1 for a slot that takes rate 1.
int SlotTime(const PlayerState* ps, WeaponValue w, bool alt, bool akimbo, int slot, int extra) {
  // The caller has already checked ps, which is read here without a test. The delay is filled by
  // some of the timing calls but not used; only the full time matters for the rate.
  int time = 0, delay = 0;
  switch (slot) {
    case 3: return BG_GetWeaponIntField(w, alt, offsetof(WeaponDef, fireTime));
    case 4: BG_GetWeaponFireAnimTimes(w, alt, akimbo, 4, &time, &delay); return time;
    case 6:
      // Slot 6 is timed only when the caller passes a nonzero extra. CG_ViewAnimRateWithPerks
      // passes 0, so through that path the slot plays at rate 1.
      if (!extra) return -1;
      return BG_GetWeaponIntField(w, alt, akimbo ? offsetof(WeaponDef, akimboFireTime) : offsetof(WeaponDef, fireTime));
    case 7: return BG_GetWeaponSlot7Time(ps, w, alt);
    case 8: return BG_GetWeaponRechamberTime(w, alt, akimbo);
    case 9: return BG_GetWeaponReloadStartTime(w, alt, akimbo);
    case 10: return BG_GetWeaponReloadTime(w, alt, akimbo, false);
    case 11: return BG_GetWeaponReloadEmptyTime(w, alt, akimbo, false);
    case 12: return BG_GetWeaponReloadEndTime(w, alt, akimbo);
    case 13: return BG_GetWeaponReloadAddTime(w, alt, akimbo, false);
    case 14: return BG_GetWeaponReloadEmptyAddTime(w, alt, akimbo, false);
    case 15: return BG_GetWeaponReloadStartAddTime(w, alt, akimbo);
    case 24: case 28: case 32: BG_GetWeaponMeleeTimes(ps->perks, w, alt, akimbo, &time, &delay); return time;
    case 25: case 29: case 33:
      BG_GetWeaponMeleeVariantTimes(ps->perks, w, alt, akimbo, slot, &time, &delay);
      return time;
    case 26: case 30: return BG_GetWeaponOffhandStartTime(w, alt);
    case 27: case 31: return BG_GetWeaponFuseTime(w, alt, false);
    case 36: return BG_GetWeaponRaiseTime(w, alt, akimbo);
    case 37: return BG_GetWeaponFirstRaiseTime(w, alt, akimbo);
    case 38: return BG_GetWeaponSlot38Time(w, alt, akimbo);
    case 39: return BG_GetWeaponDropTime(w, alt, akimbo);
    case 40: return BG_GetWeaponAltRaiseTime(w, alt, akimbo);
    case 41: return BG_GetWeaponAltDropTime(w, alt, akimbo);
    case 43: return BG_GetWeaponQuickRaiseTime(w, alt, akimbo);
    case 44: return BG_GetWeaponQuickDropTime(w, alt, akimbo);
    case 45: return BG_GetWeaponEmptyRaiseTime(w, alt, akimbo);
    case 46: return BG_GetWeaponEmptyDropTime(w, alt, akimbo);
    case 49: return BG_GetWeaponSprintInTime(w, alt, akimbo);
    case 51: case 53: return BG_GetWeaponSprintOutTime(w, alt, akimbo);
    case 52: return BG_GetWeaponSprintLoopTime(w, alt, akimbo);
    case 57: return BG_GetWeaponForcedLowerTime(w, alt, akimbo);
    case 58: return BG_GetWeaponLoweredLoopTime(w, alt, akimbo);
    case 59: return BG_GetWeaponForcedRaiseTime(w, alt, akimbo);
    case 62: return BG_GetWeaponSlot62Time(w, alt, akimbo);
    case 63: return BG_GetWeaponSlot63Time(w, alt, akimbo);
    case 67: return BG_GetWeaponSlot67Time(w, alt, akimbo);
    case 68: return BG_GetWeaponSlot68Time(w, alt, akimbo);
    case 69: return BG_GetWeaponSlot69Time(w, alt, akimbo);
    case 70: return BG_GetWeaponSlot70Time(w, alt, akimbo);
    case 107: return BG_GetWeaponQuickRaiseTime(w, alt, akimbo);
    case 112: return BG_GetWeaponInspectTime(w, alt);
    default: break;
  }
  // Slots 113 to 128 share the inspect time of slot 112. What is left has no weapon time, and -1
  // keeps it apart from a real time of 0, which CG_ViewAnimRate turns into rate 0.
  if (slot >= 113 && slot <= 128) return BG_GetWeaponInspectTime(w, alt);
  return -1;
}

// The sound slots of a weapon action, as the definition lays them out.
constexpr int kSoundBase = 7, kSoundFirstPerson = 8, kSoundFirstPerson2 = 9, kSoundVariantB = 10,
              kSoundVariantA = 12, kSoundSpecial = 13, kSoundSpecialFirstPerson = 14;
constexpr int kSoundGivenWeapon = 55, kSoundActiveWeapon = 56;

}  // namespace

// The order matters: the record is zeroed, the plain slots are filled, and the additive groups are
// written last. The tree must have room for CG_VIEW_ANIM_NODES nodes, since that many are cleared
// whatever the weapon uses.
void CG_BuildViewAnimTree(const XAnim* const* animations, XAnimSet* tree) {
  std::memset(static_cast<void*>(tree), 0, XAnim_SetBytes(CG_VIEW_ANIM_NODES));
  // The size field covers the whole record, whatever the tree uses of it.
  tree->size = CG_VIEW_ANIM_NODES;
  XAnim_SetNodeChildren(tree, 0, SL_FindString("root"), 1, CG_VIEW_ANIM_NODES - 1, 0);
  // The idle animation stands in for each empty slot from 1 to 132, so those leaves lack an
  // animation only when the weapon has no idle either. StartNewTree in the view model code relies
  // on this when it compares a slot with the idle.
  XAnim* idle = Anim(animations, kIdle);
  for (int slot = 1; slot <= CG_VIEW_ANIM_LAST_SLOT; slot++) {
    XAnim* anim = Anim(animations, slot);
    XAnim_SetLeafAsset(tree, slot, anim ? anim : idle);
  }
  CG_BuildAdditiveGroups(animations, tree);
}

void CG_BuildAdditiveGroups(const XAnim* const* animations, XAnimSet* tree) {
  for (const GroupRow& row : kGroups) {
    XAnim* child = Anim(animations, row.child);
    // Unlike the plain slots, a layer gets no idle in place of a missing animation. Its node stays
    // as it was, which is zeroed after CG_BuildViewAnimTree.
    if (!child) continue;
    XAnim_SetLeafAsset(tree, row.child, child);
    XAnim_SetNodeChildren(tree, row.node, SL_FindString(row.name), row.child, 1, XANIM_ADDITIVE);
  }
}

// The result is cached in the turret slot and reused as long as the same weapon value is asked
// for; another weapon overwrites it. The returned pointer leads into weaponInfo, so it lives no
// longer than that record and its content changes with the next turret.
XAnimSet* CG_BuildTurretAnimTree(WeaponValue weapon, CgWeaponAnimTrees* weaponInfo) {
  CgViewAnimSet* set = &weaponInfo->turret;
  if (set->built && weaponInfo->turretWeapon == weapon) return CG_ViewAnimSetOf(set);
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  XAnimSet* tree = CG_ViewAnimSetOf(set);
  std::memset(static_cast<void*>(tree), 0, XAnim_SetBytes(CG_VIEW_ANIM_NODES));
  tree->size = CG_VIEW_ANIM_NODES;
  XAnim_SetNodeChildren(tree, 0, SL_FindString("root"), 1, 3, 0);
  // The turret tree is packed: nodes 1, 2 and 3 hold the weapon's slots 1, 3 and 4. A slot number
  // of the full tree therefore does not name the same animation here, and a missing animation
  // stays null instead of becoming the idle.
  static const int kLeaves[3] = {kIdle, 3, 4};
  for (int i = 0; i < 3; i++) XAnim_SetLeafAsset(tree, i + 1, def ? Anim(def->anims, kLeaves[i]) : nullptr);
  set->built = 1;
  weaponInfo->turretWeapon = weapon;
  return tree;
}

void CG_BuildWeaponAnimTrees(int localClientNum, WeaponValue weapon, CgWeaponAnimTrees* weaponInfo) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  if (!weaponInfo || !def) return;
  // 1.
  if (BG_GetWeaponClass(weapon, false) == WEAPCLASS_TURRET) {
    XAnimSet* turret = CG_BuildTurretAnimTree(weapon, weaponInfo);
    // The turret tree is copied into main because the code that picks a hand's set looks there and
    // knows nothing of the turret slot.
    std::memcpy(weaponInfo->main.storage, turret, sizeof(weaponInfo->main.storage));
    weaponInfo->main.built = 1;
    return;
  }
  // 2: a weapon without a view model needs no idle.
  weaponInfo->main.built = 0;
  // A missing idle is an error only for a weapon that has a gun model, because that one would be
  // drawn. Without a gun model the function just returns.
  if (!def->anims || !def->anims[kIdle]) {
    if (def->gunModels && def->gunModels[0]) {
      char name[256];
      Com_Error(ERR_DROP, "\x1f" "CG_RegisterWeapon: No idle anim specified for [%s]",
                BG_GetWeaponName(weapon, name, sizeof(name)));
    }
    return;
  }
  // 3.
  BuildInto(&weaponInfo->main, def->anims);
  // 4.
  const bool leftLists = HasAkimboLists(def);
  // The left-hand sets are cleared for each weapon that gets this far, since a set left from the
  // previous weapon would still be marked as built and would be picked for a dual-wielded one.
  for (int i = 0; i < 2; i++) {
    ClearSet(&weaponInfo->left[i]);
    ClearSet(&weaponInfo->leftAlt[i]);
  }
  if (leftLists) {
    BuildInto(&weaponInfo->left[0], def->akimboAnims);
    BuildInto(&weaponInfo->left[1], def->akimboOtherHandAnims);
  }
  ClearSet(&weaponInfo->alt);
  // 5.
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const bool akimbo = ps && ps->dualWield != 0;
  static const XAnim* lists[4][kAnimCount];
  // The lists are static and keep the pointers of the previous call, so they are cleared first.
  // Otherwise the idle test on lists[1] at the end could find an animation of another weapon.
  // Being shared, they also rule out running this function twice at once.
  std::memset(lists, 0, sizeof(lists));
  const bool overrides = BG_BuildWeaponAnimSet(weapon, akimbo, lists[0], lists[1], lists[2], lists[3]);
  const bool altMode = BG_WeaponHasAltMode(weapon);
  if (overrides) {
    // With akimbo overrides, lists 0 and 2 become the two left-hand sets and lists 1 and 3 their
    // alternate twins. Main keeps the weapon's own list and alt stays cleared.
    if (akimbo && leftLists) {
      BuildInto(&weaponInfo->left[0], lists[0]);
      BuildInto(&weaponInfo->left[1], lists[2]);
      if (altMode) {
        BuildInto(&weaponInfo->leftAlt[0], lists[1]);
        BuildInto(&weaponInfo->leftAlt[1], lists[3]);
      }
      return;
    }
    BuildInto(&weaponInfo->main, lists[0]);
    // Only the override path asks for an alternate mode. Without overrides, an idle in lists[1] is
    // enough to build the alternate set.
    if (!altMode) return;
  }
  if (lists[1][kIdle]) BuildInto(&weaponInfo->alt, lists[1]);
}

// The rate is the animation's length over the weapon's time, so that both end together: a 3000 ms
// animation on a 2000 ms action plays at 1.5. Slots outside 3 to 128 and slots without a time play
// at 1.
float CG_ViewAnimRate(const PlayerState* ps, WeaponValue weapon, bool alternate, bool akimbo, const XAnimTree* tree,
                      int animSlot, int extra) {
  if (!ps || !tree || animSlot < 3 || animSlot > 128) return 1.0f;
  int time = SlotTime(ps, weapon, alternate, akimbo, animSlot, extra);
  if (time < 0) return 1.0f;
  // The reload slots get half a second more when both clips are changed, so 1500 ms counts as
  // 2000. This comes before the zero test, which means a reload time of 0 then gives a slow rate
  // instead of a rate of 0.
  if (animSlot >= 9 && animSlot <= 15 && BG_WeaponUsesDualClipReload(ps, weapon, alternate)) time += 500;
  if (time == 0) return 0.0f;
  return static_cast<float>(XAnim_GetLengthMsec(XAnim_GetAnims(tree), animSlot)) / static_cast<float>(time);
}

// Finds the weapon mode and dual-wield state from the player state, takes the plain rate, then
// applies at most one perk. The perk is chosen by the state of the given hand, not by the slot, so
// a slot played in another state keeps its plain rate.
float CG_ViewAnimRateWithPerks(const PlayerState* ps, WeaponValue weapon, int hand, const XAnimTree* tree,
                               int animSlot) {
  if (!ps || hand < 0 || hand > 1) return 1.0f;
  // 1.
  bool alt = false;
  if ((ps->weapFlags & WEAPFLAG_ALT_MODE) && BG_WeaponHasAltMode(weapon)) {
    weapon = BG_GetAltWeapon(weapon);
    alt = true;
  }
  bool akimbo = false;
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    // The lookup runs after the switch to the alternate weapon and so compares with that value. A
    // weapon that is not among the carried slots, or a zero one, counts as single.
    if (ps->weapons[i] == weapon && weapon) akimbo = ps->weaponRecords[i].dualWield == 1;
  }
  // 2.
  float rate = animSlot >= 92 && animSlot <= 105 ? BG_GetStanceAnimRate(ps)
                                                 : CG_ViewAnimRate(ps, weapon, alt, akimbo, tree, animSlot, 0);
  // 3.
  const uint32_t state = ps->hands[hand].weaponState;
  if (state >= 9 && state <= 13 && HasPerkBit(ps, 0x2)) {
    rate = PerkDivide(rate, PERK_DVAR_FAST_RELOAD);
  } else if (state == 8 && HasPerkBit(ps, 0x4)) {
    rate = PerkDivide(rate, PERK_DVAR_RATE_OF_FIRE);
  } else if (state == 28 && HasPerkBit(ps, 0x20000)) {
    rate = PerkDivide(rate, kSettingFastSprintRecovery);
  } else if (state >= 17 && state <= 24 && HasPerkBit(ps, 0x80000)) {
    // Dividing by 0.65 plays the animation about 1.54 times as fast.
    rate /= 0.65f;
  }
  // The doubling of states 1 to 5 also needs a bit of the player's extra-flags word, which the
  // player state does not carry yet.
  return rate;
}

// Tells whether the current animation has not yet passed the given notes, with windowMs as slack.
// Animation times are fractions of the length: in a 1000 ms animation a window of 100 is 0.1, so a
// first note at 0.4 ends the answer after 0.5, and a second note at 0.6 ends it at 0.7. Each note
// that exists must pass its own test, and with neither the answer is true.
bool CG_IsBeforeNotetrack(const CgViewModelHand* weaponView, uint32_t firstNote, uint32_t secondNote, int windowMs) {
  if (!weaponView || !weaponView->dobj || !weaponView->dobj->tree) return false;
  const XAnimTree* tree = weaponView->dobj->tree;
  const XAnimSet* set = XAnim_GetAnims(tree);
  // The stored value carries more than the animation's number, so it is masked before it serves as
  // an index. Node 0 is the root and has no length or notes, hence the test for a positive number.
  const int anim = weaponView->currentAnim & static_cast<int>(WEAP_ANIM_NUMBER_MASK);
  if (!set || anim <= 0 || anim >= static_cast<int>(set->size)) return false;
  const int length = XAnim_GetLengthMsec(set, anim);
  const float w = windowMs && length ? static_cast<float>(windowMs) / static_cast<float>(length) : 0.0f;
  const float now = XAnim_GetTime(tree, anim);
  const float first = firstNote ? XAnim_GetNotetrackTime(set, anim, firstNote) : -1.0f;
  if (first >= 0.0f && now - w > first) return false;
  const float second = secondNote ? XAnim_GetNotetrackTime(set, anim, secondNote) : -1.0f;
  if (second < 0.0f) return true;
  return now < second + w;
}

// Later choices replace earlier ones: the base sound, the first-person one, the flagA variant,
// then the flagB variant. A missing alias leaves the earlier choice standing, and the result is
// null when none exists. Apart from the alternate-sound switch, a third-person call gets the base
// sound whatever the flags say.
SndAliasList* CG_SelectWeaponActionSound(int, uint32_t weapon, bool alternate, bool firstPerson, bool flagA, int mode,
                                         bool flagB) {
  // 1: the alternate-sound switch of the client game is not set by anything yet.
  if (CG_AlternateWeaponSoundsOn()) {
    SndAliasList* special = firstPerson ? BG_GetWeaponSoundAlias(weapon, alternate, kSoundSpecialFirstPerson) : nullptr;
    if (!special) special = BG_GetWeaponSoundAlias(weapon, alternate, kSoundSpecial);
    if (special) return special;
  }
  // 2.
  SndAliasList* sound = BG_GetWeaponSoundAlias(weapon, alternate, kSoundBase);
  if (firstPerson) {
    if (SndAliasList* own = BG_GetWeaponSoundAlias(weapon, alternate, kSoundFirstPerson)) {
      sound = own;
      // The mode 1 sound is looked up only when the weapon has an ordinary first-person sound;
      // without that, mode makes no difference.
      if (mode == 1) {
        if (SndAliasList* second = BG_GetWeaponSoundAlias(weapon, alternate, kSoundFirstPerson2)) sound = second;
      }
    }
  }
  // 3.
  if (flagA && firstPerson) {
    if (SndAliasList* a = BG_GetWeaponSoundAlias(weapon, alternate, kSoundVariantA)) sound = a;
  }
  if (flagB && firstPerson) {
    if (SndAliasList* b = BG_GetWeaponSoundAlias(weapon, alternate, kSoundVariantB)) sound = b;
  }
  return sound;
}

void CG_PlayWeaponSoundOnEntity(int localClientNum, const PlayerState* ps, const ClientEntity* ce, WeaponValue weapon,
                                bool alternate, bool useActiveWeapon) {
  if (!ps || !ce) return;
  // With useActiveWeapon set, the weapon argument is ignored and the sound comes from another slot
  // as well, so the flag changes both which weapon and which sound is meant.
  const WeaponValue w = useActiveWeapon ? BG_GetPlayerActiveWeapon(ps) : weapon;
  SndAliasList* sound = BG_GetWeaponSoundAlias(w, alternate, useActiveWeapon ? kSoundActiveWeapon : kSoundGivenWeapon);
  CG_PlaySoundOnEntity(localClientNum, ce->currentState.number, sound);
}

bool CG_HasViewAnimPair(int, const PlayerState* ps) {
  if (!ps) return false;
  // The four tables are ordered by dual wield, then by mode: 0 single, 1 single alternate, 2 dual,
  // 3 dual alternate. Both slots of the pair have to be filled in the chosen table.
  const int table = (ps->dualWield ? 2 : 0) + ((ps->weapFlags & WEAPFLAG_ALT_MODE) ? 1 : 0);
  return ps->weaponAnimTable[table][CG_VIEW_ANIM_ADS_PAIR_FIRST] &&
         ps->weaponAnimTable[table][CG_VIEW_ANIM_ADS_PAIR_SECOND];
}
