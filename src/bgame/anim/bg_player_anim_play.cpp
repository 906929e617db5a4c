// Player animation playback: per body half a lerp state starts changed animations with their
// blend, carries the phase over, scales the rate to the measured ground speed and drives idle
// twitches; the view swings the legs and torso yaw and the torso pitch, and the eight aim
// directions blend from the angle between torso and legs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_state.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"

namespace {

// Both swing speeds are looked up by hash at the moment of use, so a change takes effect at the
// next call; BG_PlayerAngles falls back to 0.1 and 0.4 when the dvar isn't found.
constexpr uint32_t kSwingMovingDvar = 0x5655CC22;
constexpr uint32_t kSwingIdleDvar = 0x3B42522E;
constexpr uint64_t kWeaponClassBeam = 0x2000;

// Strips the toggle from an animation word to give the table row. Use it for table and tree
// access, but compare whole words to detect a restart: the same row with the toggle flipped counts
// as a new animation.
uint32_t Index(uint32_t animation) { return animation & ~ANIM_TOGGLE_BIT; }

PlayerAnimModule* Module() { return BG_GetCurrentPlayerAnimModule(); }
PlayerAnimScriptData* Data() { return &Module()->scriptData; }
const PlayerAnimModuleTimes& Times() { return Module()->times; }

// The client's own instance wins over the one the module context looks up by entity number. The
// result can be null, so each caller tests it before touching the tree.
DObj* ModelOf(const ClientInfo* ci, const EntityState* es) {
  if (ci->dobj) return ci->dobj;
  const GameModuleContext* context = BG_GetThreadGameContext();
  return context && context->entityModel ? context->entityModel(es->number) : nullptr;
}

// Seconds, or 0 when no animation set is loaded; callers that divide by the length substitute a
// value first.
float AnimLength(uint32_t animation) {
  const PlayerAnimScriptData* data = Data();
  return data->animSet ? XAnim_GetLength(data->animSet, static_cast<int>(Index(animation))) : 0.0f;
}

float AngleWrap(float angle) {
  // [-180, 180)
  angle = std::fmod(angle + 180.0f, 360.0f);
  // fmod keeps the sign of its input, so a negative remainder is lifted by a turn: -200 gives -20,
  // then 340, then 160. Exactly 180 comes out as -180.
  if (angle < 0.0f) angle += 360.0f;
  return angle - 180.0f;
}

float Angle360(float angle) {
  angle = std::fmod(angle, 360.0f);
  return angle < 0.0f ? angle + 360.0f : angle;
}

float DvarFloat(uint32_t hash, float fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetFloat(dvar) : fallback;
}

// Identifies the half by address, so lerp must point into ci itself; a copy of the legs state
// would be handled as the torso.
bool IsLegs(const ClientInfo* ci, const AnimLerpState* lerp) { return lerp == &ci->legs; }

// Node 0 stands for a node the tree doesn't have and is skipped.
void SetNodeWeight(DObj* obj, int node, float weight, float blend, uint16_t notifyId) {
  if (!node) return;
  XAnim_SetGoalWeightAndParentsUpTo(obj, node, Data()->nodeIndices[PANIM_NODE_ROOT], weight, blend, 1.0f, 0, notifyId,
                                    false);
}

// Step 8 of starting an animation: the aim set of the torso, else of the legs.
void UpdateAimSets(ClientInfo* ci, AnimLerpState* lerp, const PlayerAnim* oldRecord, DObj* obj, float blend) {
  // Aim set numbers are 1-based with 0 for none, hence the set - 1 at the table access. Both lerp
  // records must already hold the new animations when this runs.
  const PlayerAnimScriptData* data = Data();
  const bool legs = IsLegs(ci, lerp);
  const PlayerAnim* torso = ci->torso.record;
  int set = 0;
  bool fromTorso = false;
  if (legs) {
    // A torso animation with its own aim set owns the aim nodes, so a legs change must not replace
    // it.
    if (torso && torso->aimSet) return;
    set = ci->legs.record ? ci->legs.record->aimSet : 0;
  } else {
    const bool oldHad = oldRecord && oldRecord->aimSet;
    // Neither the old nor the new torso animation aims, so the legs' set is already in place and
    // needs no restart.
    if (!(torso && torso->aimSet) && !oldHad) return;
    if (torso && torso->aimSet) {
      set = torso->aimSet;
      fromTorso = true;
    } else {
      // The torso animation that aimed is gone or replaced by one that doesn't, which hands the
      // aim nodes back to the legs' set.
      set = ci->legs.record ? ci->legs.record->aimSet : 0;
    }
  }
  const int stndrd = data->nodeIndices[PANIM_NODE_STNDRD_AIM];
  const int strafe = data->nodeIndices[PANIM_NODE_STRAFE_AIM];
  // Nothing aims any more: both aim branches fade out over the same blend as the animation change.
  if (!set) {
    if (stndrd) XAnim_ClearGoalWeight(obj->tree, stndrd, blend);
    if (strafe) XAnim_ClearGoalWeight(obj->tree, strafe, blend);
    return;
  }
  bool useStrafe = false;
  // The strafe branch is chosen only for a set that came from the legs; a torso set uses the
  // standard branch even while the legs strafe.
  if (!fromTorso && ci->legs.record) useStrafe = (ci->legs.record->flags & (PANIM_STRAFE_LEFT | PANIM_STRAFE_RIGHT)) != 0;
  const int active = useStrafe ? strafe : stndrd;
  const int other = useStrafe ? stndrd : strafe;
  const int firstDir = useStrafe ? PANIM_NODE_STRAFE_AIM_DIR : PANIM_NODE_STNDRD_AIM_DIR;
  if (!active) return;
  const int node = XAnim_FindOrCreateInfoFromRoot(obj, active, blend, false);
  XAnim_SetGoalWeightBelow(obj, active, node, 1.0f, blend, 0.0f, 0, 0, false);
  if (other) XAnim_SetGoalWeight(obj, other, 0.0f, blend, 0.0f, 0, 0, false);
  const AimSet& aims = data->aimSets[set - 1];
  for (int d = 0; d < 8; d++) {
    const int dirNode = data->nodeIndices[firstDir + d];
    if (!aims.anims[d] || !dirNode) continue;
    XAnim_SetGoalWeightKnobAll(obj, aims.anims[d], dirNode, 1.0f, blend, 0.0f, 0, false);
  }
}

// Returns milliseconds. lerp->blendTime must already hold the record's own time, or -1 if it has
// none; the value worked out here is a lower bound on it. With no new animation that time is 200,
// so the result is at least 200, or 250 when the old animation had a speed.
int ChooseBlendTime(ClientInfo* ci, AnimLerpState* lerp, const PlayerAnim* record, const PlayerAnim* oldRecord,
                    uint32_t oldAnim, bool sameSync, const EntityState* es, DObj* obj) {
  const bool legs = IsLegs(ci, lerp);
  const int animTime = Times().animTime;
  int b = -1;
  if (record && lerp->blendTime > 0) {
    // A record with its own time keeps it, except that leaving a synchronized partner more than
    // 0.17 s in takes at least 120 ms: an own time of 100 becomes 120, one of 200 stays.
    if (sameSync && AnimLength(oldAnim) * XAnim_GetTime(obj->tree, static_cast<int>(Index(oldAnim))) > 0.17f) b = 120;
  } else if (record && record->speed != 0.0f) {
    b = 120;
    const uint32_t o = Index(oldAnim);
    // The record points into the animation table, so the pointer difference is its row.
    const uint32_t n = static_cast<uint32_t>(record - Data()->animations);
    if (oldRecord && ((BG_IsCrouchedAnim(o) && BG_IsCrouchedAnim(n)) ||
                      (BG_IsWalkForwardBackAnim(o) && BG_IsWalkForwardBackAnim(n)) ||
                      (BG_IsProneAnim(o) && BG_IsProneAnim(n)))) {
      b = 250;
    } else if (legs && oldRecord && oldRecord->speed != 0.0f && (es->eFlags & 0x8000C)) {
      b = 250;
    }
  } else {
    b = (oldRecord && oldRecord->speed != 0.0f) ? 250 : 170;
  }
  // Stretches a blend begun inside the stance change window to the window's end: 100 ms after a
  // change with a 400 ms window, at least 300 ms remain. The legs run before the torso, so a torso
  // start in the same update sees the window too.
  b = std::max(b, ci->stanceChangeTime - animTime);
  if (record && (record->flags & PANIM_IDLE) && oldRecord && (oldRecord->flags & PANIM_TWITCH)) {
    const uint32_t torso = Index(ci->torsoAnim);
    if (torso && torso < Data()->numAnimations && (Data()->animations[torso].flags & (PANIM_FIRE | PANIM_KNIFE_MELEE))) {
      // Replaces the stance bound above as well, so this must come after it. A longer time of the
      // record's own still wins in the final max.
      b = 30;
    }
  }
  return std::max(lerp->blendTime, b);
}

}  // namespace

