// Streamed-sound chunk reads as the mixer asks for them (a stream read request, its read job
// served as the stream thread serves it: the aligned 256 KiB read into the scratch area and
// the copy into the request's 128 KiB buffer) against pread of the same 128 KiB chunks of the
// same file, both from the page cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/diskfs.h"
#include "core/files/stream_pack.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "platform/fs_disk.h"
#include "sound/snd_stream_job.h"
#include "sound/snd_stream_read.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFileSize = 16u << 20;
constexpr uint32_t kChunks = kFileSize / SND_STREAM_REQUEST_SIZE;

std::string PrepareFile() {
  static std::string path;
  if (!path.empty()) return path;
  Sys_InitMainThread();
  const fs::path full = fs::path(Sys_GetExeDirectory()) / "raw" / "sound" / "bench" / "chunks.flac";
  fs::create_directories(full.parent_path());
  std::vector<char> bytes(kFileSize);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 31 + i / 4099);
  std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  path = full.string();
  return path;
}

// Chunks in a scattered order, as voices ask for them.
uint32_t ChunkOffset(uint32_t i) { return (i * 37u % kChunks) * SND_STREAM_REQUEST_SIZE; }

void BM_StreamRequestChunk(benchmark::State& state) {
  PrepareFile();
  DB_ActiveFileSys = DiskFS_Get();
  SND_SetStreamScratch();
  SND_InitStreamReads();
  StreamFileSource source{0, 0, "bench", "chunks", 0, 0};
  StreamFileId file;
  Stream_MakeFileId(&source, &file);
  const SndSoundFormat format{48000, kFileSize, kFileSize / 4, 2, 16, 4, SND_CODEC_PCM};
  uint32_t i = 0;
  int64_t total = 0;
  for (auto _ : state) {
    StreamReadRequest* r =
        SND_RequestStreamRead(&file, ChunkOffset(i++), SND_STREAM_REQUEST_SIZE, 0, 0, &format, 0, 0);
    SND_ServeStreamJob();
    if (!SND_IsRequestComplete(r)) {
      state.SkipWithError("a chunk did not read");
      break;
    }
    total += r->size;
    benchmark::DoNotOptimize(r->data);
    SND_ReleaseRequest(r);
  }
  state.SetBytesProcessed(total);
  SND_ShutdownStreamReads();
}
BENCHMARK(BM_StreamRequestChunk);

// Baseline: the same chunks by pread into one buffer.
void BM_PreadChunk(benchmark::State& state) {
  const std::string path = PrepareFile();
  const int64_t fd = Plat_OpenReadNoCase(path.c_str());
  static std::vector<char> buffer(SND_STREAM_REQUEST_SIZE);
  uint32_t i = 0;
  int64_t total = 0;
  for (auto _ : state) {
    total += Plat_ReadAt(fd, ChunkOffset(i++), SND_STREAM_REQUEST_SIZE, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(total);
  Sys_CloseFile(fd);
}
BENCHMARK(BM_PreadChunk);

}  // namespace

BENCHMARK_MAIN();
