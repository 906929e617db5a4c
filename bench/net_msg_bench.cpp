// Bit stream and Huffman throughput against memcpy of the same bytes, with zlib level 1 as a
// second yardstick for the compressor. Payloads are packet-sized and skewed towards small
// values, as delta-coded snapshots are.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/huffman.h"
#include "net/msg.h"

namespace {

// Measures how fast fixed sets of packet data pass through the bit stream, the Huffman coder and
// zlib, with a plain memcpy as the ceiling. Two pseudo-random inputs are built once before main,
// and each benchmark only reads them, so the results in one run refer to the same data. The
// reading and decompressing benchmarks prepare their encoded input before the timed loop.
// Compressor rates count uncompressed bytes in both directions, while bit stream rates count the
// encoded bytes.
constexpr int PACKET_BYTES = 1400;

struct Field {
  uint32_t value;
  int bits;
};

// Adds fields of 1 to 16 bits until at least 8 * 1400 - 64 = 11136 bits are reached. The last
// field can start at 11135 and end at 11151, which is 1394 bytes when packed, so the stream stays
// below PACKET_BYTES.
std::vector<Field> MakeFields() {
  std::mt19937 rng(5);
  std::vector<Field> fields;
  int bits = 0;
  while (bits < 8 * PACKET_BYTES - 64) {
    int n = 1 + static_cast<int>(rng() % 16);
    // The mask keeps the value within its width: n = 3 gives (1 << 3) - 1 = 7, so values 0 to 7.
    fields.push_back({static_cast<uint32_t>(rng()) & ((1u << n) - 1u), n});
    bits += n;
  }
  return fields;
}

std::vector<uint8_t> MakePayload() {
  std::mt19937 rng(6);
  std::vector<uint8_t> p(PACKET_BYTES);
  // About three bytes in four are 0 to 3 and the rest take any value, which gives an entropy coder
  // something to gain.
  for (uint8_t& b : p) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 4);
  return p;
}

const std::vector<Field> s_fields = MakeFields();
const std::vector<uint8_t> s_payload = MakePayload();

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> dst(PACKET_BYTES);
  for (auto _ : state) {
    std::memcpy(dst.data(), s_payload.data(), PACKET_BYTES);
    benchmark::DoNotOptimize(dst.data());
    // Forces the copied bytes to count as observed, so the compiler cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PACKET_BYTES);
}

void BM_MsgWriteBits(benchmark::State& state) {
  std::vector<uint8_t> buf(PACKET_BYTES + 16);
  int written = 0;
  for (auto _ : state) {
    NetMsg m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    for (const Field& f : s_fields) MSG_WriteBits(&m, f.value, f.bits);
    written = m.cursize;
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * written);
}

void BM_MsgReadBits(benchmark::State& state) {
  std::vector<uint8_t> buf(PACKET_BYTES + 16);
  NetMsg w;
  MSG_Init(&w, buf.data(), static_cast<int>(buf.size()));
  for (const Field& f : s_fields) MSG_WriteBits(&w, f.value, f.bits);
  for (auto _ : state) {
    NetMsg m;
    MSG_InitReadOnly(&m, buf.data(), w.cursize);
    MSG_BeginReading(&m);
    uint32_t sum = 0;
    // The widths must be replayed in the order they were written, because they come from s_fields.
    // The sum gives every read a use.
    for (const Field& f : s_fields) sum += MSG_ReadBits(&m, f.bits);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * w.cursize);
}

void BM_HuffCompress(benchmark::State& state) {
  std::vector<uint8_t> out(2 * PACKET_BYTES);
  for (auto _ : state) {
    int n = Huff_Compress(s_payload.data(), PACKET_BYTES, out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * PACKET_BYTES);
}

void BM_HuffDecompress(benchmark::State& state) {
  std::vector<uint8_t> packed(2 * PACKET_BYTES);
  int n = Huff_Compress(s_payload.data(), PACKET_BYTES, packed.data(), static_cast<int>(packed.size()));
  std::vector<uint8_t> out(2 * PACKET_BYTES);
  for (auto _ : state) {
    int m = Huff_Decompress(packed.data(), n, out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(state.iterations() * PACKET_BYTES);
  state.counters["ratio"] = static_cast<double>(n) / PACKET_BYTES;
}

void BM_ZlibCompressLevel1(benchmark::State& state) {
  std::vector<uint8_t> out(compressBound(PACKET_BYTES));
  uLongf n = 0;
  for (auto _ : state) {
    // compress2 takes the room available in n and returns the packed size in it, so n must be
    // reset before each call.
    n = out.size();
    compress2(out.data(), &n, s_payload.data(), PACKET_BYTES, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * PACKET_BYTES);
  // Packed size over original size: 700 bytes would show as 0.5, and lower is better.
  state.counters["ratio"] = static_cast<double>(n) / PACKET_BYTES;
}

void BM_ZlibUncompress(benchmark::State& state) {
  std::vector<uint8_t> packed(compressBound(PACKET_BYTES));
  uLongf n = packed.size();
  compress2(packed.data(), &n, s_payload.data(), PACKET_BYTES, 1);
  std::vector<uint8_t> out(PACKET_BYTES);
  for (auto _ : state) {
    uLongf m = out.size();
    uncompress(out.data(), &m, packed.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * PACKET_BYTES);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_MsgWriteBits);
BENCHMARK(BM_MsgReadBits);
BENCHMARK(BM_HuffCompress);
BENCHMARK(BM_HuffDecompress);
BENCHMARK(BM_ZlibCompressLevel1);
BENCHMARK(BM_ZlibUncompress);
BENCHMARK_MAIN();