// Moves *angle towards destination by a step that depends on frame time, then holds it within
// clamp of the destination. Starting needs a difference beyond tolerance; once *swinging is set,
// the motion runs on until it arrives. A caller that sets *swinging beforehand skips the tolerance
// test.
void BG_SwingAngle(float destination, float tolerance, float clamp, float speed, float* angle, uint32_t* swinging) {
  if (!*swinging) {
    const float diff = AngleWrap(destination - *angle);
    if (diff >= -tolerance && diff <= tolerance) return;
    *swinging = 1;
  }
  if (*swinging) {
    const float move = AngleWrap(destination - *angle);
    // The speed grows with the distance but has a floor below 10 degrees, so the swing finishes
    // instead of creeping. At 16 ms and speed 0.1, 90 degrees to go gives a step of 7.2 degrees
    // and 5 degrees to go gives 0.8.
    const float step = static_cast<float>(Times().frameTime) * std::max(0.5f, std::fabs(move) * 0.05f) * speed;
    if (step >= std::fabs(move)) {
      *angle = destination;
      *swinging = 0;
    } else {
      *angle += move > 0.0f ? step : -step;
    }
    *angle = Angle360(*angle);
  }
  // Measured again after the step. With angle 80, destination 250 and clamp 90, the angle is
  // pulled to 160 if the step left it further behind. A clamp of 0 makes the angle snap to the
  // destination.
  const float diff = AngleWrap(destination - *angle);
  if (diff > clamp) {
    *angle = Angle360(destination - clamp);
  } else if (diff < -clamp) {
    *angle = Angle360(destination + clamp);
  }
}

