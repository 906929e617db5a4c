// The view model's additive layers over the weapon animation: aiming down the sights, the dip
// of a jump and of a landing, and the sway of walking. Only goal weights, blend times, rates and
// times of the layers' slots are decided here.

#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_view_model.h"

namespace {

// Slots of the view-model animation set. Each layer has a root slot and one or more clip slots,
// and the functions below give weight to the root along with the clip.
constexpr int kAdsRoot = 133, kAds = 134;
constexpr int kJumpRoot = 149, kJump = 150, kJumpEnd = 151;
constexpr int kLandRoot = 152, kLand = 153, kLandHeavy = 154;
constexpr int kWalkRoot = 155, kWalk = 156;
constexpr int kEmptyRoot = 175, kEmpty = 176;
constexpr int kMantleRoot = 177, kMantle = 178;
constexpr int kLowMantleRoot = 179, kLowMantleFirst = 180, kLowMantleLast = 183;
constexpr uint32_t kMoveMantling = 0x4;
constexpr float kAdsBlend = 0.1f, kAdsPairBlend = 0.15f;
constexpr uint32_t kMoveWalkOff = 0x1, kMoveWalkHalf = 0x2, kMoveJumped = 0x2000;
constexpr float kMaxAimDamping = 0.95f;
constexpr float kHeavyLanding = -9.0f;
constexpr float kWalkStopMs = 300.0f, kWalkStartMs = 200.0f;

// Walk-ramp clocks per local client, in client game time: the moment the current fade in or fade
// out ends. They are not kept per hand, which works because only hand 0 runs the walk layer.
struct AdditiveState {
  int32_t walkEnd[CG_MAX_LOCAL_CLIENTS];  // -1 unset
  int32_t stopEnd[CG_MAX_LOCAL_CLIENTS];
  bool started[CG_MAX_LOCAL_CLIENTS];
};
AdditiveState s_add;

// True when the tree's set holds an asset in this slot. Slot 0 and numbers past the set's size
// count as absent, and so does a null instance or one without a tree, so callers that pass this
// test may use dobj->tree directly.
bool Has(const DObj* dobj, int anim) {
  const XAnimSet* set = dobj && dobj->tree ? XAnim_GetAnims(dobj->tree) : nullptr;
  return set && anim > 0 && anim < static_cast<int>(set->size) && set->entries[anim].u.asset;
}

void Weight(DObj* dobj, int anim, float weight, float blend, float rate = 1.0f, bool restart = false) {
  if (dobj && dobj->tree) XAnim_SetGoalWeight(dobj, anim, weight, blend, rate, 0, 0, restart);
}

// The weapon is in one of the animations 2, 3, 5 or 6, or slot 3, 5, 64 or 65 is still finishing
// its cycle although the animation word has already moved on.
bool Busy(const XAnimTree* tree, uint32_t anim) {
  if (anim == 2 || anim == 3 || anim == 5 || anim == 6) return true;
  for (int slot : {3, 5, 64, 65}) {
    if (CG_IsViewAnimPlaying(tree, slot)) return true;
  }
  return false;
}

// Ammo of the hand in the clip record of the weapon's clip; none counts as empty.
bool ClipEmpty(const PlayerState* ps, WeaponValue weapon, int hand) {
  const ClipKey key = BG_GetWeaponClipType(weapon, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0);
  for (const PlayerClipRecord& r : ps->clipRecords) {
    if (r.key.weapon == key.weapon && r.key.alt == key.alt && key.weapon) return r.clip[hand] == 0;
  }
  // Reached with a null key weapon as well, since the loop lets such a key match no record.
  return true;
}

void Empty(DObj* dobj, const PlayerState* ps, int hand, WeaponValue weapon) {
  if (!Has(dobj, kEmpty)) return;
  const uint32_t anim = ps->hands[hand].weapAnim & WEAP_ANIM_NUMBER_MASK;
  const bool excluded = anim == 4 || anim == 7 || anim == 20 || anim == 21 || anim == 24;
  // Blend time 0 on both branches: the empty pose switches at once instead of fading.
  if (ClipEmpty(ps, weapon, hand) && !excluded && !Busy(dobj->tree, anim)) {
    Weight(dobj, kEmptyRoot, 1.0f, 0.0f);
    Weight(dobj, kEmpty, 1.0f, 0.0f);
  } else {
    Weight(dobj, kEmptyRoot, 0.0f, 0.0f, 0.0f);
    Weight(dobj, kEmpty, 0.0f, 0.0f, 0.0f);
  }
}

// A weapon slot whose weight is above its goal and stays above it after this frame's step.
bool BlendingOut(const XAnimTree* tree, float frameSeconds) {
  // Slots 129 and 130, the aim pair, and the additive layers above them are left out, so their
  // fades do not hold the mantle layer back.
  for (int slot = 1; slot <= 128; slot++) {
    const float weight = XAnim_GetWeight(tree, slot), goal = XAnim_GetGoalWeight(tree, slot);
    if (weight <= goal) continue;
    const float goalTime = XAnim_GetGoalTime(tree, slot);
    // Example: weight 0.5, goal 0, goal time 0.1 s and a 0.016 s frame give a step of -0.08; 0.42
    // is still above 0, so the slot is blending out. With a goal time of 0 the step covers the
    // whole difference and the slot counts as done.
    float step = goalTime > 0.0f ? frameSeconds * (goal - weight) / goalTime : goal - weight;
    if (std::fabs(step) < 0.000001f) step = goal * 0.001f;
    if (weight + step > goal) return true;
  }
  return false;
}

void Mantle(DObj* dobj, const PlayerState* ps, int hand, float frameSeconds) {
  if (!Has(dobj, kMantle)) return;
  const uint32_t anim = ps->hands[hand].weapAnim & WEAP_ANIM_NUMBER_MASK;
  // Animations 43 to 56 switch the layer on, but only once no weapon slot is left fading down;
  // until then the weight stays 0.
  const float w = anim >= 43 && anim <= 56 && !BlendingOut(dobj->tree, frameSeconds) ? 1.0f : 0.0f;
  Weight(dobj, kMantleRoot, w, 0.0f);
  Weight(dobj, kMantle, w, 0.0f);
}

void LowMantle(DObj* dobj, const PlayerState* ps) {
  int slot = 0;
  if (ps->moveFlags & kMoveMantling) {
    switch (ps->mantleState.mantleType) {
      case 6: slot = 180; break;
      case 7: slot = 181; break;
      case 13: slot = 182; break;
      case 14: slot = 183; break;
      default: break;
    }
  }
  // A mantle type without its own slot, or a set lacking that slot's asset, falls through to
  // clearing the whole layer.
  if (slot && Has(dobj, slot)) {
    Weight(dobj, kLowMantleRoot, 1.0f, 0.0f);
    Weight(dobj, slot, 1.0f, 0.0f);
    return;
  }
  Weight(dobj, kLowMantleRoot, 0.0f, 0.0f);
  for (int a = kLowMantleFirst; a <= kLowMantleLast; a++) Weight(dobj, a, 0.0f, 0.0f);
}

bool Running(const DObj* dobj, int anim) {
  return XAnim_GetWeight(dobj->tree, anim) > 0.0f && XAnim_GetTime(dobj->tree, anim) < 1.0f;
}

// Aiming weakens the dip without removing it: fraction 0 gives 1, 0.5 gives 0.5, and a full aim
// gives 0.05 because of the cap at 0.95.
float DampedWeight(float ads) { return 1.0f - (ads < kMaxAimDamping ? ads : kMaxAimDamping); }

void AdsAdditive(DObj* dobj, const PlayerState* ps) {
  if (!Has(dobj, kAds)) return;
  if (ps->adsFraction >= 0.001f) {
    Weight(dobj, kAdsRoot, 1.0f, 0.0f);
    Weight(dobj, kAds, 1.0f, 0.0f);
    // The clip is scrubbed rather than played: its time is the aim fraction itself, so it follows
    // an aim that stops or reverses halfway.
    XAnim_SetTime(dobj->tree, kAds, ps->adsFraction);
  } else {
    Weight(dobj, kAdsRoot, 0.0f, 0.0f);
    Weight(dobj, kAds, 0.0f, 0.0f);
    // Undoes the zero rate that CG_SetViewModelAdsAnims gives the idle when aiming in.
    XAnim_SetRate(dobj->tree, CG_VM_ANIM_IDLE, 1.0f);
  }
}

void Jump(DObj* dobj, const PlayerState* ps) {
  if (!Has(dobj, kJump) || !(ps->moveFlags & kMoveJumped)) return;
  const float w = DampedWeight(ps->adsFraction);
  // The command that began the jump: the clip restarts from its beginning even if an earlier jump
  // is still playing, and an unfinished landing dip fades over 0.25 s.
  if (ps->jumpTime == ps->commandTime) {
    Weight(dobj, kJumpRoot, w, 0.0f, 1.0f, true);
    Weight(dobj, kJump, w, 0.0f, 1.0f, true);
    if (Running(dobj, kLand) || Running(dobj, kLandHeavy)) {
      for (int a : {kLandRoot, kLand, kLandHeavy}) Weight(dobj, a, 0.0f, 0.25f);
    }
    return;
  }
  // The jumped flag can outlast the clip. Once the layer has been cleared this return keeps it
  // from being weighted again until the next jump starts.
  if (XAnim_GetWeight(dobj->tree, kJump) <= 0.0f && XAnim_GetWeight(dobj->tree, kJumpEnd) <= 0.0f) return;
  if (XAnim_GetTime(dobj->tree, kJump) < 1.0f) {
    // Weighted again every frame so that the dip follows the aim fraction while the jump plays.
    Weight(dobj, kJumpRoot, w, 0.0f);
    Weight(dobj, kJump, w, 0.0f);
    Weight(dobj, kJumpEnd, 0.0f, 0.0f);
  } else {
    for (int a : {kJumpRoot, kJump, kJumpEnd}) Weight(dobj, a, 0.0f, 0.0f, 0.0f);
  }
}

void Landing(DObj* dobj, const PlayerState* ps, int32_t now, const CgViewState* view) {
  if (!Has(dobj, kLand) || !Has(dobj, kLandHeavy) || !view) return;
  // True in the frame of the landing only, so the dip restarts once. A change of -12 picks the
  // heavy clip, -5 the light one.
  if (view->landTime == now) {
    const bool heavy = view->landChange <= kHeavyLanding;
    float w = DampedWeight(ps->adsFraction);
    w = w < 0.0f ? 0.0f : w > 2.0f ? 2.0f : w;
    if (w > 0.0f) {
      Weight(dobj, kLandRoot, w, 0.0f, 1.0f, true);
      Weight(dobj, heavy ? kLandHeavy : kLand, w, 0.0f, 1.0f, true);
    }
    if (Running(dobj, kJump) || Running(dobj, kJumpEnd)) {
      for (int a : {kJumpRoot, kJump, kJumpEnd}) Weight(dobj, a, 0.0f, 0.25f);
    }
    return;
  }
  // Either clip reaching its end clears the root and both clips; before that the weights set at
  // the landing are left alone.
  if (XAnim_GetTime(dobj->tree, kLand) == 1.0f || XAnim_GetTime(dobj->tree, kLandHeavy) == 1.0f) {
    for (int a : {kLandRoot, kLand, kLandHeavy}) Weight(dobj, a, 0.0f, 0.0f);
  }
}

// Progress of a fade that ends at the given time, eased by 6x^5 - 15x^4 + 10x^3 so it starts and
// stops smoothly. With 150 of 300 ms left, x is 0.5 and the result 0.5. An unset end (-1) or one
// already passed gives 1, meaning finished.
float Ramp(int32_t end, float duration, int32_t now) {
  if (end < 0 || end - now < 1) return 1.0f;
  float x = static_cast<float>(end - now) / duration;
  x = 1.0f - (x < 1.0f ? x : 1.0f);
  return ((6.0f * x - 15.0f) * x + 10.0f) * x * x * x;
}

// The right hand's view model only: the left hand never sways.
void Walk(int localClientNum, DObj* dobj, const PlayerState* ps, int32_t now) {
  if ((ps->moveFlags & kMoveWalkOff) || BG_IsSprinting(ps) || !Has(dobj, kWalk) || ps->adsFraction >= 0.25f) {
    Weight(dobj, kWalk, 0.0f, 0.05f);
    Weight(dobj, kWalkRoot, 0.0f, 0.05f);
    return;
  }
  int32_t& walkEnd = s_add.walkEnd[localClientNum];
  int32_t& stopEnd = s_add.stopEnd[localClientNum];
  // Static storage starts at zero, which would read as a fade that has already ended, so both
  // clocks are set to -1 before first use.
  if (!s_add.started[localClientNum]) {
    walkEnd = stopEnd = -1;
    s_add.started[localClientNum] = true;
  }
  const float scale = (ps->moveFlags & kMoveWalkHalf) ? 0.5f : 1.0f;
  float rIn = Ramp(stopEnd, kWalkStopMs, now);
  const float rOut = Ramp(walkEnd, kWalkStartMs, now);
  const uint32_t phase = ps->bobCycle;
  // Walking that resumes during a fade out waits for it: rIn is below 1 until the stop ramp ends,
  // and the lower branch keeps running.
  if (phase != 0 && rIn >= 1.0f) {
    stopEnd = -1;
    float weight = rOut * scale;
    // First walking frame: rOut is 1 here because the clock was unset, so the weight is forced to
    // 0. 100 ms later the ramp gives 0.5, or 0.25 with the half flag.
    if (walkEnd < 0) {
      walkEnd = now + static_cast<int32_t>(kWalkStartMs);
      weight = 0.0f;
    }
    // Rate 0, because the bob cycle sets the clip's time below: a phase of 16384 puts it at 0.25.
    Weight(dobj, kWalk, weight, 0.0f, 0.0f);
    Weight(dobj, kWalkRoot, weight, 0.0f, 1.0f);
    // After the weight: a layer coming in has no playing state to take the phase before it.
    XAnim_SetTime(dobj->tree, kWalk, static_cast<float>(phase) / 65536.0f);
    return;
  }
  walkEnd = -1;
  // A stop during the fade in starts from the weight reached. At rOut 0.5 the fade out is given
  // 150 ms instead of 300 and rIn starts at 0.5, so the sway does not jump to full weight. Later
  // frames keep this end time and read rIn from the ramp.
  if (stopEnd < 0) {
    stopEnd = now + static_cast<int32_t>(kWalkStopMs * rOut);
    rIn = 1.0f - rOut;
  }
  const float weight = (1.0f - rIn) * scale;
  Weight(dobj, kWalk, weight, 0.0f, 0.1f);
  Weight(dobj, kWalkRoot, weight, 0.0f, 1.0f);
}

}  // namespace

