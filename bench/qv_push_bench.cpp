// Lobby pushes delivered: 10^5 received pushes (1000 buffers, each 100 times) of six common kinds (ids and names, two of them,
// a value, an account id, a value list, a text body) through the lobby service's dispatch to a
// handler that keeps what it is given, against reading the same typed values from the same
// buffers with plain byte-buffer reads. Goal: at most 1.5 times the plain reads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_lobby_event_handler.h"
#include "online/services/qv_lobby_service.h"

namespace {

constexpr uint32_t kPushes = 100000;
// Distinct buffers, each delivered kPushes / kDistinct times (the game's memory pool is bounded).
constexpr uint32_t kDistinct = 1000;
constexpr uint32_t kKinds[] = {4, 11, 29, 42, 48, 21};
constexpr uint32_t kListValues = 8;
constexpr uint32_t kBody = 64;

class qvBenchPush : public qvByteBuffer {
 public:
  qvBenchPush(const uint8_t* bytes, uint32_t size) : qvByteBuffer(bytes, size, true) {}
  void rewind() { m_readPosition = m_data; }
};

std::vector<qvReference<qvBenchPush>> MakePushes() {
  std::vector<qvReference<qvBenchPush>> pushes;
  pushes.reserve(kDistinct);
  uint8_t body[kBody] = {};
  for (uint32_t i = 0; i < kDistinct; i++) {
    const uint32_t type = kKinds[i % (sizeof(kKinds) / sizeof(kKinds[0]))];
    qvByteBuffer b(512u, true);
    b.writeUInt32(type);
    if (type == 4 || type == 11 || type == 21) b.writeUInt64(i), b.writeString("player name", QV_PUSH_NAME_SIZE);
    if (type == 11) b.writeUInt64(i + 1), b.writeString("clan name", QV_PUSH_NAME_SIZE);
    if (type == 21) b.writeBlob(body, kBody);
    if (type == 29) b.writeUInt64(i);
    if (type == 42 || type == 48) qvAccountId(i, "steam").serialize(b);
    if (type == 48) {
      b.writeString("context", QV_PUSH_CONTEXT_SIZE), b.writeUInt32(3), b.writeUInt32(kListValues);
      for (uint32_t v = 0; v < kListValues; v++) b.writeUInt32(v);
    }
    pushes.emplace_back(new qvBenchPush(b.getData(), b.getDataSize()));
  }
  return pushes;
}

uint64_t s_sum;

class qvBenchHandler : public qvLobbyEventHandler {
 public:
  void onEvent01(uint64_t id, const char* t, bool f) override { s_sum += id + static_cast<uint8_t>(t[0]) + f; }
  void onEvent02(uint64_t a, const char* ta, uint64_t b, const char* tb, bool f) override {
    s_sum += a + b + static_cast<uint8_t>(ta[0]) + static_cast<uint8_t>(tb[0]) + f;
  }
  void onEvent16(uint64_t v) override { s_sum += v; }
  void onEvent23(qvAccountId a) override { s_sum += a.id; }
  void onEvent25(uint64_t id, const char*, const uint8_t* bytes, uint32_t n) override { s_sum += id + n + bytes[0]; }
  void onEvent42(qvAccountId a, const char*, uint32_t v, uint32_t n, const uint32_t* vs) override {
    s_sum += a.id + v + n + vs[n - 1];
  }
};

void BM_PushDispatch(benchmark::State& state) {
  BenchQvInstallHooks();
  std::vector<qvReference<qvBenchPush>> pushes = MakePushes();
  // The references the lobby link hands the pump, made once.
  std::vector<qvReference<qvByteBuffer>> received(pushes.begin(), pushes.end());
  qvBenchHandler handler;
  qvLobbyService service;
  service.setEventHandler(&handler);
  for (auto _ : state) {
    for (uint32_t round = 0; round < kPushes / kDistinct; round++)
    for (uint32_t i = 0; i < kDistinct; i++) {
      pushes[i]->rewind();
      service.dispatchPush(received[i]);
    }
    benchmark::DoNotOptimize(s_sum);
  }
  service.setEventHandler(nullptr);
}

// The same values read in place with the buffer's typed reads.
void BM_PushPlainReads(benchmark::State& state) {
  BenchQvInstallHooks();
  std::vector<qvReference<qvBenchPush>> pushes = MakePushes();
  for (auto _ : state) {
    for (uint32_t round = 0; round < kPushes / kDistinct; round++)
    for (qvReference<qvBenchPush>& push : pushes) {
      push->rewind();
      qvByteBuffer& b = *push;
      uint32_t type = 0, value = 0, count = 0, length = kBody;
      uint64_t id = 0, second = 0;
      char name[QV_PUSH_NAME_SIZE], clan[QV_PUSH_NAME_SIZE], context[QV_PUSH_CONTEXT_SIZE];
      uint8_t body[kBody];
      uint32_t values[kListValues];
      qvAccountId account;
      b.readUInt32(type);
      if (type == 4 || type == 11 || type == 21) b.readUInt64(id), b.readString(name, sizeof(name));
      if (type == 4) s_sum += id + static_cast<uint8_t>(name[0]) + 1;
      if (type == 11) {
        b.readUInt64(second), b.readString(clan, sizeof(clan));
        s_sum += id + second + static_cast<uint8_t>(name[0]) + static_cast<uint8_t>(clan[0]) + 1;
      }
      if (type == 21) b.readBlob(body, length), s_sum += id + length + body[0];
      if (type == 29) b.readUInt64(id), s_sum += id;
      if (type == 42) account.deserialize(b), s_sum += account.id;
      if (type == 48) {
        account.deserialize(b), b.readString(context, sizeof(context)), b.readUInt32(value), b.readUInt32(count);
        for (uint32_t v = 0; v < count && v < kListValues; v++) b.readUInt32(values[v]);
        s_sum += account.id + value + count + values[kListValues - 1];
      }
    }
    benchmark::DoNotOptimize(s_sum);
  }
}

BENCHMARK(BM_PushPlainReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushDispatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