// Expects shares from 0 to 1 with at most one of down and up, and one of left and right, above
// zero. At most two directions get weight and the weights sum to 1. With down 0.8 and right 0.4,
// directions 3 and 2 both get magnitude 0.8 and weight 0.5.
void BG_ComputeAimWeights(float d, float l, float r, float u, float* m, float* w) {
  // Direction slots: 1 2 3 4 6 7 8 9 -> 0..7.
  enum { D1, D2, D3, D4, D6, D7, D8, D9 };
  for (int i = 0; i < 8; i++) m[i] = w[i] = 0.0f;
  // A diagonal and the edge beside it share the larger magnitude; the diagonal takes the share
  // of the smaller.
  const auto corner = [&](int diagonal, int edge, float magnitude, float part) {
    m[diagonal] = m[edge] = magnitude;
    // The callers below pass the larger of two shares as magnitude, and it is above zero there, so
    // the division is defined and the weight stays within 0 to 1.
    w[diagonal] = part / magnitude;
    w[edge] = 1.0f - w[diagonal];
  };
  const auto single = [&](int slot, float magnitude) {
    m[slot] = magnitude;
    w[slot] = 1.0f;
  };
  if (d > 0.0f) {
    if (r > 0.0f) {
      if (r <= d) {
        corner(D3, D2, d, r);
      } else {
        corner(D3, D6, r, d);
      }
    } else if (l == 0.0f) {
      single(D2, d);
    } else if (l <= d) {
      corner(D1, D2, d, l);
    } else {
      corner(D1, D4, l, d);
    }
  } else if (u == 0.0f) {
    if (l == 0.0f) {
      // Also the neutral case: with all four shares zero, direction 6 gets weight 1 at magnitude
      // 0, so the weights still sum to 1.
      single(D6, r);
    } else {
      single(D4, l);
    }
  } else if (r > 0.0f) {
    if (r <= u) {
      corner(D9, D8, u, r);
    } else {
      corner(D9, D6, r, u);
    }
  } else if (l == 0.0f) {
    single(D8, u);
  } else if (l <= u) {
    corner(D7, D8, u, l);
  } else {
    corner(D7, D4, l, u);
  }
}

void BG_SetAimDirection(DObj* obj, int dirNode, float magnitude, float weight) {
  if (!dirNode) return;
  // The magnitude is used as the animation time below the direction node, so a stronger aim shows
  // a later point of the aim animation. A direction without weight keeps the time it had.
  if (weight > 0.0f) XAnim_SetChildrenTime(obj->tree, dirNode, 0, magnitude);
  XAnim_SetGoalWeightBelow(obj, dirNode, 0, weight, 0.0f, 0.0f, 0, 0, false);
}

