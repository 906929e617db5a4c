// SpawnEntities over an entity text of 2000 blocks (named points, script origins, triggers and
// script structs, which make no entity, each with an origin, angles, a target name and a key no
// field takes: 1500 entities fit below the world's number) against
// the bare parse pass over the same text: what the spawn table, the field writes and the
// entity records add to reading the blocks. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_spawn.h"
#include "game/g_spawnvars.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

namespace {

constexpr int kBlocks = 2000;

std::string EntityText() {
  const char* const classes[] = {"info_notnull", "script_origin", "trigger_multiple", "script_struct"};
  std::string text = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  for (int i = 0; i < kBlocks; i++) {
    text += "{\nkey \"classname\" \"" + std::string(classes[i % 4]) + "\"\nkey \"origin\" \"" + std::to_string(i) +
            " " + std::to_string(i * 2) + " 16\"\nkey \"angles\" \"0 " + std::to_string(i % 360) +
            " 0\"\nkey \"targetname\" \"point" + std::to_string(i % 50) + "\"\nkey \"script_noteworthy\" \"n\"\n}\n";
  }
  return text;
}

struct SpawnBench {
  std::string text = EntityText();

  static SpawnBench& Get() {
    static SpawnBench b;
    return b;
  }

  SpawnBench() {
    Sys_InitMainThread();
    Scratch_Init();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    G_InitCanonicalStrings();
    G_SetSpawnStrings(text.c_str(), nullptr);
  }

  // The level as G_InitLevel leaves it before spawning.
  static void ClearEntities() {
    GameLevel* level = G_GetLevel();
    for (int i = 0; i < MAX_GENTITIES; i++) {
      if (G_GetEntities()[i].inUse) G_ReleaseEntity(&G_GetEntities()[i]);
    }
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
    level->gentities = G_GetEntities();
    level->num_entities = FIRST_REUSED_ENTITY;
    level->firstFreeEnt = nullptr;
    level->lastFreeEnt = nullptr;
  }
};

void BM_SpawnEntities(benchmark::State& state) {
  SpawnBench::Get();
  for (auto _ : state) {
    state.PauseTiming();
    SpawnBench::ClearEntities();
    G_ResetSpawnCursor();
    state.ResumeTiming();
    SpawnEntities();
    if (G_GetLevel()->num_entities != FIRST_REUSED_ENTITY + kBlocks * 3 / 4) state.SkipWithError("not every block spawned");
  }
  SpawnBench::ClearEntities();
}

void BM_ParseOnly(benchmark::State& state) {
  SpawnBench::Get();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    G_ResetSpawnCursor();
    int blocks = 0;
    while (G_ParseSpawnKeyValues(&level->spawnVar)) blocks++;
    if (blocks != kBlocks + 1) state.SkipWithError("not every block read");
  }
}

BENCHMARK(BM_SpawnEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
