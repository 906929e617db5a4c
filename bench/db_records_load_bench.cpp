// Loading a zone of materials and 2000 models (each with its own surfaces) through the record
// tables, against a memcpy of the same payload bytes into memory never touched before. The
// material pool keeps 872 of its 10624 slots for the renderer, so one zone holds 9700 materials.

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_zone_read.h"
#include "core/memory/vmem.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"

namespace {

constexpr int kMaterials = 9700;
constexpr int kModels = 2000;
constexpr int kVertices = 24;
constexpr int kTriangles = 12;
constexpr uint16_t kZone = 1;

void Put(uint8_t* record, size_t at, const void* pointer) { memcpy(record + at, &pointer, 8); }
template <typename T>
void PutValue(uint8_t* record, size_t at, T value) {
  memcpy(record + at, &value, sizeof(T));
}

// The records as a content build holds them, laid out by the writer.
struct Content {
  std::deque<std::vector<uint8_t>> blobs;
  std::deque<std::string> names;
  std::vector<ZoneWriteAsset> assets;
  std::vector<const char*> scriptStrings = {nullptr, "tag_origin", "j_spine", "j_head", "j_gun"};
  std::vector<uint8_t> payload;
  int assetCount = 0;

  uint8_t* Blob(size_t size) { return blobs.emplace_back(size, 0).data(); }
  const char* Name(std::string name) { return names.emplace_back(std::move(name)).c_str(); }

  Content() {
    uint8_t* image = Blob(104);
    Put(image, 96, "white");
    PutValue<uint32_t>(image, 36, 16);
    Put(image, 56, Blob(16));
    uint8_t* techset = Blob(1936);
    Put(techset, 0, "ts_lit");
    std::vector<uint8_t*> materials;
    for (int i = 0; i < kMaterials; i++) {
      uint8_t* m = Blob(592);
      Put(m, 0, Name("mtl_" + std::to_string(i)));
      Put(m, 296, techset);
      uint8_t* texture = Blob(16);
      Put(texture, 8, image);
      m[288] = 1;
      Put(m, 304, texture);
      m[289] = 2;
      Put(m, 312, Blob(64));
      m[290] = 1;
      Put(m, 320, Blob(40));
      assets.push_back({ASSET_TYPE_MATERIAL, m});
      materials.push_back(m);
    }
    for (int i = 0; i < kModels; i++) {
      uint8_t* surface = Blob(264);
      PutValue<uint16_t>(surface, 2, kVertices);
      PutValue<uint16_t>(surface, 4, kTriangles);
      Put(surface, 24, Blob(kVertices * 32));
      Put(surface, 32, Blob(kTriangles * 6));
      Put(surface, 96, Blob(kVertices * 32));
      uint8_t* surfs = Blob(56);
      Put(surfs, 0, Name("surfs_" + std::to_string(i)));
      Put(surfs, 8, surface);
      PutValue<uint16_t>(surfs, 16, 1);
      uint8_t* model = Blob(680);
      Put(model, 0, Name("model_" + std::to_string(i)));
      model[8] = 4;
      model[9] = 1;
      uint32_t* bones = reinterpret_cast<uint32_t*>(Blob(16));
      for (uint32_t b = 0; b < 4; b++) bones[b] = b + 1;
      Put(model, 56, bones);
      Put(model, 64, Blob(3));
      Put(model, 72, Blob(3 * 8));
      Put(model, 80, Blob(3 * 12));
      Put(model, 96, Blob(4 * 32));
      model[10] = 2;
      const void** refs = reinterpret_cast<const void**>(Blob(16));
      refs[0] = materials[(i * 5) % kMaterials];
      refs[1] = materials[(i * 5 + 1) % kMaterials];
      Put(model, 120, refs);
      Put(model, 128 + 8, surfs);
      assets.push_back({ASSET_TYPE_XMODEL, model});
    }
    // Materials, models, and the one surfaces record per model, image and technique set.
    assetCount = kMaterials + 2 * kModels + 2;
    std::string error;
    if (!DB_WriteZonePayload(assets.data(), static_cast<int>(assets.size()), &payload, &error, scriptStrings.data(),
                             static_cast<int>(scriptStrings.size()))) {
      fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
  }
};

struct Fixture {
  Content content;
  std::vector<uint8_t> file;
  Fixture() {
    VMem_Init();
    DB_InitThread();
    ZoneWriteOptions options = {ZONE_WRITE_STORED, "bench_records", nullptr, 0};
    std::string error;
    if (!DB_WrapZonePayload(content.payload, &options, &file, &error)) abort();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Rates(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Shared().content.payload.size()));
  state.counters["assets/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * Shared().content.assetCount, benchmark::Counter::kIsRate);
}

void BM_LoadMaterialsAndModels(benchmark::State& state) {
  const std::vector<uint8_t>& file = Shared().file;
  for (auto _ : state) {
    BenchReadZone(kZone, "bench_records", file);
    // The unload that makes room for the next load is not timed.
    state.PauseTiming();
    BenchUnloadZone(kZone);
    state.ResumeTiming();
  }
  Rates(state);
}

// The baseline: the payload's bytes copied once into memory never touched before, as a zone's
// blocks are.
void BM_BaselineMemcpyPayload(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Shared().content.payload;
  for (auto _ : state) BenchCopyIntoFreshMemory(payload);
  Rates(state);
}

}  // namespace

BENCHMARK(BM_BaselineMemcpyPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMaterialsAndModels)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
