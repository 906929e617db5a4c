// Registry lookups per second with 1 to 8 reader threads, against std::unordered_map under
// std::shared_mutex; and how long a writer waits for the lock while readers keep looking up.

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_registry.h"

namespace {

// Fills the registry and an unordered_map with the same 1000 names and headers, then compares them
// in two ways. The lookup pair measures read throughput as threads are added. The writer pair
// measures how long taking and releasing the exclusive side lasts while ReaderLoad threads keep
// reading. Data() does the filling once, and after that the benchmarks only look names up.
constexpr int kAssetCount = 1000;  // rawfile pool: 1024

struct BenchData {
  std::vector<std::string> names;
  // One block of 24 bytes per asset, sized before any slot address is taken, so those addresses
  // stay valid.
  std::vector<uint8_t> headers;
  std::unordered_map<std::string, void*> map;
  std::shared_mutex mapMutex;
};

BenchData& Data() {
  static BenchData data;
  static std::once_flag once;
  // Benchmark threads can arrive here together; call_once holds the late ones until the filling is
  // done.
  std::call_once(once, [] {
    DB_InitPools();
    ZoneRecord* zone = DB_GetZoneRecord(1);
    std::snprintf(zone->name, sizeof(zone->name), "bench_mp");
    zone->flags = 0x4;
    g_dbLoad.currentZone = 1;
    data.headers.resize(static_cast<size_t>(kAssetCount) * 24);
    // All names are stored before the next loop takes c_str() pointers, as growth of the vector
    // could invalidate them.
    for (int i = 0; i < kAssetCount; ++i) data.names.push_back("maps/mp/bench/script_" + std::to_string(i) + ".gsc");
    for (int i = 0; i < kAssetCount; ++i) {
      XAssetHeader slot = &data.headers[static_cast<size_t>(i) * 24];
      XAsset asset = {ASSET_TYPE_RAWFILE, slot};
      DB_SetXAssetName(&asset, data.names[static_cast<size_t>(i)].c_str());
      DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
      // Already in use: lookups take the plain path (hash, bucket walk, compare).
      DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, data.names[static_cast<size_t>(i)].c_str())->flags |= XASSET_FLAG_IN_USE;
      data.map.emplace(data.names[static_cast<size_t>(i)], slot);
    }
  });
  return data;
}

void BM_RegistryLookup(benchmark::State& state) {
  BenchData& data = Data();
  // Spreads the threads over the names: thread 7 starts at 917, and the index wraps at 1000.
  size_t i = static_cast<size_t>(state.thread_index()) * 131;
  for (auto _ : state) {
    const std::string& name = data.names[i++ % kAssetCount];
    benchmark::DoNotOptimize(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name.c_str(), 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryLookup)->ThreadRange(1, 8)->UseRealTime();

void BM_UnorderedMapSharedMutexLookup(benchmark::State& state) {
  BenchData& data = Data();
  size_t i = static_cast<size_t>(state.thread_index()) * 131;
  for (auto _ : state) {
    const std::string& name = data.names[i++ % kAssetCount];
    std::shared_lock<std::shared_mutex> lock(data.mapMutex);
    auto it = data.map.find(name);
    benchmark::DoNotOptimize(it == data.map.end() ? nullptr : it->second);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapSharedMutexLookup)->ThreadRange(1, 8)->UseRealTime();

// Background readers that look up without pause until told to stop.
class ReaderLoad {
 public:
  // Threads start in the constructor body, when stop_ and threads_ are both initialised. They
  // capture this, so the object must stay in place until they are joined.
  template <typename Lookup>
  ReaderLoad(int count, Lookup lookup) {
    for (int t = 0; t < count; ++t) {
      threads_.emplace_back([this, lookup, t] {
        size_t i = static_cast<size_t>(t) * 131;
        while (!stop_.load(std::memory_order_relaxed)) lookup(i++ % kAssetCount);
      });
    }
  }
  ~ReaderLoad() {
    // The flag must be set before the joins, or they would never return. Relaxed loads suffice in
    // the readers, as the flag publishes no other data.
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// One iteration: take and release the writer side while range(0) readers run.
void BM_RegistryWriterWait(benchmark::State& state) {
  BenchData& data = Data();
  ReaderLoad load(static_cast<int>(state.range(0)), [&data](size_t i) {
    benchmark::DoNotOptimize(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, data.names[i].c_str(), 0));
  });
  for (auto _ : state) {
    DB_LockRegistryWrite();
    DB_UnlockRegistryWrite();
  }
}
// Seven readers and the writer make eight threads, the most the lookup benchmarks use. Real time
// is measured because a blocked writer uses little CPU time.
BENCHMARK(BM_RegistryWriterWait)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime();

void BM_SharedMutexWriterWait(benchmark::State& state) {
  BenchData& data = Data();
  ReaderLoad load(static_cast<int>(state.range(0)), [&data](size_t i) {
    // Held until the callback returns, so a reader lets go between any two lookups.
    std::shared_lock<std::shared_mutex> lock(data.mapMutex);
    benchmark::DoNotOptimize(data.map.find(data.names[i]));
  });
  for (auto _ : state) {
    data.mapMutex.lock();
    data.mapMutex.unlock();
  }
}
BENCHMARK(BM_SharedMutexWriterWait)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
