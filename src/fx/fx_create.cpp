/*
 * Turns queued spawn requests into effects and fills them with elements. FX_ProcessPendingRequests
 * takes the pending chain, FX_CreateEffect claims a ring slot and an optional bolt for each
 * request, and the spawn functions then walk the definition's looping and one-shot elements.
 * FX_SpawnElem either hands an element on (a child effect goes back to the request queue, marks
 * and near sounds leave at once) or takes a pool slot and links it to the effect. Pools are free
 * lists of indices, while most handles are an index times a scale. Live elements and trail points
 * each hold a reference on their effect.
 */
#include "fx/fx_create.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/math/math_quat.h"
#include "core/platform/sys_thread.h"

#include "core/config/dvar.h"
#include "fx/fx_bolt.h"
#include "fx/fx_draw.h"
#include "fx/fx_dvars.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_move.h"
#include "fx/fx_order.h"
#include "fx/fx_particle_sim.h"
#include "fx/fx_physics.h"
#include "fx/fx_trail.h"
#include "sound/snd_alias.h"
#include "sound/snd_helpers.h"
#include "fx/fx_motion.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/fx_vector_field.h"
#include "fx/marks/fx_mark_place.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int32_t FX_SOUND_LEAD_MS = 200;
// Sounds of effects restarted after a reload or a time rewind were heard already.
std::atomic<bool> s_restartingCollected{false};

bool FX_HasEventEffect(const EffectElemDef& e) { return e.effects[0] || e.effects[1] || e.effects[2]; }

// r16 x (range + 1) >> 16 without overflow for any stored range.
uint32_t FX_ScaledRange(uint32_t r16, uint32_t range) {
  // The result runs from 0 to range inclusive. With range 99, r16 32768 gives 50 and 65535 gives
  // 99; range 0 gives 0.
  return static_cast<uint32_t>((uint64_t{r16} * (uint64_t{range} + 1)) >> 16);
}

bool FX_DefHasSpotLight(const EffectDef* def) {
  const int n = FX_ElemDefCount(def);
  for (int i = 0; i < n; ++i)
    if (def->elems[i].type == FX_ELEM_TYPE_SPOT_LIGHT) return true;
  return false;
}

// The caller reads next out of the head slot, so it must have checked the head against
// FX_HANDLE_NONE first. The slot's link is read before the slot is overwritten.
uint32_t FX_PopFree(uint32_t* head, uint32_t next) {
  const uint32_t index = *head;
  *head = next;
  return index;
}

}  // namespace

// Picks which of the effect's firstElem lists an element joins. Spot lights would get 1 here, but
// FX_SpawnElem keeps them on a list of their own and does not ask for them.
int FX_ElemListForType(uint8_t type) {
  if (type <= FX_ELEM_TYPE_PARTICLE_SIM_ANIM) return 0;
  if (type == FX_ELEM_TYPE_PARTICLE_CLOUD || type == FX_ELEM_TYPE_SPARK_CLOUD) return 2;
  return 1;
}


