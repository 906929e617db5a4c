// A full effects save and restore through a memory file against a plain copy of the same bytes
// (the header and the first buffer) out and back.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"
#include "fx/fx_archive.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "render/frontend/r_warnings.h"

namespace {

// Starts half the effect pool, then times a save and restore of the effects state, with four
// memcpy calls over the same structs as the baseline. StartEffects builds the same scene for both
// benchmarks, but the definition and its elements belong to the caller and have to outlive the
// running effects. FX_ArchiveState is called the same way for both directions; the setup of the
// MemFile decides which one it takes.
const float kOrigin[3] = {0, 0, 0};
const Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Half the effect pool running, each with eight sprite elements.
void StartEffects(EffectDef* def, std::vector<EffectElemDef>* elems) {
  R_SetWarningSink([](int, const char*) {});
  FX_InitSystem(0);
  EffectSystem* sys = FX_GetSystem(0);
  sys->cullView.valid = 1;
  sys->time = 100;
  elems->assign(8, EffectElemDef{});
  for (EffectElemDef& e : *elems) {
    e.type = FX_ELEM_TYPE_SPRITE;
    e.lifeBase = 100000;
    e.visualCount = 1;
  }
  // This has to agree with the eight entries assigned above, because elems is handed over as a
  // bare pointer.
  def->elemCounts[1] = 8;
  def->elems = elems->data();
  for (int i = 0; i < FX_EFFECT_LIMIT / 2; ++i) {
    FX_PlayEffect(0, def, 100, kOrigin, kAxis);
    // Draining after plays 256, 512 and so on keeps at most 256 requests waiting. The call after
    // the loop takes any remainder.
    if (i % 256 == 255) FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  }
  FX_ProcessPendingRequests(sys, 0, nullptr, 0);
}

void BM_FxArchiveSaveRestore(benchmark::State& state) {
  EffectDef def{};
  std::vector<EffectElemDef> elems;
  StartEffects(&def, &elems);
  std::vector<uint8_t> buffer(16u << 20);
  for (auto _ : state) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    FX_ArchiveState(0, &file);
    MemFile_StartSegment(&file, -1, 0);
    // Taken before the same MemFile is set up again for reading, which needs this length.
    const uint64_t written = file.size;
    MemFile_InitForReading(&file, written, buffer.data(), false);
    MemFile_BeginSegmentRead(&file, 0);
    FX_ArchiveState(0, &file);
    MemFile_BeginSegmentRead(&file, -1);
    benchmark::DoNotOptimize(buffer.data());
    // The restore found no definition for the running effects: they get theirs back.
    EffectSystem* sys = FX_GetSystem(0);
    // Positions keep counting up and wrap only when they index the ring: position FX_EFFECT_LIMIT
    // + 2 uses slot 2.
    for (int32_t pos = sys->firstActive; pos != sys->endActive; ++pos)
      FX_EffectFromHandle(sys, sys->ring[pos % FX_EFFECT_LIMIT])->def = &def;
  }
  // Counts the struct sizes, once out and once back, rather than the archive's length, so both
  // benchmarks' rates share one base.
  state.SetBytesProcessed(state.iterations() * int64_t{2} * (sizeof(EffectSystem) + sizeof(FxSystemBuffer)));
  FX_ShutdownSystem(0);
}
BENCHMARK(BM_FxArchiveSaveRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheSameBytes(benchmark::State& state) {
  EffectDef def{};
  std::vector<EffectElemDef> elems;
  StartEffects(&def, &elems);
  std::vector<uint8_t> buffer(16u << 20);
  void* header = FX_GetSystem(0);
  void* pools = FX_GetSystemBuffer(0);
  for (auto _ : state) {
    std::memcpy(buffer.data(), header, sizeof(EffectSystem));
    std::memcpy(buffer.data() + sizeof(EffectSystem), pools, sizeof(FxSystemBuffer));
    benchmark::DoNotOptimize(buffer.data());
    std::memcpy(header, buffer.data(), sizeof(EffectSystem));
    std::memcpy(pools, buffer.data() + sizeof(EffectSystem), sizeof(FxSystemBuffer));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{2} * (sizeof(EffectSystem) + sizeof(FxSystemBuffer)));
  FX_ShutdownSystem(0);
}
BENCHMARK(BM_PlainCopyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
