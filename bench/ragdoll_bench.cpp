// 32 simulating ragdolls of the project's definition, dropped standing 100 units apart onto the
// floor of the ragdoll world (the map geometry: a slab at z = 0): one client frame of them
// (updates, pose read-back and the world step, continuous collision on as the game steps it)
// against the 2 ms a 16.7 ms frame can spare, and against the world step alone on the same
// bodies. Ragdolls start again every 100 frames (1.6 s: falling, landing and settling), outside
// the timing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "support/humanoid_model.h"

namespace {

constexpr int kRagdolls = 32;
constexpr int kFirstEntity = 300;
constexpr int kFrameMsec = 16;
constexpr int kRestartFrames = 100;
constexpr double kBudgetSeconds = 0.002;
constexpr float kSpacing = 100.0f;

struct Entity {
  DObj* dobj;
  float origin[3];
  std::vector<DObjAnimMat> mats;
};
std::map<int, Entity>* s_entities;

const RagdollClientGame kClientGame = {
    [](int, int e) -> DObj* {
      auto it = s_entities->find(e);
      return it == s_entities->end() ? nullptr : it->second.dobj;
    },
    [](int, int e, float* origin, float* angles) {
      auto it = s_entities->find(e);
      if (it == s_entities->end()) return false;
      for (int i = 0; i < 3; i++) origin[i] = it->second.origin[i], angles[i] = 0.0f;
      return true;
    },
    [](int, float* out) { out[0] = out[1] = out[2] = 0.0f; },
    [](int, const float*, const float*, uint32_t, RagdollTrace* out) { *out = {1.0f, {0, 0, 0}, false, false, -1}; },
    [](int, const float*, const float*, int, uint32_t, RagdollTrace* out) { *out = {1.0f, {0, 0, 0}, false, false, -1}; },
    []() { return 1; },
    nullptr,
};

// The floor, a slab 4000 units across with its top at z = 0, as the map's collision model 0.
struct Floor {
  wqPolytopeData slab;
  PhysCollisionModel model = {0, 1, -1};
  PhysCollisionModels table = {};
  Floor() {
    wqPolytopeData_Init(&slab);
    wqPolytopeData_MakeTransformedBox(&slab, {wqQuat_Identity(), wqVec(0.0f, 0.0f, -16.0f)},
                                      wqVec(2000.0f, 2000.0f, 16.0f));
    slab.tag = 1;
    table = {1, &model, 1, &slab, 0, nullptr};
  }
};

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sys_InitMainThread();
    Dvar_Init();
    Phys_Startup();
    Dvar_RegisterInt(PHYS_DVAR_PAUSE, "", 0, 0, 2, 0);
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    Com_InitDObjs();
    Ragdoll_RegisterDvars();
    Ragdoll_RegisterCommands();
    std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/main/ragdoll_kestrel.cfg");
    for (std::string line; std::getline(in, line);) Cmd_ExecuteString(0, 0, line.c_str());
    static Floor floor;
    Phys_SetCollisionModels(&floor.table);
    Phys_CreateClientWorlds();
    s_entities = new std::map<int, Entity>;
    XModel* model = BuildHumanoid();
    for (int i = 0; i < kRagdolls; i++) {
      const int e = kFirstEntity + i;
      Entity& ent = (*s_entities)[e];
      DObjModelEntry entry = {};
      entry.model = model;
      ent.dobj = Com_ClientDObjCreate(&entry, 1, nullptr, e);
      ent.origin[0] = static_cast<float>(i % 8) * kSpacing;
      ent.origin[1] = static_cast<float>(i / 8) * kSpacing;
      ent.mats.resize(static_cast<size_t>(DObj_GetSkelAllocSize(ent.dobj)) / sizeof(DObjAnimMat) + 1);
      DObj_IsSkeletonCurrent(ent.dobj, 1);
      DObj_SetSkelMatrices(ent.dobj, ent.mats.data(), 1);
      uint32_t all[8] = {};
      for (int b = 0; b < ent.dobj->numBones; b++) DObj_SetBone(all, b);
      DObj_CalcBaseSkel(ent.dobj, all);
      // The client's skeletons are placed in the world: the ragdolls start where their
      // entities stand.
      for (int b = 0; b < ent.dobj->numBones; b++) {
        for (int k = 0; k < 3; k++) ent.mats[size_t(b)].trans[k] += ent.origin[k];
      }
    }
    Ragdoll_SetClientGame(&kClientGame);
    Ragdoll_SetFrameTime(kFrameMsec);
  });
}

// Every ragdoll freshly started and simulating.
std::vector<int> StartRagdolls() {
  Ragdoll_ClearInstances();
  std::vector<int> handles;
  for (int i = 0; i < kRagdolls; i++) handles.push_back(Ragdoll_Create(0, kFirstEntity + i, 1, true, false, 0, nullptr));
  for (int f = 0; f < 4; f++) {
    Ragdoll_Frame(0);
    Phys_FlushWorkerJobs();
  }
  return handles;
}

// share_of_2ms: the time of one iteration over the budget (1 is the whole 2 ms).
void Report(benchmark::State& state, int simulating) {
  state.counters["simulating"] = simulating;
  state.counters["share_of_2ms"] =
      benchmark::Counter(kBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RagdollFrame(benchmark::State& state) {
  InitOnce();
  StartRagdolls();
  int frames = 0;
  int simulating = Ragdoll_CountSimulating();
  for (auto _ : state) {
    Ragdoll_Frame(0);
    Ragdoll_FlushQueuedExplosions(0);
    Phys_FlushWorkerJobs();
    if (++frames % kRestartFrames == 0) {
      state.PauseTiming();
      simulating = std::min(simulating, Ragdoll_CountSimulating());
      StartRagdolls();
      state.ResumeTiming();
    }
  }
  Report(state, simulating);
}
BENCHMARK(BM_RagdollFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the same bodies and joints stepped for the same frame, with no ragdoll logic.
void BM_WorldStepOnly(benchmark::State& state) {
  InitOnce();
  StartRagdolls();
  int frames = 0;
  int clock = Phys_GetWorld(PHYS_WORLD_RAGDOLL)->currentTime;
  const int simulating = Ragdoll_CountSimulating();
  for (auto _ : state) {
    clock += kFrameMsec;
    Phys_StepWorldNow(PHYS_WORLD_RAGDOLL, clock);
    if (++frames % kRestartFrames == 0) {
      state.PauseTiming();
      StartRagdolls();
      clock = Phys_GetWorld(PHYS_WORLD_RAGDOLL)->currentTime;
      state.ResumeTiming();
    }
  }
  Report(state, simulating);
}
BENCHMARK(BM_WorldStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