// Creates an effect for each pending request and returns how many handles were appended to outList
// from outStart on. A null outList creates the effects without listing them.
int FX_ProcessPendingRequests(EffectSystem* system, int recordNew, uint32_t* outList, int outStart) {
  int appended = 0;
  for (int32_t index = FX_TakePendingRequests(system); index >= 0;) {
    FxSpawnRequest* r = &system->requests[index];
    // Read now, because the request is given back before the loop moves on and its link may then
    // be reused.
    const int32_t next = r->next;
    FxEffect* effect = FX_CreateEffect(system, recordNew, r);
    if (effect) {
      const uint32_t handle = FX_EffectToHandle(system, effect);
      // Listed are only effects that have already started, and none while updates are suspended.
      // One that starts later is created all the same.
      if (outList && !(system->flags.load() & FX_SYSTEM_UPDATES_SUSPENDED) && r->startTime <= system->time &&
          outStart + appended < FX_EFFECT_LIMIT) {
        outList[outStart + appended++] = handle;
        // The list stays ended by FX_HANDLE_NONE after each append, unless it is full to the last
        // entry.
        if (outStart + appended < FX_EFFECT_LIMIT) outList[outStart + appended] = FX_HANDLE_NONE;
      }
      // Gives up the creator's reference for a caller that keeps no handle. It can be the last
      // one, which is why the references are looked at again below.
      if (r->release) FX_ReleaseEffect(system, effect);
      if (r->elemHandle != FX_HANDLE_NONE) {
        const uint32_t e = r->elemHandle / FX_ELEM_HANDLE_SCALE;
        // The request came from an element that wants this as its life effect. If the effect is
        // still referenced, the element takes a reference of its own and records the handle;
        // otherwise the waiting element is freed, provided its slot is in use.
        if (effect->status.load() & FX_STATUS_REF_MASK) {
          effect->status.fetch_add(1);
          system->elemMap[e][0] = static_cast<uint16_t>(handle);
        } else if (e < FX_ELEM_LIMIT && (system->elems[e].defIndex & FX_ELEM_IN_USE) &&
                   r->elemEffectHandle != FX_HANDLE_NONE) {
          FX_FreeElem(system, r->elemHandle, FX_EffectFromHandle(system, r->elemEffectHandle), r->elemEffectHandle,
                    static_cast<int>(r->elemListIndex));
        }
      }
      if (r->receivingEntity >= 0) {
        const FxClientGameRow* row = FX_GetClientGameRow();
        if (row->receiveEffect) {
          // The entity held the creator's reference of the effect it kept: replaced, it goes.
          const uint32_t replaced =
              row->receiveEffect(system->localClientNum, r->receivingEntity, r->receivedValue, handle);
          if (replaced != FX_HANDLE_NONE) FX_StopOrKillOne(system, FX_EffectFromHandle(system, replaced), false);
        }
      }
    } else {
      // With no effect made, the reference on the owner is released here, and an element that was
      // waiting for the effect is freed as well.
      if (r->ownerHandle != FX_HANDLE_NONE) FX_ReleaseEffect(system, FX_EffectFromHandle(system, r->ownerHandle));
      const uint32_t e = r->elemHandle / FX_ELEM_HANDLE_SCALE;
      if (r->elemHandle != FX_HANDLE_NONE && e < FX_ELEM_LIMIT && (system->elems[e].defIndex & FX_ELEM_IN_USE) &&
          r->elemEffectHandle != FX_HANDLE_NONE)
        FX_FreeElem(system, r->elemHandle, FX_EffectFromHandle(system, r->elemEffectHandle), r->elemEffectHandle,
                    static_cast<int>(r->elemListIndex));
    }
    FX_ReleaseSpawnRequest(system, index);
    index = next;
  }
  return appended;
}

