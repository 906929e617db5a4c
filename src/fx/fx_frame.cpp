/*
 * Runs the effects' frame as a chain of worker jobs that take turns on one ticket lock.
 * FX_BeginFrame sorts the active effects into list A (free) and list B (bolted or on a trajectory)
 * and queues pass 0 for A. Pass 2 takes the new view, places the remaining effects, merges B into
 * A and updates the result. Pass 4 updates newly created effects, applies queued commands, frees
 * and sorts. Tickets are drawn when a pass is queued, so turns follow queueing order whichever
 * thread runs them. The pass 5 jobs take no ticket and share a claim counter and a countdown
 * instead.
 */
#include "fx/fx_frame.h"
#include "fx/fx_world_sprites.h"

#include <cstring>

#include "core/platform/sys_thread.h"
#include "fx/fx_beams.h"
#include "fx/fx_client_game.h"
#include "fx/fx_commands.h"
#include "fx/fx_create.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_line_lights.h"
#include "fx/fx_dvars.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_move.h"
#include "fx/fx_order.h"
#include "fx/fx_sight.h"
#include "fx/fx_update.h"
#include "fx/fx_view.h"
#include "fx/marks/fx_mark_draw.h"
#include "physics/phys_step.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dlight.h"

namespace {

constexpr uint16_t FX_EFFECT_TRAJECTORY = 0x10;
constexpr uint32_t FX_DEF_FOLLOWS_VIEW = 64;
// Sets both the countdown in pass5Jobs and the number of jobs queued. The two must agree, or the
// vertex jobs would be queued too early or not at all.
constexpr int FX_PASS5_JOBS = 4;

bool FX_UpdatesOff(const EffectSystem* system) { return system->flags.load() & FX_SYSTEM_UPDATES_SUSPENDED; }

// Pass 0 leaves these effects alone, because their placement has to be refreshed in pass 2 before
// they are updated.
bool FX_IsBoltedOrOnTrajectory(const FxEffect* e) {
  return e->boltIndex != FX_HANDLE16_NONE || (e->flags & FX_EFFECT_TRAJECTORY);
}

// A full list has no terminator, so every walk of a list must also stop at FX_EFFECT_LIMIT.
void FX_EndList(uint32_t* list, int count) {
  if (count < FX_EFFECT_LIMIT) list[count] = FX_HANDLE_NONE;
}

int FX_ListLength(const uint32_t* list) {
  int n = 0;
  while (n < FX_EFFECT_LIMIT && list[n] != FX_HANDLE_NONE) ++n;
  return n;
}

// The trajectory wins when an effect is also bolted.
void FX_UpdateEffectPlacement(EffectSystem* system, FxEffect* e) {
  if (e->flags & FX_EFFECT_TRAJECTORY) FX_UpdateEffectTrajectory(system, e);
  else FX_UpdateEffectBolt(system, e);
}

// Draws the next ticket on the queue lock (bits 16-23 of the old word).
uint32_t FX_DrawTicket(EffectSystem* system) {
  // The low byte of the word is the ticket being served. With an old word of 0x00050003, ticket 3
  // is being served and this caller gets 5, the next one 6. The mask makes tickets wrap from 255
  // to 0, so fewer than 256 may be outstanding at a time.
  return (static_cast<uint32_t>(system->queueLock->fetch_add(0x10000)) >> 16) & 0xFF;
}

// Leaves the expected ticket at zero: the caller must fill it from FX_DrawTicket before queuing
// the job.
void FX_SetupPassHead(FxPassHead* head, EffectSystem* system) {
  std::memset(static_cast<void*>(head), 0, sizeof(*head));
  head->gate.counter = system->queueLock;
  head->system = system;
  head->localClient = system->localClientNum;
  head->frame = static_cast<uint32_t>(system->frameCount);
}

// The job's ticket may not be served yet when the dispatcher runs it at once (a full queue):
// the passes ahead of it then run here first, so tickets are still served in order.
void FX_WaitForTicket(const FxPassHead* head) {
  const uint32_t ticket = static_cast<uint32_t>(head->gate.expected);
  while ((static_cast<uint32_t>(head->system->queueLock->load()) & 0xFF) != ticket) {
    if (!R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_0, 0) && !R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_2, 0) &&
        !R_DrainWorkerCmdQueue(WRKCMD_FX_PASS_4, 0))
      Sys_Sleep(0);
  }
}

