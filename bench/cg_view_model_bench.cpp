// The first-person weapon against bare work on the same model instances in the same run, on the
// built common zone's rifle (the arms "q7_viewarms" with the gun "q7_rifle", its idle):
// - a frame: the view-model update and both hands' animation of a dual-wielded rifle, against
//   the same two instances' bare animation step;
// - a registration: the rifle registered for one hand with a new tree, against creating the
//   bare instance of the same two models and freeing it.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_predict.h"
#include "cgame/cg_view_model.h"

namespace {

WeaponValue Rifle() {
  static const WeaponValue rifle = [] {
    BenchStartLevel();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    return static_cast<WeaponValue>(BG_GetOrRegisterWeaponIndex("defaultweapon_mp", nullptr));
  }();
  return rifle;
}

PlayerState* Hold(WeaponValue rifle, uint8_t dual) {
  PlayerState* ps = CG_PredictedPlayerState(0);
  *ps = PlayerState{};
  ps->weapon = rifle;
  ps->weapons[0] = rifle;
  ps->weaponRecords[0].dualWield = dual;
  ps->dualWield = dual;
  return ps;
}

void BM_ViewModelFrame(benchmark::State& state) {
  const WeaponValue rifle = Rifle();
  Hold(rifle, 1);
  CG_FreeViewModels(0);
  CG_GetActiveFrameState(0)->frameTime = 16;
  CG_UpdateViewModel(0);
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  if (!vm->hands[0].dobj || !vm->hands[1].dobj) {
    state.SkipWithError("the rifle has no instance for both hands");
    return;
  }
  for (auto _ : state) {
    CG_UpdateViewModel(0);
    CG_UpdateViewModelHands(0);
    benchmark::DoNotOptimize(vm->hands[1].dobj);
  }
  CG_FreeViewModels(0);
}

void BM_BareInstancesFrame(benchmark::State& state) {
  const WeaponValue rifle = Rifle();
  Hold(rifle, 1);
  CG_FreeViewModels(0);
  CG_UpdateViewModel(0);
  CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  if (!vm->hands[0].dobj || !vm->hands[1].dobj) {
    state.SkipWithError("the rifle has no instance for both hands");
    return;
  }
  for (auto _ : state) {
    for (CgViewModelHand& hand : vm->hands) DObj_UpdateClientTree(hand.dobj, 0.016f, false, 0);
    benchmark::DoNotOptimize(vm->hands[1].dobj);
  }
  CG_FreeViewModels(0);
}

void BM_RegisterWeapon(benchmark::State& state) {
  const WeaponValue rifle = Rifle();
  const PlayerState* ps = Hold(rifle, 0);
  CG_FreeViewModels(0);
  XModel* arms = BG_GetWeaponModelField(rifle, false, CG_FIELD_ARMS_MODEL);
  for (auto _ : state) {
    CG_RegisterWeapon(0, ps, rifle, arms, 0, nullptr, false, true);
    benchmark::DoNotOptimize(CG_GetViewModelInfo(0)->hands[0].dobj);
  }
  CG_FreeViewModels(0);
}

void BM_BareInstance(benchmark::State& state) {
  const WeaponValue rifle = Rifle();
  DObjModelEntry entries[2] = {};
  entries[0].model = BG_GetWeaponModelField(rifle, false, CG_FIELD_ARMS_MODEL);
  entries[1].model = BG_GetWeaponGunModel(rifle, false, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Com_ClientDObjCreate(entries, 2, nullptr, CG_VIEWMODEL_ENTITY));
    Com_ClientDObjFree(CG_VIEWMODEL_ENTITY);
  }
}

BENCHMARK(BM_ViewModelFrame);
BENCHMARK(BM_BareInstancesFrame);
BENCHMARK(BM_RegisterWeapon);
BENCHMARK(BM_BareInstance);

}  // namespace

BENCHMARK_MAIN();