// Builds one effect from a request, or returns null when the definition is missing or a limit is
// reached. The limits are tested before the ring slot is claimed, so a refusal leaves the ring
// untouched.
FxEffect* FX_CreateEffect(EffectSystem* system, int recordNew, const FxSpawnRequest* r) {
  const EffectDef* def = r->def;
  if (!def) return nullptr;
  // 1. spot-light limit
  const bool spotLight = FX_DefHasSpotLight(def);
  if (spotLight && system->spotLightCount >= FX_SPOT_LIGHT_LIMIT) {
    R_WarnRateLimited(FX_WARN_SPOT_LIGHT_LIMIT);
    return nullptr;
  }
  // 2. bolt
  uint32_t bolt = FX_HANDLE_NONE;
  if (r->boltEntity != FX_BOLT_ENTITY_NONE) {
    if (system->freeBolt == FX_HANDLE_NONE) {
      R_WarnRateLimited(FX_WARN_BOLT_LIMIT);
      return nullptr;
    }
    // The bolt is taken before the ring is known to have room, so the full-ring exit below has to
    // put it back.
    bolt = FX_PopFree(&system->freeBolt, system->bolts[system->freeBolt].nextFree);
  }
  // 3. ring full
  if (system->reserveActive - system->firstActive >= FX_EFFECT_LIMIT) {
    if (bolt != FX_HANDLE_NONE) {
      system->bolts[bolt].nextFree = system->freeBolt;
      system->freeBolt = bolt;
    }
    R_WarnRateLimited(FX_WARN_EFFECT_LIMIT);
    return nullptr;
  }
  // 4. slot at the reserve position
  const uint32_t handle = system->ring[system->reserveActive % FX_EFFECT_LIMIT];
  // Only the reserve end moves here. endActive follows once the fields are filled, so loops that
  // run up to endActive do not meet a half-built effect.
  system->reserveActive++;
  FxEffect* effect = FX_EffectFromHandle(system, handle);
  // 5. status and heads
  effect->def = def;
  // The low part of status counts references: a looping effect starts with two, any other with
  // one.
  effect->status.store(def->loopingLife ? FX_STATUS_LOOPING | 2 : 1);
  for (uint32_t& head : effect->firstElem) head = FX_HANDLE_NONE;
  effect->sortCursor = FX_HANDLE_NONE;
  effect->occlusionQuery = FX_HANDLE16_NONE;
  effect->occlusionVisibility = 1.0f;
  effect->restartFloat = 0;
  // 6. lighting
  effect->lighting[0] = effect->lighting[1] = effect->lighting[2] = 1.0f;
  // Sampling takes precedence: a definition with both flags gets sampled light and not the lit
  // status. With neither, the lighting stays at 1.
  if (def->flags & FX_DEF_SAMPLE_LIGHTING) FX_SampleSpawnLighting(r, effect->lighting);
  else if (def->flags & FX_DEF_LIT) effect->status.fetch_or(FX_STATUS_LIT);
  // 7. times, seed and keys
  effect->beginTime = effect->lastUpdateTime = r->startTime;
  effect->distanceTravelled = 0;
  // The seed is derived from the definition and the start time and cut to 16 bits; the elements'
  // random choices build on it.
  effect->randomSeed = static_cast<uint16_t>(FX_EffectSeed(def, r->startTime));
  effect->ownerNumber = r->ownerNumber;
  effect->partNumber = r->partNumber;
  effect->tagIndex = r->tagIndex;
  effect->levelId = r->levelId;
  effect->firstTrail = effect->firstParticleSim = effect->firstSpotLightElem = FX_HANDLE_NONE;
  effect->updateCount = 0;
  effect->frameStamp = 0;
  effect->vectorFieldCount = 0;
  effect->flags = 0;
  // This pushes trails and particle simulations onto the heads reset just above, and has to come
  // before the first spawn, which walks the trails.
  FX_AllocEffectCompanions(system, effect, def);
  // 8. spot-light slot
  if (spotLight) {
    effect->flags |= FX_EFFECT_SPOT_LIGHT;
    // The first empty slot takes the handle. Step 1 has already refused the effect if the count
    // stood at the limit.
    for (uint32_t& slot : system->spotLightEffects)
      if (slot == FX_HANDLE_NONE) {
        slot = handle;
        break;
      }
    system->spotLightCount++;
  }
  // 9. owner
  if (r->ownerHandle == FX_HANDLE_NONE) {
    // A top-level effect owns itself, so comparing owner with the effect's own handle tells the
    // two kinds apart. A child is counted on its owner in steps of FX_STATUS_CHILD, apart from the
    // plain references.
    effect->status.fetch_or(FX_STATUS_TOP_LEVEL);
    effect->owner = handle;
  } else {
    effect->owner = r->ownerHandle;
    FX_EffectFromHandle(system, r->ownerHandle)->status.fetch_add(FX_STATUS_CHILD);
  }
  // 10. bolt
  effect->boltIndex = FX_HANDLE16_NONE;
  if (bolt != FX_HANDLE_NONE) {
    FxBolt& b = system->bolts[bolt];
    // Entity in bits 0 to 11, alternate state at bit 12, tag from bit 13. Entity 5, state 1 and
    // tag 3 pack to 5 + 4096 + 24576 = 28677.
    b.packed = (r->boltEntity & 0xFFFu) | FX_GetEntityAltState(system->localClientNum, r->boltEntity) << 12 |
               ((r->boltTag & 0x7FFu) << 13);
    // Without a tag the effect rides the entity itself, and FX_ElemSpawnPlacement then puts nearly
    // all frame modes into the effect's frame.
    if (r->boltTag == FX_BOLT_TAG_NONE) effect->flags |= FX_EFFECT_BOLTED_TO_ENTITY;
    b.relative = r->boltRelative;
    effect->boltIndex = static_cast<uint16_t>(bolt);
  }
  // 11. placements, keys, trajectory, then the first elements
  effect->spawn = effect->current = effect->previous = r->spawn;
  effect->markTarget = static_cast<uint16_t>(r->markTarget);
  effect->followEntity = static_cast<uint16_t>(r->followEntity);
  effect->markOption = static_cast<uint8_t>(r->markOption);
  effect->drawOrder = r->drawOrder;
  // Only these request bits pass to the effect. They are or-ed in, because the spot-light and bolt
  // flags may have been set above.
  effect->flags |= r->flags & (FX_REQUEST_SPECIAL_OBJECT | FX_REQUEST_TRAJECTORY | FX_REQUEST_MARK_BIT_80 |
                               FX_REQUEST_MARK_BIT_100 | FX_REQUEST_KILL_ON_RELEASE | 0x40);
  effect->trajectory = r->trajectory;
  effect->trajectoryEndTime = r->trajectoryEndTime;
  effect->word4095 = 4095;
  // From here the effect is part of the active range; its elements are spawned afterwards.
  system->endActive = system->reserveActive;
  FX_SpawnInitialElems(system, recordNew, effect, handle);
  return effect;
}