// A pass holds its ticket from its turn until it releases it; producers on its thread then
// know not to wait for the lock.
void FX_BeginTurn(const FxPassHead* head) {
  // The wait comes before the flag is set, because it may run other passes on this same thread,
  // and their FX_EndTurn clears the flag.
  FX_WaitForTicket(head);
  FX_SetThreadHoldsQueueTicket(true);
}

// Every FX_BeginTurn needs this call, even when the pass found nothing to do: a ticket that is not
// released holds up all later ones.
void FX_EndTurn(EffectSystem* system) {
  FX_SetThreadHoldsQueueTicket(false);
  FX_UnlockQueues(system->queueLock);
}

// A pass's queue holds one job: a frame that finds the last one still queued finishes it first.
void FX_AddPassJob(int type, const void* record) {
  const GfxWorkerCmdQueue* q = R_GetWorkerCmdQueue(type);
  if (q->capacity && q->pendingCount.load() >= static_cast<int32_t>(q->capacity)) R_FinishWorkerCmdType(type);
  R_AddWorkerCmd(type, record);
}

// The frame's system, or null before the client game started it (or after it stopped it).
EffectSystem* FX_FrameSystem(int localClient) {
  EffectSystem* system = FX_GetSystem(localClient);
  return (system->flags.load() & FX_SYSTEM_QUEUES_OPEN) ? system : nullptr;
}

}  // namespace

void FX_LockQueuesBehindPasses(EffectSystem* system) {
  // Without worker threads nothing else runs the queued passes, whose tickets come first.
  if (R_GetWorkerThreadCount() == 0) {
    // Finished in the order the frame queues them, so each pass finds its ticket due when it runs.
    for (int type : {WRKCMD_FX_PASS_0, WRKCMD_FX_PASS_2, WRKCMD_FX_PASS_4, WRKCMD_FX_PASS_5})
      R_FinishWorkerCmdType(type);
  }
  FX_LockQueues(system->queueLock);
}

void FX_ClearFrameLists(int) {
  FX_ClearBeams();
  FX_ClearLineLights();
  FX_ClearPostLights();
  FX_ClearSprites();
}

void FX_SetFrameFlags(EffectSystem* system, int32_t time) {
  uint32_t set = 0;
  if (!FX_DvarEnabled(FX_DVAR_HASH_ENABLE)) set |= FX_SYSTEM_UPDATES_SUSPENDED;
  if (!FX_DvarEnabled(FX_DVAR_HASH_DRAW)) set |= FX_SYSTEM_DRAW_OFF;
  if (!FX_DvarEnabled(FX_DVAR_HASH_SPOT_LIGHT_DRAW)) set |= FX_SYSTEM_SPOT_LIGHT_DRAW_OFF;
  if (!FX_DvarEnabled(FX_DVAR_HASH_FOURTH_SWITCH)) set |= FX_SYSTEM_FOURTH_SWITCH_OFF;
  if (FX_DvarEnabled(FX_DVAR_HASH_DEFERRED_ELEMS)) set |= FX_SYSTEM_DEFERRED_ELEMS;
  // Must name every bit set above: one left out would stay on after its setting changed back.
  constexpr uint32_t frameBits = FX_SYSTEM_UPDATES_SUSPENDED | FX_SYSTEM_DRAW_OFF | FX_SYSTEM_SPOT_LIGHT_DRAW_OFF |
                                 FX_SYSTEM_DEFERRED_ELEMS | FX_SYSTEM_FOURTH_SWITCH_OFF;
  uint32_t old = system->flags.load();
  // Replaces only the frame's bits and retries if another thread changed the word meanwhile; a
  // failed exchange reloads old.
  while (!system->flags.compare_exchange_weak(old, (old & ~frameBits) | set)) {
  }
  system->frameCount = system->frameCount + 1 > 0 ? system->frameCount + 1 : 1;
  // Must come before system->time is overwritten: going from 1000 to 1033 gives a frame time of
  // 33.
  system->frameTime = time - system->time;
  system->prevTime = system->time = time;
  // The view stays marked invalid until pass 2 copies the new one in on its first turn.
  system->updateView.valid = 0;
}