void CG_ResetViewModelAdditives(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  s_add.walkEnd[localClientNum] = s_add.stopEnd[localClientNum] = -1;
  s_add.started[localClientNum] = true;
}

// Tests the goal weight, not the current one, so a slot that is only fading out does not count as
// playing.
bool CG_IsViewAnimPlaying(const XAnimTree* tree, int slot) {
  return tree && XAnim_GetGoalWeight(tree, slot) > 0.0f && !XAnim_HasFinishedCycle(tree, slot);
}

void CG_SetViewModelAdsAnims(float aimFraction, DObj* viewModel, int slot, bool reset, float blendTime) {
  if (!viewModel || !viewModel->tree || (slot != CG_VM_ANIM_ADS_UP && slot != CG_VM_ANIM_ADS_DOWN)) return;
  const bool in = slot == CG_VM_ANIM_ADS_UP;
  Weight(viewModel, CG_VM_ANIM_ADS_UP, in ? 1.0f : 0.0f, blendTime);
  Weight(viewModel, CG_VM_ANIM_ADS_DOWN, in ? 0.0f : 1.0f, blendTime);
  if (reset) {
    // Aiming in holds the idle still at its start; aiming out lets it run again.
    XAnim_SetRate(viewModel->tree, CG_VM_ANIM_IDLE, in ? 0.0f : 1.0f);
    if (in) XAnim_SetTime(viewModel->tree, CG_VM_ANIM_IDLE, 0.0f);
  }
  // Both clips are scrubbed, in opposite directions: at fraction 0.25 the aim-in clip stands at
  // 0.25 and the aim-out clip at 0.75, so the two stay matched when the direction changes.
  XAnim_SetTime(viewModel->tree, CG_VM_ANIM_ADS_UP, aimFraction);
  XAnim_SetTime(viewModel->tree, CG_VM_ANIM_ADS_DOWN, 1.0f - aimFraction);
  Weight(viewModel, CG_VIEW_ANIM_ADS_PAIR_SECOND, 0.0f, kAdsPairBlend);
}

