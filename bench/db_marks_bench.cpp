// The reference walk over 10000 registered assets (2000 models, each with two materials of two
// images each, laid out as the stored model and material records are) against a plain pointer
// chase over the same records; and a full update of the texture streaming marks against the
// incremental one that follows a batch of transient zones.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "database/db_stream_marks.h"
#include "database/load/db_records.h"

namespace {

// Registers a synthetic set of models, materials and images once, then times four passes over it.
// Data() fills the pools, two zones and the registry on first use, and the benchmarks share the
// result. BM_MarkWalk and BM_PointerChase visit the same 2000 models, so their item rates compare
// directly, while the last two run the streaming mark update in its full and incremental forms.
// The field offsets are repeated in the record tables, AddModel and the pointer chase, and must
// change together.
constexpr int kModels = 2000;
constexpr int kMaterialsPerModel = 2;
constexpr int kImagesPerMaterial = 2;
constexpr int kTransientModels = 50;
constexpr uint16_t kZone = 1;
constexpr uint16_t kTransientZone = 2;

// The fields of the stored records that lead to references: a model's materials (u8 count at
// 10, array at 120) and a material's texture entries (u8 count at 288, 16-byte entries at 304,
// each an image at 8).
const DBFieldDef s_textureFields[] = {DB_AssetRef(8, ASSET_TYPE_IMAGE)};
// The sizes 16, 592 and 680 in these tables match the buffers AddModel fills. The image pointer of
// texture entry 1 lies at 16 * 1 + 8 = 24 from the start of the entries.
const DBRecordDef s_texture = {"MaterialTextureDef", 16, DB_NO_BLOCK, s_textureFields, 1, nullptr};
const DBFieldDef s_materialFields[] = {DB_Records(304, DB_U8At(288), &s_texture, 4, DB_PTR_SHARED)};
const DBRecordDef s_material = {"Material", 592, DB_NO_BLOCK, s_materialFields, 1, nullptr};
const DBFieldDef s_modelFields[] = {DB_AssetRefArray(120, DB_U8At(10), ASSET_TYPE_MATERIAL, 8)};
const DBRecordDef s_model = {"XModel", 680, DB_NO_BLOCK, s_modelFields, 1, nullptr};

struct BenchData {
  // Must not grow past its reserve: Name() hands out c_str() pointers, and a short string's
  // characters can live inside the string object, which moves on growth.
  std::vector<std::string> names;
  // Records store the address of an inner vector's buffer, which stays put when the outer vector
  // grows because the inner vectors are moved, not copied.
  std::vector<std::vector<uint8_t>> textures;
  std::vector<std::vector<XAssetHeader>> materialLists;
  std::vector<XAssetHeader> models;
  std::vector<XAssetEntry*> entries;
  std::vector<XAssetEntry*> roots;
};

const char* Name(BenchData* data, const std::string& text) {
  data->names.push_back(text);
  return data->names.back().c_str();
}

// Pads the bytes to the type's size, names and registers the asset, then finds its entry by the
// same name. The local buffer dies on return, so callers depend on the pointer DB_AddXAsset leaves
// in slot.
XAssetHeader Register(BenchData* data, uint32_t type, const char* name, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> header(bytes);
  header.resize(DB_GetXAssetTypeSize(type));
  XAssetHeader slot = header.data();
  XAsset asset = {type, slot};
  DB_SetXAssetName(&asset, name);
  DB_AddXAsset(type, &slot);
  data->entries.push_back(DB_FindXAssetEntry(type, name));
  return slot;
}

void BeginZone(uint16_t index, const char* name, uint32_t flags) {
  ZoneRecord* zone = DB_GetZoneRecord(index);
  std::snprintf(zone->name, sizeof(zone->name), "%s", name);
  zone->flags = flags;
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
  g_dbLoad.currentZone = index;
}

// Works bottom up, images, then their material, then the model, because a record needs the final
// addresses of what it refers to. One call adds 1 + 2 * (1 + 2) = 7 entries.
void AddModel(BenchData* data, int m) {
  std::vector<XAssetHeader>& materials = data->materialLists.emplace_back();
  for (int k = 0; k < kMaterialsPerModel; k++) {
    std::vector<uint8_t>& defs = data->textures.emplace_back(16 * kImagesPerMaterial);
    for (int i = 0; i < kImagesPerMaterial; i++) {
      std::vector<uint8_t> image(104, 0);
      image[53] = 2;  // streamed
      const uint16_t size = static_cast<uint16_t>(64 << (i % 4));
      memcpy(&image[64], &size, 2);
      memcpy(&image[66], &size, 2);
      XAssetHeader header =
          Register(data, ASSET_TYPE_IMAGE, Name(data, "img_" + std::to_string(m) + "_" + std::to_string(k * 8 + i)), image);
      memcpy(&defs[16 * i + 8], &header, 8);
    }
    std::vector<uint8_t> material(592, 0);
    material[288] = kImagesPerMaterial;
    material[291] = 0x10;
    const uint8_t* list = defs.data();
    memcpy(&material[304], &list, 8);
    materials.push_back(
        Register(data, ASSET_TYPE_MATERIAL, Name(data, "mtl_" + std::to_string(m) + "_" + std::to_string(k)), material));
  }
  std::vector<uint8_t> model(680, 0);
  model[10] = kMaterialsPerModel;
  // Taken after the last push_back, since growth would move the list.
  const XAssetHeader* list = materials.data();
  memcpy(&model[120], &list, 8);
  data->models.push_back(Register(data, ASSET_TYPE_XMODEL, Name(data, "model_" + std::to_string(m)), model));
  data->roots.push_back(data->entries.back());
}

BenchData& Data() {
  static BenchData data;
  static std::once_flag once;
  std::call_once(once, [] {
    DB_InitPools();
    DB_SetMarkHeaderRecord(ASSET_TYPE_XMODEL, &s_model);
    DB_SetMarkHeaderRecord(ASSET_TYPE_MATERIAL, &s_material);
    // 2050 models at 7 names each need 14350, well under these 40000.
    data.names.reserve(20 * kModels);
    BeginZone(kZone, "bench_mp", 0x4);
    for (int m = 0; m < kModels; m++) AddModel(&data, m);
    BeginZone(kTransientZone, "bench_tr", 0x40);
    // Numbers run on from 2000 to 2049, keeping these names distinct from the first zone's.
    for (int m = 0; m < kTransientModels; m++) AddModel(&data, kModels + m);
    g_dbLoad.currentZone = 0;
  });
  return data;
}

// Clears the entries of both zones, not just the models walked. It runs inside the timed loops of
// BM_MarkWalk and BM_PointerChase, so its cost weighs on both.
void ClearMarks(BenchData& data) {
  for (XAssetEntry* entry : data.entries) entry->flags &= static_cast<uint8_t>(~XASSET_FLAG_IN_USE);
}

void BM_MarkWalk(benchmark::State& state) {
  BenchData& data = Data();
  const int count = state.range(0);
  for (auto _ : state) {
    ClearMarks(data);
    // One write lock spans the whole pass, so its cost is spread over 2000 trees.
    DB_LockRegistryWrite();
    int ok = 0;
    for (int m = 0; m < count; m++) ok += DB_MarkXAssetTree(data.roots[static_cast<size_t>(m)], XASSET_FLAG_IN_USE, true);
    DB_UnlockRegistryWrite();
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * count * (1 + kMaterialsPerModel * (1 + kImagesPerMaterial)));
}
BENCHMARK(BM_MarkWalk)->Arg(kModels);

// The same records followed by their pointers alone, touching every header the walk marks.
void BM_PointerChase(benchmark::State& state) {
  BenchData& data = Data();
  const int count = state.range(0);
  for (auto _ : state) {
    ClearMarks(data);
    uint32_t sum = 0;
    for (int m = 0; m < count; m++) {
      const uint8_t* model = static_cast<const uint8_t*>(data.models[static_cast<size_t>(m)]);
      const uint8_t* const* materials;
      memcpy(&materials, model + 120, 8);
      sum += model[0];
      for (int k = 0; k < model[10]; k++) {
        const uint8_t* material = materials[k];
        const uint8_t* defs;
        memcpy(&defs, material + 304, 8);
        sum += material[0];
        for (int i = 0; i < material[288]; i++) {
          const uint8_t* image;
          memcpy(&image, defs + 16 * i + 8, 8);
          sum += image[53];
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count * (1 + kMaterialsPerModel * (1 + kImagesPerMaterial)));
}
BENCHMARK(BM_PointerChase)->Arg(kModels);

void BM_StreamingMarksFull(benchmark::State& state) {
  Data();
  for (auto _ : state) DB_UpdateStreamingMarks(false);
}
BENCHMARK(BM_StreamingMarksFull)->Unit(benchmark::kMicrosecond);

void BM_StreamingMarksIncremental(benchmark::State& state) {
  Data();
  // Untimed full update, so that the incremental calls below start from marks already built.
  DB_UpdateStreamingMarks(false);
  for (auto _ : state) DB_UpdateStreamingMarks(true);
}
BENCHMARK(BM_StreamingMarksIncremental)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
