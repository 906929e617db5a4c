// The middleware's JSON on a 4 KiB service reply: reading 10 members through the lazy view
// (each lookup scans the raw text) against RapidJSON's DOM parse and member lookups, and the
// document tree's parse and lookups against the same. Each run reads the same ten values into
// the same outputs; compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"

#if Q7_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// An authentication-style reply: a signed ticket, an entitlement list and a few scalars, the
// ten members read spread from the front to the back.
const std::string& Reply() {
  // Built on the first call and kept for the life of the process. The benchmarks fetch it before
  // their loops start, so building the text is not timed and every parser reads the same bytes.
  static const std::string text = [] {
    std::string t = "{\"status\": \"ok\", \"user_id\": 76561198000000042, \"ticket\": \"";
    for (int i = 0; i < 1800; i++) t += static_cast<char>('A' + i % 26);
    t += "\", \"entitlements\": [";
    char item[160];
    for (int i = 0; i < 12; i++) {
      std::snprintf(item, sizeof(item),
                    "%s{\"id\": %d, \"sku\": \"item-%04d\", \"granted\": %s, \"count\": %d, \"note\": \"\\u00e9t\\u00e9\"}",
                    i ? ", " : "", 1000 + i, i, i % 2 ? "true" : "false", i * 3);
      t += item;
    }
    // The quotes inside the name are escaped in the JSON; decoded, the value is the 12 characters
    // Player "One".
    t += "], \"name\": \"Player \\\"One\\\"\", \"expires\": 86400, \"region\": \"eu-west\", \"server_time\": 1767225600,"
         " \"signature\": \"";
    while (t.size() < 4000) t += "0123456789abcdef";
    // The padding grows in steps of 16 and stops between 4000 and 4015 bytes. This tail adds 61,
    // so the reply ends up between 4061 and 4076 bytes, just under 4 KiB. Its three members lie
    // behind both long strings, the far end for a reader that scans from the front.
    t += "\", \"session\": \"5a6b7c8d9e0f\", \"flags\": 7, \"lobby_port\": 3074}";
    return t;
  }();
  return text;
}

// Each text field must hold its value and a terminator: the 12-character session needs 13 of its
// 32 bytes. The user id is above 2^53, so it has to stay an integer all the way; a double could
// not hold each such value exactly.
struct Values {
  char status[16];
  uint64_t userId;
  char name[32];
  int32_t expires;
  char region[16];
  uint64_t serverTime;
  char session[32];
  uint32_t flags;
  uint32_t lobbyPort;
  uint32_t entitlements;
};

void BM_QvJSONValueReadTen(benchmark::State& state) {
  const std::string& text = Reply();
  for (auto _ : state) {
    // Zeroed in each run, so a member that is not read shows as zero and not as the value of the
    // run before.
    Values v{};
    qvJSONValue reply(text.c_str());
    qvJSONValue list;
    // The chain stops at the first member that fails, which leaves the later fields zero and the
    // list unset. The list comes last because its count is taken separately below.
    bool ok = reply.getMemberString("status", v.status, sizeof(v.status)) &&
              reply.getMemberUInt64("user_id", v.userId) && reply.getMemberString("name", v.name, sizeof(v.name)) &&
              reply.getMemberInt32("expires", v.expires) &&
              reply.getMemberString("region", v.region, sizeof(v.region)) &&
              reply.getMemberUInt64("server_time", v.serverTime) &&
              reply.getMemberString("session", v.session, sizeof(v.session)) &&
              reply.getMemberUInt32("flags", v.flags) && reply.getMemberUInt32("lobby_port", v.lobbyPort) &&
              reply.getMemberArray("entitlements", list);
    v.entitlements = list.getCount();
    if (!ok) state.SkipWithError("a member was not read");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QvJSONValueReadTen);

// malloc(0) may return null, which a caller could take for a failed allocation, so at least one
// byte is requested.
void* Allocate(size_t size) { return malloc(size ? size : 1); }
// realloc with size 0 may free the block and return null; asking for one byte keeps a live block
// in the caller's hands.
void* Reallocate(void* p, size_t size) { return realloc(p, size ? size : 1); }

void CopyText(const qvJSONNode* node, char* out, size_t size) {
  const qvString* text = node ? node->getText() : nullptr;
  // A missing node, a node without text or a text that is too long leaves the output as it was,
  // here zeroed. The test is >= because the terminator needs a byte too: a 16-byte field takes at
  // most 15 characters.
  if (!text || text->getLength() >= size) return;
  std::memcpy(out, text->getBuffer(), text->getLength() + 1);
}

void BM_QvJSONNodeParseReadTen(benchmark::State& state) {
  qvMemory::setAllocateHook(Allocate);
  qvMemory::setDeallocateHook(free);
  qvMemory::setReallocateHook(Reallocate);
  const std::string& text = Reply();
  for (auto _ : state) {
    Values v{};
    // The document lives for one run, so the timing covers building the tree, the lookups and
    // tearing the tree down. The object taken from it must not be used after the run.
    qvJSONNode doc;
    if (!doc.parse(text.c_str(), nullptr)) state.SkipWithError("no document");
    const qvJSONObject* o = doc.getObject();
    CopyText(o->find("status"), v.status, sizeof(v.status));
    v.userId = o->find("user_id")->getUInt64();
    CopyText(o->find("name"), v.name, sizeof(v.name));
    // The number is read as 64-bit unsigned and then narrowed; 86400 fits easily, as do the flags
    // and the port below.
    v.expires = static_cast<int32_t>(o->find("expires")->getUInt64());
    CopyText(o->find("region"), v.region, sizeof(v.region));
    v.serverTime = o->find("server_time")->getUInt64();
    CopyText(o->find("session"), v.session, sizeof(v.session));
    v.flags = static_cast<uint32_t>(o->find("flags")->getUInt64());
    v.lobbyPort = static_cast<uint32_t>(o->find("lobby_port")->getUInt64());
    v.entitlements = o->find("entitlements")->getArray()->getCount();
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QvJSONNodeParseReadTen);

#if Q7_BENCH_RAPIDJSON
// Same contract as the overload for tree nodes. RapidJSON's length leaves out the terminator it
// stores, hence the extra byte copied.
void CopyText(const rapidjson::Value& value, char* out, size_t size) {
  if (!value.IsString() || value.GetStringLength() >= size) return;
  std::memcpy(out, value.GetString(), value.GetStringLength() + 1);
}

void BM_RapidJSONDomParseReadTen(benchmark::State& state) {
  const std::string& text = Reply();
  for (auto _ : state) {
    Values v{};
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    // Checked ahead of the lookups because operator[] and the typed getters assert on a wrong type
    // instead of reporting an error.
    if (doc.HasParseError() || !doc.IsObject()) state.SkipWithError("no document");
    CopyText(doc["status"], v.status, sizeof(v.status));
    v.userId = doc["user_id"].GetUint64();
    CopyText(doc["name"], v.name, sizeof(v.name));
    v.expires = doc["expires"].GetInt();
    CopyText(doc["region"], v.region, sizeof(v.region));
    v.serverTime = doc["server_time"].GetUint64();
    CopyText(doc["session"], v.session, sizeof(v.session));
    v.flags = doc["flags"].GetUint();
    v.lobbyPort = doc["lobby_port"].GetUint();
    v.entitlements = doc["entitlements"].Size();
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJSONDomParseReadTen);
#endif

}  // namespace

BENCHMARK_MAIN();