void CG_UpdateViewModelAds(int localClientNum, const PlayerState* ps, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const CgViewState* view = CG_GetViewState(localClientNum);
  if (!vm || !ps || !view || hand < 0 || hand > 1) return;
  CgViewModelHand& h = vm->hands[hand];
  if (!h.dobj || !Has(h.dobj, CG_VM_ANIM_ADS_UP) || !Has(h.dobj, CG_VM_ANIM_ADS_DOWN)) return;
  if (!BG_WeaponHasAds(ps->weapon, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0)) return;
  // Between the two ends the direction is the one the last end left it in.
  const int slot = view->lastAtHip ? CG_VM_ANIM_ADS_UP : CG_VM_ANIM_ADS_DOWN;
  // An adsSlot of 0 differs from both directions, so the first update of a hand always resets the
  // idle.
  const bool reset = slot != h.adsSlot;
  h.adsSlot = slot;
  CG_SetViewModelAdsAnims(ps->adsFraction, h.dobj, slot, reset, kAdsBlend);
}

void CG_UpdateViewModelAdditives(int localClientNum, const PlayerState* ps, int hand, WeaponValue weapon) {
  const CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!vm || !cgs || !ps || hand < 0 || hand > 1) return;
  DObj* dobj = vm->hands[hand].dobj;
  // The layer functions read dobj->tree without testing it again, so this check has to come first.
  if (!dobj || !dobj->tree) return;
  AdsAdditive(dobj, ps);
  Jump(dobj, ps);
  Landing(dobj, ps, cgs->time, CG_GetViewState(localClientNum));
  // The walk clocks are shared by the client's hands; a second call for the left hand would
  // advance the same ramps.
  if (hand == 0) Walk(localClientNum, dobj, ps, cgs->time);
  Empty(dobj, ps, hand, weapon);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  // Milliseconds to seconds, the unit of the goal times. Without a frame state the step is taken
  // over 0 seconds, so a timed fade counts as unfinished and holds the mantle layer off.
  Mantle(dobj, ps, hand, frame ? static_cast<float>(frame->frameTime) / 1000.0f : 0.0f);
  LowMantle(dobj, ps);
}
