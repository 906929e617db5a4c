/*
 * Places effects on entities and tags, and keeps bolted ones attached. The play functions turn a
 * tag or a given placement into a spawn request, and those that take a tag share FX_PlayOnTag.
 * FX_UpdateEffectBolt later reads the effect's bolt, finds the owner's placement again and moves
 * the effect, or kills or stops it and frees the bolt when the owner no longer matches. Entity
 * queries go through s_row, which can be replaced for all local clients at once.
 */
#include "fx/fx_bolt.h"

#include <cstring>

#include "bgame/bg_state.h"
#include "core/math/math_quat.h"
#include "fx/fx_client_game.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_spawn.h"
#include "fx/fx_update.h"

namespace {

constexpr uint8_t FX_ENTITY_TYPE_PLAYER = 1;
constexpr uint8_t FX_ENTITY_TYPE_AGENT = 18;
constexpr uint32_t FX_DEF_KEEP_VISIBLE_ON_LOCAL_PLAYER = 128;
constexpr int32_t FX_ENTITY_ALT_STATE = 2;
constexpr uint16_t FX_EFFECT_OWNER_ORIENTATION = 0x40;

// Never null, since the override turns null back into the client game's row, so callers use it
// untested.
const FxClientGameRow* s_row = &g_fxClientGame.row;

void FX_IdentityAxis(Mat33 axis) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axis[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace

const FxClientGameRow* FX_GetClientGameRow() { return s_row; }
void FX_OverrideClientGameRow(const FxClientGameRow* row) { s_row = row ? row : &g_fxClientGame.row; }

bool FX_GetTagPlacement(int localClient, int entity, int tag, float* origin, Mat33 axis) {
  // An ordinary entity must have a placement of its own before its bones are asked for; the bone
  // then overwrites it. World and higher numbers skip this step. The outputs may hold values even
  // when the result is false.
  if (entity < FX_ENTITY_WORLD && !s_row->entityPlacement(localClient, entity, origin, axis)) return false;
  if (tag >= 0) return s_row->boneWorldMatrix(localClient, entity, tag, origin, axis);
  if (entity == FX_ENTITY_WORLD) {
    std::memset(origin, 0, 3 * sizeof(float));
    FX_IdentityAxis(axis);
    return true;
  }
  // Ordinary entities were already placed by the first test, so only numbers above the world query
  // here.
  return entity < FX_ENTITY_WORLD || s_row->entityPlacement(localClient, entity, origin, axis);
}

uint32_t FX_GetEntityAltState(int localClient, int entityNum) {
  if (entityNum >= FX_ENTITY_WORLD) return 0;
  const EntityState* es = s_row->entityState(localClient, entityNum);
  // Reduced to 0 or 1 so it compares directly with the single bit kept in a bolt; a missing state
  // counts as 0.
  return es && (es->eFlags & FX_ENTITY_ALT_STATE) ? 1 : 0;
}

bool FX_DefFollowsBolt(const EffectDef* def) {
  const int count = FX_ElemDefCount(def);
  for (int i = 0; i < count; ++i) {
    const EffectElemDef& e = def->elems[i];
    // The frame is a field within the flags, so it is masked and compared whole. One such element
    // is enough to bolt the entire effect.
    if (e.type == FX_ELEM_TYPE_TRAIL || (e.flags & FX_ELEM_FRAME_MASK) == FX_ELEM_FRAME_EFFECT) return true;
  }
  return false;
}

// The tag spawn: at the tag's placement, bolted to it only when the effect follows its bolt.
static void FX_PlayOnTag(int localClient, const EffectDef* def, int32_t time, int entity, int tag,
                         int ownerNumber, int partNumber, bool optionBit, int followEntity, uint32_t release,
                         int receivingEntity, uint32_t value) {
  if (!def) return;
  float origin[3];
  Mat33 axis;
  // Without a placement nothing is queued, and the caller is not told.
  if (!FX_GetTagPlacement(localClient, entity, tag, origin, axis)) return;
  const bool bolted = FX_DefFollowsBolt(def);
  uint16_t flags = optionBit ? FX_REQUEST_KILL_ON_RELEASE : 0;
  // Marks special objects, 2048 to 2247, only when the effect will really be bolted.
  if (bolted && entity >= FX_SPECIAL_OBJECT_FIRST && entity < FX_SPECIAL_OBJECT_END)
    flags |= FX_REQUEST_SPECIAL_OBJECT;
  const int boltEntity = bolted ? entity : FX_BOLT_ENTITY_NONE;
  // A negative tag is stored as FX_BOLT_TAG_NONE, which FX_UpdateEffectBolt turns back into -1.
  const int boltTag = bolted && tag >= 0 ? tag : FX_BOLT_TAG_NONE;
  // An unbolted effect still starts at the tag's placement, but stays there. The request carries
  // only the tag's low eight bits: -1 becomes 255, the value FX_PlayEntityEffect passes for no
  // tag.
  FX_QueueSpawnRequest(FX_GetSystem(localClient), FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, receivingEntity,
                       value, release, def, time, origin, axis, boltEntity, boltTag, FX_HANDLE_NONE, 2047, false,
                       false, 0, 255, ownerNumber, partNumber, tag & 0xFF, flags, nullptr, 0, followEntity);
}

void FX_PlayEffectOnTag(int localClient, const EffectDef* def, int32_t time, int entity, int tag, bool optionBit,
                        int followEntity) {
  FX_PlayOnTag(localClient, def, time, entity, tag, 65535, 255, optionBit, followEntity, 1, -1, 0);
}

void FX_PlayEffectOnTagForPart(int localClient, const EffectDef* def, int32_t time, int entity, int tag,
                               int ownerNumber, int partNumber) {
  FX_PlayOnTag(localClient, def, time, entity, tag, ownerNumber, partNumber, false, 2047, 1, -1, 0);
}

void FX_PlayEntityEffectOnTag(int localClient, const EffectDef* def, int32_t time, int entity, int tag,
                              int receivingEntity, uint32_t value, int32_t stateCount) {
  // Names a receiving entity and passes release 0, where the two plain tag calls pass -1 and 1. A
  // positive stateCount sets the kill flag.
  FX_PlayOnTag(localClient, def, time, entity, tag, 65535, 255, stateCount > 0, 2047, 0, receivingEntity, value);
}

void FX_PlayEntityEffect(int localClient, const EffectDef* def, int32_t time, const float* origin,
                         const Mat33 axis, int receivingEntity, uint32_t value, int32_t stateCount) {
  if (!def) return;
  // The caller supplies the placement and no bolt entity is given, so the effect does not follow
  // the receiving entity.
  FX_QueueSpawnRequest(FX_GetSystem(localClient), FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, receivingEntity,
                       value, 0, def, time, origin, axis, FX_BOLT_ENTITY_NONE, FX_BOLT_TAG_NONE, FX_HANDLE_NONE,
                       2047, false, false, 0, 255, 65535, 0, 255,
                       stateCount > 0 ? FX_REQUEST_KILL_ON_RELEASE : uint16_t{0}, nullptr, 0, 2047);
}

void FX_UpdateOwnerHidden(int localClient, FxEffect* effect, int entityNumber) {
  const EntityState* es = entityNumber < FX_ENTITY_WORLD ? s_row->entityState(localClient, entityNumber) : nullptr;
  // Only players and agents can hide an effect; for any other owner, or one without a state, the
  // bit is cleared.
  if (!es || (es->eType != FX_ENTITY_TYPE_PLAYER && es->eType != FX_ENTITY_TYPE_AGENT)) {
    effect->status.fetch_and(~FX_STATUS_VISIBLE);
    return;
  }
  // Read from the client game itself and not from s_row, so an overridden row does not change it.
  const PlayerState* ps = g_fxClientGame.predictedPlayerState(localClient);
  bool hidden;
  // Effects flagged this way stay shown on the local player even when that player's model is not
  // in the scene. Without a predicted state the scene test decides, and a null clientModelInScene
  // hides nothing.
  if ((effect->def->flags & FX_DEF_KEEP_VISIBLE_ON_LOCAL_PLAYER) && ps && ps->clientNum == es->clientNum)
    hidden = false;
  else
    hidden = s_row->clientModelInScene && !s_row->clientModelInScene(localClient, es->clientNum);
  // The bit is set when the owner is hidden and cleared otherwise, so go by this test and not by
  // the bit's name.
  if (hidden) effect->status.fetch_or(FX_STATUS_VISIBLE);
  else effect->status.fetch_and(~FX_STATUS_VISIBLE);
}

void FX_UpdateEffectBolt(EffectSystem* system, FxEffect* effect) {
  if (effect->boltIndex == FX_HANDLE16_NONE) return;
  FxBolt& bolt = system->bolts[effect->boltIndex];
  // The packed word holds the entity in bits 0 to 11, the alternate state in bit 12 and the tag in
  // bits 13 to 23. Entity 5, state 1 and tag 3 pack to 5 + 4096 + 24576 = 28677.
  const int entity = static_cast<int>(bolt.packed & 0xFFF);
  if (entity == FX_BOLT_ENTITY_NONE) return;
  const int localClient = system->localClientNum;
  FX_UpdateOwnerHidden(localClient, effect, entity);
  float origin[3];
  Mat33 axis;
  bool found;
  // Set only when an entity bolt loses its entity, which kills the effect; a tag that cannot be
  // found only stops it, unless the kill flag is set.
  bool ownerMissing = false;
  if (effect->flags & FX_EFFECT_BOLTED_TO_ENTITY) {
    found = s_row->entityPlacement(localClient, entity, origin, axis);
    ownerMissing = !found;
  } else {
    const int tag = static_cast<int>((bolt.packed >> 13) & 0x7FF);
    found = FX_GetTagPlacement(localClient, entity, tag == FX_BOLT_TAG_NONE ? -1 : tag, origin, axis);
  }
  // Finding the owner is not enough: if its state bit differs from the one in the bolt, the effect
  // is let go too.
  if (found && FX_GetEntityAltState(localClient, entity) == ((bolt.packed >> 12) & 1)) {
    FxFrame owner;
    Math_AxisToQuat(axis, owner.quat);
    std::memcpy(owner.origin, origin, sizeof(owner.origin));
    // Tag bolts, and entity bolts with the orientation flag, take the owner's rotation. Other
    // entity bolts follow in position only and keep their current rotation.
    if (!(effect->flags & FX_EFFECT_BOLTED_TO_ENTITY) || (effect->flags & FX_EFFECT_OWNER_ORIENTATION)) {
      FX_ComposePlacements(&bolt.relative, &owner, &effect->current);
    } else {
      FX_TransformPoint(&owner, bolt.relative.origin, effect->current.origin);
    }
    // Squared length of the sum of the two rotations: 4 when they are equal unit quaternions, 0
    // when one is the negative of the other.
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
      const float s = effect->current.quat[k] + effect->previous.quat[k];
      sum += s * s;
    }
    // Opposite quaternions are one rotation: interpolating between them would spin the effect.
    if (sum < 1.0e-6f) std::memcpy(effect->previous.quat, effect->current.quat, sizeof(effect->previous.quat));
    return;
  }
  FX_MarkStopping(system, effect);
  // The request's kill flag is tested on the effect's own flags, so the two sets must keep this
  // bit in common.
  if ((effect->flags & FX_REQUEST_KILL_ON_RELEASE) || ownerMissing)
    FX_KillEffect(system, effect, FX_EffectToHandle(system, effect), false);
  else
    FX_StopEffect(system, effect);
  // Freed last; the bolt reference taken above must not be used after this.
  FX_FreeBolt(system, effect);
}
