// A stats file written and read back: the record sealed (seeded digest, both cipher layers),
// written to a file, read and opened, against writing and reading the same 37908 bytes to the
// same file unsealed. Goal: at most 5x the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/platform/qz_steam_stats_file.h"

namespace {

// Both benchmarks push a buffer of kFile bytes through the same scratch file with WriteAll and
// ReadAll, so the disk work is equal and the difference is the cost of sealing and opening. Any
// failure aborts the process, so no timing is reported for a round trip that did not complete.
constexpr uint32_t kRecord = QZSTEAM_STATS_FILE_MAX;
constexpr uint32_t kFile = kRecord + QZSTEAM_STATS_DIGEST_SIZE;
constexpr uint64_t kUser = 76561197960287930ull;

// An unset or empty TMPDIR falls back to /tmp. The process id keeps two runs at the same time from
// writing over each other's file.
std::string ScratchFile() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && dir[0] ? dir : "/tmp") + "/q7_stats_file_bench_" + std::to_string(getpid());
}

// O_TRUNC drops the previous iteration's contents, and a short write counts as failure, so the
// file holds exactly size bytes afterwards.
void WriteAll(const std::string& path, const uint8_t* data, uint32_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);
}

void ReadAll(const std::string& path, uint8_t* data, uint32_t size) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || read(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);
}

std::vector<uint8_t> Record() {
  std::vector<uint8_t> r(kRecord);
  // Without the shift the bytes would repeat every 256; with it byte 512 is 1 where byte 0 is 0.
  for (uint32_t i = 0; i < kRecord; i++) r[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return r;
}

void BM_SealedFile(benchmark::State& state) {
  const std::vector<uint8_t> record = Record();
  std::vector<uint8_t> file(kFile), back(kRecord);
  const std::string path = ScratchFile();
  for (auto _ : state) {
    if (!QZSteam_SealStatsFile(record.data(), kRecord, "q7_mbench", kUser, file.data())) std::abort();
    WriteAll(path, file.data(), kFile);
    // The read lands on top of the sealed bytes in the same buffer, so the open below works on
    // what came back from the file. The next iteration seals into it afresh.
    ReadAll(path, file.data(), kFile);
    if (QZSteam_OpenStatsFile(file.data(), kFile, "q7_mbench", kUser, back.data(), kRecord) != QZSTEAM_STATS_READ) {
      std::abort();
    }
    benchmark::DoNotOptimize(back.data());
  }
  unlink(path.c_str());
}

void BM_SealedFileBaseline(benchmark::State& state) {
  // Sized with the digest although nothing is sealed: the record fills the front and the tail
  // stays zero, which keeps the byte count equal to the sealed case.
  std::vector<uint8_t> file(kFile);
  const std::vector<uint8_t> record = Record();
  std::copy(record.begin(), record.end(), file.begin());
  const std::string path = ScratchFile();
  for (auto _ : state) {
    WriteAll(path, file.data(), kFile);
    ReadAll(path, file.data(), kFile);
    benchmark::DoNotOptimize(file.data());
  }
  unlink(path.c_str());
}

BENCHMARK(BM_SealedFile);
BENCHMARK(BM_SealedFileBaseline);

}  // namespace

BENCHMARK_MAIN();
