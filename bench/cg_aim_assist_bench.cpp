// A gamepad command over 64 aim-assist targets: the target set built by sorted insertion as the
// frame builds it, then the command, against the same 64 targets sorted whole with std::sort
// every frame before the same command. Both see the targets arrive in the same shuffled order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "cgame/cg_globals.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "client/cl_gamer_profile.h"

namespace {

constexpr int kTargets = AIM_ASSIST_MAX_TARGETS;
constexpr int kOrders = 16;

struct Setup {
  AimTarget targets[kTargets];
  int orders[kOrders][kTargets];
  Setup() {
    // Distances and screen distances 30 % apart and in the same order, so that the preference
    // is a strict order and std::sort may use it.
    float d = 100.0f, s = 0.0001f;
    for (int i = 0; i < kTargets; i++) {
      AimTarget& t = targets[i];
      t = AimTarget{};
      t.entityNum = static_cast<int16_t>(100 + i);
      t.distSq = d;
      t.screenDistSq = s;
      t.character = 1;
      t.box[0] = t.box[1] = -0.05f;
      t.box[2] = t.box[3] = 0.05f;
      d *= 1.3f;
      s *= 1.3f;
    }
    std::mt19937 random(7);
    for (auto& order : orders) {
      for (int i = 0; i < kTargets; i++) order[i] = i;
      std::shuffle(order, order + kTargets, random);
    }
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->weapon = 1;
    AimAssistState* st = AimAssist_GetState(0);
    st->initialised = 1;
    st->turnRateScale = st->meleeBoxScale = 1.0f;
    st->screenWidth = 1280, st->screenHeight = 720;
    st->player.weapon = 1;
    st->player.canFire = 1;
    st->lockonTarget = AIM_ASSIST_NO_ENTITY;
    GamerProfile* profile = GamerProfile_Get(0);
    profile->aimAssistSlowdown = profile->aimAssistLockon = 1;
    profile->viewSensitivityPitch = profile->viewSensitivityYaw = 1.0f;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

AimAssistInput Command() {
  AimAssistInput in{};
  in.frameTime = in.unscaledFrameTime = 0.016f;
  in.pitchAxis = 0.3f;
  in.yawAxis = 0.6f;
  in.meleeChargeEnt = AIM_ASSIST_NO_ENTITY;
  return in;
}

void BM_AimAssist_UpdateGamepadInput_SortedInsertion(benchmark::State& state) {
  Setup& setup = TheSetup();
  AimAssistState* st = AimAssist_GetState(0);
  const AimAssistInput in = Command();
  int frame = 0;
  for (auto _ : state) {
    const int* order = setup.orders[frame++ % kOrders];
    st->set.count = 0;
    for (int i = 0; i < kTargets; i++) AimAssist_AddScreenTarget(&st->set, &setup.targets[order[i]]);
    AimAssistOutput out;
    AimAssist_UpdateGamepadInput(&in, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AimAssist_UpdateGamepadInput_SortedInsertion);

void BM_AimAssist_UpdateGamepadInput_StdSortEveryFrame(benchmark::State& state) {
  Setup& setup = TheSetup();
  AimAssistState* st = AimAssist_GetState(0);
  const AimAssistInput in = Command();
  int frame = 0;
  for (auto _ : state) {
    const int* order = setup.orders[frame++ % kOrders];
    for (int i = 0; i < kTargets; i++) st->set.targets[i] = setup.targets[order[i]];
    std::sort(st->set.targets, st->set.targets + kTargets,
              [](const AimTarget& a, const AimTarget& b) { return AimAssist_CompareScreenTargets(&a, &b); });
    st->set.count = kTargets;
    AimAssistOutput out;
    AimAssist_UpdateGamepadInput(&in, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AimAssist_UpdateGamepadInput_StdSortEveryFrame);

}  // namespace

BENCHMARK_MAIN();