// Gives the effect a trail for each trail element and a simulation for each particle-simulation
// element. When a pool is empty that companion is left out and the effect goes on without it.
void FX_AllocEffectCompanions(EffectSystem* system, FxEffect* effect, const EffectDef* def) {
  const int n = FX_ElemDefCount(def);
  for (int i = 0; i < n; ++i) {
    const EffectElemDef& e = def->elems[i];
    if (e.type == FX_ELEM_TYPE_TRAIL && system->freeTrail != FX_HANDLE_NONE) {
      const uint32_t t = FX_PopFree(&system->freeTrail, system->trails[system->freeTrail].next);
      FxTrail& trail = system->trails[t];
      // The new trail goes in front, so the list runs from the last trail definition to the first.
      // Its next field, a free-list index until now, holds a handle from here on.
      trail = {effect->firstTrail, FX_HANDLE_NONE, FX_HANDLE_NONE, static_cast<uint8_t>(i), 0, 0};
      effect->firstTrail = t * FX_TRAIL_HANDLE_SCALE;
    } else if (e.type == FX_ELEM_TYPE_PARTICLE_SIM && system->freeParticleSim != FX_HANDLE_NONE) {
      const uint32_t p = FX_PopFree(&system->freeParticleSim, system->particleSims[system->freeParticleSim].nextFree);
      FxParticleSim& sim = system->particleSims[p];
      sim = {};
      sim.defIndex = static_cast<uint8_t>(i);
      sim.next = effect->firstParticleSim;
      const FxParticleSimParams* params = FX_ParticleSimParams(&e);
      const uint32_t particles = params ? params->count : 0;
      // Rounded up to blocks of 64 particles: 64 need one block, 65 need two and 0 need none.
      uint32_t want = (particles + 63) / 64;
      if (want > FX_PARTICLE_SIM_MAX_BLOCKS) want = FX_PARTICLE_SIM_MAX_BLOCKS;
      // If the block pool runs dry the simulation keeps the blocks it got, so blockCount can be
      // less than the particle count calls for.
      while (sim.blockCount < want && system->freeParticleBlock != FX_HANDLE_NONE)
        sim.blocks[sim.blockCount++] = static_cast<uint16_t>(
            FX_PopFree(&system->freeParticleBlock, system->particleBlocks[system->freeParticleBlock].nextFree));
      // Stored as a plain index, unlike firstTrail, which is a scaled handle.
      effect->firstParticleSim = p;
    }
  }
}

// Serves new effects and those restarted after a rewind. Sorting comes last, when both kinds of
// elements are linked.
void FX_SpawnInitialElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle) {
  FX_SpawnLoopingElems(system, recordNew, effect, handle, false);
  FX_SpawnOneShotElems(system, recordNew, effect, handle, false);
  FX_SortNewElems(system, effect);
}

void FX_SpawnLoopingElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, bool fromCurrent) {
  const EffectDef* def = effect->def;
  const FxFrame* placement = fromCurrent ? &effect->current : &effect->spawn;
  // Looping definitions come first in elems, and the one-shot ones follow directly after them.
  const int looping = static_cast<int>(def->elemCounts[0]);
  for (int i = 0; i < looping; ++i) {
    // Trails are spawned from the effect's own trail list below, since each point has to be added
    // to its trail.
    if (def->elems[i].type == FX_ELEM_TYPE_TRAIL) continue;
    FX_SpawnElem(system, recordNew, effect, handle, i, placement, effect->beginTime, 0);
    FX_SetElemFollowOffset(system, effect, i);
  }
  for (uint32_t t = effect->firstTrail; t != FX_HANDLE_NONE;) {
    FxTrail* trail = &system->trails[t / FX_TRAIL_HANDLE_SCALE];
    if (trail->defIndex < looping) {
      FX_SpawnTrailElem(system, effect, handle, trail, placement, effect->beginTime, 0);
      // The trail starts with two points. For an effect begun at 1000 when the time is 1300, the
      // first lies at the spawn placement at 1000 and the second at the current placement at 1300;
      // otherwise both use the same placement and time.
      if (!fromCurrent && system->time > effect->beginTime)
        FX_SpawnTrailElem(system, effect, handle, trail, &effect->current, system->time, 0);
      else
        FX_SpawnTrailElem(system, effect, handle, trail, placement, effect->beginTime, 0);
    }
    t = trail->next;
  }
}

