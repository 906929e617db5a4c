/*
 * Chooses, starts and cross-fades the animations of a view model hand, and hides the knife blade
 * during part of a knife animation. Control enters through CG_UpdateViewModelAnimation, which runs
 * the aim sounds, the aim blend, the additives and the special animations before it looks for a
 * new animation word. An unchanged word leaves just the scope sync and the movement blend to do; a
 * new one is mapped to an animation, given a blend time and passed to CG_PlayViewModelAnim. The
 * last word is kept per hand, while the last weapon and the aim sound latch are shared by the
 * hands. Nearly all weight changes go through small helpers that ignore animations the weapon
 * lacks, so callers can name an index without testing for it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj_query.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"

namespace {

// The sweeps in CG_PlayViewModelAnim cover this range, both ends included. Indices above it, such
// as 131, 132 and 163 to 172, are not cleared by a new animation and need their own code to fade
// them.
constexpr int kFirstWeaponAnim = 1;
constexpr float kMoveBlend = 0.25f;  // the movement animations' blend
constexpr int kLastWeaponAnim = 128;

struct BlendRow {
  int prev;
  int next;
  // Time over which the previous animation falls to weight 0; `in` is the time over which the next
  // one rises to 1.
  float out;
  float in;
};

// Searched in order; the first match wins.
constexpr BlendRow kBlendPairs[] = {
    {1, 49, 0.1f, 0.1f},   {52, 53, 0.1f, 0.1f},  {52, 1, 0.1f, 0.1f},   {52, 2, 0.1f, 0.1f},   {52, 24, 0.2f, 0.1f},
    {52, 26, 0.2f, 0.1f},  {52, 25, 0.2f, 0.1f},  {52, 28, 0.2f, 0.1f},  {52, 30, 0.2f, 0.1f},  {52, 29, 0.2f, 0.1f},
    {52, 32, 0.2f, 0.1f},  {52, 33, 0.2f, 0.1f},  {49, 53, 0.1f, 0.1f},  {49, 51, 0.5f, 0.5f},  {49, 1, 0.1f, 0.1f},
    {53, 24, 0.2f, 0.1f},  {53, 26, 0.2f, 0.1f},  {53, 25, 0.2f, 0.1f},  {53, 28, 0.2f, 0.1f},  {53, 30, 0.2f, 0.1f},
    {53, 29, 0.2f, 0.1f},  {53, 32, 0.2f, 0.1f},  {53, 33, 0.2f, 0.1f},  {53, 3, 0.2f, 0.1f},   {51, 1, 0.1f, 0.1f},
    {51, 3, 0.1f, 0.1f},   {51, 24, 0.1f, 0.1f},  {51, 26, 0.1f, 0.1f},  {51, 25, 0.1f, 0.1f},  {51, 28, 0.1f, 0.1f},
    {51, 30, 0.1f, 0.1f},  {51, 29, 0.1f, 0.1f},  {51, 32, 0.1f, 0.1f},  {51, 33, 0.1f, 0.1f},
};
// Adding or removing a row means changing this count as well.
static_assert(sizeof(kBlendPairs) / sizeof(kBlendPairs[0]) == 34);

bool IsStagedReload(int anim) { return anim >= 92 && anim <= 105; }

// Index 0 and indices past the end of the set count as absent, and the bounds are tested before
// the entry is read. A true result also proves that dobj and its tree exist, which several callers
// rely on before they use the tree.
bool Has(const DObj* dobj, int anim) {
  const XAnimSet* set = dobj && dobj->tree ? XAnim_GetAnims(dobj->tree) : nullptr;
  return set && anim > 0 && anim < static_cast<int>(set->size) && set->entries[anim].u.asset;
}

// Weight is a goal reached over the given time, so a time of 0 asks for it at once. An absent
// animation is skipped silently, which lets the sweeps run over whole index ranges.
void Set(DObj* dobj, int anim, float weight, float time, float rate = 1.0f, bool restart = false,
         uint16_t notifyId = 0) {
  if (!Has(dobj, anim)) return;
  XAnim_SetGoalWeight(dobj, anim, weight, time, rate, 0, notifyId, restart);
}

// The animation a hand starts queues its notes for the frame's note handlers.
void Start(DObj* dobj, int anim, float time, float rate, bool restart) {
  Set(dobj, anim, 1.0f, time, rate, restart, CG_VIEWMODEL_NOTE_ID);
}

// The range check also covers the callers' own use of ps->hands[hand], so they test this result
// before indexing there.
CgViewModelHand* Hand(int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  return vm && hand >= 0 && hand < CG_VIEWMODEL_HANDS ? &vm->hands[hand] : nullptr;
}

}  // namespace

// Rows have a direction: 52 to 24 gives 0.2 out and 0.1 in, while 24 to 52 has no row. On false
// the outputs are left untouched.
bool CG_ViewModelBlendPair(int prevAnim, int newAnim, float* blendOut, float* blendIn) {
  for (const BlendRow& row : kBlendPairs) {
    if (row.prev != prevAnim || row.next != newAnim) continue;
    *blendOut = row.out;
    *blendIn = row.in;
    return true;
  }
  return false;
}

// Times are fractions of an animation's length, so the position goes through seconds: 0.5 of a 3 s
// animation is 1.5 s, which is 0.75 of a 2 s one. A position beyond the target's end is clamped to
// 1. The caller must pass a dobj with a tree.
void CG_CopyViewModelAnimTime(DObj* dobj, int toAnim, int fromAnim) {
  const XAnimSet* set = XAnim_GetAnims(dobj->tree);
  const float toLength = XAnim_GetLength(set, toAnim);
  // Guards the division; the target then keeps the time it has.
  if (toLength <= 0.0f) return;
  const float t = XAnim_GetTime(dobj->tree, fromAnim) * XAnim_GetLength(set, fromAnim) / toLength;
  XAnim_SetTime(dobj->tree, toAnim, std::clamp(t, 0.0f, 1.0f));
}

namespace {

// The position is carried from 10 or 13 into 11, 12, 14 or 15, and not the other way.
bool CarriesTime(const DObj* dobj, int newAnim, int prevAnim) {
  if (!dobj || newAnim == prevAnim) return false;
  if (prevAnim != 10 && prevAnim != 13) return false;
  if (newAnim != 11 && newAnim != 12 && newAnim != 14 && newAnim != 15) return false;
  return Has(dobj, newAnim) && Has(dobj, prevAnim);
}

}  // namespace

// Swaps the two without a fade. The copy has to come last, because the restart in the first call
// would throw away a position set before it.
void CG_CarryViewModelAnimTime(const PlayerState*, DObj* dobj, int newAnim, int prevAnim) {
  if (!CarriesTime(dobj, newAnim, prevAnim)) return;
  XAnim_SetGoalWeight(dobj, newAnim, 1.0f, 0.0f, 1.0f, 0, 0, true);
  XAnim_SetGoalWeight(dobj, prevAnim, 0.0f, 0.0f, 1.0f, 0, 0, false);
  CG_CopyViewModelAnimTime(dobj, newAnim, prevAnim);
}

// Picks the fade times in one of three ways: fixed ones when entering a staged reload, the
// previous animation's note when leaving one, and the pair table otherwise. With such times the
// two animations use them and the rest fade over blendOut; without them everything uses blendOut.
void CG_PlayViewModelAnim(int localClientNum, WeaponValue weapon, int hand, int newAnim, int prevAnim,
                          float blendOut) {
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!h || !h->dobj) return;
  DObj* dobj = h->dobj;
  // A carried position is the new animation's start: starting it again would lose it.
  const bool carried = CarriesTime(dobj, newAnim, prevAnim);
  CG_CarryViewModelAnimTime(nullptr, dobj, newAnim, prevAnim);
  h->currentAnim = newAnim;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const float rate = ps ? CG_ViewAnimRateWithPerks(ps, weapon, hand, dobj->tree, newAnim) : 1.0f;
  float out = 0.0f, in = 0.0f;
  // Stays true on both reload routes; a failed table lookup is what clears it.
  bool paired = true;
  if (IsStagedReload(newAnim)) {
    out = 0.1f;
    in = 0.15f;
  } else if (!IsStagedReload(prevAnim)) {
    paired = CG_ViewModelBlendPair(prevAnim, newAnim, &out, &in);
  } else {
    // The share of the old animation after its note becomes the blend time: a note at 0.8 gives
    // 0.2 for both directions. A result of 0 or below falls back to 0.1 out and 0.15 in.
    const float t = XAnim_GetNotetrackTimeByName(XAnim_GetAnims(dobj->tree), prevAnim, "start_blend");
    out = t > 0.0f ? 1.0f - t : 0.1f;
    in = t > 0.0f ? 1.0f - t : 0.15f;
  }
  if (paired) {
    // The old animation keeps its own rate while it fades, so its motion does not change speed.
    // This must precede the start: when a staged reload animation follows itself both calls name
    // the same index, and the later goal of 1 has to win.
    if (Has(dobj, prevAnim)) XAnim_SetGoalWeight(dobj, prevAnim, 0.0f, out, XAnim_GetRate(dobj->tree, prevAnim), 0, 0, false);
    Start(dobj, newAnim, in, rate, !carried);
    for (int a = kFirstWeaponAnim; a <= kLastWeaponAnim; a++) {
      // 54 to 56 keep whatever weight they have, here and in the sweep below. The two animations
      // just set are skipped so that blendOut does not overwrite their own times.
      if (a == 54 || a == 55 || a == 56 || a == prevAnim || a == newAnim) continue;
      Set(dobj, a, 0.0f, blendOut);
    }
    return;
  }
  const bool alt = CG_GetViewModelInfo(localClientNum)->altMode != 0;
  // Animation 3 of a beam weapon runs on from where it is instead of jumping back to its start
  // with each new word.
  const bool restart = !carried && !(newAnim == 3 && BG_IsBeamWeapon(weapon, alt));
  for (int a = kFirstWeaponAnim; a <= kLastWeaponAnim; a++) {
    if (a == 54 || a == 55 || a == 56) continue;
    if (a == newAnim) {
      Start(dobj, a, blendOut, rate, restart);
    } else {
      Set(dobj, a, 0.0f, blendOut);
    }
  }
}

void CG_UpdateViewModelAltAnims(int localClientNum, const PlayerState*, int hand, uint32_t anim, WeaponValue,
                                bool altMode) {
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!h || !h->dobj) return;
  const uint32_t a = anim & ~WEAP_ANIM_TOGGLE;
  // In alt mode 42 is preferred and 132 stands in when the weapon has no 42. Under 40 and 41, as
  // outside alt mode, both are dropped at once.
  if (altMode && a != 40 && a != 41) {
    if (Has(h->dobj, 42)) {
      Set(h->dobj, 42, 1.0f, 0.0f);
      return;
    }
    Set(h->dobj, 42, 0.0f, 0.0f);
    Set(h->dobj, 132, 1.0f, 0.0f);
    return;
  }
  Set(h->dobj, 132, 0.0f, 0.0f);
  Set(h->dobj, 42, 0.0f, 0.0f);
}

// The blade is hidden from the "blade_hide" note to the "blade_show" note, ends included: with
// notes at 0.2 and 0.7 it is gone at 0.2, 0.5 and 0.7 and visible at 0.71.
bool ViewmodelKnifeBladeShouldBeHidden(int localClientNum, WeaponValue weapon, int hand) {
  const CgViewModelHand* h = Hand(localClientNum, hand);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!h || !ps) return false;
  DObj* dobj = h->dobj;
  const uint32_t state = ps->hands[hand].weaponState & ~WEAP_ANIM_TOGGLE;
  if (!BG_GetWeaponKnifeModel(weapon, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0) || !CG_IsKnifeState(state)) return false;
  const int a = BG_GetViewModelAnim(ps, PM_WeaponAnimNumber(ps, hand), weapon, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0,
                                    hand, 0);
  if (!dobj || !Has(dobj, a)) return false;
  const float p = XAnim_GetTime(dobj->tree, a);
  const XAnimSet* set = XAnim_GetAnims(dobj->tree);
  const float hide = XAnim_GetNotetrackTimeByName(set, a, "blade_hide");
  const float show = XAnim_GetNotetrackTimeByName(set, a, "blade_show");
  // A negative note time means there is no usable span, so the blade stays visible.
  if (p < 0.0f || hide < 0.0f || show < 0.0f) return false;
  // Equal times are refused too, so the hidden span must have some length.
  if (hide >= show) {
    Com_Error(ERR_DROP, "ViewmodelKnifeBladeShouldBeHidden: Anim '%s' is hiding knife (%f) after showing it (%f)\n",
              XAnim_GetAnimName(set, static_cast<uint32_t>(a)), static_cast<double>(hide), static_cast<double>(show));
  }
  return p >= hide && show >= p;
}

namespace {

constexpr int32_t kOnTurretOrVehicle = 0x3800;
constexpr uint32_t kMoveAiming = 0x10;
constexpr uint32_t kWeaponFlagNoAim = 0x2;
constexpr int kAdsInSound = 71, kAdsOutSound = 72;
constexpr int kScopeOverlayAnim = 53;
// The two special animations: one played while the weapon is fired from the hip (131), one when
// it is raised (90).
constexpr int kSpecialSettle = 131, kSpecialRaise = 90;
constexpr uint32_t kMoveSpecialBlocked = 0x10000800;
// Weights at or below this minimum count as not playing.
constexpr float kSpecialWeightMin = 0.001f, kSpecialFade = 0.15f;
constexpr float kSpecialRaiseBlend = 0.02f, kSpecialSettleBlend = 0.15f;

// Both must exist, since the blend moves weight from one to the other.
bool HasSpecialAnims(const DObj* dobj) { return Has(dobj, kSpecialSettle) && Has(dobj, kSpecialRaise); }

// The player aims the weapon down its sight (not on a turret or in a vehicle), unless the hand
// reloads past the weapon's aim-block time in an animation that cannot yet be broken off.
bool Aiming(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  if ((ps->eFlags & kOnTurretOrVehicle) || !BG_WeaponHasAds(weapon, alt)) return false;
  const WeaponHandState& h = ps->hands[hand];
  if (h.weaponState == WEAPON_RELOADING && h.weaponTime > BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_ADS_RELOAD_END_MARGIN) &&
      !BG_TestHandAnim(ps, hand, 0)) {
    return false;
  }
  return (ps->moveFlags & kMoveAiming) && !(ps->weapFlags & kWeaponFlagNoAim);
}

// Returns the slot even when the weapon has no sound for it, so the result says that the aim event
// happened, not that something was heard.
int PlayAdsSound(int localClientNum, const PlayerState* ps, WeaponValue weapon, bool alt, int slot) {
  if (SndAliasList* sound = BG_GetWeaponSoundAlias(weapon, alt, slot)) CG_PlayEntitySound(localClientNum, ps->clientNum, sound);
  return slot;
}

}  // namespace

// The aim sounds: the aim-in once per aim, below 40 % of the aim; the aim-out once the aim is
// left, above 60 %, which lets the next aim play its sound again.
void CG_SyncAnimToAds(const PlayerState* ps, XAnimTree* tree, DObj* dobj, int anim) {
  if (!ps || !tree || !dobj || !Has(dobj, anim) || XAnim_GetWeight(tree, anim) <= 0.0f) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(BG_GetPlayerActiveWeapon(ps), (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0);
  if (!def) return;
  const float rate = XAnim_GetRate(tree, anim);
  if (rate <= 0.0f) return;
  // Both remainders are in seconds. With the aim at 0.5 of a 400 ms aim-in, 0.2 s are left; a 1 s
  // animation half done at rate 1 has 0.5 s left, so its rate becomes 2.5. An animation that would
  // end sooner is not slowed down.
  const float aimLeft = (1.0f - ps->adsFraction) * static_cast<float>(def->adsInTime) * 0.001f;
  const float animLeft = (1.0f - XAnim_GetTime(tree, anim)) * XAnim_GetLength(XAnim_GetAnims(tree), anim) / rate;
  // Sped up so that it ends with the aim; an aim already done leaves it as it is.
  if (aimLeft > 0.0f && animLeft > aimLeft) XAnim_SetRate(tree, anim, animLeft / aimLeft * rate);
}

// The hand's stateTime steers this: -1 asks for the raise to be blended in, 0 means that is done,
// and a positive value is the time the settle position is measured from.
void CG_BlendSpecialHandAnims(int localClientNum, const PlayerState* ps, WeaponValue weapon, int hand, int anim) {
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!h || !h->dobj || !ps || (ps->moveFlags & kMoveSpecialBlocked)) return;
  DObj* dobj = h->dobj;
  const XAnimTree* tree = dobj->tree;
  const float settle = XAnim_GetWeight(tree, kSpecialSettle);
  if (anim == kSpecialRaise) {
    if (settle > kSpecialWeightMin) h->stateTime = -1;
    // Each call keeps 15 % of the settle weight, so from 1 it goes to 0.15, 0.0225 and 0.0034 and
    // soon drops under the minimum. Until then the raise goal is set again on each call, without a
    // restart.
    const float weight = settle * kSpecialFade;
    Set(dobj, kSpecialSettle, weight, 0.0f);
    // The aim-down animation takes what the settle gives up, so the two add up to 1.
    if (XAnim_GetWeight(tree, CG_VM_ANIM_ADS_DOWN) > kSpecialWeightMin) Set(dobj, CG_VM_ANIM_ADS_DOWN, 1.0f - weight, 0.0f);
    if (h->stateTime == -1) {
      Set(dobj, kSpecialRaise, 1.0f, kSpecialRaiseBlend);
      Set(dobj, 3, 0.0f, kSpecialRaiseBlend);
      h->stateTime = 0;
    }
    return;
  }
  if (anim == kSpecialSettle) {
    if (h->stateTime <= 0) return;
    const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
    int32_t fireTime = 0, fireDelay = 0;
    BG_GetWeaponFireTiming(weapon, alt, BG_PlayerWeaponDualWield(ps, weapon), ps->hands[hand].weaponShotCount, &fireTime,
                           &fireDelay);
    const WeaponDef* def = BG_GetWeaponDefForMode(weapon, alt);
    // Duration of the settle in milliseconds: a fire time of 100, 2 rounds per shot and a delay of
    // 50 give 250. Without a fire time the animation's own length is used.
    const float ms = fireTime >= 1 && def ? static_cast<float>(fireTime * def->ammoPerShot + fireDelay)
                                         : XAnim_GetLength(XAnim_GetAnims(tree), kSpecialSettle) * 1000.0f;
    if (ms <= 0.0f) return;
    const float f = std::clamp(static_cast<float>(cgameGlob[localClientNum].time - h->stateTime) / ms, 0.0f, 1.0f);
    if (f <= 0.0f) return;
    Set(dobj, kSpecialSettle, 1.0f, kSpecialSettleBlend);
    // The position is set from the clock: 125 ms into a 250 ms duration puts it at 0.5, whatever
    // the frame rate.
    XAnim_SetTime(dobj->tree, kSpecialSettle, f);
    Set(dobj, CG_VM_ANIM_ADS_DOWN, 0.0f, kSpecialSettleBlend);
    Set(dobj, CG_VM_ANIM_ADS_UP, 0.0f, kSpecialSettleBlend);
    return;
  }
  // For any other animation the settle follows at 15 % of that animation's weight, so 0.4 gives
  // 0.06.
  Set(dobj, kSpecialSettle, XAnim_GetWeight(tree, anim) * kSpecialFade, 0.0f);
}

// Returns the slot of the sound event, or 0 for none. The latch belongs to the view model, not the
// hand, so one hand's aim-in keeps the other from repeating it. The gap between 0.4 and 0.6 keeps
// small changes of the aim from setting off sounds in turn.
int CG_UpdateViewModelAdsSounds(int localClientNum, const PlayerState* ps, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!vm || !h || !h->dobj || (ps->eFlags & kOnTurretOrVehicle)) return 0;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  const float fraction = ps->adsFraction;
  // Covers a change to a weapon or mode without aiming while the aim is still partly up: the latch
  // is released with the aim-out sound.
  if (!BG_WeaponHasAds(weapon, alt)) {
    if (vm->adsSoundPlayed && fraction > 0.0f) {
      vm->adsSoundPlayed = 0;
      return PlayAdsSound(localClientNum, ps, weapon, alt, kAdsOutSound);
    }
    return 0;
  }
  if (Aiming(ps, weapon, alt, hand)) {
    if (Has(h->dobj, CG_VM_ANIM_ADS_UP) && !vm->adsSoundPlayed && fraction < 0.4f) {
      vm->adsSoundPlayed = 1;
      return PlayAdsSound(localClientNum, ps, weapon, alt, kAdsInSound);
    }
  } else if (Has(h->dobj, CG_VM_ANIM_ADS_DOWN) && vm->adsSoundPlayed && fraction > 0.6f) {
    vm->adsSoundPlayed = 0;
    return PlayAdsSound(localClientNum, ps, weapon, alt, kAdsOutSound);
  }
  return 0;
}

namespace {

// The per-frame part of the chain: the movement animations follow the player, or fade.
void RunMoveChain(int localClientNum, const PlayerState* ps, int hand, DObj* dobj) {
  if (CG_ViewModelMoveAnimsAllowed(localClientNum, ps, hand)) {
    CG_UpdateViewModelMoveAnims(ps, dobj, hand);
  } else {
    CG_FadeViewModelMoveAnims(ps, dobj, hand, kMoveBlend);
  }
}

}  // namespace

void CG_UpdateViewModelAnimation(int localClientNum, const PlayerState* ps, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!vm || !h || !h->dobj || !ps) return;
  // 1-2.
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  // The animation to fade from is worked out again from the stored word, with the present weapon
  // and mode. A word of 0 or -1 gives animation 1.
  const int current =
      h->lastAnimWord > 0
          ? BG_GetViewModelAnim(ps, static_cast<uint32_t>(h->lastAnimWord) & ~WEAP_ANIM_TOGGLE, weapon, alt, hand, 0)
          : 1;
  // The toggle bit stays in `word`, so the same animation number with the bit flipped counts as
  // new and starts again. `state` is the bare number used for the tests.
  const uint32_t word = ps->hands[hand].weapAnim;
  const uint32_t state = word & ~WEAP_ANIM_TOGGLE;
  // 3.
  CG_UpdateViewModelAdsSounds(localClientNum, ps, hand);
  CG_UpdateViewModelAds(localClientNum, ps, hand);
  CG_UpdateViewModelAdditives(localClientNum, ps, hand, weapon);
  // 3-4: the special animations; firing from the hip goes on to step 5 at once.
  if (HasSpecialAnims(h->dobj)) {
    const bool unaimed = !(ps->eFlags & kOnTurretOrVehicle) && !Aiming(ps, weapon, alt, hand);
    if (unaimed && state == 2) {
      CG_BlendSpecialHandAnims(localClientNum, ps, weapon, hand, kSpecialSettle);
    } else {
      if (unaimed && (state == 3 || state == 20 || state == 21 || state == 24)) {
        // Read before the settle is told to fade below, so the aim-down animation gets the
        // complement of its present weight.
        const float settle = XAnim_GetWeight(h->dobj->tree, kSpecialSettle);
        if (XAnim_GetWeight(h->dobj->tree, CG_VM_ANIM_ADS_DOWN) > kSpecialWeightMin) {
          Set(h->dobj, CG_VM_ANIM_ADS_DOWN, 1.0f - settle, 0.0f);
        }
        Set(h->dobj, kSpecialSettle, 0.0f, kSpecialSettleBlend);
      }
      if (state == 0 || state == 1) CG_BlendSpecialHandAnims(localClientNum, ps, weapon, hand, kSpecialRaise);
    }
  }
  // 5: the same word for the same weapon starts nothing.
  if (static_cast<int32_t>(word) == h->lastAnimWord &&
      (weapon == vm->lastAnimWeapon || BG_WeaponsShareViewModel(ps, weapon, vm->shareWeapon, 0))) {
    if (Aiming(ps, weapon, alt, hand) && BG_WeaponHasScopeOverlay(weapon, alt)) {
      CG_SyncAnimToAds(ps, h->dobj->tree, h->dobj, kScopeOverlayAnim);
    }
    RunMoveChain(localClientNum, ps, hand, h->dobj);
    return;
  }
  // 6.
  int next = BG_GetViewModelAnim(ps, state, weapon, alt, hand, 0);
  if (next == CG_VIEW_ANIM_ADS_PAIR_FIRST && CG_HasViewAnimPair(localClientNum, ps)) next = CG_VIEW_ANIM_ADS_PAIR_SECOND;
  float blendOut = 0.0f;
  // States 0 and 1 look for an animation that still has weight and has not finished its cycle.
  // State 0 lets it play out and returns, so its own animation starts in a later call; state 1
  // goes on at once with a 0.5 blend.
  if (state == 0 || state == 1) {
    for (int a = kFirstWeaponAnim; a <= kLastWeaponAnim; a++) {
      if (!Has(h->dobj, a) || XAnim_GetWeight(h->dobj->tree, a) <= 0.0f || XAnim_HasFinishedCycle(h->dobj->tree, a)) {
        continue;
      }
      // Animation 3 of a weapon with fire time 0, and 112 after a teleport, are cut instead of
      // being left to play out.
      if (a == 3 && BG_GetWeaponIntField(weapon, alt, offsetof(WeaponDef, fireTime)) == 0) Set(h->dobj, a, 0.0f, 0.0f);
      if (a == 112 && cgameGlob[localClientNum].localPlayerTeleported) Set(h->dobj, a, 0.0f, 0.0f);
      // No stored word is -1 in normal use, so the next call fails the test in step 5 and comes
      // back here.
      h->lastAnimWord = -1;
      if (state == 0) {
        vm->lastAnimWeapon = weapon;
        CG_UpdateViewModelAltAnims(localClientNum, ps, hand, static_cast<uint32_t>(a), weapon, alt);
        RunMoveChain(localClientNum, ps, hand, h->dobj);
        return;
      }
      blendOut = 0.5f;
    }
  }
  // 7.
  if (state != 58) {
    if (Has(h->dobj, 112) && XAnim_GetWeight(h->dobj->tree, 112) > 0.0f) blendOut = 0.1f;
  } else if (XAnim_GetWeight(h->dobj->tree, 1) == 1.0f && XAnim_IsLooped(XAnim_GetAnims(h->dobj->tree), 1) &&
             XAnim_GetNumFrames(XAnim_GetAnims(h->dobj->tree), 1) > 3) {
    blendOut = 0.2f;
  }
  if (BG_GetWeaponPlayerAnimType(weapon, alt) == 10 && state == 29) blendOut = 0.3f;
  CG_PlayViewModelAnim(localClientNum, weapon, hand, next, current, blendOut);
  // Stored with its toggle bit, since step 5 compares the whole word.
  h->lastAnimWord = static_cast<int32_t>(word);
  vm->lastAnimWeapon = weapon;
  vm->shareWeapon = weapon;
  CG_UpdateViewModelAltAnims(localClientNum, ps, hand, word, weapon, alt);
  // 8.
  if (Aiming(ps, weapon, alt, hand) && BG_WeaponHasScopeOverlay(weapon, alt)) {
    CG_SyncAnimToAds(ps, h->dobj->tree, h->dobj, kScopeOverlayAnim);
  }
  RunMoveChain(localClientNum, ps, hand, h->dobj);
}

// Compares the wanted state with the bone's present hide bit, so the tag is rewritten only when it
// differs. A model without the tag's bone never reports a change.
bool CG_KnifeBladeVisibilityChanged(int localClientNum, WeaponValue weapon, int hand) {
  const CgViewModelHand* h = Hand(localClientNum, hand);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!h || !h->dobj || !ps) return false;
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  if (!BG_GetWeaponKnifeModel(weapon, alt) || !CG_IsKnifeState(ps->hands[hand].weaponState)) return false;
  const uint32_t tag = SL_FindString("tag_knife_attach");
  const int bone = tag ? DObj_FindBoneFromLast(h->dobj, tag) : -1;
  if (bone < 0) return false;
  uint32_t bits[DOBJ_BONE_BIT_WORDS];
  DObj_GetHidePartBits(h->dobj, bits);
  return ViewmodelKnifeBladeShouldBeHidden(localClientNum, weapon, hand) != DObj_TestBone(bits, bone);
}

void CG_UpdateKnifeBlade(int localClientNum, WeaponValue weapon, int hand) {
  CgViewModelHand* h = Hand(localClientNum, hand);
  if (!h || !CG_KnifeBladeVisibilityChanged(localClientNum, weapon, hand)) return;
  BG_SetTagHidden(h->dobj, SL_FindString("tag_knife_attach"), 0,
                  ViewmodelKnifeBladeShouldBeHidden(localClientNum, weapon, hand));
}

// ---- movement ----

namespace {

constexpr float kMinMoveSpeedSq = 3.0625f;  // 1.75 units a second
constexpr uint32_t kMoveFlagMoving = 0x1;
constexpr uint32_t kStatusFollowing = 0x4000;
// Squared distance, about 0.03 units.
constexpr float kStillSnapshotsSq = 0.001f;

// Neither restarts nor queues notes, so calling it each frame shifts weight and rate without
// disturbing the position.
void SetMove(DObj* dobj, int anim, float weight, float rate) {
  if (Has(dobj, anim)) XAnim_SetGoalWeight(dobj, anim, weight, kMoveBlend, rate, 0, 0, false);
}

}  // namespace

bool CG_ViewModelMoveAnimsAllowed(int localClientNum, const PlayerState* ps, int hand) {
  const CgViewModelHand* h = Hand(localClientNum, hand);
  if (!h || !h->dobj || !ps || !Has(h->dobj, 164) || !Has(h->dobj, 166)) return false;
  if (!(ps->moveFlags & kMoveFlagMoving) || ps->adsFraction > 0.0f) return false;
  const uint32_t state = ps->hands[hand].weaponState;
  // State 8 is let through, between the blocked 6 to 7 and 9 to 16.
  if (state == 6 || state == 7 || (state >= 9 && state <= 16)) return false;
  const float* v = ps->velocity;
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < kMinMoveSpeedSq) return false;
  // A followed player whose two snapshots stand at one place is not moving, whatever its speed.
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const ClientGameSnapshot* cur = cgs ? cgs->currentSnapshot : nullptr;
  const ClientGameSnapshot* next = cgs ? cgs->nextSnapshot : nullptr;
  // If both pointers named one snapshot the distance would be 0 and the player would look still,
  // so that case is left to the speed test.
  if ((ps->statusFlags & kStatusFollowing) && cur && next && cur != next) {
    float d = 0.0f;
    for (int i = 0; i < 3; i++) d += (cur->ps.origin[i] - next->ps.origin[i]) * (cur->ps.origin[i] - next->ps.origin[i]);
    if (d < kStillSnapshotsSq) return false;
  }
  return true;
}

// Movement animations come in pairs: the odd index runs at rate 1 and the even one at a rate taken
// from the player's movement. The caller first checks CG_ViewModelMoveAnimsAllowed, which makes
// sure that 164 exists.
void CG_UpdateViewModelMoveAnims(const PlayerState* ps, DObj* dobj, int) {
  if (!ps || !dobj || !dobj->tree) return;
  float forward[3], right[3], up[3];
  Math_AngleVectors(ps->viewAngles, forward, right, up);
  const float* v = ps->velocity;
  // A speed of 0 or less uses 1/27.5, the value for a speed of 1, and avoids dividing by zero.
  const float scale = ps->speed > 0 ? 1.0f / (27.5f * static_cast<float>(ps->speed)) : 0.036363635f;
  const float f = std::clamp((forward[0] * v[0] + forward[1] * v[1] + forward[2] * v[2]) * scale, -1.0f, 1.0f);
  const float r = std::clamp((right[0] * v[0] + right[1] * v[1] + right[2] * v[2]) * scale, -1.0f, 1.0f);
  const float m = std::max(std::fabs(f), std::fabs(r));
  // 1: the base pair.
  if (XAnim_GetWeight(dobj->tree, 164) != 1.0f) {
    SetMove(dobj, 163, 1.0f, 1.0f);
    SetMove(dobj, 164, 1.0f, m);
  }
  XAnim_SetRate(dobj->tree, 164, m);
  // 2-5: the directions share what the base pair has above 75 %.
  const float w = XAnim_GetWeight(dobj->tree, 164);
  if (w < 0.75f) return;
  // Maps 0.75 to 1 onto 0 to 1, so a base weight of 0.9 gives 0.6.
  const float b = (w - 0.75f) * 4.0f;
  const float d = std::fabs(f) > std::fabs(r) ? std::fabs(f) : std::fabs(r);
  // What the sideways pairs do not take is left for forward or back. With b at 1 and r at -0.4,
  // left gets 0.4 and 0.6 remains; a weapon without that sideways pair leaves the full share here.
  float q = b;
  if (Has(dobj, 170)) {
    const float left = std::max(-r, 0.0f) * b;
    q -= left;
    SetMove(dobj, 169, left, 1.0f);
    SetMove(dobj, 170, left, d);
  }
  if (Has(dobj, 172)) {
    const float rightWeight = std::max(r, 0.0f) * b;
    q -= rightWeight;
    SetMove(dobj, 171, rightWeight, 1.0f);
    SetMove(dobj, 172, rightWeight, d);
  }
  q = std::clamp(q, 0.0f, 1.0f);
  if (Has(dobj, 168)) {
    const float k = std::clamp(std::sqrt(f * f + r * r), 0.0f, 1.0f);
    // An f of exactly 0 goes to the backward pair. The side not in use is sent to 0 so that a
    // change of direction cross-fades.
    const bool ahead = f > 0.0f;
    SetMove(dobj, 165, ahead ? q : 0.0f, 1.0f);
    SetMove(dobj, 166, ahead ? q : 0.0f, k);
    SetMove(dobj, 167, ahead ? 0.0f : q, 1.0f);
    SetMove(dobj, 168, ahead ? 0.0f : q, k);
    return;
  }
  // Without a backward pair the forward one serves both ways, and the sign is kept: f at -0.5 and
  // r at 0.2 give a rate of -0.5.
  const float rate = std::fabs(f) > std::fabs(r) ? f : r;
  SetMove(dobj, 165, q, 1.0f);
  SetMove(dobj, 166, q, rate);
}

void CG_FadeViewModelMoveAnims(const PlayerState*, DObj* dobj, int, float blendTime) {
  if (!dobj || !dobj->tree) return;
  static const int kPairs[5][2] = {{164, 163}, {166, 165}, {168, 167}, {170, 169}, {172, 171}};
  for (const auto& pair : kPairs) {
    if (!Has(dobj, pair[0])) continue;
    // Skips a pair whose even member has no weight and no goal time longer than this fade. The odd
    // member is not tested by itself; it follows its partner.
    if (XAnim_GetWeight(dobj->tree, pair[0]) <= 0.0f && XAnim_GetGoalTime(dobj->tree, pair[0]) <= blendTime) continue;
    Set(dobj, pair[1], 0.0f, blendTime);
    Set(dobj, pair[0], 0.0f, blendTime);
  }
}