void FX_BuildUpdateLists(EffectSystem* system) {
  FxFrameLists* l = system->frameLists;
  l->countA = l->countB = 0;
  // Both lists are ended before the early return, so suspended updates leave them empty and not
  // holding last frame's handles.
  l->listA[0] = l->listB[0] = FX_HANDLE_NONE;
  if (FX_UpdatesOff(system)) return;
  // Positions may run past FX_EFFECT_LIMIT; only the modulo turns them into ring slots.
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
    FxEffect* e = FX_EffectFromHandle(system, handle);
    const uint32_t oldStamp = e->frameStamp;
    e->frameStamp = static_cast<uint32_t>(system->frameCount);
    if (e->def && (e->def->flags & FX_DEF_FOLLOWS_VIEW)) std::memcpy(e->current.origin, system->viewOrigin, sizeof(e->current.origin));
    // Skips effects already stamped this frame, those last updated at a later time than now, and
    // spot light effects, which pass 2 reaches through their own table. The stamp and the
    // view-following origin above are written even for skipped effects.
    if (oldStamp == e->frameStamp || e->lastUpdateTime > system->time || (e->flags & FX_EFFECT_SPOT_LIGHT)) continue;
    if (!FX_IsBoltedOrOnTrajectory(e)) {
      if (l->countA < FX_EFFECT_LIMIT) l->listA[l->countA++] = handle;
    } else if (l->countB < FX_EFFECT_LIMIT) {
      l->listB[l->countB++] = handle;
    }
  }
  FX_EndList(l->listA, l->countA);
  FX_EndList(l->listB, l->countB);
}

void FX_BeginFrame(int localClient, int32_t time, const float* viewOrigin, float lightFactor) {
  FX_ClearWorldSprites(localClient);
  EffectSystem* system = FX_FrameSystem(localClient);
  if (!system) return;
  // The clock, flags and lists change only under the lock, so no pass from the previous frame
  // still holds its turn while they are rewritten.
  FX_LockQueuesBehindPasses(system);
  system->nearFloat = lightFactor;
  // lightFactor must not be zero, as its reciprocal is stored here.
  system->farFloat = 1.0f / lightFactor;
  system->cloudCount.store(0);
  std::memcpy(system->viewOrigin, viewOrigin, sizeof(system->viewOrigin));
  FX_SetFrameFlags(system, time);
  FX_BuildUpdateLists(system);
  FX_UnlockQueues(system->queueLock);
  // The effects test their models against the last views built, not the ones being built.
  R_SavePreviousCellVisibility();
  R_SavePreviousViewFrustums();
  R_GatherEffectLights();  // before any effect is lit this frame
  // With no free effects pass 0 is not queued at all; list B still waits for pass 2.
  if (system->frameLists->countA == 0) return;
  FxPass0Context ctx;
  FX_SetupPassHead(&ctx.head, system);
  ctx.list = system->frameLists->listA;
  ctx.skipBolted = 1;
  ctx.deferElems = (system->flags.load() & FX_SYSTEM_DEFERRED_ELEMS) ? 1 : 0;
  // The ticket is drawn only once the job is certain to be queued. A return between the draw and
  // the queuing would leave a ticket nobody serves.
  ctx.head.gate.expected = static_cast<int32_t>(FX_DrawTicket(system));
  FX_AddPassJob(WRKCMD_FX_PASS_0, &ctx);
}

void FX_QueueGlassJob(int localClient) {
  const int32_t record = localClient;
  R_AddWorkerCmd(WRKCMD_GLASS, &record);
}

// Frees what FX_UpdateSpotLightElems marked as finished, then updates the effects. Pass 2 calls it
// within its turn, so the element list is changed only while the ticket is held.
void FX_UpdateSpotLightEffects(EffectSystem* system) {
  for (int s = 0; s < FX_SPOT_LIGHT_LIMIT; ++s) {
    if (system->spotLightEffects[s] == FX_HANDLE_NONE) continue;
    FxEffect* effect = FX_EffectFromHandle(system, system->spotLightEffects[s]);
    // The main thread marked the elements that finished; the successor is read before a free.
    uint32_t h = effect->firstSpotLightElem;
    // The count bounds the walk by the pool size, so it ends even if the links form a loop.
    for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
      const uint32_t next = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
      if (system->elems[h / FX_ELEM_HANDLE_SCALE].defIndex & FX_ELEM_FINISHED) FX_FreeSpotLightElem(system, h, effect);
      h = next;
    }
    FX_UpdateEffect(system, effect, 0);
  }
}

