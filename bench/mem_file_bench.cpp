// Memory-file writing, plain and deflate, against zlib level 1 over the same bytes; compare the
// lines of one run. The input looks like saved entity state: records of mostly small values and
// zero padding.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"

namespace {

// Writes one megabyte of generated records into a shared output buffer, through the memory file in
// its two modes and through zlib. Input and output are function-local statics, so generation and
// allocation happen once and each benchmark overwrites what the previous one left. Every line
// reports throughput in input bytes and a ratio of output to input size, where lower means better
// compression.
constexpr size_t kInputSize = 1 << 20;

const std::vector<uint8_t>& Input() {
  static const std::vector<uint8_t> input = [] {
    std::vector<uint8_t> bytes(kInputSize, 0);
    uint32_t x = 12345;
    for (size_t record = 0; record + 256 <= kInputSize; record += 256) {
      // Bytes 96 to 255 of each record stay zero, so at least 160 of every 256 bytes are padding.
      for (size_t i = 0; i < 96; i++) {
        // The top four bits decide whether a byte is written, in 10 of 16 cases, and bits 20 to 27
        // give its value.
        x = x * 1103515245u + 12345u;
        // Small integers and flags: mostly low bytes set, high bytes zero.
        if ((x >> 28) < 10) bytes[record + i] = static_cast<uint8_t>(x >> 20);
      }
    }
    return bytes;
  }();
  return input;
}

std::vector<uint8_t>& Output() {
  // Twice the input plus some slack leaves room for output that does not shrink.
  static std::vector<uint8_t> output(kInputSize * 2 + 1024);
  return output;
}

void WriteMemFile(benchmark::State& state, bool compress) {
  const std::vector<uint8_t>& input = Input();
  std::vector<uint8_t>& output = Output();
  uint64_t written = 0;
  for (auto _ : state) {
    MemFile file;
    MemFile_InitForWriting(&file, output.size(), output.data(), true, compress);
    MemFile_WriteData(&file, input.size(), input.data());
    MemFile_StartSegment(&file, -1, 0);
    // Read after the segment call, so whatever that call adds to the file is counted.
    written = file.size;
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(input.size());
}

void BM_MemFileWritePlain(benchmark::State& state) { WriteMemFile(state, false); }
BENCHMARK(BM_MemFileWritePlain)->Unit(benchmark::kMillisecond);

void BM_MemFileWriteDeflate(benchmark::State& state) { WriteMemFile(state, true); }
BENCHMARK(BM_MemFileWriteDeflate)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel1(benchmark::State& state) {
  const std::vector<uint8_t>& input = Input();
  std::vector<uint8_t>& output = Output();
  uLongf written = 0;
  for (auto _ : state) {
    // compress2 takes the available room in this variable and returns the compressed size in it,
    // so it must be reset before each call.
    written = output.size();
    compress2(output.data(), &written, input.data(), input.size(), 1);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(input.size());
}
BENCHMARK(BM_ZlibLevel1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
