#pragma once
// The effects frame: the client game's entry points, in the order it calls them, and the worker
// passes they queue. Passes 0, 2 and 4 run one after the other by tickets on the queue lock.

#include <cstddef>
#include <cstdint>

#include "fx/fx_system.h"
#include "render/frontend/r_workers.h"

struct GfxSceneDef;

// Fields every ticketed pass starts with; the gate holds the job until its ticket is served.
struct FxPassHead {
  GfxWorkerFxGate gate;
  EffectSystem* system;
  int32_t localClient;
  uint32_t frame;
};

struct FxPass0Context {
  FxPassHead head;
  uint32_t* list;
  uint32_t skipBolted;
  uint32_t deferElems;
};

struct FxPass2Context {
  FxPassHead first;  // list B's placements, then list A
  FxPass0Context second;
  FxCmdRebolt* rebolts;
  uint32_t reboltCount;
  uint8_t pad[12];
};

struct FxPass4Context {
  FxPassHead head;
  uint32_t* list;
  uint32_t commandSet;
  uint8_t pad[76];
};

struct FxPass5Context {
  EffectSystem* system;
  int32_t localClient;
  uint32_t frame;
  std::atomic<int32_t>* claim;
  std::atomic<int32_t>* jobs;
  uint8_t pad[16];
};

// The worker queues move records of fixed sizes.
static_assert(sizeof(FxPass0Context) == 48 && sizeof(FxPass2Context) == 104 && sizeof(FxPass4Context) == 120 &&
              sizeof(FxPass5Context) == 48);
static_assert(offsetof(FxPass2Context, first) == 0 && offsetof(FxPassHead, gate) == 0);

// Takes the queue lock from outside the passes; queued passes are served first.
void FX_LockQueuesBehindPasses(EffectSystem* system);

void FX_ClearFrameLists(int localClient);
void FX_BeginFrame(int localClient, int32_t time, const float* viewOrigin, float lightFactor);
void FX_SetFrameFlags(EffectSystem* system, int32_t time);
void FX_BuildUpdateLists(EffectSystem* system);
void FX_QueueGlassJob(int localClient);
void FX_QueuePass2(int localClient, const GfxSceneDef* sceneView, float farDistance, int flagA, int flagB);
void FX_QueuePasses4And5(int localClient);
void FX_QueuePhysicsStep(int localClient);

void FX_Pass0(const FxPass0Context* context);
void FX_UpdateEffectList(EffectSystem* system, const uint32_t* list, int skipBolted, int deferElems);
void FX_FinishEffectList(EffectSystem* system, uint32_t* list, int skipBolted);
void FX_UpdateSpotLightEffects(EffectSystem* system);
// The main thread's step before pass 2: spot-light elements updated, finished ones marked.
void FX_UpdateSpotLightElems(EffectSystem* system);
void FX_UpdateNewEffects(EffectSystem* system, uint32_t* list);

// The job handlers, bound to their worker types by FX_BindPassJobs.
void FX_Pass0Job(const void* record);
void FX_RunUpdatePassJob(const void* record);
void FX_Pass4Job(const void* record);
void FX_Pass5Job(const void* record);
void FX_BindPassJobs();

// The client game's frame: the marks' clock and job, the wind, and the removal of physics
// bodies that effects left behind.
void FX_QueueMarksJob(int localClient);
void FX_UpdateWind(float seconds);
void FX_QueuePhysicsRemovalJob(int localClient);