// Advances the spot light elements from their effect's last update time to now, before the view's
// spot lights are drawn. It runs on the queuing thread without a ticket, so it only marks dead
// elements and unlinks nothing.
void FX_UpdateSpotLightElems(EffectSystem* system) {
  for (int s = 0; s < FX_SPOT_LIGHT_LIMIT; ++s) {
    if (system->spotLightEffects[s] == FX_HANDLE_NONE) continue;
    const uint32_t handle = system->spotLightEffects[s];
    FxEffect* effect = FX_EffectFromHandle(system, handle);
    if (!(effect->status.load() & FX_STATUS_REF_MASK) || effect->lastUpdateTime > system->time) continue;
    if (effect->boltIndex != FX_HANDLE16_NONE) FX_UpdateEffectBolt(system, effect);
    uint32_t h = effect->firstSpotLightElem;
    for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
      FxElem* elem = &system->elems[h / FX_ELEM_HANDLE_SCALE];
      const bool alive = FX_UpdateListElem(system, effect, handle, elem, h, effect->lastUpdateTime, system->time) != 0;
      // The finished mark shares a byte with the definition index, so only that bit is changed. It
      // is also cleared for living elements.
      elem->defIndex = static_cast<uint8_t>(alive ? elem->defIndex & ~FX_ELEM_FINISHED : elem->defIndex | FX_ELEM_FINISHED);
      h = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
    }
  }
}

void FX_QueuePass2(int localClient, const GfxSceneDef* sceneView, float farDistance, int flagA, int flagB) {
  EffectSystem* system = FX_FrameSystem(localClient);
  if (!system) return;
  // Written to incomingView, not updateView: the job copies it across once its turn has come,
  // after earlier passes are done.
  FX_SetupView(sceneView, farDistance, flagA, flagB, system->incomingView);
  const uint32_t flags = system->flags.load();
  if (!(flags & FX_SYSTEM_UPDATES_SUSPENDED)) {
    FX_UpdateSpotLightElems(system);
    if (!(flags & (FX_SYSTEM_DRAW_OFF | FX_SYSTEM_SPOT_LIGHT_DRAW_OFF))) FX_DrawSpotLightEffects(system, system->incomingView);
  }
  FxPass2Context ctx;
  std::memset(static_cast<void*>(&ctx), 0, sizeof(ctx));
  FX_SetupPassHead(&ctx.first, system);
  FX_SetupPassHead(&ctx.second.head, system);
  // skipBolted and deferElems stay zero from the memset, so this second half also updates bolted
  // effects and empties the whole list.
  ctx.second.list = system->frameLists->listA;
  const uint32_t set = system->cmdCounts->setIndex & 1;
  ctx.rebolts = system->cmdQueues[set].rebolt;
  ctx.reboltCount = system->cmdCounts->counts[set][FX_CMDQ_REBOLT];
  // One ticket for each of the job's two turns, drawn in the order it waits for them. Swapped, the
  // job would wait for the later ticket while the earlier one, also its own, blocked it.
  ctx.first.gate.expected = static_cast<int32_t>(FX_DrawTicket(system));
  ctx.second.head.gate.expected = static_cast<int32_t>(FX_DrawTicket(system));
  FX_AddPassJob(WRKCMD_FX_PASS_2, &ctx);
}

void FX_QueuePasses4And5(int localClient) {
  EffectSystem* system = FX_FrameSystem(localClient);
  if (!system) return;
  FxPass4Context ctx4;
  std::memset(static_cast<void*>(&ctx4), 0, sizeof(ctx4));
  FX_SetupPassHead(&ctx4.head, system);
  ctx4.list = system->frameLists->listA;
  // The new set was emptied by the pass that applied it; what an update job appended to it
  // while its own set was full waits there for the next pass.
  FxQueueCounts* c = system->cmdCounts;
  ctx4.commandSet = c->setIndex & 1;
  // Flips the set that takes new commands, while pass 4 applies the one just closed: with index 0,
  // pass 4 gets set 0 and later commands go to set 1.
  c->setIndex ^= 1;
  FxPass5Context ctx5;
  std::memset(static_cast<void*>(&ctx5), 0, sizeof(ctx5));
  ctx5.system = system;
  ctx5.localClient = localClient;
  ctx5.frame = static_cast<uint32_t>(system->frameCount);
  ctx5.claim = &system->frameLists->pass5Claim;
  ctx5.jobs = &system->frameLists->pass5Jobs;
  // Set before any pass 5 job is queued, since a job may run at once and count down.
  system->frameLists->pass5Jobs.store(FX_PASS5_JOBS);
  ctx4.head.gate.expected = static_cast<int32_t>(FX_DrawTicket(system));
  FX_AddPassJob(WRKCMD_FX_PASS_4, &ctx4);
  for (int j = 0; j < FX_PASS5_JOBS; ++j) R_AddWorkerCmd(WRKCMD_FX_PASS_5, &ctx5);
  FX_QueueMarkVertsJob(system);
}

