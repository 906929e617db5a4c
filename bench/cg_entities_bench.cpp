// The client entities of a frame against bare work on the same entities in the same run:
// - the pass: one frame of 1024 snapshot entities (a third script movers with a model, a third
//   linked to an entity listed after them) through update, event replay and the scene, against
//   the same trajectories evaluated and the same models added to the scene directly;
// - skeletons: 18 players' skeletons through the entity pose (root placement and controllers)
//   against the model instance's bare skeleton of the same bones, one frame each; and the same
//   on 8 threads, each on its own instance under its lock. The players are the humanoid of the
//   ragdoll tests.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"
#include "support/humanoid_model.h"

namespace {

constexpr int kEntities = 1024;
constexpr int kFirstEntity = 64;
constexpr int kPlayers = 18;
constexpr int kThreads = 8;

DObj* Instance(XModel* model, int entnum) {
  DObjModelEntry entry = {};
  entry.model = model;
  return Com_ClientDObjCreate(&entry, 1, nullptr, entnum);
}

void SetUpProcess() {
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    SL_Init();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    CG_InitScriptables(nullptr);
    R_RegisterFrontEndDvars();
    R_InitSceneBuffers();
    R_InitSceneEntityBuffers();
    return true;
  }();
  (void)s_ready;
}

// The snapshot: movers with a model (their instances made once), children linked to the mover
// listed after them, and plain entities moving in a line.
void BuildSnapshot() {
  static XModel* model = BuildHumanoid();
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  ClientGameGlobals& cgs = cgameGlob[0];
  cgs.currentSnapshot = &cgs.snapshots[0];
  cgs.nextSnapshot = &cgs.snapshots[1];
  cgs.currentSnapshot->serverTime = 1000;
  cgs.nextSnapshot->serverTime = 1050;
  cgs.time = 1025;
  cgs.snapshotLerpFraction = 0.5f;
  *CG_PredictedPlayerState(0) = PlayerState{};
  CG_PredictedPlayerState(0)->usedEntityNum = CG_ENTITY_NONE;
  ClientGameSnapshot* snap = cgs.nextSnapshot;
  snap->numEntities = kEntities;
  for (int i = 0; i < kEntities; i++) {
    const int num = kFirstEntity + i;
    ClientEntity* cent = CG_GetClientEntity(0, num);
    *cent = ClientEntity{};
    EntityState& es = cent->currentState;
    es.number = static_cast<uint16_t>(num);
    es.pos.trType = TR_LINEAR;
    es.pos.trTime = 1000;
    es.pos.trBase[0] = static_cast<float>(i);
    es.pos.trDelta[1] = 10.0f;
    switch (i % 3) {
      case 0: es.eType = ET_GENERAL; break;
      case 1:
        es.eType = ET_GENERAL;
        es.pos.trType = TR_STATIONARY;
        es.linkWord = static_cast<uint32_t>(num + 1 + 1) | CG_LINK_TO_ORIGIN;
        break;
      default:
        es.eType = ET_SCRIPTMOVER;
        if (!Com_GetClientDObj(num)) Instance(model, num);
        cent->shownModel = model;
        cent->shownType = ET_SCRIPTMOVER;
        break;
    }
    cent->prevState.pos = es.pos;
    cent->prevState.apos = es.apos;
    cent->flags = CG_CENT_VALID;
    snap->entities[i] = es;
  }
}

// The models of the pass added directly: the movers' instances at their trajectories' places.
void BM_EntityPassBaseline(benchmark::State& state) {
  SetUpProcess();
  BuildSnapshot();
  for (auto _ : state) {
    R_ClearScene();
    R_BeginScene(0);
    for (int i = 0; i < kEntities; i++) {
      ClientEntity* cent = CG_GetClientEntity(0, kFirstEntity + i);
      BG_EvaluateTrajectory(&cent->prevState.pos, cgameGlob[0].time, cent->lerpOrigin);
      BG_EvaluateTrajectory(&cent->prevState.apos, cgameGlob[0].time, cent->lerpAngles);
      if (cent->currentState.eType != ET_SCRIPTMOVER) continue;
      memcpy(cent->pose.scene.origin, cent->lerpOrigin, sizeof(cent->lerpOrigin));
      R_AddDObjToScene(Com_GetClientDObj(kFirstEntity + i), &cent->pose.scene, kFirstEntity + i, 0, cent->lerpOrigin,
                       0.0f, 0);
    }
    benchmark::DoNotOptimize(R_GetSceneLists()->modelCount);
  }
}
BENCHMARK(BM_EntityPassBaseline);

