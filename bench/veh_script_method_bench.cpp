// A vehicle method called 10^6 times from an assembled script loop on a vehicle entity: the
// speed command with speed, acceleration and deceleration. Beside it, the same handler called
// 10^6 times straight from C++ with its three values pushed as the VM would leave them, and the
// script loop with no call. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_script_vm.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script.h"

namespace {

constexpr int kCalls = 1000000;
constexpr uint32_t kPrintId = 1;
constexpr uint32_t kSetSpeedId = 0x827f;
constexpr int kVehicleEntity = 100;

const char* const kProgram = R"(
file bench/vehicle
function calls
  CreateLocalFromParam car
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  PushFloat 5
  PushFloat 10
  PushLocal i
  PushLocal car
  CallBuiltinMethod3 setspeed
  Pop
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End

function bare
  CreateLocalFromParam car
  CreateLocal i
  CheckParamsEnd
  PushZero
  SetLocal i
again:
  PushLocal i
  PushInt 1000000
  Less
  JumpIfFalse done
  EvalLocalRef i
  IncField
  LoopBack again
done:
  PushLocal i
  CallBuiltin1 print
  Pop
  End
)";

int32_t s_printed;
VehicleDef s_def;

void Print() { s_printed = Scr_GetInt(0); }

// One script vehicle on entity 100 of definition 1, before the script loads.
void SetUpVehicle() {
  G_InitCanonicalStrings();
  GScr_CreateClassArrays();
  GameEntity* ent = &G_GetEntities()[kVehicleEntity];
  ent->inUse = 1;
  ent->s.number = kVehicleEntity;
  ent->classname = scr_const.script_vehicle;
  s_def.type = VEH_TYPE_PATH_ONLY;
  g_vehicleDefs[1] = &s_def;
  Vehicle* v = &g_vehicles[0];
  v->ent = ent;
  v->defIndex = 1;
  ent->vehicle = v;
}

struct VehicleBench {
  BenchScriptVm vm;
  uint32_t calls = 0;
  uint32_t bare = 0;

  static VehicleBench& Get() {
    static VehicleBench b;
    return b;
  }

  VehicleBench()
      : vm(kProgram, "bench_vehicle",
           {{"print", kPrintId, Print},
            {"setspeed", kSetSpeedId, reinterpret_cast<BuiltinFunction>(&GScr_VehSetSpeed), true}},
           SetUpVehicle) {
    calls = vm.Handle("calls");
    bare = vm.Handle("bare");
    BenchScriptVm::Start();
  }
};

void BM_VehicleMethod(benchmark::State& state, bool withCalls) {
  VehicleBench& b = VehicleBench::Get();
  for (auto _ : state) {
    s_printed = 0;
    Scr_AddEntityNum(kVehicleEntity, 0);
    Scr_ExecThread(withCalls ? b.calls : b.bare, 1);
    Scr_ClearOutParams();
    if (s_printed != kCalls) state.SkipWithError("the loop did not finish");
    if (g_vehicles[0].targetSpeed != static_cast<float>(kCalls - 1) * VEH_MPH_TO_IPS) {
      state.SkipWithError("the speed was not set");
    }
  }
}

// The handler as the VM calls it: its values on the stack, their count in outCount.
void BM_VehicleMethodDirect(benchmark::State& state) {
  VehicleBench::Get();
  const uint32_t entref = kVehicleEntity;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; i++) {
      Scr_AddFloat(5.0f);
      Scr_AddFloat(10.0f);
      Scr_AddInt(i);
      g_scrVm.outCount = 3;
      g_scrVm.inCount = 0;
      GScr_VehSetSpeed(entref, 0);
      Scr_ClearOutParams();
    }
    if (g_vehicles[0].targetSpeed != static_cast<float>(kCalls - 1) * VEH_MPH_TO_IPS) {
      state.SkipWithError("the speed was not set");
    }
  }
}

BENCHMARK_CAPTURE(BM_VehicleMethod, ThroughTheVm, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VehicleMethodDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VehicleMethod, LoopOnly, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
