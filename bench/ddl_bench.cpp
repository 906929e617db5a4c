// DDL bit reads against a plain bit-field loop over the same packed bytes: the cost of the
// context, the header offset and the range check around each read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/core/text/ddl_test_support.h"

namespace {

constexpr int kFieldCount = 4096;

struct BenchBuffer {
  DDLDefBuilder builder{"mp/bench.ddl", 1, DDL_FLAG_CODEVERSION};
  const DDLDef* def = nullptr;
  std::vector<uint8_t> bytes;
  DDLContext context{};
  BenchBuffer(int bits) {
    builder.Add(0,
                {.name = "fields", .type = DDL_UINT_TYPE, .bits = bits, .arraySize = kFieldCount});
    def = builder.Build();
    bytes.resize(static_cast<size_t>(def->byteSize) + 8);
    DDL_BufferInit(bytes.data(), def->byteSize, def, &context, nullptr, nullptr);
    for (int i = 0; i < kFieldCount; i++) {
      DDL_WriteBits(&context, static_cast<uint32_t>(i * bits), static_cast<uint32_t>(bits), 0,
                    static_cast<uint64_t>(i) * 2654435761u);
    }
  }
};

// The plain loop: one unaligned 64-bit load, shift and mask per field.
uint64_t PlainBits(const uint8_t* data, uint32_t bit, uint32_t count) {
  uint64_t word;
  memcpy(&word, data + bit / 8, sizeof(word));
  return (word >> (bit % 8)) & ((uint64_t{1} << count) - 1);
}

void BM_PlainBitFieldLoop(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  BenchBuffer buffer(bits);
  const uint8_t* data = buffer.bytes.data() + buffer.def->headerByteSize;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 0; i < kFieldCount; i++) {
      sum += PlainBits(data, static_cast<uint32_t>(i * bits), static_cast<uint32_t>(bits));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFieldCount);
}

void BM_DDLReadBits(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  BenchBuffer buffer(bits);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 0; i < kFieldCount; i++) {
      sum += DDL_ReadBits(&buffer.context, static_cast<uint32_t>(i * bits),
                          static_cast<uint32_t>(bits), 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFieldCount);
}

// Through states, as callers read members: move to the element, check the leaf, read.
void BM_DDLGetUIntByState(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  BenchBuffer buffer(bits);
  DDLState root, array;
  DDL_StateInit(&root, buffer.def);
  DDL_StateMoveToName(&root, &array, "fields");
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int i = 0; i < kFieldCount; i++) {
      DDLState element;
      DDL_StateMoveToIndex(&array, &element, i);
      sum += DDL_GetUInt(&element, &buffer.context);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFieldCount);
}

}  // namespace

// 8 and 16 bits take the byte path, 5 and 13 bits the bit-by-bit path.
BENCHMARK(BM_PlainBitFieldLoop)->Arg(5)->Arg(8)->Arg(13)->Arg(16);
BENCHMARK(BM_DDLReadBits)->Arg(5)->Arg(8)->Arg(13)->Arg(16);
BENCHMARK(BM_DDLGetUIntByState)->Arg(5)->Arg(8)->Arg(13)->Arg(16);
BENCHMARK_MAIN();