void BM_EntityPass(benchmark::State& state) {
  SetUpProcess();
  BuildSnapshot();
  int turrets[CG_MAX_USED_TURRET_ENTITIES], riders[CG_MAX_CARRIED_ENTITIES];
  int turretCount, riderCount;
  for (auto _ : state) {
    R_ClearScene();
    R_BeginScene(0);
    CG_ProcessSnapshotEntities(0, turrets, &turretCount, riders, &riderCount);
    benchmark::DoNotOptimize(R_GetSceneLists()->modelCount);
  }
}
BENCHMARK(BM_EntityPass);

std::vector<DObj*>& Players() {
  static std::vector<DObj*> players = [] {
    SetUpProcess();
    XModel* body = BuildHumanoid();
    std::vector<DObj*> out;
    for (int i = 0; i < kPlayers + kThreads; i++) out.push_back(Instance(body, 1500 + i));
    return out;
  }();
  return players;
}

void AllBones(uint32_t* bones) {
  memset(bones, 0, 8 * sizeof(uint32_t));
  for (int b = 0; b < static_cast<int>(HumanoidBones().size()); b++) DObj_SetBone(bones, b);
}

void BM_PlayerSkeletonsBaseline(benchmark::State& state) {
  std::vector<DObj*>& players = Players();
  uint32_t bones[8];
  AllBones(bones);
  for (auto _ : state) {
    CL_SkeletonFrameBegin();
    for (int i = 0; i < kPlayers; i++) {
      DObjAnimMat* mat;
      CL_GetSkeletonMatrices(players[i], bones, &mat);
      DObj_CalcSkel(players[i], bones);
      benchmark::DoNotOptimize(mat);
    }
  }
}
BENCHMARK(BM_PlayerSkeletonsBaseline);

void BM_PlayerSkeletons(benchmark::State& state) {
  std::vector<DObj*>& players = Players();
  uint32_t bones[8];
  AllBones(bones);
  EntityPose pose = {};
  pose.eType = ET_PLAYER;
  pose.scene.origin[0] = 100.0f;
  pose.scene.angles[1] = 45.0f;
  for (auto _ : state) {
    CL_SkeletonFrameBegin();
    for (int i = 0; i < kPlayers; i++) benchmark::DoNotOptimize(CG_CalcEntitySkeleton(&pose, players[i], bones));
  }
}
BENCHMARK(BM_PlayerSkeletons);

// Threads on distinct instances: each thread its own player, the frame begun by thread 0 before
// the threads start a round (the skeleton frame is the whole process's).
void BM_ThreadSkeletonsBaseline(benchmark::State& state) {
  DObj* own = Players()[kPlayers + state.thread_index()];
  uint32_t bones[8];
  AllBones(bones);
  for (auto _ : state) {
    DObj_Lock(own);
    DObj_ClearSkeletonSets(own);
    DObjAnimMat* mat;
    CL_GetSkeletonMatrices(own, bones, &mat);
    DObj_CalcSkel(own, bones);
    DObj_Unlock(own);
    benchmark::DoNotOptimize(mat);
  }
}
BENCHMARK(BM_ThreadSkeletonsBaseline)->Threads(kThreads)->UseRealTime();

void BM_ThreadSkeletons(benchmark::State& state) {
  DObj* own = Players()[kPlayers + state.thread_index()];
  uint32_t bones[8];
  AllBones(bones);
  EntityPose pose = {};
  pose.eType = ET_PLAYER;
  for (auto _ : state) {
    DObj_Lock(own);
    DObj_ClearSkeletonSets(own);
    benchmark::DoNotOptimize(CG_CalcEntitySkeleton(&pose, own, bones));
    DObj_Unlock(own);
  }
}
BENCHMARK(BM_ThreadSkeletons)->Threads(kThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