void FX_SpawnOneShotElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, bool fromCurrent) {
  const EffectDef* def = effect->def;
  const FxFrame* placement = fromCurrent ? &effect->current : &effect->spawn;
  const int first = static_cast<int>(def->elemCounts[0]);
  const int end = first + static_cast<int>(def->elemCounts[1]);
  // One random number serves all the one-shot definitions, so their burst sizes rise and fall
  // together. With words 4 and 3 and r16 32768, a burst has 4 + 2 = 6 elements.
  const uint32_t r16 = FX_Random16(effect->randomSeed, 19);
  for (int i = first; i < end; ++i) {
    const EffectElemDef& e = def->elems[i];
    if (e.type == FX_ELEM_TYPE_TRAIL) continue;
    // No burst can outgrow the element pool; a larger stored count is cut there.
    uint64_t count = uint64_t{e.spawnWords[0]} + FX_ScaledRange(r16, e.spawnWords[1]);
    if (count > FX_ELEM_LIMIT) count = FX_ELEM_LIMIT;
    for (uint32_t s = 0; s < count; ++s) {
      // The sequence number goes into the seed, which lets elements of one burst differ although
      // they share a begin time.
      FX_SpawnElem(system, recordNew, effect, handle, i, placement, effect->beginTime, s);
      FX_SetElemFollowOffset(system, effect, static_cast<int>(i));
    }
  }
}

bool FX_CullElemSpawn(const FxView* view, const EffectElemDef* e, const float* origin) {
  // Without a valid view everything is culled, whatever its distance.
  if (!view->valid) return true;
  if (e->cullFar != 0) {
    const float d[3] = {origin[0] - view->origin[0], origin[1] - view->origin[1], origin[2] - view->origin[2]};
    // The distance is measured from cullNear on, so cullFar is a span and not an absolute limit:
    // with 100 and 500, elements from 100 to 600 units away are kept. A cullFar of 0 turns the
    // test off, cullNear included.
    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - e->cullNear;
    if (dist < 0 || dist > e->cullFar) return true;
  }
  return false;
}

void FX_ElemSpawnPlacement(const FxEffect* effect, const EffectElemDef* e, const FxFrame* placement, uint32_t seed,
                           float* outOrigin, float* outVelocity) {
  uint32_t mode = e->flags & FX_ELEM_FRAME_MASK;
  // On an effect bolted to an entity, elements are stored relative to the effect, whatever frame
  // they ask for; only the offset-direction mode is left as it is.
  if ((effect->flags & FX_EFFECT_BOLTED_TO_ENTITY) && mode != FX_ELEM_FRAME_OFFSET_DIR) mode = FX_ELEM_FRAME_EFFECT;
  // The velocity graphs belong to the element motion, which is not built: elements start at rest
  // but for the velocity they inherit.
  outVelocity[0] = outVelocity[1] = outVelocity[2] = 0;
  if (mode == FX_ELEM_FRAME_OFFSET_DIR) {
    outOrigin[0] = outOrigin[1] = outOrigin[2] = 0;
    return;
  }
  // The spawn mode measures from where the effect began, the others from the placement passed in.
  const FxFrame* base = mode == FX_ELEM_FRAME_SPAWN ? &effect->spawn : placement;
  float origin[3];
  FX_GetElemSpawnOrigin(base, e, seed, origin);
  FX_AddElemSpawnOffset(base, e, seed, origin);
  // In the world mode the position is final. The modes below store it relative to the base.
  if (mode == FX_ELEM_FRAME_WORLD) {
    std::memcpy(outOrigin, origin, sizeof(origin));
    return;
  }
  FxElemFrame frame;
  std::memcpy(frame.origin, base->origin, sizeof(frame.origin));
  Quat_UnitToAxis(base->quat, frame.axis);
  // Turns the world position into the base's own axes. With an unturned base at (100, 0, 0), a
  // position of (110, 0, 0) is stored as (10, 0, 0).
  FX_InverseTransformPoint(&frame, origin, outOrigin);
}

