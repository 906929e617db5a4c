// Rich text parsing against the least any reading of the same text costs: a 4 KB styled text
// parsed into plain text and runs, and the same text measured and copied, in MB/s of input.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/platform/sys_thread.h"
#include "database/db_pools.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui_html.h"

namespace {

std::string StyledText() {
  std::string text;
  const char* piece = "<p>Line of <b>bold</b> words and <span class=\"orange small\">styled</span> text &lt;x&gt;</p>";
  while (text.size() + strlen(piece) < 4096) text += piece;
  return text;
}

void BM_LuiParseHtml(benchmark::State& state) {
  static const bool ready = (Sys_InitMainThread(), DB_InitPools(), true);
  (void)ready;
  const std::string text = StyledText();
  static const FontHandle font = {"fonts/bench", 24, nullptr};
  const LUIHtmlRun base = {{255, 255, 255, 255}, &font, 0, 0, 0.0f};
  static char plain[LUI_HTML_PLAIN_SIZE];
  static LUIHtmlRun runs[LUI_HTML_MAX_RUNS];
  for (auto _ : state) {
    int count = 0;
    LUI_ParseHtml(text.c_str(), &base, plain, sizeof(plain), runs, LUI_HTML_MAX_RUNS, &count);
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_MemcpyAndStrlen(benchmark::State& state) {
  const std::string text = StyledText();
  static char copy[LUI_HTML_PLAIN_SIZE + 1];
  for (auto _ : state) {
    const size_t length = strlen(text.c_str());
    benchmark::DoNotOptimize(length);
    memcpy(copy, text.c_str(), length + 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_LuiParseHtml);
BENCHMARK(BM_MemcpyAndStrlen);

}  // namespace
BENCHMARK_MAIN();
