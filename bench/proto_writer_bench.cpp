// The schema-driven message writer against libprotobuf's CodedOutputStream writing the same
// analytics-sized message (eight fields of every type) into the same memory. The writer looks
// each field up by name; the baseline is handed field numbers. Goal: at most 1.5 times the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/com_helpers.h"
#include "online/community/proto_writer.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_memory.h"

#ifdef Q7_BENCH_PROTOBUF
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#endif

namespace {

// Writes one fixed message over and over into a 256-byte stack buffer, either through writer calls
// that name their fields or through a coded stream with hand-made tags. Schema ties this table to
// an index of name hashes and to the message description the writer is initialised with. The
// baseline repeats the table's field numbers and the writer's values by hand, so a change to one
// side has to be made on the other. It is built only when Q7_BENCH_PROTOBUF is defined.
const ProtoField kFields[] = {
    {"is_host", PROTO_TYPE_BOOL, 1, 0, 0, nullptr, nullptr},
    {"map_name", PROTO_TYPE_STRING, 2, 0, 0, nullptr, nullptr},
    {"score_delta", PROTO_TYPE_SINT64, 3, 0, 0, nullptr, nullptr},
    {"player_id", PROTO_TYPE_UINT64, 4, 0, 0, nullptr, nullptr},
    {"accuracy", PROTO_TYPE_FLOAT, 5, 0, 0, nullptr, nullptr},
    {"payload", PROTO_TYPE_BYTES, 6, 0, 0, nullptr, nullptr},
    {"game_mode", PROTO_TYPE_STRING, 7, 0, 0, nullptr, nullptr},
    {"duration", PROTO_TYPE_SINT64, 8, 0, 0, nullptr, nullptr},
};
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
const uint8_t kPayload[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

struct Schema {
  std::vector<DDLHashEntry> index;
  ProtoMessage message = {};
  Schema() {
    qvMemory::initialise(false);
    zqMemory_InstallHooks();
    // Each entry keeps its row in kFields beside the hash, so the row survives the sort: map_name
    // still leads to row 1 wherever its hash lands.
    for (int i = 0; i < kFieldCount; i++) index.push_back({Com_HashString(kFields[i].name, 0), i});
    std::sort(index.begin(), index.end(), [](auto& a, auto& b) { return a.hash < b.hash; });
    // Stores a raw pointer into the index vector, so the vector must not grow, and the Schema must
    // not be copied, after this.
    message = {"match_end", kFields, kFieldCount, {index.data(), kFieldCount, 0}};
  }
};

void BM_ProtoWriterMessage(benchmark::State& state) {
  // Static, so the memory set-up and the sort happen once although the library may call this
  // function several times while it settles the iteration count.
  static Schema schema;
  uint8_t memory[256];
  int64_t bytes = 0;
  for (auto _ : state) {
    ProtoWriter writer = {};
    ProtoWriter_Init(&writer, &schema.message, memory, sizeof(memory));
    ProtoWriter_WriteBool(&writer, "is_host", true);
    ProtoWriter_WriteString(&writer, "map_name", "mp_test_level");
    ProtoWriter_WriteInt(&writer, "score_delta", -1250);
    ProtoWriter_WriteUInt64(&writer, "player_id", 0x0110000100ABCDEFull);
    ProtoWriter_WriteFloat(&writer, "accuracy", 0.375f);
    ProtoWriter_WriteBytes(&writer, "payload", kPayload, sizeof(kPayload));
    ProtoWriter_WriteString(&writer, "game_mode", "war");
    ProtoWriter_WriteInt(&writer, "duration", 600000);
    bytes += ProtoWriter_GetSize(&writer);
    benchmark::DoNotOptimize(memory);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProtoWriterMessage);

#ifdef Q7_BENCH_PROTOBUF
void BM_CodedOutputStreamMessage(benchmark::State& state) {
  uint8_t memory[256];
  int64_t bytes = 0;
  for (auto _ : state) {
    google::protobuf::io::ArrayOutputStream array(memory, sizeof(memory));
    google::protobuf::io::CodedOutputStream out(&array);
    // A tag is the field number shifted left by three, with the wire type in the low bits: 0 for a
    // varint, 2 for length-prefixed bytes, 5 for four fixed bytes. Field 1 as a varint gives 8.
    out.WriteTag(1 << 3 | 0);
    out.WriteVarint32(1);
    out.WriteTag(2 << 3 | 2);
    // The length prefix has to equal the count given to WriteRaw; the text is 13 characters long.
    out.WriteVarint32(13);
    out.WriteRaw("mp_test_level", 13);
    out.WriteTag(3 << 3 | 0);
    // ZigZag turns -1250 into 2499, which fits two varint bytes; the plain negative value would
    // take ten.
    out.WriteVarint64(google::protobuf::internal::WireFormatLite::ZigZagEncode64(-1250));
    out.WriteTag(4 << 3 | 0);
    out.WriteVarint64(0x0110000100ABCDEFull);
    out.WriteTag(5 << 3 | 5);
    float accuracy = 0.375f;
    uint32_t bits;
    // Copies the float's bits without breaking the aliasing rules; 0.375 becomes 0x3EC00000.
    memcpy(&bits, &accuracy, 4);
    out.WriteLittleEndian32(bits);
    out.WriteTag(6 << 3 | 2);
    out.WriteVarint32(sizeof(kPayload));
    out.WriteRaw(kPayload, sizeof(kPayload));
    out.WriteTag(7 << 3 | 2);
    out.WriteVarint32(3);
    out.WriteRaw("war", 3);
    out.WriteTag(8 << 3 | 0);
    out.WriteVarint64(google::protobuf::internal::WireFormatLite::ZigZagEncode64(600000));
    out.Trim();
    bytes += out.ByteCount();
    benchmark::DoNotOptimize(memory);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CodedOutputStreamMessage);
#endif

}  // namespace

BENCHMARK_MAIN();
