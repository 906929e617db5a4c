// Leaderboard rows read from answers: 10^5 rows of ten columns deserialised into their row
// objects, 50 answers of 2000 rows (an answer stays within the lobby's largest message), against
// memcpy of each row's wire bytes into its object (one call a row, as the reader takes one call a
// row). Goal: at most 5 times the memcpy run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_leaderboard.h"

namespace {

constexpr uint32_t kRows = 100000;
constexpr uint32_t kAnswerRows = 2000;
constexpr uint32_t kColumns = 10;

// The answer's bytes: each row's base fields, then its ten columns.
std::vector<uint8_t> MakeAnswer(uint32_t& rowSize) {
  qvReference<qvByteBuffer> b = new qvByteBuffer(kAnswerRows * 128u, true);
  for (uint32_t i = 0; i < kAnswerRows; i++) {
    const uint32_t before = b->getDataSize();
    b->writeUInt64(1000 + i);
    b->writeInt64(static_cast<int64_t>(i) * 7);
    b->writeUInt64(i + 1);
    b->writeString("player", QV_STATS_ENTITY_NAME);
    b->writeUInt32(i);
    for (uint32_t c = 0; c < kColumns; c++) b->writeInt32(static_cast<int32_t>(i ^ c));
    rowSize = b->getDataSize() - before;
  }
  return std::vector<uint8_t>(b->getData(), b->getData() + b->getDataSize());
}

// One copy of the answer for every run, as the baseline's: the runs measure the reads.
class qvBenchAnswer : public qvByteBuffer {
 public:
  explicit qvBenchAnswer(const std::vector<uint8_t>& bytes)
      : qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true) {}
  void rewind() { m_readPosition = m_data; }
};

void BM_LeaderBoardRowReads(benchmark::State& state) {
  BenchQvInstallHooks();
  uint32_t rowSize = 0;
  const std::vector<uint8_t> answer = MakeAnswer(rowSize);
  std::vector<LeaderBoardRow<kColumns>> rows(kRows);
  for (LeaderBoardRow<kColumns>& row : rows) row.columnCount = kColumns;
  qvReference<qvBenchAnswer> answerBuffer = new qvBenchAnswer(answer);
  qvReference<qvByteBuffer> buffer(answerBuffer.get());
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRows; i++) {
      if (i % kAnswerRows == 0) answerBuffer->rewind();
      if (!rows[i].deserialize(buffer)) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LeaderBoardRowReads)->Unit(benchmark::kMillisecond);

void BM_MemcpyRowsBaseline(benchmark::State& state) {
  uint32_t rowSize = 0;
  const std::vector<uint8_t> answer = MakeAnswer(rowSize);
  std::vector<LeaderBoardRow<kColumns>> rows(kRows);
  // The wire bytes of a row fit in its object's fields from the entity id on.
  const size_t offset =
      static_cast<size_t>(reinterpret_cast<uint8_t*>(&rows[0].entityId) - reinterpret_cast<uint8_t*>(&rows[0]));
  if (offset + rowSize > sizeof(LeaderBoardRow<kColumns>)) state.SkipWithError("row bytes do not fit");
  for (auto _ : state) {
    const uint8_t* from = answer.data();
    for (uint32_t i = 0; i < kRows; i++) {
      if (i % kAnswerRows == 0) from = answer.data();
      memcpy(reinterpret_cast<uint8_t*>(&rows[i]) + offset, from, rowSize);
      from += rowSize;
    }
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MemcpyRowsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