void FX_SpawnChildEffect(EffectSystem* system, const FxEffect* effect, const EffectElemDef* e,
                         const FxFrame* placement, int32_t spawnTime, uint32_t seed) {
  const EffectVisual* v = FX_PickVisual(e, seed);
  if (!v || !v->effect) return;
  FxSpawnRequest child{};
  child.def = v->effect;
  child.spawn = *placement;
  // Spins the child about its forward axis by a random part of a full turn, drawn from the
  // element's seed so that the same seed gives the same roll.
  if (e->flags & FX_ELEM_CHILD_ROLL) {
    static const float forward[3] = {1, 0, 0};
    quat_t roll;
    Quat_FromAxisAngle(FX_RandomFloat(seed, 24) * 6.2831855f, forward, roll);
    Quat_Multiply(placement->quat, roll, child.spawn.quat);
  }
  child.boltRelative = {{0, 0, 0, 1}, {0, 0, 0}};
  child.startTime = spawnTime;
  // Every descendant is owned by its top-level effect.
  child.ownerHandle = effect->owner;
  child.markTarget = effect->markTarget;
  child.followEntity = effect->followEntity;
  child.markOption = effect->markOption;
  // Only these bits are inherited; the spot-light and bolt flags are worked out afresh when the
  // child is created.
  child.flags = effect->flags & (0x8 | 0x40 | 0x80 | 0x100 | 0x400);
  child.drawOrder = static_cast<uint8_t>(e->drawOrder);
  child.boltEntity = FX_BOLT_ENTITY_NONE;
  child.boltTag = FX_BOLT_TAG_NONE;
  child.ownerNumber = FX_HANDLE16_NONE;
  child.tagIndex = 255;
  child.levelId = 255;
  // The child rides the same entity and tag as its parent through a bolt of its own. The
  // alternate-state bit is not copied, as FX_CreateEffect asks for it again.
  if (effect->boltIndex != FX_HANDLE16_NONE) {
    const FxBolt& bolt = system->bolts[effect->boltIndex];
    if ((bolt.packed & 0xFFF) != FX_BOLT_ENTITY_NONE) {
      child.boltEntity = static_cast<uint16_t>(bolt.packed & 0xFFF);
      child.boltTag = static_cast<uint16_t>((bolt.packed >> 13) & 0x7FF);
      child.boltRelative = bolt.relative;
    }
  }
  // The child is only queued, so nested child definitions do not recurse through FX_CreateEffect.
  FX_QueuePreparedRequest(system, &child);
}

