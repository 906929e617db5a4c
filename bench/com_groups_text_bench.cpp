// 10^4 online-group texts ("playlist/12", "ONLINE/MP", "50ms/7", ...) parsed to group bits
// against sscanf splitting the same texts into a name and a number. Goal: at most 1.5x the
// baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/community/com_groups.h"

namespace {

// Generates a fixed list of group texts and times two ways of taking them apart, the group parser
// and sscanf. Each run builds its own copy of the list before timing, and the fixed seed makes the
// copies identical.
constexpr int kTexts = 10000;

std::vector<std::string> Texts() {
  const char* forms[] = {"playlist/%u", "cl_dcid/%u", "50ms_dcid/%u", "failed_qos_dcid/%u", "play/%u", "sv_dcid/%u"};
  std::vector<std::string> texts;
  uint32_t seed = 0x2545F491u;
  for (int i = 0; i < kTexts; i++) {
    seed = seed * 1664525u + 1013904223u;
    char text[32];
    // Different bits of the seed choose the form and the number, which runs from 0 to 63.
    snprintf(text, sizeof(text), forms[(seed >> 24) % 6], (seed >> 8) % 64);
    texts.push_back(text);
  }
  return texts;
}

void BM_ParseGroupTexts(benchmark::State& state) {
  ComGroups_Init();
  const std::vector<std::string> texts = Texts();
  for (auto _ : state) {
    int sum = 0;
    for (const std::string& t : texts) sum += ComGroups_ParseText(t.c_str(), nullptr);
    benchmark::DoNotOptimize(sum);
  }
  // Guards against timing a parser that rejects its input: a negative result for the first text
  // ends the program.
  if (ComGroups_ParseText(texts[0].c_str(), nullptr) < 0) std::abort();
}

void BM_ParseGroupTextsSscanf(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  for (auto _ : state) {
    int sum = 0;
    for (const std::string& t : texts) {
      char name[32];
      int value = 0;
      // The limit of 31 leaves room for the terminator in `name`, and a result of 2 means both
      // parts were found.
      if (sscanf(t.c_str(), "%31[^/]/%d", name, &value) == 2) sum += value + name[0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_ParseGroupTexts);
BENCHMARK(BM_ParseGroupTextsSscanf);

}  // namespace

BENCHMARK_MAIN();