void FX_QueuePhysicsStep(int localClient) {
  const EffectSystem* system = FX_FrameSystem(localClient);
  // No step is queued when the clock stood still or went back.
  if (!system || system->frameTime <= 0) return;
  alignas(8) uint8_t record[16] = {};
  const PhysStepJob job = {0, PHYS_WORLD_CLIENT_EFFECTS, system->time};
  std::memcpy(record, &job, sizeof(job));
  R_AddWorkerCmd(R_WORKER_CMD_PHYSICS, record);
}

void FX_UpdateEffectList(EffectSystem* system, const uint32_t* list, int skipBolted, int deferElems) {
  for (int i = 0; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
    FxEffect* e = FX_EffectFromHandle(system, list[i]);
    if (skipBolted && FX_IsBoltedOrOnTrajectory(e)) continue;
    FX_UpdateEffect(system, e, deferElems);
  }
}

// Closes the update of each effect: its last update time becomes now and its previous placement
// the current one, unless frozen. Skipped effects are packed to the front for pass 2, so a list of
// a, b, c with only b bolted ends as b alone. Packing in place works because kept never passes i.
void FX_FinishEffectList(EffectSystem* system, uint32_t* list, int skipBolted) {
  int kept = 0;
  int i = 0;
  for (; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
    const uint32_t handle = list[i];
    FxEffect* e = FX_EffectFromHandle(system, handle);
    if (skipBolted && FX_IsBoltedOrOnTrajectory(e)) {
      list[kept++] = handle;
      continue;
    }
    e->lastUpdateTime = system->time;
    FX_SortNewElems(system, e);
    if (!(e->flags & FX_EFFECT_FROZEN)) e->previous = e->current;
  }
  for (int k = kept; k < i; ++k) list[k] = FX_HANDLE_NONE;
  FX_EndList(list, kept);
}

void FX_Pass0(const FxPass0Context* ctx) {
  EffectSystem* system = ctx->head.system;
  FX_UpdateEffectList(system, ctx->list, ctx->skipBolted, ctx->deferElems);
  // Deferred element updates run before the list is finished, which overwrites the effects' last
  // update time and previous placement.
  if (system->newElemCount > 0) FX_RunDeferredElemUpdates(system);
  FX_FinishEffectList(system, ctx->list, ctx->skipBolted);
}

void FX_UpdateNewEffects(EffectSystem* system, uint32_t* list) {
  // Each turn updates what the turn before created; the effect pool bounds the number of turns.
  for (;;) {
    for (int i = 0; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
      FxEffect* e = FX_EffectFromHandle(system, list[i]);
      if (FX_IsBoltedOrOnTrajectory(e)) FX_UpdateEffectPlacement(system, e);
      FX_UpdateEffect(system, e, 0);
    }
    list[0] = FX_HANDLE_NONE;
    // Refills the emptied list with effects created from pending requests; zero means the last
    // turn created none.
    if (FX_ProcessPendingRequests(system, 0, list, 0) == 0) break;
  }
}

void FX_Pass0Job(const void* record) {
  FxPass0Context ctx;
  std::memcpy(static_cast<void*>(&ctx), record, sizeof(ctx));
  FX_BeginTurn(&ctx.head);
  FX_Pass0(&ctx);
  FX_EndTurn(ctx.head.system);
}

