/*
 * Turns an entity's packed anim word into a playing animation, an aim overlay and bone controller
 * angles. The word names a class, a state and an anim; the class is an asset found through a net
 * const string, and the state's stored handles give the tree indices to play. Registration, which
 * passes those handle slots on, and the per-module tree lookup belong before playback, which reads
 * what they leave behind. Each update compares the word and start time with what the ClientInfo
 * last had applied, starts the animation if they differ, then eases the aim.
 */
#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_environment.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "database/db_registry.h"
#include "script/scr_animtree.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kModules = 2;
// Aim angle at which a direction reaches full deflection; larger angles are clamped.
constexpr float kAimRange = 70.0f;
// Share of the remaining distance an aim direction covers per update: after five updates 0.8^5,
// about 0.33, of the gap is left.
constexpr float kAimFollow = 0.2f;
// Aim sets hold one more handle than this: slot 0 is the root, slots 1 to 8 the directions.
constexpr int kAimDirections = 8;
constexpr uint16_t kClientNotifyId = 2;

// Overrides are shared by both modules, while the tree sets are kept per module. Static storage
// starts zeroed, so an untouched slot reads as no override or no tree.
struct AnimClassGlobals {
  const AnimClass* overrides[ANIM_CLASS_COUNT];
  const XAnimSet* sets[kModules][ANIM_CLASS_COUNT];
};
AnimClassGlobals s_animClass;

// A thread without a game context counts as the server game module.
uint8_t AC_Module() {
  const GameModuleContext* c = BG_GetThreadGameContext();
  return c ? c->module : GAME_MODULE_GAME;
}

// Tree handles are 8 bytes of which the low 16 bits are the tree index.
uint16_t AC_Handle(const uint8_t* handles, int i) {
  // Copied bytewise because the handle array is plain bytes with no alignment promise. The index
  // is the first two bytes on a little-endian machine.
  uint64_t h = 0;
  std::memcpy(&h, handles + 8 * i, sizeof(h));
  return static_cast<uint16_t>(h & 0xFFFF);
}

// Tolerates a missing class, group or state list and an index past the end, so callers need only
// test the result for null.
const AnimClassState* AC_State(const AnimClass* cls, uint32_t state) {
  if (!cls || !cls->group || !cls->group->states || state >= cls->group->stateCount) return nullptr;
  return &cls->group->states[state];
}

const AnimClassState* AC_EntityState(const AnimClass* cls, const EntityState* es) {
  return AC_State(cls, BG_AnimWordState(es->animWord));
}

// The tree name without a ".atr" ending; "multiplayer" for none.
void AC_TreeName(const AnimClass* cls, char* out, size_t size) {
  const char* name = cls->treeName ? SL_ConvertToString(cls->treeName) : "multiplayer";
  // strncpy leaves a full buffer unterminated, hence the explicit zero: a 64-byte buffer keeps at
  // most 63 characters. The cut is made at the first ".atr" found in what was kept.
  std::strncpy(out, name ? name : "multiplayer", size - 1);
  out[size - 1] = '\0';
  if (char* dot = std::strstr(out, ".atr")) *dot = '\0';
}

// A zero or empty name is skipped and leaves its handle slot as it was.
void AC_Register(const char* tree, uint32_t name, uint8_t* handle, uint8_t module) {
  const char* text = name ? SL_ConvertToString(name) : nullptr;
  if (text && *text) Scr_AddAnimReferenceByName(tree, text, handle, module);
}

// When the context supplies a model lookup its answer is final, even null; the ClientInfo's own
// model serves only where there is no such lookup.
DObj* AC_Model(const EntityState* es, const ClientInfo* ci) {
  const GameModuleContext* c = BG_GetThreadGameContext();
  if (c && c->entityModel) return c->entityModel(es->number);
  return ci->dobj;
}

// Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0.
float AC_Float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

}  // namespace

// An override wins over the asset. Otherwise the const string at this index names the asset; a bad
// index or an unset string gives null, so callers must expect classes to be absent.
const AnimClass* BG_GetAnimClassByIndex(int index) {
  if (index < 0 || index >= ANIM_CLASS_COUNT) return nullptr;
  if (s_animClass.overrides[index]) return s_animClass.overrides[index];
  const void* entry = nullptr;
  if (!g_bgEnvironment.netConstString(ANIM_CLASS_CONST_CATEGORY, static_cast<uint32_t>(index), &entry) || !entry)
    return nullptr;
  return static_cast<const AnimClass*>(DB_FindXAssetHeader(ASSET_TYPE_ANIMCLASS, static_cast<const char*>(entry), 0));
}

