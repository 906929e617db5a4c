// The rumble frame step with all 32 slots playing (half broadcast at positions around the
// listener, half on the local player, all looping) against a plain loop that evaluates the same
// slots' two curves with the same fall-off and keeps the strongest values, on the same records.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/predict/cg_predict.h"
#include "core/input/gamepad.h"
#include "core/math/math_interp.h"
#include "core/platform/sys_thread.h"

namespace {

// One number serves as client number, entity number and rumble target, so the even slots that Fill
// aims at this entity land on the local player.
constexpr int kLocalPlayer = 2;

// Both benchmarks call this before their timed loop, so each starts from the same records with the
// clock back at 1000, however far an earlier run advanced it.
void Fill() {
  // The comma expression runs the thread setup inside the static's initialization, so it happens
  // once although Fill is called again for each run.
  static bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  cgameGlob[0].clientNum = kLocalPlayer;
  cgameGlob[0].time = 1000;
  CG_PredictedPlayerState(0)->clientNum = kLocalPlayer;
  CG_PredictedPlayerState(0)->eFlags = RUMBLE_ENTITY_LOOP_FLAG;
  ClientEntity* me = CG_GetClientEntity(0, kLocalPlayer);
  me->flags = CG_CENT_VALID;
  me->currentState.number = kLocalPlayer;
  RumbleState* st = CG_GetRumbleState(0);
  memset(st, 0, sizeof(*st));
  for (int g = 0; g < 2; g++) {
    RumbleGraph& graph = st->graphs[g];
    graph.knotCount = RUMBLE_GRAPH_MAX_KNOTS;
    for (int k = 0; k < RUMBLE_GRAPH_MAX_KNOTS; k++) {
      // Knots are spaced evenly from 0 to 1 with both ends included, hence the count minus one.
      // Graph 0 climbs from 0 to 0.5 while graph 1 drops from 1 to 0.
      graph.knots[k][0] = static_cast<float>(k) / (RUMBLE_GRAPH_MAX_KNOTS - 1);
      graph.knots[k][1] = g ? 1.0f - graph.knots[k][0] : 0.5f * graph.knots[k][0];
    }
  }
  for (int k = 1; k <= 2; k++) {
    RumbleInfo& info = st->infos[k];
    info.rumbleNameIndex = CG_CS_RUMBLES + k;
    info.duration = 100000.0f;
    info.range = 1000.0f;
    info.highRumbleGraph = &st->graphs[0];
    info.lowRumbleGraph = &st->graphs[1];
    info.fadeWithDistance = 1;
    info.broadcast = k == 1;
  }
  for (int i = 0; i < RUMBLE_ACTIVE_COUNT; i++) {
    ActiveRumble& slot = st->activeRumbles[i];
    // Staggered starts spread the slots along the curves: at time 1000 slot 0 has age 0, while
    // slot 31 started at -30000 and is 31000 ms old, 0.31 of the duration.
    slot.startTime = 1000 - 1000 * i;
    slot.loop = 1;
    slot.strength = 255;
    if (i % 2) {
      slot.info = &st->infos[1];
      slot.kind = RUMBLE_KIND_POSITION;
      // Slot 31 ends up at (930, 10, 0), about 930 from the origin, so every odd slot stays within
      // the range of 1000.
      slot.target.pos[0] = 30.0f * static_cast<float>(i);
      slot.target.pos[1] = 10.0f;
      slot.target.pos[2] = 0.0f;
    } else {
      slot.info = &st->infos[2];
      slot.kind = RUMBLE_KIND_ENTITY;
      slot.target.entityNum = kLocalPlayer;
    }
  }
}

void BM_UpdateRumble(benchmark::State& state) {
  Fill();
  for (auto _ : state) {
    cgameGlob[0].time += 1;
    CG_UpdateRumble(0);
    benchmark::DoNotOptimize(Gamepad_GetState(0)->motors[0]);
  }
}
BENCHMARK(BM_UpdateRumble);

// The same curves, fall-off and maxima over the same slots, with nothing else.
void BM_PlainMix(benchmark::State& state) {
  Fill();
  const RumbleState* st = CG_GetRumbleState(0);
  for (auto _ : state) {
    cgameGlob[0].time += 1;
    // Curve values and scales here are never negative, so the first slot evaluated replaces the
    // -1.
    float low = -1.0f, high = -1.0f;
    for (const ActiveRumble& slot : st->activeRumbles) {
      const RumbleInfo* info = slot.info;
      float t = static_cast<float>(cgameGlob[0].time - slot.startTime) / info->duration;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      float falloff = 1.0f;
      if (info->broadcast) {
        const float d = std::sqrt(slot.target.pos[0] * slot.target.pos[0] + slot.target.pos[1] * slot.target.pos[1] +
                                  slot.target.pos[2] * slot.target.pos[2]);
        if (d > info->range) continue;
        falloff = 1.0f - d / info->range;
      }
      // Strength 255 gives a factor of 1, leaving the fall-off alone: slot 1 at (30, 10, 0) is
      // 31.6 away and keeps about 0.97.
      const float s = static_cast<float>(slot.strength) / 255.0f * falloff;
      const float l = Math_EvalPiecewiseLinear(info->lowRumbleGraph->knotCount, info->lowRumbleGraph->knots, t) * s;
      const float h = Math_EvalPiecewiseLinear(info->highRumbleGraph->knotCount, info->highRumbleGraph->knots, t) * s;
      if (l > low) low = l;
      if (h > high) high = h;
    }
    Gamepad_SetLeftMotor(0, low);
    Gamepad_SetRightMotor(0, high);
    benchmark::DoNotOptimize(Gamepad_GetState(0)->motors[0]);
  }
}
BENCHMARK(BM_PlainMix);

}  // namespace

BENCHMARK_MAIN();