// Uses two turns: the first takes over the view, applies rebolts and places the effects, the
// second updates them. Both turns are taken and released even with updates off, because their
// tickets are already drawn.
void FX_RunUpdatePassJob(const void* record) {
  FxPass2Context ctx;
  std::memcpy(static_cast<void*>(&ctx), record, sizeof(ctx));
  EffectSystem* system = ctx.first.system;
  FX_BeginTurn(&ctx.first);
  system->updateView = *system->incomingView;
  // Read once, so both turns act alike even if the flag changes between them.
  const bool updating = !FX_UpdatesOff(system);
  int countA = 0;
  if (updating) {
    FX_UpdateSpotLightEffects(system);
    // Rebolts go first, so the placement below already follows the new bolts.
    FX_ApplyReboltQueue(system, ctx.rebolts, ctx.reboltCount);
    FxFrameLists* l = system->frameLists;
    // Counted afresh, because pass 0 removes handles without lowering countA. What remains are
    // effects that gained a bolt or trajectory after the lists were built.
    countA = FX_ListLength(l->listA);
    for (int i = 0; i < countA; ++i) FX_UpdateEffectPlacement(system, FX_EffectFromHandle(system, l->listA[i]));
    for (int i = 0; i < FX_EFFECT_LIMIT && l->listB[i] != FX_HANDLE_NONE && countA < FX_EFFECT_LIMIT; ++i) {
      FX_UpdateEffectPlacement(system, FX_EffectFromHandle(system, l->listB[i]));
      l->listA[countA++] = l->listB[i];
    }
    l->listB[0] = FX_HANDLE_NONE;
    l->countB = 0;
    FX_EndList(l->listA, countA);
    l->countA = countA;
  }
  // The local entities' tracers and beams join the frame once the effects are placed.
  g_fxClientGame.runLocalEntities(system->localClientNum);
  // The first ticket must be released before waiting for the second, which cannot be served while
  // this one is held.
  FX_EndTurn(system);
  FX_BeginTurn(&ctx.second.head);
  if (updating && countA > 0) FX_Pass0(&ctx.second);
  FX_EndTurn(system);
}

void FX_Pass4Job(const void* record) {
  FxPass4Context ctx;
  std::memcpy(static_cast<void*>(&ctx), record, sizeof(ctx));
  EffectSystem* system = ctx.head.system;
  FX_BeginTurn(&ctx.head);
  if (!FX_UpdatesOff(system)) {
    // Culling for the new effects uses the view pass 2 took over.
    system->cullView = system->updateView;
    FX_UpdateNewEffects(system, ctx.list);
    FX_ApplyCommandSet(system, ctx.commandSet);
    if (system->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS) FX_FreeDeadEffects(system);
    // Sorted after the commands and the free pass, so the order covers the effects that remain;
    // skipped when nothing is drawn.
    if (!(system->flags.load() & FX_SYSTEM_DRAW_OFF)) FX_SortEffects(system);
  }
  // Stored after those steps, so pass 5 starts claiming from the active range as they left it.
  system->frameLists->pass5Claim.store(system->firstActive);
  FX_EndTurn(system);
}

void FX_Pass5Job(const void* record) {
  FxPass5Context ctx;
  std::memcpy(static_cast<void*>(&ctx), record, sizeof(ctx));
  EffectSystem* system = ctx.system;
  // Only the drawing depends on the flags. The countdown below always runs, so the vertex jobs are
  // queued even when nothing was drawn here. fetch_sub returns the value before the decrement, so
  // the four jobs see 4, 3, 2 and 1.
  if (!(system->flags.load() & (FX_SYSTEM_UPDATES_SUSPENDED | FX_SYSTEM_DRAW_OFF)))
    FX_DrawSecondaryListsJobPart(system, ctx.claim);
  // The last of the four hands the frame to the vertex jobs.
  if (ctx.jobs->fetch_sub(1) == 1) FX_QueueVertJobs(system);
}

// Must run before the first frame queues a pass, so that each command type has its handler.
void FX_BindPassJobs() {
  R_SetWorkerCmdHandler(WRKCMD_FX_PASS_0, FX_Pass0Job);
  R_SetWorkerCmdHandler(WRKCMD_FX_PASS_2, FX_RunUpdatePassJob);
  R_SetWorkerCmdHandler(WRKCMD_FX_PASS_4, FX_Pass4Job);
  R_SetWorkerCmdHandler(WRKCMD_FX_PASS_5, FX_Pass5Job);
  FX_BindVertJobs();
}
