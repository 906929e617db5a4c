// Weapon field getters on a weapon value with 0, 2 and 4 attachments against a direct read of
// the definition's field; compare the lines of one run. Each attachment carries 24 override
// records, one of them for the field read, so the record search is a real binary search.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

constexpr int kKey = 1748;     // the drop time, an int
constexpr int kFloatKey = 2540;

struct BenchWeapons {
  std::unique_ptr<WeaponBuilder> weapon;
  std::vector<std::unique_ptr<AttachmentBuilder>> attachments;
  WeaponDef* def = nullptr;
  WeaponValue values[3] = {};  // 0, 2 and 4 attachments
};

BenchWeapons* Weapons() {
  static BenchWeapons w;
  if (w.def) return &w;
  w.weapon = std::make_unique<WeaponBuilder>(bg_test_weapons::AutomaticRifle());
  w.weapon->Float(kFloatKey, 0.5f);
  BG_ClearWeaponTable();
  BG_ResetAttachmentCombos();
  const uint32_t index = BG_SetupWeaponDef(w.weapon->def(), nullptr, true);
  w.def = w.weapon->def();
  std::vector<const AttachmentDef*> list;
  for (int a = 0; a < 4; ++a) {
    auto builder = std::make_unique<AttachmentBuilder>(("att" + std::to_string(a)).c_str(), 0);
    for (int k = 0; k < 24; ++k) builder->Override(1600 + 40 * k, 4, 1.0f);
    builder->Override(kKey, 5, 0.05f).Override(kFloatKey, 6, 1.1f);
    list.push_back(builder->def());
    w.attachments.push_back(std::move(builder));
  }
  w.values[0] = index;
  w.values[1] = index | BG_AddAttachmentCombo("two", 2, list.data()) << 22;
  w.values[2] = index | BG_AddAttachmentCombo("four", 4, list.data()) << 22;
  return &w;
}

void BM_DirectFieldRead(benchmark::State& state) {
  BenchWeapons* w = Weapons();
  const WeaponDef* volatile def = w->def;
  for (auto _ : state) benchmark::DoNotOptimize(def->dropTime);
}
BENCHMARK(BM_DirectFieldRead);

void BM_IntFieldGetter(benchmark::State& state) {
  const WeaponValue value = Weapons()->values[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(BG_GetWeaponIntField(value, false, kKey));
}
BENCHMARK(BM_IntFieldGetter)->Arg(0)->Arg(1)->Arg(2)->ArgName("combo(0,2,4)");

void BM_FloatFieldGetter(benchmark::State& state) {
  const WeaponValue value = Weapons()->values[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(BG_GetWeaponFloatField(value, false, kFloatKey));
}
BENCHMARK(BM_FloatFieldGetter)->Arg(0)->Arg(1)->Arg(2)->ArgName("combo(0,2,4)");

// A timing getter adds the definition's animation override table to the field.
void BM_DropTimeGetter(benchmark::State& state) {
  const WeaponValue value = Weapons()->values[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(BG_GetWeaponDropTime(value, false, false));
}
BENCHMARK(BM_DropTimeGetter)->Arg(0)->Arg(1)->Arg(2)->ArgName("combo(0,2,4)");

}  // namespace

BENCHMARK_MAIN();