void BG_SetAimBlend(DObj* obj, float yaw, float scale, float down, float up, int rootSlot, int firstDirSlot) {
  const PlayerAnimScriptData* data = Data();
  const int root = data->nodeIndices[rootSlot];
  if (!root || !XAnim_GetInfoForAnim(obj->tree, root)) return;
  // A branch that has fully faded out is cleared and left alone; one still fading has weight left
  // and goes on following the view.
  if (XAnim_GetWeight(obj->tree, root) == 0.0f && XAnim_GetGoalWeight(obj->tree, root) == 0.0f) {
    XAnim_ClearGoalWeight(obj->tree, root, 0.0f);
    return;
  }
  // Positive yaw is to the left. The share saturates at scale: yaw 35 gives 0.5 with scale 70 but
  // 1 with scale 30.
  const float left = yaw >= 0.0f ? std::min(yaw / scale, 1.0f) : 0.0f;
  const float right = yaw < 0.0f ? std::min(-yaw / scale, 1.0f) : 0.0f;
  float magnitude[8];
  float weight[8];
  BG_ComputeAimWeights(down, left, right, up, magnitude, weight);
  // Writes all eight directions, including those at zero, so that a direction used last frame
  // loses its weight.
  for (int d = 0; d < 8; d++) BG_SetAimDirection(obj, data->nodeIndices[firstDirSlot + d], magnitude[d], weight[d]);
}

void BG_UpdateAimBlends(int clientNum, ClientInfo* ci, const EntityState* es) {
  (void)clientNum;
  DObj* obj = ModelOf(ci, es);
  if (!obj || !ci->legs.animation) return;
  const bool beam = (ci->conditions[ANIM_COND_WEAPONCLASS] & kWeaponClassBeam) != 0;
  const float yaw = AngleWrap(ci->torso.yaw - ci->legs.yaw);
  // BG_PlayerAngles stores the torso pitch doubled except for the beam class, so it is halved here
  // to get back to view degrees. The two functions must change together.
  const float p = beam ? ci->torso.pitch : ci->torso.pitch * 0.5f;
  const float range = beam ? 85.0f : 70.0f;
  float down = 0.0f;
  float up = 0.0f;
  if (p <= 90.0f) {
    down = std::min(p / range, 1.0f);
  } else {
    // Upward pitch wraps below 360 before the halving. A view 35 degrees up is stored as 290,
    // halves to 145, and 180 - 145 = 35 gives a share of 0.5 at range 70. The beam pitch isn't
    // doubled and so counts back from 360.
    up = std::min(((beam ? 360.0f : 180.0f) - p) / range, 1.0f);
  }
  BG_SetAimBlend(obj, yaw, 70.0f, down, up, PANIM_NODE_STNDRD_AIM, PANIM_NODE_STNDRD_AIM_DIR);
  BG_SetAimBlend(obj, yaw, 30.0f, down, up, PANIM_NODE_STRAFE_AIM, PANIM_NODE_STRAFE_AIM_DIR);
}

// Works out which animation of the idle cycle is due, and how far in, purely from the client
// number, the idle and the module's animation time. No progress is stored, so equal inputs give
// equal results.
void BG_ChooseIdleTwitch(int clientNum, const ClientInfo* ci, uint32_t idle, uint32_t* outAnim, float* outFraction) {
  (void)ci;
  const PlayerAnimScriptData* data = Data();
  const PlayerAnim* record = BG_GetAnimationForIndex(idle);
  float idleLength = AnimLength(idle);
  // Keeps idleLength - 0.1 above zero, since it serves as the fmod divisor below.
  if (idleLength <= 0.1f) idleLength = 1.0f;
  // Seconds, shifted by 12.345 for each client number so that players sharing an idle don't move
  // in step. Client -1 gets no shift.
  double t = ((clientNum + 1) * 12345.0 + Times().animTime) * 0.001;
  *outAnim = Index(idle);
  if (!record->idleTwitchSet) {
    t = std::fmod(t, idleLength - 0.1);
    *outFraction = static_cast<float>(t / idleLength);
    return;
  }
  const IdleTwitchSet& set = data->twitchSets[record->idleTwitchSet - 1];
  t = std::fmod(t, set.cycleTime > 0.0f ? set.cycleTime : 1.0f);
  // The seed doesn't depend on time, so the twitch order comes out the same on each call. Adding
  // time here would make the choice jump from frame to frame.
  uint32_t seed = static_cast<uint32_t>(clientNum * 7) + Index(idle);
  for (int i = 0; i < 4; i++) BG_AdvanceSeed(&seed);
  bool used[ANIM_MAX_TWITCHES] = {};
  int remaining = set.count;
  // Walks the cycle as idle, twitch, idle, twitch, using each twitch once. Time left over after
  // the last twitch goes to the idle, whose fraction is capped at 1.
  while (remaining > 0) {
    if (t < idleLength - 0.1) break;
    // Each part ends 0.1 s before its full length. With an idle of 2.1 s and a twitch of 3.1 s, t
    // = 4 leaves 2 after the idle, which is below 3, so the twitch shows at 2 / 3.1, about 0.65.
    t -= idleLength - 0.1;
    // k counts unused entries only: with entry 0 used and k = 1, the pick is entry 2. It must be
    // below remaining for the scan to stop on an entry.
    int k = BG_SeededRandomInt(0, remaining, &seed);
    int pick = 0;
    for (; pick < set.count; pick++) {
      if (used[pick]) continue;
      if (k-- == 0) break;
    }
    used[pick] = true;
    remaining--;
    const uint32_t twitch = static_cast<uint32_t>(set.anims[pick]);
    float length = AnimLength(twitch);
    if (length <= 0.0f) length = 1.0f;
    if (t < length - 0.1) {
      *outAnim = twitch;
      *outFraction = static_cast<float>(t / length);
      return;
    }
    t -= length - 0.1;
  }
  *outAnim = Index(idle);
  *outFraction = static_cast<float>(std::min(t / idleLength, 1.0));
}

