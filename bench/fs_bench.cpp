// DiskFS sequential 256 KiB reads (begin, wait, next) against a plain pread loop over the same
// file, and FS_ReadFile through the search paths against fopen and fread of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/diskfs.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "platform/fs_disk.h"

namespace fs = std::filesystem;

namespace {

// Writes a large zone file and a small config file once per process, then reads each through the
// engine's file layer and through plain system calls. Prepare creates the files and starts the
// file system; each benchmark calls it ahead of its loop, so the setup stays out of the timing
// whichever runs first. Both sides of a pair report bytes per second over the same file.
constexpr size_t BENCH_ZONE_SIZE = 64u << 20;
constexpr size_t BENCH_BLOCK = 256u << 10;
constexpr size_t BENCH_CONFIG_SIZE = 256u << 10;
const char* const BENCH_FOLDER = "q7_fs_bench";

void WriteFile(const fs::path& path, size_t size) {
  fs::create_directories(path.parent_path());
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 31);
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

fs::path Prepare() {
  static fs::path dir;
  // A filled dir doubles as the mark that setup has run.
  if (!dir.empty()) return dir;
  Sys_InitMainThread();
  Hunk_Init();
  dir = fs::path(Sys_GetExeDirectory()) / BENCH_FOLDER;
  WriteFile(dir / "zone/bench.ff", BENCH_ZONE_SIZE);
  WriteFile(dir / "main/bench.cfg", BENCH_CONFIG_SIZE);
  std::ofstream(dir / "main/fileSysCheck.cfg") << "// check\n";
  // This moves the working directory of the whole process, so relative paths used later start
  // inside the bench folder.
  fs::current_path(dir);
  Dvar_Init();
  FS_Start();
  return dir;
}

void* AlignedBlock() {
  // One block serves both zone benchmarks and lives until the process ends. BENCH_BLOCK should
  // stay a multiple of DB_READ_ALIGNMENT, as aligned_alloc expects.
  static void* block = aligned_alloc(DB_READ_ALIGNMENT, BENCH_BLOCK);
  return block;
}

void BM_DiskFSSequential(benchmark::State& state) {
  Prepare();
  void* buffer = AlignedBlock();
  // The name includes the bench folder, although the working directory is already inside it.
  const std::string name = std::string(BENCH_FOLDER) + "/zone/bench.ff";
  for (auto _ : state) {
    DBFile* file = DiskFS_OpenFile(DB_PATH_NONE, name.c_str());
    uint64_t got = 0;
    // 64 MiB in steps of 256 KiB makes 256 reads, each waited for before the next begins, so one
    // read is in flight at a time.
    for (uint64_t offset = 0; offset < BENCH_ZONE_SIZE; offset += BENCH_BLOCK) {
      DiskFS_BeginRead(file, offset, BENCH_BLOCK, buffer);
      DiskFS_WaitRead(file, &got);
    }
    DiskFS_CloseFile(file);
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BENCH_ZONE_SIZE));
}
BENCHMARK(BM_DiskFSSequential)->Unit(benchmark::kMillisecond);

// Baseline: the same blocks by pread on the calling thread.
void BM_PreadSequential(benchmark::State& state) {
  const fs::path dir = Prepare();
  void* buffer = AlignedBlock();
  const std::string path = (dir / "zone/bench.ff").string();
  for (auto _ : state) {
    // Opening and closing sit inside the loop here too, so both zone timings include them.
    const int64_t fd = Plat_OpenReadNoCase(path.c_str());
    int64_t total = 0;
    for (uint64_t offset = 0; offset < BENCH_ZONE_SIZE; offset += BENCH_BLOCK) {
      total += Plat_ReadAt(fd, offset, BENCH_BLOCK, buffer);
    }
    Sys_CloseFile(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BENCH_ZONE_SIZE));
}
BENCHMARK(BM_PreadSequential)->Unit(benchmark::kMillisecond);

void BM_FSReadFile(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    void* text = nullptr;
    benchmark::DoNotOptimize(FS_ReadFile("bench.cfg", &text));
    // The buffer goes back in the same iteration, matching the malloc and free timed in the
    // baseline.
    FS_FreeFile(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BENCH_CONFIG_SIZE));
}
BENCHMARK(BM_FSReadFile)->Unit(benchmark::kMicrosecond);

// Baseline: fopen, length, fread into a heap buffer, fclose.
void BM_Fread(benchmark::State& state) {
  const fs::path dir = Prepare();
  const std::string path = (dir / "main/bench.cfg").string();
  for (auto _ : state) {
    FILE* file = fopen(path.c_str(), "rb");
    fseek(file, 0, SEEK_END);
    const long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    // The extra byte holds the terminator written after the read.
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    benchmark::DoNotOptimize(fread(text, 1, static_cast<size_t>(length), file));
    text[length] = 0;
    fclose(file);
    free(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BENCH_CONFIG_SIZE));
}
BENCHMARK(BM_Fread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
