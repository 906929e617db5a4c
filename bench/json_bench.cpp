// The JSON reader against a plain scan of the same text (each copies the text first, as the
// reader works in place); compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/json.h"

namespace {

const std::string& Text() {
  static const std::string text = [] {
    std::string t = "{\"items\": [";
    char item[256];
    for (int i = 0; i < 1000; i++) {
      std::snprintf(item, sizeof(item),
                    "%s{\"id\": %d, \"name\": \"item \\\"%d\\\"\", \"price\": %d.%02d,"
                    " \"tags\": [\"a\", \"b\\u00e9\"], \"owned\": %s}",
                    i ? ", " : "", i, i, i * 3, i % 100, i % 2 ? "true" : "false");
      t += item;
    }
    return t + "], \"count\": 1000}";
  }();
  return text;
}

void BM_JsonParse(benchmark::State& state) {
  const std::string& text = Text();
  std::vector<char> work(text.size() + 1);
  static JsonToken tokens[16384];
  for (auto _ : state) {
    std::memcpy(work.data(), text.c_str(), text.size() + 1);
    JsonReader reader;
    Json_ReaderInit(&reader, work.data(), static_cast<uint32_t>(text.size()), tokens, 16384);
    JsonToken* root = nullptr;
    benchmark::DoNotOptimize(Json_Parse(&reader, &root));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParse);

// The least a reader must do: look at every byte once, telling strings from structure.
void BM_PlainScan(benchmark::State& state) {
  const std::string& text = Text();
  std::vector<char> work(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(work.data(), text.c_str(), text.size() + 1);
    int structure = 0;
    bool inString = false;
    for (const char* p = work.data(); *p; p++) {
      if (inString) {
        if (*p == '\\') {
          p++;
        } else if (*p == '"') {
          inString = false;
        }
      } else if (*p == '"') {
        inString = true;
      } else if (*p == '{' || *p == '[' || *p == ',' || *p == ':') {
        structure++;
      }
    }
    benchmark::DoNotOptimize(structure);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainScan);

}  // namespace

BENCHMARK_MAIN();