void BG_SetAnimClassForTest(int index, const AnimClass* animClass) {
  if (index >= 0 && index < ANIM_CLASS_COUNT) s_animClass.overrides[index] = animClass;
}

const AnimClass* BG_GetAnimClassForEntity(const EntityState* es) {
  if (!(es->animWord & ANIM_WORD_CLASS_ENTITY)) return nullptr;
  return BG_GetAnimClassByIndex(static_cast<int>(BG_AnimWordClass(es->animWord)));
}

// The first match wins; index is written only on success.
bool BG_FindAnimClassState(const AnimClass* cls, uint32_t name, int* index) {
  for (int i = 0; cls && cls->group && cls->group->states && i < cls->group->stateCount; ++i) {
    if (cls->group->states[i].name == name) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool BG_FindAnimClassStateAnim(const AnimClass* cls, int state, uint32_t alias, int* index) {
  // A negative state is refused before the cast, which would turn it into a huge unsigned index.
  const AnimClassState* s = state >= 0 ? AC_State(cls, static_cast<uint32_t>(state)) : nullptr;
  for (int i = 0; s && s->anims && i < s->animCount; ++i) {
    // Names lie in pairs: the alias searched for here, then the animation name that registration
    // uses.
    if (s->anims[2 * i] == alias) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Replaces bits 1 to 12 and keeps the others, so the class and its flag must be set separately.
// State takes 7 bits and anim 5: state 5 with anim 3 gives 10 + 768 = 0x30A. Larger values are cut
// to their low bits, so state 128 would be stored as 0.
void BG_SetAnimClassAnimWord(int state, int anim, EntityState* es) {
  es->animWord = (es->animWord & ~0x1FFEu) | ((static_cast<uint32_t>(state) & 0x7F) << 1) |
                 ((static_cast<uint32_t>(anim) & 0x1F) << 8);
}

bool BG_AnimClassStateHasFlags(const AnimClass* cls, const EntityState* es, uint8_t mask) {
  const AnimClassState* s = AC_EntityState(cls, es);
  return s && (s->flags & mask);
}

uint32_t BG_GetAnimClassStateNotify(const AnimClass* cls, const EntityState* es) {
  const AnimClassState* s = AC_EntityState(cls, es);
  return s ? s->notify : 0;
}

// Answers the tree index, or -1 when the word's state does not exist, has no handles or has fewer
// anims than the word asks for.
int BG_GetAnimClassEntityAnim(const AnimClass* cls, const EntityState* es) {
  const AnimClassState* s = AC_EntityState(cls, es);
  const uint32_t anim = BG_AnimWordAnim(es->animWord);
  if (!s || !s->handles || anim >= s->animCount) return -1;
  return AC_Handle(s->handles, static_cast<int>(anim));
}

int BG_GetAnimClassAnim(const EntityState* es) {
  const AnimClass* cls = BG_GetAnimClassForEntity(es);
  return cls ? BG_GetAnimClassEntityAnim(cls, es) : -1;
}

void BG_RegisterAnimClassAnims() {
  const uint8_t module = AC_Module();
  for (int c = 0; c < ANIM_CLASS_COUNT; ++c) {
    const AnimClass* cls = BG_GetAnimClassByIndex(c);
    if (!cls || !cls->group) continue;
    char tree[64];
    AC_TreeName(cls, tree, sizeof(tree));
    const AnimClassGroup* g = cls->group;
    for (int s = 0; g->states && s < g->stateCount; ++s) {
      AnimClassState& st = g->states[s];
      for (int a = 0; st.anims && st.handles && a < st.animCount; ++a) {
        AC_Register(tree, st.anims[2 * a + 1], st.handles + 8 * a, module);
      }
    }
    for (int i = 0; g->aimSets && i < g->aimSetCount; ++i) {
      AnimClassEntry& aim = g->aimSets[i];
      // The bound is inclusive: slot 0, the aim root, is registered along with the eight
      // directions.
      for (int k = 0; k <= kAimDirections; ++k) AC_Register(tree, aim.names[k], aim.handles + 8 * k, module);
    }
  }
}

void BG_FindAnimClassTrees() {
  const uint8_t module = AC_Module();
  for (int c = 0; c < ANIM_CLASS_COUNT; ++c) {
    const AnimClass* cls = BG_GetAnimClassByIndex(c);
    // Cleared before the class is tested, so a class that is gone does not keep the tree of an
    // earlier lookup.
    s_animClass.sets[module][c] = nullptr;
    if (!cls) continue;
    char tree[64];
    AC_TreeName(cls, tree, sizeof(tree));
    s_animClass.sets[module][c] = Scr_FindAnimTree(tree);
  }
}

// Entities without the class flag use the player animation tree. For the others the answer is null
// until BG_FindAnimClassTrees has run in the same module and found the tree.
const XAnimSet* BG_GetAnimSetForEntity(const EntityState* es) {
  const uint8_t module = AC_Module();
  if (!(es->animWord & ANIM_WORD_CLASS_ENTITY)) return BG_GetPlayerAnimModule(module)->tree;
  return s_animClass.sets[module][BG_AnimWordClass(es->animWord)];
}

// The entity state has no fields of its own for these: the start time travels in time2, the
// aim angles and an agent's rate as floats in the first type-data words.
int32_t BG_AnimClassStartTime(const EntityState* es) { return es->time2; }
void BG_SetAnimClassStartTime(EntityState* es, int32_t ms) { es->time2 = ms; }
float BG_AnimClassAimYaw(const EntityState* es) { return AC_Float(es->typeData[0]); }
float BG_AnimClassAimPitch(const EntityState* es) { return AC_Float(es->typeData[1]); }
// Only agents carry a rate in this word; every other entity type plays at normal speed.
float BG_AnimClassRate(const EntityState* es) { return es->eType == ET_AGENT ? AC_Float(es->typeData[2]) : 1.0f; }

// Where in the animation, from 0 up to but not including 1, a start elapsedMs ago has got to. With
// a length of 2 seconds, 2500 ms gives 1.25: a looping animation continues at 0.25, any other gets
// 0. The negated comparison also catches a NaN length, and a start time still ahead gives 0.
float BG_AnimClassStartFraction(int32_t elapsedMs, float length, bool looping) {
  if (!(length > 0.0f) || elapsedMs <= 0) return 0.0f;
  const float t = static_cast<float>(elapsedMs) * 0.001f / length;
  if (t < 1.0f) return t;
  return looping ? t - std::floor(t) : 0.0f;
}

void BG_AnimClassSetupAim(const AnimClass* cls, const EntityState* es, ClientInfo* ci, float blend) {
  DObj* dobj = AC_Model(es, ci);
  XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  if (!tree) return;
  // The old overlay is faded out even if the new state has no aim set. Zero in aimRoot means no
  // overlay is active, which is what makes BG_UpdateAnimClassAim skip the entity.
  if (ci->animClass.aimRoot) {
    XAnim_SetGoalWeight(dobj, ci->animClass.aimRoot, 0.0f, blend, 0.0f, 0, 0, false);
    XAnim_ClearChildGoalWeights(tree, ci->animClass.aimRoot, blend);
    ci->animClass.aimRoot = 0;
  }
  const AnimClassState* s = AC_EntityState(cls, es);
  if ((es->eFlags & ANIM_CLASS_AIM_OFF) || !s || !s->aimSet) return;
  const uint16_t root = AC_Handle(s->aimSet->handles, 0);
  XAnim_SetGoalWeight(dobj, root, 1.0f, blend, 0.0f, 0, 0, false);
  for (int k = 1; k <= kAimDirections; ++k) {
    XAnim_SetGoalWeightKnobAll(dobj, AC_Handle(s->aimSet->handles, k), root, 1.0f, blend, 0.0f, 0, false);
  }
  // Recorded last, once root and directions have their goals, so the next setup knows which root
  // to fade out.
  ci->animClass.aimRoot = root;
}

void BG_UpdateAnimClassAim(const AnimClass* cls, const EntityState* es, ClientInfo* ci) {
  DObj* dobj = AC_Model(es, ci);
  XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  const AnimClassState* s = AC_EntityState(cls, es);
  if (!tree || !ci->animClass.aimRoot || !s || !s->aimSet) return;
  const float yaw = BG_AnimClassAimYaw(es), pitch = BG_AnimClassAimPitch(es);
  // Each axis is split into two one-sided amounts, at most one of them above zero. A yaw of 35
  // gives left 0.5 and right 0; a yaw of -140 gives left 0 and right 1 after clamping.
  const float left = yaw >= 0.0f ? std::fmin(yaw / kAimRange, 1.0f) : 0.0f;
  const float right = yaw < 0.0f ? std::fmin(-yaw / kAimRange, 1.0f) : 0.0f;
  const float down = pitch >= 0.0f ? std::fmin(pitch / kAimRange, 1.0f) : 0.0f;
  const float up = pitch < 0.0f ? std::fmin(-pitch / kAimRange, 1.0f) : 0.0f;
  float magnitude[kAimDirections], weight[kAimDirections];
  BG_ComputeAimWeights(down, left, right, up, magnitude, weight);
  for (int k = 0; k < kAimDirections; ++k) {
    // The computed weights count from 0 but the handles from 1, because slot 0 is the root.
    BG_SetAnimClassAimDirection(dobj, AC_Handle(s->aimSet->handles, k + 1), magnitude[k], weight[k], kAimFollow);
  }
}

void BG_SetAnimClassAimDirection(DObj* dobj, int anim, float magnitude, float weight, float factor) {
  XAnimTree* tree = DObj_GetTree(dobj);
  const float t0 = XAnim_GetTime(tree, anim), w0 = XAnim_GetWeight(tree, anim);
  // The time is left alone while the direction has no weight and is to get none.
  if (weight > 0.0f || w0 > 0.0f) XAnim_SetTime(tree, anim, (1.0f - factor) * t0 + factor * magnitude);
  XAnim_SetGoalWeight(dobj, anim, (1.0f - factor) * w0 + factor * weight, 0.0f, 0.0f, 0, 0, false);
}

void BG_SetupAnimClassControllers(const AnimClass* cls, const DObj* dobj, const ClientInfo* ci,
                                  BoneControllerRecord* out) {
  out->angles = ci->animClass.controllerAngles;
  out->type = static_cast<uint16_t>(cls ? cls->controllerType : 0);
  static const char* const kBones[4] = {"back_low", "back_mid", "back_up", "pelvis"};
  for (int i = 0; i < 4; ++i) {
    // Each slot starts as "no bone", which is how it stays for other controller types, without a
    // model, or when the name or bone is not found.
    out->bones[i] = BG_CONTROLLER_NO_BONE;
    if (out->type != ANIM_CLASS_CONTROLLERS_PLAYER || !dobj) continue;
    const uint32_t name = SL_FindString(kBones[i]);
    uint8_t bone = 0;
    if (name && DObj_GetBoneIndex(dobj, name, &bone)) out->bones[i] = bone;
  }
}

// For a class without either controller type, out is not written at all; the caller must not read
// it then.
void BG_ComputeAnimClassControllerAngles(const AnimClass* cls, const PlayerControllerInput* in, float* out) {
  const int32_t type = cls ? cls->controllerType : 0;
  if (type == ANIM_CLASS_CONTROLLERS_PLAYER) {
    BG_ComputePlayerControllerAngles(in, out);
  } else if (type == ANIM_CLASS_CONTROLLERS_YAW) {
    for (int i = 0; i < BG_CONTROLLER_VALUE_COUNT; ++i) out[i] = 0.0f;
    // The yaw goes into the first value of the root angles' triple; the rest stay zero.
    out[BG_CTRL_ROOT_ANGLES * 3] = in->legsYaw;
  }
}

void BG_UpdateAnimClassControllers(const AnimClass* cls, const PlayerControllerInput* in, ClientInfo* ci,
                                   int32_t frameTime) {
  const int32_t type = cls ? cls->controllerType : 0;
  // Must come before the computation: for other types target would stay uninitialised and be eased
  // into the stored angles.
  if (type != ANIM_CLASS_CONTROLLERS_PLAYER && type != ANIM_CLASS_CONTROLLERS_YAW) return;
  float target[BG_CONTROLLER_VALUE_COUNT];
  BG_ComputeAnimClassControllerAngles(cls, in, target);
  BG_EaseControllerAngles(target, ci->animClass.controllerAngles, frameTime);
}

void BG_AnimClassStartAnimation(int, const AnimClass* cls, const EntityState* es, ClientInfo* ci, uint32_t flags) {
  DObj* dobj = AC_Model(es, ci);
  XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  if (!tree) return;
  const uint8_t module = AC_Module();
  const PlayerAnimModule* m = BG_GetPlayerAnimModule(module);
  const uint32_t classIndex = BG_AnimWordClass(es->animWord);
  const int32_t elapsed = m->times.animTime - BG_AnimClassStartTime(es);
  // The start time is still ahead. An animation of the same class keeps playing, and since nothing
  // is recorded, BG_UpdateAnimClassEntity still sees a difference and tries again on its next
  // call. A first start, a change of class or the early flag does not wait.
  if (elapsed < 0 && !(flags & ANIM_CLASS_START_EARLY) && ci->animClass.applied && ci->animClass.classIndex == classIndex) {
    return;
  }
  const AnimClassState* s = AC_EntityState(cls, es);
  const int anim = BG_GetAnimClassEntityAnim(cls, es);
  if (!s || anim < 0) return;
  const XAnimSet* set = XAnim_GetAnims(tree);
  // The handle comes from the class but the tree from the model, so the index is checked against
  // the set this tree was built from.
  if (anim >= XAnim_GetSize(set)) return;
  const float rate = BG_AnimClassRate(es);
  const float blend = (flags & ANIM_CLASS_START_NO_BLEND) ? 0.0f : s->blendTime;
  const bool restart = (flags & ANIM_CLASS_START_RESTART) || (s->flags & ANIM_CLASS_STATE_RESTART);
  const float t = BG_AnimClassStartFraction(elapsed, XAnim_GetLength(set, anim), XAnim_IsLooped(set, anim));
  XAnim_ClearGoalWeight(tree, 0, blend);
  // Only the client module passes a notify id; the server passes 0.
  XAnim_SetGoalWeightAndParents(dobj, anim, 1.0f, blend, rate, s->notify,
                                module == GAME_MODULE_CGAME ? kClientNotifyId : 0, restart);
  // Without a restart the computed start fraction is not applied.
  if (restart) XAnim_SetTime(tree, anim, t);
  BG_AnimClassSetupAim(cls, es, ci, blend);
  ci->clearTree = 0;
  // Reached only after a real start. Every early return above leaves the old record, so a start
  // that failed for lack of a model or handle is retried by later updates.
  ci->animClass.classIndex = static_cast<uint16_t>(classIndex);
  ci->animClass.state = static_cast<uint16_t>(BG_AnimWordState(es->animWord));
  ci->animClass.anim = static_cast<uint16_t>(BG_AnimWordAnim(es->animWord));
  ci->animClass.startTime = BG_AnimClassStartTime(es);
  ci->animClass.applied = 1;
}

void BG_UpdateAnimClassEntity(int clientNum, const EntityState* es, ClientInfo* ci, uint32_t flags) {
  const AnimClass* cls = BG_GetAnimClassForEntity(es);
  if (!cls) return;
  const AnimClassClientInfo& last = ci->animClass;
  const bool same = last.applied && last.classIndex == BG_AnimWordClass(es->animWord) &&
                    last.state == BG_AnimWordState(es->animWord) && last.anim == BG_AnimWordAnim(es->animWord) &&
                    last.startTime == BG_AnimClassStartTime(es);
  DObj* dobj = AC_Model(es, ci);
  const XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  // A tree whose root is 0 has nothing playing, so it is started even if the word is unchanged.
  // Without a group or a tree there is nothing to start, and only a changed word or the force flag
  // leads to an attempt.
  const bool nothingToStart = !cls->group || !tree || tree->root;
  if ((flags & ANIM_CLASS_FORCE_RESTART_UPDATE) || !same || !nothingToStart) {
    BG_AnimClassStartAnimation(clientNum, cls, es, ci, flags);
  }
  // Runs on every update, not only after a start, since the aim angles change while the word stays
  // the same.
  BG_UpdateAnimClassAim(cls, es, ci);
}

void BG_RestartAnimClassEntity(int clientNum, const EntityState* es, ClientInfo* ci) {
  const AnimClass* cls = BG_GetAnimClassForEntity(es);
  // The three flags together ignore a start time still ahead, skip the blend and set the
  // animation's time from the elapsed time, so the pose is right at once instead of fading in.
  if (cls) BG_AnimClassStartAnimation(clientNum, cls, es, ci, ANIM_CLASS_START_EARLY | ANIM_CLASS_START_NO_BLEND | ANIM_CLASS_START_RESTART);
}