// Starts newAnim on one half and fades out the old one; index 0 just stops the half. Returns true
// only when an animation was started. Without a model it returns before changing lerp, so the same
// change is attempted again next update.
bool BG_SetLerpFrameAnimation(int clientNum, ClientInfo* ci, AnimLerpState* lerp, uint32_t newAnim,
                              const EntityState* es) {
  DObj* obj = ModelOf(ci, es);
  if (!obj) return false;
  PlayerAnimScriptData* data = Data();
  const uint32_t oldAnim = lerp->animation;
  const PlayerAnim* oldRecord = lerp->record;
  const bool legs = IsLegs(ci, lerp);
  lerp->animation = newAnim;
  const uint32_t n = Index(newAnim);
  if (n >= data->numAnimations) {
    Com_Error(ERR_DROP, "\x1f" "Player animation index out of range (%i): %i", clientNum, static_cast<int>(n));
  }
  const PlayerAnim* record = nullptr;
  bool sameSync = false;
  if (n) {
    record = &data->animations[n];
    lerp->record = record;
    // 0xFFFF marks a record without its own blend time; -1 lets any time from ChooseBlendTime win.
    lerp->blendTime = record->blendTime == 0xFFFF ? -1 : record->blendTime;
    if (legs && oldAnim && !BG_IsTransitionAnim(n) && !BG_IsTransitionAnim(oldAnim) &&
        (BG_IsCrouchedAnim(oldAnim) != BG_IsCrouchedAnim(n) || BG_IsProneAnim(oldAnim) != BG_IsProneAnim(n))) {
      // Must be set before ChooseBlendTime below, which reads it for this very start.
      ci->stanceChangeTime = Times().animTime + 400;
    }
    sameSync = oldRecord && record->syncGroup && record->syncGroup == oldRecord->syncGroup;
  } else {
    lerp->record = nullptr;
    lerp->blendTime = 200;
  }
  // The first legs animation has nothing to blend from, so it appears at once.
  if (legs && !oldRecord) {
    lerp->blendTime = 0;
  } else {
    lerp->blendTime = ChooseBlendTime(ci, lerp, record, oldRecord, oldAnim, sameSync, es, obj);
  }
  const float blend = static_cast<float>(lerp->blendTime) * 0.001f;
  XAnimTree* tree = obj->tree;
  const int o = static_cast<int>(Index(oldAnim));
  float phase = 0.0f;
  if (record && record->speed != 0.0f && (record->flags & PANIM_LOOPING) && oldRecord && oldRecord->speed != 0.0f &&
      (oldRecord->flags & PANIM_LOOPING)) {
    // Going from one moving loop to another continues at the same fraction of the cycle, which
    // keeps the stride from restarting.
    phase = XAnim_GetTime(tree, o);
  }
  if (sameSync) phase = XAnim_GetTime(tree, o);
  const float oldTime = oldRecord ? XAnim_GetTime(tree, o) : 0.0f;
  if (oldRecord) XAnim_ClearGoalWeight(tree, o, blend);
  const int root = data->nodeIndices[PANIM_NODE_ROOT];
  const int torsoNode = data->nodeIndices[PANIM_NODE_TORSO];
  const int legsNode = data->nodeIndices[PANIM_NODE_LEGS];
  if (n) {
    const int node = static_cast<int>(n);
    if (!legs) {
      ci->modelsFollowTorso = 0;
      ci->rebuildModels = 1;
    }
    if (record->flags & PANIM_DEATH) {
      if (record->flags & PANIM_LOOPING) Com_Error(ERR_DROP, "\x1f" "death animation '%s' is looping", record->name);
      if (es->eFlags & 0x100000) {
        XAnim_SetGoalWeightAndParentsUpTo(obj, node, root, 1.0f, blend, 1.0f, 0, record->eventClass, false);
        if (oldRecord && oldRecord->linkedAnim == n) {
          const float length = AnimLength(n);
          // Carries seconds rather than the fraction over to the linked death animation: 0.5 of a
          // 2 s animation is 1 s, which is 0.25 of a 4 s one.
          const float t = length > 0.0f ? oldTime * AnimLength(oldAnim) / length : 1.0f;
          XAnim_SetTime(tree, node, std::min(1.0f, t));
        }
      } else {
        // Shown at its last frame at once.
        XAnim_SetGoalWeightKnobAll(obj, node, root, 1.0f, 0.0f, 1.0f, 0, false);
        XAnim_SetTime(tree, node, 1.0f);
      }
    } else {
      // Its weight before this start: a new node only ever shows at the least weight.
      const bool wasOff = XAnim_GetWeight(tree, node) == 0.0f;
      XAnim_SetGoalWeightAndParentsUpTo(obj, node, root, 1.0f, blend, 1.0f, 0, record->eventClass, !legs);
      // A moving animation that still has weight keeps its own time, since setting it would make
      // the visible pose jump. Turns and synchronized animations take the phase even then.
      if ((record->speed != 0.0f && wasOff) || (record->flags & PANIM_TURN) || sameSync) {
        XAnim_SetTime(tree, node, phase);
      }
    }
    if (!legs) {
      SetNodeWeight(obj, torsoNode, 1.0f, blend, record->eventClass);
      // While a torso animation plays, the legs branch drops to a hundredth of the torso's weight;
      // stopping the torso gives the legs their full weight back.
      SetNodeWeight(obj, legsNode, 0.01f, blend, record->eventClass);
    }
  } else if (!legs) {
    SetNodeWeight(obj, torsoNode, 0.0f, blend, 0);
    SetNodeWeight(obj, legsNode, 1.0f, blend, 0);
  }
  UpdateAimSets(ci, lerp, oldRecord, obj, blend);
  return n != 0;
}

