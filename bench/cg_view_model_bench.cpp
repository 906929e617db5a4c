// The first-person weapon against bare work on the same model instances in the same run, on the
// built common zone's rifle (the arms "q7_viewarms" with the gun "q7_rifle", its idle):
// - a frame: the view-model update and both hands' animation of a dual-wielded rifle, against
//   the same two instances' bare animation step;
// - a registration: the rifle with four attachments (the most a combination holds, one of each
//   type, built in code) registered for one hand with a new tree, against creating the bare
//   instance of the arms and the gun and freeing it. The attachments add no model of their own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "bench_level.h"

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"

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

// The rifle's value with a combination of MAX_ATTACHMENTS_PER_COMBO attachments.
WeaponValue AttachedRifle() {
  static std::vector<std::unique_ptr<AttachmentBuilder>> builders;
  static const WeaponValue value = [] {
    const WeaponValue rifle = Rifle();
    std::vector<const AttachmentDef*> list;
    for (int type = 0; type < MAX_ATTACHMENTS_PER_COMBO; type++) {
      builders.push_back(std::make_unique<AttachmentBuilder>(("q7_bench_att" + std::to_string(type)).c_str(),
                                                             static_cast<uint32_t>(type)));
      list.push_back(builders.back()->def());
    }
    const uint32_t combo = BG_AddAttachmentCombo("q7_bench_four", MAX_ATTACHMENTS_PER_COMBO, list.data());
    return static_cast<WeaponValue>(BG_MakeWeaponValue(BG_GetWeaponIndex(rifle), 0, 0, combo));
  }();
  return value;
}

void BM_RegisterWeapon(benchmark::State& state) {
  const WeaponValue rifle = AttachedRifle();
  if (BG_GetWeaponComboIndex(rifle) == 0) {
    state.SkipWithError("no combination left for the attachments");
    return;
  }
  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  if (BG_GetWeaponAttachments(rifle, attachments) != MAX_ATTACHMENTS_PER_COMBO) {
    state.SkipWithError("the rifle does not carry its attachments");
    return;
  }
  const PlayerState* ps = Hold(rifle, 0);
  CG_FreeViewModels(0);
  XModel* arms = BG_GetWeaponModelField(rifle, false, CG_FIELD_ARMS_MODEL);
  CG_RegisterWeapon(0, ps, rifle, arms, 0, nullptr, false, true);
  if (!CG_GetViewModelInfo(0)->hands[0].dobj) {
    state.SkipWithError("the attached rifle has no instance");
    return;
  }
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
