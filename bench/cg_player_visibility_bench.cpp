// The scene set-up's player visibility step for 17 listed players (9 in the open, 8 behind a
// wall, on a 1000-brush map) against 17 plain world sight traces from the same eye to the same
// heads, in the same run. The players are the humanoid of the ragdoll tests; their skeletons are
// computed once, as the frame's rendering would have done before the step.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_shared_rules.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_player_visibility.h"
#include "client/cl_main.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/r_workers.h"
#include "script/scr_stringlist.h"
#include "support/humanoid_model.h"

namespace {

constexpr int kPlayers = 17;
constexpr int kBrushes = 1000;
// Three numbers packed into one word: 105 from bit 16 up, 2 in bits 8 to 15 and 16 in the low
// byte, which makes 0x690210.
constexpr uint32_t kPlayerBox = 105u << 16 | 2u << 8 | 16u;

struct Scene {
  CmMapBuilder builder;
  float eye[3] = {0, 0, 60};
  float heads[kPlayers][3];
};

// Builds the world, the viewer and the players once for both benchmarks. The scene is never
// deleted, so the builder whose address goes to CmInstall stays valid until the process ends.
Scene* GetScene() {
  static Scene* scene = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    SL_Init();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    R_InitWorkerCmdQueues();
    R_EnsureWorkerThreads(2);
    CG_RegisterHudRuleDvars(BG_DVAR_BLOCK_FLAGS);
    auto* s = new Scene;
    std::mt19937 rng(11);
    // Clutter away from the lines of sight, and the wall: x 500..516 for y > 0.
    std::uniform_real_distribution<float> pos(1500, 4000), size(8, 64);
    for (int i = 0; i < kBrushes; ++i) {
      // Centres lie at least 1500 out in x and y and half sizes stay below 64, so no brush comes
      // nearer than about 1436 on either axis. The players stand within x 1220 and y 740, so the
      // clutter cannot block a line to them.
      const float c[3] = {pos(rng) * (i % 2 ? 1.0f : -1.0f), pos(rng), 100};
      const float h[3] = {size(rng), size(rng), size(rng)};
      s->builder.AddBox(c[0] - h[0], c[1] - h[1], c[2] - h[2], c[0] + h[0], c[1] + h[1], c[2] + h[2]);
    }
    s->builder.AddBox(500, 0, -100, 516, 2000, 300);
    s->builder.AddBox(-5000, -5000, -200, 5000, 5000, -190);
    CmInstall(&s->builder);
    CG_InitEntitySectorTree(0);
    ClientGameGlobals& cgs = cgameGlob[0];
    // Both pointers share one snapshot, so the players added through nextSnapshot below are in the
    // current one as well.
    cgs.currentSnapshot = cgs.nextSnapshot = &cgs.snapshots[0];
    cgs.clientNum = 0;
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    // An identity axis: the view looks along positive x, the side on which the players stand.
    for (int i = 0; i < 3; i++) frame->scene.viewAxis[i][i] = 1.0f;
    memcpy(frame->scene.viewOrigin, s->eye, sizeof(s->eye));
    CG_GetClientInfo(0, 0)->valid = 1;
    // The viewer is on team 1 and the listed players on team 2.
    CG_GetClientInfo(0, 0)->team = 1;
    const float sceneOrigin[3] = {0, 0, 0};
    CG_SetSceneOrigin(sceneOrigin);
    // Opens the skeleton frame before the loop below asks for bone positions.
    CL_SkeletonFrameBegin();
    XModel* body = BuildHumanoid();
    for (int i = 0; i < kPlayers; i++) {
      // Number 0 is the viewer, so the players take 1 to 17.
      const int n = i + 1;
      ClientEntity* cent = CG_GetClientEntity(0, n);
      EntityState& es = cent->currentState;
      es.number = static_cast<uint16_t>(n);
      es.eType = ET_PLAYER;
      es.esMember13 = static_cast<int32_t>(kPlayerBox);
      cent->flags = CG_CENT_VALID;
      // Odd players behind the wall, even ones in the open.
      cent->lerpOrigin[0] = cent->pose.scene.origin[0] = 900.0f + 20.0f * static_cast<float>(i);
      // For i = 1 the origin is (920, 140), and the line from the eye crosses x = 500 at y = 500 *
      // 140 / 920, about 76, inside the wall. For i = 2 it is (940, -180), and the line passes on
      // the negative side, where there is no wall.
      cent->lerpOrigin[1] = cent->pose.scene.origin[1] = (i % 2 ? 1.0f : -1.0f) * (100.0f + 40.0f * static_cast<float>(i));
      DObjModelEntry entry = {};
      entry.model = body;
      // Created under the entity's own number, and before the head lookup at the end of the loop,
      // which needs the model's bones.
      Com_ClientDObjCreate(&entry, 1, nullptr, n);
      CG_LinkEntity(0, n);
      // This copies the state, so the fields of es have to be filled in before it.
      cgs.nextSnapshot->entities[cgs.nextSnapshot->numEntities++] = es;
      CgClientInfo* ci = CG_GetClientInfo(0, n);
      ci->valid = 1;
      ci->team = 2;
      // The heads are stored here, so the baseline loop does no bone lookups of its own.
      CG_GetBoneWorldPosition(0, n, SL_FindString("j_head"), s->heads[i]);
    }
    return s;
  }();
  return scene;
}

void BM_PlainWorldSightTraces(benchmark::State& state) {
  Scene* s = GetScene();
  // Bounds of zero size make each trace a plain line.
  const Bounds point{};
  for (auto _ : state) {
    uint32_t blocked = 0;
    for (const auto& head : s->heads) blocked += CM_SightTrace(0, s->eye, head, &point, 0, CG_VIS_CONTENTS, nullptr) != 0;
    benchmark::DoNotOptimize(blocked);
  }
}
BENCHMARK(BM_PlainWorldSightTraces);

void BM_UpdatePlayerVisibility(benchmark::State& state) {
  // Called only for its set-up; the step reads the client game's globals, not the returned scene.
  GetScene();
  for (auto _ : state) {
    CG_UpdatePlayerVisibility(0);
    benchmark::DoNotOptimize(CG_GetPlayerVisibility(0, 1)->flagsB);
  }
  // Waits for outstanding worker commands outside the timed loop, so that none is still running
  // when the benchmark returns.
  R_FinishAllWorkerCmds();
}
BENCHMARK(BM_UpdatePlayerVisibility);

}  // namespace

BENCHMARK_MAIN();