void BG_StoreReferenceFrame(const EntityState* es, AnimLerpState* lerp, const float* origin, const float* angles) {
  (void)es;
  // Without a complete frame the kept one is dropped, so the next update measures movement in
  // world space.
  if (!origin || !angles) {
    lerp->refKept = 0;
    return;
  }
  memcpy(lerp->refOrigin, origin, sizeof(lerp->refOrigin));
  memcpy(lerp->refAngles, angles, sizeof(lerp->refAngles));
  lerp->refKept = 1;
}

// Picks the animation to show, starts it if it changed, then fits its rate to the speed measured
// since the last update. Returns whether an animation was started.
bool BG_RunLerpFrameRate(int clientNum, ClientInfo* ci, AnimLerpState* lerp, uint32_t newAnim, const EntityState* es,
                         const float* refOrigin, const float* refAngles) {
  const bool legs = IsLegs(ci, lerp);
  bool chosen = false;
  float fraction = 0.0f;
  if (legs && Index(newAnim)) {
    const PlayerAnim* record = BG_GetAnimationForIndex(newAnim);
    if (record->flags & PANIM_IDLE) {
      uint32_t pick = 0;
      BG_ChooseIdleTwitch(clientNum, ci, newAnim, &pick, &fraction);
      // A twitch carries the opposite toggle to the idle's word. The word stays the same for as
      // long as the same twitch is picked, so the comparison below starts it once.
      if (pick != Index(newAnim)) newAnim = ((newAnim & ANIM_TOGGLE_BIT) ^ ANIM_TOGGLE_BIT) | pick;
      chosen = true;
    }
    record = BG_GetAnimationForIndex(newAnim);
    if (record->linkedAnim && ci->localMeleeVictim) {
      newAnim = ((newAnim & ANIM_TOGGLE_BIT) ^ ANIM_TOGGLE_BIT) | record->linkedAnim;
    }
  }
  bool started = false;
  // The second test starts an animation whose word is already stored but which has no record.
  if (newAnim != lerp->animation || (!lerp->record && Index(newAnim) != 0)) {
    started = BG_SetLerpFrameAnimation(clientNum, ci, lerp, newAnim, es);
  }
  const uint32_t n = Index(lerp->animation);
  if (!n) return started;
  DObj* obj = ModelOf(ci, es);
  if (!obj) return started;
  // A reference frame (the mover the player stands on) kept since the last update turns the
  // body with it, and carries the old position along before the distance is measured.
  const bool carried = refOrigin && refAngles && lerp->refKept;
  float turn = 0.0f;
  if (carried) {
    // Wrapped, so a mover going from 350 to 10 degrees turns the body by 20 and not by -340.
    turn = AngleWrap(refAngles[1] - lerp->refAngles[1]);
    lerp->yaw = Angle360(lerp->yaw + turn);
  }
  const PlayerAnim* record = lerp->record;
  const float* position = es->pos.trBase;
  const int32_t now = Times().time;
  // With no earlier time there is no distance to measure; that first update takes the other
  // branch, which stores the position and time to measure from.
  if (record && record->speed != 0.0f && lerp->lastRateTime && !(record->flags & PANIM_DEATH)) {
    // A repeated call at the same time would divide by zero below, so it keeps the last rate and
    // the stored position.
    if (now != lerp->lastRateTime) {
      float old[3] = {lerp->oldPosition[0], lerp->oldPosition[1], lerp->oldPosition[2]};
      if (carried) {
        const float radians = turn * (3.14159265358979f / 180.0f);
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        const float x = old[0] - lerp->refOrigin[0];
        const float y = old[1] - lerp->refOrigin[1];
        // Rotates the old position about the mover's old origin, then moves it to the new origin.
        // An offset of (10, 0) with a 90 degree turn becomes (0, 10), so a player merely carried
        // along measures no distance.
        old[0] = refOrigin[0] + x * c - y * s;
        old[1] = refOrigin[1] + x * s + y * c;
        old[2] += refOrigin[2] - lerp->refOrigin[2];
      }
      float d[3];
      for (int i = 0; i < 3; i++) d[i] = position[i] - old[i];
      const float distance = (record->flags & PANIM_CLIMB_MOVE) ? std::fabs(d[2])
                                                                : std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // Units per second: 10 units in 50 ms is 200.
      const float speed = distance / (static_cast<float>(now - lerp->lastRateTime) * 0.001f);
      const float played = XAnim_GetTime(obj->tree, static_cast<int>(n)) * AnimLength(n);
      lerp->rate = BG_GetAnimSpeedScale(speed, n, played);
      lerp->lastRateTime = now;
      memcpy(lerp->oldPosition, position, sizeof(lerp->oldPosition));
      BG_StoreReferenceFrame(es, lerp, refOrigin, refAngles);
    }
  } else {
    lerp->rate = ci->rateOverride ? ci->rateOverrideValue : 1.0f;
    lerp->lastRateTime = now;
    memcpy(lerp->oldPosition, position, sizeof(lerp->oldPosition));
    BG_StoreReferenceFrame(es, lerp, refOrigin, refAngles);
  }
  XAnim_SetRate(obj->tree, static_cast<int>(n), lerp->rate);
  // The time is set anew on each update, so an idle or twitch follows the shared clock and not its
  // own playback.
  if (chosen) XAnim_SetTime(obj->tree, static_cast<int>(n), fraction);
  return started;
}

