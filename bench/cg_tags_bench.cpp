// A tag query of the client game on the built common zone's player body ("q7_body_mp", its
// "tag_weapon_right" four bones down the chain), a turret-controlled entity pose:
// - on demand: a new frame each time, so the query computes the bone and its ancestors first;
// - against reading the same tag once this frame's skeleton already holds it.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_tags.h"
#include "client/cl_main.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kEntity = 20;

struct BenchBody {
  DObj* obj = nullptr;
  ClientEntity* cent = nullptr;
  uint32_t tag = 0;
};

const BenchBody& Body() {
  static const BenchBody body = [] {
    BenchStartLevel();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    BenchBody b;
    auto* model = static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, "q7_body_mp", 0));
    if (!model) return b;
    DObjModelEntry entry = {};
    entry.model = model;
    b.obj = Com_ClientDObjCreate(&entry, 1, nullptr, kEntity);
    b.cent = CG_GetClientEntity(0, kEntity);
    b.cent->flags = CG_CENT_VALID;
    b.cent->currentState.number = kEntity;
    b.cent->pose.eType = ET_TURRET;
    b.cent->pose.scene.angles[1] = 30.0f;
    b.cent->pose.turret.yawBone = 2;
    b.cent->pose.turret.pitchBone1 = 3;
    b.cent->pose.turret.pitchBone2 = CG_POSE_NO_BONE;
    b.cent->pose.turret.pitchBone3 = CG_POSE_NO_BONE;
    b.cent->pose.turret.rollBone = CG_POSE_NO_BONE;
    b.cent->pose.turret.aim[0] = 10.0f;
    b.cent->pose.turret.aim[1] = 45.0f;
    b.tag = SL_FindString("tag_weapon_right");
    return b;
  }();
  return body;
}

void BM_TagQueryOnDemand(benchmark::State& state) {
  const BenchBody& b = Body();
  if (!b.obj || !b.tag) {
    state.SkipWithError("the common zone has no q7_body_mp with tag_weapon_right");
    return;
  }
  float axis[3][3], origin[3];
  for (auto _ : state) {
    CL_SkeletonFrameBegin();
    benchmark::DoNotOptimize(CG_DObjGetWorldBoneMatrixByName(b.cent, b.obj, b.tag, axis, origin));
    benchmark::DoNotOptimize(origin);
  }
}

void BM_TagReadAlreadyPosed(benchmark::State& state) {
  const BenchBody& b = Body();
  if (!b.obj || !b.tag) {
    state.SkipWithError("the common zone has no q7_body_mp with tag_weapon_right");
    return;
  }
  float axis[3][3], origin[3];
  CL_SkeletonFrameBegin();
  CG_DObjGetWorldBoneMatrixByName(b.cent, b.obj, b.tag, axis, origin);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CG_DObjGetWorldBoneMatrixByName(b.cent, b.obj, b.tag, axis, origin));
    benchmark::DoNotOptimize(origin);
  }
}

BENCHMARK(BM_TagQueryOnDemand);
BENCHMARK(BM_TagReadAlreadyPosed);

}  // namespace

BENCHMARK_MAIN();
