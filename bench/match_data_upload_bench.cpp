// The match-data upload's own work on a full 0x3FC00-byte record: the tag list (the players'
// ids walked through the definition, the map and game type looked up in the server's lists) and the compression into the upload
// buffer, against zlib's compress2 at level 1 of the same bytes into a buffer of the same room.
// Compare the two lines of one run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/core/text/ddl_test_support.h"
#include "bench_level.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "playerdata/match_data.h"
#include "server/sv_maplist.h"

namespace {

constexpr int kRecordBytes = 0x3FC00;
// 30 players of 18 bytes, the map and game type texts: 588 bytes; the blocks fill the rest to
// within 12 bytes of the full record.
constexpr int kBlockBytes = 1002;
constexpr int kBlocks = (kRecordBytes - 588) / kBlockBytes;

struct Record {
  DDLDefBuilder builder{"mp/matchdata.ddl", 1};
  DDLDef* def = nullptr;
  std::vector<uint8_t> bytes;
  DDLContext context{};

  Record() {
    DDL_TestReset(false);  // the runtime's name hash
    const int id = builder.AddStruct("playerID");
    builder.Add(id, {.name = "xuid", .type = DDL_STRING_TYPE, .bits = 17 * 8});
    const int player = builder.AddStruct("player");
    builder.Add(player, {.name = "playerID", .type = DDL_STRUCT_TYPE, .externalIndex = id});
    builder.Add(player, {.name = "partyID", .type = DDL_BYTE_TYPE, .bits = 8});
    builder.Add(0, {.name = "map", .type = DDL_STRING_TYPE, .bits = 32 * 8});
    builder.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    builder.Add(0, {.name = "players", .type = DDL_STRUCT_TYPE, .arraySize = 30, .externalIndex = player});
    // The rest as blocks, so that no array passes the definition's element limit.
    const int block = builder.AddStruct("block");
    builder.Add(block, {.name = "bytes", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = kBlockBytes});
    builder.Add(0, {.name = "rest", .type = DDL_STRUCT_TYPE, .arraySize = kBlocks, .externalIndex = block});
    def = builder.Build();
    bytes.assign(static_cast<size_t>(def->byteSize), 0);
    DDL_CreateBuffer(bytes.data(), def->byteSize, def, &context, nullptr, nullptr);
    DDLState root, players, map, gametype;
    DDL_StateInit(&root, def);
    if (DDL_MoveToName(&root, &map, "map")) DDL_SetString(&map, &context, "mp_testmap2");
    if (DDL_MoveToName(&root, &gametype, "gametype")) DDL_SetString(&gametype, &context, "war hc");
    if (!DDL_MoveToName(&root, &players, "players")) std::abort();
    for (int i = 0; i < 30; i++) {
      DDLState p, pid, xuid;
      char text[20];
      std::snprintf(text, sizeof(text), "11000010%08x", 0x1000 + i * 37);
      if (DDL_MoveToIndex(&players, &p, i) && DDL_MoveToName(&p, &pid, "playerID") &&
          DDL_MoveToName(&pid, &xuid, "xuid"))
        DDL_SetString(&xuid, &context, text);
    }
    // The rest like a recorded match: slowly changing samples with some noise.
    uint32_t seed = 12345;
    for (size_t i = 600; i < bytes.size(); i++) {
      seed = seed * 1664525u + 1013904223u;
      bytes[i] = static_cast<uint8_t>((i / 96) + ((seed >> 28) & 3));
    }
    BenchStartLevel();  // the built zones carry the server's game-type and map lists
    MapList_LoadGameTypes();
  }
};

Record* TheRecord() {
  static Record* record = new Record();
  return record;
}

void BM_UploadTagsAndCompression(benchmark::State& state) {
  Record* r = TheRecord();
  uint32_t produced = 0;
  for (auto _ : state) {
    if (!LiveStorage_BuildMatchDataTags(&r->context)) state.SkipWithError("no tags");
    produced = LiveStorage_CompressMatchData(r->bytes.data(), static_cast<uint32_t>(r->bytes.size()));
    benchmark::DoNotOptimize(produced);
  }
  if (!produced) state.SkipWithError("the record did not compress");
  state.counters["bytes"] = produced;
}

void BM_ZlibCompress2Level1(benchmark::State& state) {
  Record* r = TheRecord();
  std::vector<uint8_t> out(MATCHDATA_UPLOAD_DATA_SIZE);
  uLongf produced = 0;
  for (auto _ : state) {
    produced = out.size();
    if (compress2(out.data(), &produced, r->bytes.data(), r->bytes.size(), 1) != Z_OK) produced = 0;
    benchmark::DoNotOptimize(out.data());
  }
  if (!produced) state.SkipWithError("the record did not compress");
  state.counters["bytes"] = static_cast<double>(produced);
}

}  // namespace

BENCHMARK(BM_UploadTagsAndCompression);
BENCHMARK(BM_ZlibCompress2Level1);
BENCHMARK_MAIN();