// Updates the torso and legs yaw and the torso pitch that the aim blends read. It relies on the
// conditions and view angles in ci being current.
void BG_PlayerAngles(const EntityState* es, ClientInfo* ci) {
  const uint64_t moveType = ci->conditions[ANIM_COND_MOVETYPE];
  const bool beam = (ci->conditions[ANIM_COND_WEAPONCLASS] & kWeaponClassBeam) != 0;
  const uint32_t legsAnim = Index(ci->legsAnim);
  const uint32_t torsoAnim = Index(ci->torsoAnim);
  const PlayerAnim* legs = legsAnim < Data()->numAnimations ? &Data()->animations[legsAnim] : nullptr;
  const PlayerAnim* torso = torsoAnim < Data()->numAnimations ? &Data()->animations[torsoAnim] : nullptr;
  const bool idle = (legs && (legs->flags & PANIM_IDLE_TRANSITION)) || (moveType & ((1u << 1) | (1u << 2) | (1u << 3) | (1u << 18)));
  const bool torsoFixed =
      (legs && (legs->flags & PANIM_NO_PITCH_AIM)) || ((es->eFlags & 0x8) && torso && (torso->flags & PANIM_RELOAD));
  const bool mounted = (es->eFlags & 0x3800) != 0;
  const bool climbing = (moveType & ((1u << 14) | (1u << 15))) != 0;
  const bool mantling = (es->eFlags & 0x20000) != 0;
  const bool firing = ci->conditions[ANIM_COND_FIRING] != 0;
  const float viewYaw = Angle360(ci->viewAngles[1]);
  const float moving = DvarFloat(kSwingMovingDvar, 0.1f);
  const float idleSpeed = DvarFloat(kSwingIdleDvar, 0.4f);
  if (mounted || climbing || mantling || !idle || firing) {
    // A set flag makes BG_SwingAngle skip its tolerance test and step straight away.
    ci->torso.yawing = 1;
    ci->torso.pitching = 1;
  } else if (torsoFixed) {
    ci->torso.pitching = 1;
  }
  ci->legs.yawing = 1;
  // Torso yaw.
  float legsTarget = viewYaw;
  if (es->eFlags & 0x40000) {
    BG_SwingAngle(viewYaw, 0.0f, 90.0f, moving, &ci->torso.yaw, &ci->torso.yawing);
  } else if (climbing) {
    legsTarget = ci->bodyYaw;
    // The clamp of 0 puts the torso on the body yaw at once, with no visible swing.
    BG_SwingAngle(ci->bodyYaw, 0.0f, 0.0f, moving, &ci->torso.yaw, &ci->torso.yawing);
  } else if (beam) {
    ci->torso.yaw = viewYaw;
    ci->torso.yawing = 0;
  } else {
    const float clamp = mantling ? 90.0f : ((es->eFlags & 0x800000) ? 45.0f : 90.0f);
    BG_SwingAngle(viewYaw, 0.0f, clamp, moving, &ci->torso.yaw, &ci->torso.yawing);
  }
  // Legs yaw.
  if (beam) {
    ci->legs.yaw = viewYaw;
    ci->legs.yawing = 0;
  } else {
    float speed = idle ? idleSpeed : moving;
    if ((es->eFlags & 0x8) && torso && (torso->flags & PANIM_ACTION_EVENT)) speed = moving;
    BG_SwingAngle(legsTarget, 0.0f, 150.0f, speed, &ci->legs.yaw, &ci->legs.yawing);
  }
  // Comes after the swings so that it overrides them, the beam case included. Equal torso and legs
  // yaw leaves no sideways aim.
  if (mounted) {
    ci->torso.yaw = ci->legs.yaw = viewYaw;
  } else if (climbing) {
    ci->torso.yaw = ci->legs.yaw = ci->bodyYaw;
  }
  // Torso pitch.
  float pitch = ci->viewAngles[0];
  // Makes the pitch signed before it is doubled: 350 becomes -10, the target is -20, and it is
  // stored as 340. Doubling 350 directly would give the same direction only by way of the wrap.
  if (pitch > 180.0f) pitch -= 360.0f;
  const bool flat = torsoFixed || (es->eFlags & 0x40000) || mounted || climbing || mantling;
  if (beam) {
    ci->torso.pitch = Angle360(ci->viewAngles[0]);
    ci->torso.pitching = 0;
  } else {
    // The clamp is in doubled degrees too, so the torso trails the view pitch by at most 70 real
    // degrees.
    BG_SwingAngle(flat ? 0.0f : pitch * 2.0f, 0.0f, 140.0f, 0.15f, &ci->torso.pitch, &ci->torso.pitching);
  }
}

