// The effects frame run by worker threads leaves what the same frames leave when the calling
// thread runs every pass itself. A program of its own: the workers it starts stay for its life.

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_trajectory.h"

#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_frame.h"
#include "fx/fx_move.h"
#include "fx/fx_spawn.h"
#include "fx/fx_test_frame.h"
#include "fx/fx_test_dvars.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

// Plays one fixed scene of looping effects and reduces what is alive at its end to counts and
// position sums. The first run comes before the call that starts worker threads and is the
// reference; three more runs follow with four workers and must match it exactly, with no tolerance
// on the sums. Each run sets up and shuts down the effects system itself and steps the same fixed
// times, so every run starts from the same input.
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kView[3] = {0, -200, 500};

void NoJob(const void*) {}

struct Outcome {
  int effects = 0;
  int elements = 0;
  double sumZ = 0;
  double sumX = 0;
  bool operator==(const Outcome&) const = default;
};

// Waiting for the queued commands keeps one frame's jobs out of the next, and lets RunScene walk
// the element lists after the last frame.
void RunFrame(int32_t time) {
  FxTest_QueueFrame(time, kView);
  R_FinishAllWorkerCmds();
}

// Looping effects emitting falling elements every 30 ms that live 200 ms, some moving along a
// trajectory; a second wave joins halfway.
Outcome RunScene() {
  FxTest_ResetDvars(true);
  R_InitWorkerCmdQueues();
  FX_InitSystem(0);
  R_SetWorkerCmdHandler(WRKCMD_GLASS, NoJob);
  R_SetWorkerCmdHandler(WRKCMD_PHYSICS, NoJob);
  EffectElemDef elem{};
  elem.type = FX_ELEM_TYPE_SPRITE;
  elem.flags = FX_ELEM_INTEGRATE | FX_ELEM_TIME_SEED;
  elem.lifeBase = 150;
  elem.lifeRange = 100;
  elem.visualCount = 1;
  elem.spawnWords[0] = 30;
  elem.spawnWords[1] = 0x7FFFFFFF;
  elem.gravity[0] = 0.5f;
  elem.spawnOrigin[0][1] = 20;
  EffectDef def{};
  def.elemCounts[0] = 1;
  def.elems = &elem;
  def.loopingLife = 100000;
  Trajectory path{};
  path.trType = TR_LINEAR;
  path.trDelta[0] = 100;
  int32_t time = 1000;
  RunFrame(time);
  for (int wave = 0; wave < 2; ++wave) {
    for (int i = 0; i < 64; ++i) {
      const float origin[3] = {static_cast<float>(i * 10), static_cast<float>(wave * 50), 500};
      // The path starts at the wave's own time and at the effect's origin, so one effect in four
      // leaves from its place in the row.
      path.trTime = time;
      std::memcpy(path.trBase, origin, sizeof(origin));
      if (i % 4 == 0) FX_PlayEffectOnTrajectory(0, &def, time, origin, kAxis, &path, time + 400);
      else FX_PlayEffect(0, &def, time, origin, kAxis);
    }
    // Twenty frames of 16 ms make 320 ms a wave: the second starts at 1320 and the scene ends at
    // 1640.
    for (int f = 0; f < 20; ++f) RunFrame(time += 16);
  }
  EffectSystem* sys = FX_GetSystem(0);
  Outcome out;
  out.effects = sys->endActive - sys->firstActive;
  // Both ends are running counts, brought into the ring by the modulo.
  for (int i = sys->firstActive; i < sys->endActive; ++i) {
    const FxEffect* e = FX_EffectFromHandle(sys, sys->ring[i % FX_EFFECT_LIMIT]);
    // Dividing a handle by the scale gives the index shared by elems and elemNext.
    for (uint32_t h = e->firstElem[0]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE]) {
      const FxElem& el = sys->elems[h / FX_ELEM_HANDLE_SCALE];
      ++out.elements;
      out.sumX += el.origin[0];
      out.sumZ += el.origin[2];
    }
  }
  FX_ShutdownSystem(0);
  FX_BindPassJobs();
  R_InitWorkerCmdQueues();
  FxTest_ResetDvars(false);
  return out;
}

TEST(FxWorkersTest, WorkerThreadsLeaveWhatTheCallingThreadLeaves) {
  R_SetWarningSink([](int, const char*) {});
  const Outcome inline_ = RunScene();
  // Empty scenes would match too, so the reference must hold more than 512 elements for its 128
  // effects.
  ASSERT_GT(inline_.elements, 64 * 2 * 4) << "the scene keeps several elements per effect alive";
  R_EnsureWorkerThreads(4);
  for (int run = 0; run < 3; ++run) {
    const Outcome threaded = RunScene();
    EXPECT_EQ(threaded.effects, inline_.effects) << "run " << run;
    EXPECT_EQ(threaded.elements, inline_.elements) << "run " << run;
    EXPECT_EQ(threaded.sumX, inline_.sumX) << "run " << run;
    EXPECT_EQ(threaded.sumZ, inline_.sumZ) << "run " << run;
  }
  R_SetWarningSink(nullptr);
}

}  // namespace