// Spawns one element of the definition, or none if it is culled, already over or short of a pool
// slot. The sequence number tells apart elements of the same definition and time.
void FX_SpawnElem(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, int elemDefIndex,
                  const FxFrame* placement, int32_t time, uint32_t sequence) {
  const EffectElemDef& e = effect->def->elems[elemDefIndex];
  // 1. spawn culling
  if (FX_DvarEnabled(FX_DVAR_HASH_SPAWN_CULL) && FX_CullElemSpawn(&system->cullView, &e, placement->origin)) return;
  // 2. spawn time and seed
  const uint32_t delayed = static_cast<uint32_t>(time) + e.delayBase;
  uint32_t spawnTime = delayed;
  if (e.delayRange) {
    // Two seeds are used: one from the undelayed time picks the random delay, and the seed for
    // everything else is then made from the delayed spawn time.
    const uint32_t s = FX_ElemSeed(sequence, effect->randomSeed, e.seedOffset, delayed);
    spawnTime += FX_ScaledRange(FX_Random16(s, 18), e.delayRange);
  }
  const uint32_t seed = FX_ElemSeed(sequence, effect->randomSeed, e.seedOffset, spawnTime);
  // 3. types without a live element
  if (e.type == FX_ELEM_TYPE_CHILD_EFFECT) {
    FX_SpawnChildEffect(system, effect, &e, placement, static_cast<int32_t>(spawnTime), seed);
    return;
  }
  if (e.type == FX_ELEM_TYPE_MARK) {
    FX_SpawnMarkElement(system->localClientNum, &e, placement, seed, effect->markTarget,
                        (effect->flags & FX_REQUEST_MARK_BIT_100) != 0, (effect->flags & FX_REQUEST_MARK_BIT_80) != 0,
                        effect->markOption);
    return;
  }
  // A sound due within 200 ms, or already due, is played now with its spawn time. At time 1000,
  // one due at 1150 is handed over at once and one due at 1300 becomes an element.
  if (e.type == FX_ELEM_TYPE_SOUND &&
      static_cast<int32_t>(spawnTime - static_cast<uint32_t>(system->time)) < FX_SOUND_LEAD_MS) {
    float origin[3];
    FX_GetElemSpawnOrigin(placement, &e, seed, origin);
    FX_AddElemSpawnOffset(placement, &e, seed, origin);
    FX_PlayElemSound(system, &e, seed, origin, static_cast<int32_t>(spawnTime));
    return;
  }
  // 4. already over
  if (!FX_HasEventEffect(e) && e.type != FX_ELEM_TYPE_VECTOR_FIELD) {
    // An element whose life has passed is not created: spawned at 1000 with a life of 500, it is
    // over at 1600. Elements with event effects skip this test, since dropping them here would
    // drop their effects too. The unsigned difference read as signed holds when the clock wraps.
    const uint32_t life = spawnTime + e.lifeBase + FX_ScaledRange(FX_Random16(seed, 17), e.lifeRange);
    if (static_cast<int32_t>(life - static_cast<uint32_t>(system->time)) <= 0) return;
  }
  // 5. the element
  if (system->freeElem == FX_HANDLE_NONE) {
    R_WarnRateLimited(FX_WARN_ELEM_LIMIT);
    return;
  }
  const uint32_t index = FX_PopFree(&system->freeElem, system->elems[system->freeElem].nextFree);
  // Each live element keeps its effect referenced, so this has to be matched by a release when the
  // element is freed.
  effect->status.fetch_add(1);
  FxElem& elem = system->elems[index];
  elem = {};
  // The in-use bit shares the byte with the definition index; other code tests it before trusting
  // an element handle.
  elem.defIndex = static_cast<uint8_t>(elemDefIndex | FX_ELEM_IN_USE);
  elem.sequence = static_cast<uint8_t>(sequence);
  elem.value255 = 255;
  elem.spawnTime = static_cast<int32_t>(spawnTime);
  elem.physImpact = FX_HANDLE_NONE;
  elem.nextFree = FX_HANDLE_NONE;
  // 6. occlusion query
  if (e.flags & FX_ELEM_NEEDS_OCCLUSION_QUERY) FX_AcquireOcclusionQuery(system, effect);
  // 7. placement; 8. inherited velocity
  FX_ElemSpawnPlacement(effect, &e, placement, seed, elem.origin, elem.velocity);
  const int32_t elapsed = system->time - effect->lastUpdateTime;
  // With no time elapsed there is no speed to inherit, and the test also keeps the division below
  // from dividing by zero.
  if (elapsed >= 1) {
    // Bits 9 to 12 of flags2 give the inherited share in fifteenths. An effect that moved 10 units
    // in 50 ms has a speed of 200, and a share of 3 passes on 40.
    const float share = ((e.flags2 >> 9) & 15) / 15.0f;
    for (int k = 0; k < 3; ++k)
      elem.velocity[k] += (effect->current.origin[k] - effect->previous.origin[k]) * 1000.0f / elapsed * share;
  }
  // 9. lists
  const uint32_t elemHandle = index * FX_ELEM_HANDLE_SCALE;
  uint32_t* head = e.type == FX_ELEM_TYPE_SPOT_LIGHT ? &effect->firstSpotLightElem : &effect->firstElem[FX_ElemListForType(e.type)];
  // New elements go to the front of their list, and the old head is linked back to them. This
  // precedes the companions, so that FX_FreeElem can take a failed element out of the list again.
  system->elemPrev[index] = FX_HANDLE_NONE;
  system->elemNext[index] = *head;
  if (*head != FX_HANDLE_NONE) system->elemPrev[*head / FX_ELEM_HANDLE_SCALE] = elemHandle;
  *head = elemHandle;
  // 10. per-type companions
  if (e.type == FX_ELEM_TYPE_SPARK_CLOUD) {
    if (system->freeStateBlock == FX_HANDLE_NONE) {
      FX_FreeElem(system, elemHandle, effect, handle, e.type == FX_ELEM_TYPE_SPOT_LIGHT ? -1 : FX_ElemListForType(e.type));
      return;
    }
    const uint32_t b = FX_PopFree(&system->freeStateBlock, system->stateBlocks[system->freeStateBlock].nextFree);
    // What elemMap's first entry means depends on the element: a state block for a spark cloud, an
    // effect handle for an element with a life effect.
    system->elemMap[index][0] = static_cast<uint16_t>(b);
    system->stateBlocks[b].first = system->stateBlocks[b].count = 0;
  } else if (e.type == FX_ELEM_TYPE_MODEL) {
    system->elemMap[index][0] = 0;
    if ((e.flags & FX_ELEM_PHYSICS) &&
        !FX_CreatePhysicsModel(system, effect, &elem, &e, placement, seed, static_cast<int32_t>(spawnTime))) {
      FX_FreeElem(system, elemHandle, effect, handle, FX_ElemListForType(e.type));
      return;
    }
  } else if (e.type == FX_ELEM_TYPE_PARTICLE_SIM) {
    if (!FX_AttachParticleSim(system, effect, &elem, elemHandle, &e, seed)) {
      FX_FreeElem(system, elemHandle, effect, handle, FX_ElemListForType(e.type));
      return;
    }
  } else if (e.type == FX_ELEM_TYPE_VECTOR_FIELD) {
    Mat33 axis;
    Quat_ToAxis(placement->quat, axis);
    // Without a field the element stays, pushing nothing, and spawns nothing further.
    if (!FX_SpawnVectorFieldElem(&e, seed, placement->origin, axis, elemHandle)) return;
  }
  // 11. a life effect follows the element
  if ((e.flags & 0x80000000u) && e.effects[2]) {
    // The life effect does not exist yet. FX_ProcessPendingRequests writes its handle here once it
    // has been created.
    system->elemMap[index][0] = FX_HANDLE16_NONE;
    Mat33 axis;
    Quat_ToAxis(placement->quat, axis);
    float origin[3];
    std::memcpy(origin, placement->origin, sizeof(origin));
    // The element, its effect and its list go along, because they are needed to free the element
    // should the life effect fail.
    FX_PlayLifeEffect(system->localClientNum, e.effects[2], static_cast<int32_t>(spawnTime), elemHandle, handle,
                      static_cast<uint32_t>(FX_ElemListForType(e.type)), effect->owner, origin, axis);
  }
  // 12. new-element record
  FX_AddNewElem(system, recordNew, handle, elemHandle);
}