// The order matters: conditions feed the angles, the legs run before the torso, and the aim blends
// come last because they need the final yaw, pitch and aim nodes.
void BG_UpdatePlayerAnimation(int clientNum, const EntityState* es, ClientInfo* ci, const float* refOrigin,
                              const float* refAngles, int32_t time, bool torsoWaits, bool legsWaits, bool isServer) {
  DObj* obj = ModelOf(ci, es);
  BG_UpdateConditionsFromEntityState(es, ci);
  BG_PlayerAngles(es, ci);
  if (obj) {
    for (AnimLerpState* lerp : {&ci->legs, &ci->torso}) {
      // An animation with neither weight nor goal weight left no longer shows. Forgetting it lets
      // the same word start again further down.
      if (lerp->animation && XAnim_GetWeight(obj->tree, static_cast<int>(Index(lerp->animation))) == 0.0f &&
          XAnim_GetGoalWeight(obj->tree, static_cast<int>(Index(lerp->animation))) == 0.0f) {
        lerp->animation = 0;
        lerp->record = nullptr;
        lerp->blendTime = 150;
      }
    }
  }
  // Must follow the loop above, which may just have cleared the torso animation.
  if (ci->modelsFollowTorso && !ci->torso.animation) {
    ci->modelsFollowTorso = 0;
    ci->rebuildModels = 1;
  }
  // Waiting legs keep their current animation and rate until the start time is reached, but legs
  // without a record start regardless so that the player has a pose.
  if (!(legsWaits && time < ci->legsStartTime && ci->legs.record)) {
    if (BG_RunLerpFrameRate(clientNum, ci, &ci->legs, ci->legsAnim, es, refOrigin, refAngles) && !legsWaits &&
        time >= 1 && isServer) {
      ci->legsStartTime = time;
    }
  }
  if (torsoWaits && time < ci->torsoStartTime && ci->torso.record) {
    // The view has moved even though the torso waits, so the aim is still updated.
    BG_UpdateAimBlends(clientNum, ci, es);
    return;
  }
  if (BG_RunLerpFrameRate(clientNum, ci, &ci->torso, ci->torsoAnim, es, refOrigin, refAngles) && !torsoWaits &&
      time >= 1 && isServer) {
    ci->torsoStartTime = time;
  }
  BG_UpdateAimBlends(clientNum, ci, es);
}