void FX_AcquireOcclusionQuery(EffectSystem* system, FxEffect* effect) {
  // One query serves the whole effect: the first element that needs it allocates it, and later
  // ones find it there.
  if (effect->occlusionQuery != FX_HANDLE16_NONE) return;
  // The sprite is pulled toward the eye by the effect's radius, so that the surface the effect
  // sits on does not hide it; its position follows the effect every frame.
  effect->occlusionQuery = FX_GetRendererRow()->allocOcclusionQuery(
      static_cast<uint32_t>(system->localClientNum), nullptr, 1, -effect->def->occlusionRadius, 0);
}

void FX_SetRestartingCollected(bool restarting) { s_restartingCollected.store(restarting); }
bool FX_IsRestartingCollected() { return s_restartingCollected.load(); }

void FX_PlayElemSound(EffectSystem* system, const EffectElemDef* elemDef, uint32_t seed, const float* origin,
                      int32_t spawnTime) {
  // Restarted effects stay silent, and so does a sound whose spawn time is negative.
  if (s_restartingCollected.load() || spawnTime < 0) return;
  const EffectVisual* visual = FX_PickVisual(elemDef, seed);
  if (!visual || !visual->text) return;
  const SndAliasList* list = SND_FindAliasList(visual->text);
  if (!list || !SND_HasActiveListener()) return;
  const FxClientGameRow* row = FX_GetClientGameRow();
  // Only the main thread plays a sound directly; other threads pass it to the deferred entry. If
  // the client game supplies no such function, nothing is played.
  if (Sys_IsMainThread()) {
    if (row->playSoundAtPoint) row->playSoundAtPoint(system->localClientNum, FX_ENTITY_WORLD, origin, list, spawnTime);
  } else if (row->playSoundDeferred) {
    row->playSoundDeferred(system->localClientNum, origin, list, spawnTime);
  }
}

// Adds one point to a trail, with the same delay and life rules as other elements. A point that is
// already over, or finds the pool empty, is left out without a warning.
void FX_SpawnTrailElem(EffectSystem* system, FxEffect* effect, uint32_t, FxTrail* trail, const FxFrame* placement,
                       int32_t time, float value) {
  const EffectElemDef& e = effect->def->elems[trail->defIndex];
  const uint32_t sequence = trail->sequence;
  // Unlike an element's seed, this one leaves out the time: the trail's running sequence number is
  // what separates its points.
  const uint32_t seed = (sequence * 10111u + effect->randomSeed + e.seedOffset) % FX_RAND_SEED_COUNT;
  uint32_t spawnTime = static_cast<uint32_t>(time) + e.delayBase;
  if (e.delayRange) spawnTime += FX_ScaledRange(FX_Random16(seed, 18), e.delayRange);
  if (!FX_HasEventEffect(e)) {
    const uint32_t life = spawnTime + e.lifeBase + FX_ScaledRange(FX_Random16(seed, 17), e.lifeRange);
    if (static_cast<int32_t>(life - static_cast<uint32_t>(system->time)) <= 0) return;
  }
  if (system->freeTrailElem == FX_HANDLE_NONE) return;
  const uint32_t index = FX_PopFree(&system->freeTrailElem, system->trailElems[system->freeTrailElem].next);
  // Trail points hold the effect as elements do, one reference each.
  effect->status.fetch_add(1);
  FxTrailElem& point = system->trailElems[index];
  point = {};
  FX_GetTrailHeadFrame(&e, placement, seed, &point);
  point.distance = value;
  point.spawnTime = static_cast<int32_t>(spawnTime);
  point.next = FX_HANDLE_NONE;
  point.sequence = static_cast<uint8_t>(sequence);
  const uint32_t handle = index * FX_TRAIL_ELEM_HANDLE_SCALE;
  // Points are appended at the tail, so a trail runs from its first point to its newest, the
  // reverse of the element lists.
  if (trail->lastElem != FX_HANDLE_NONE)
    system->trailElems[trail->lastElem / FX_TRAIL_ELEM_HANDLE_SCALE].next = handle;
  else
    trail->firstElem = handle;
  trail->lastElem = handle;
  // Advanced only for a point that was made, so a skipped one leaves no gap in the numbering.
  trail->sequence++;
}
