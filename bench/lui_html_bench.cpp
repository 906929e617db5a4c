// Rich text parsing against the least any reading of the same text costs: a 4 KB styled text
// parsed into plain text and runs, and the same text measured and copied, in MB/s of input. The
// styled case parses with the shipped style and bold-font tables loaded, as the running UI does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_stringtable.h"
#include "database/db_zonelist.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui_html.h"

namespace {

std::string StyledText() {
  std::string text;
  const char* piece = "<p>Line of <b>bold</b> words and <span class=\"orange small\">styled</span> text &lt;x&gt;</p>";
  while (text.size() + strlen(piece) < 4096) text += piece;
  return text;
}

void Ready() {
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), DB_InitPools(), true);
  (void)ready;
}

void* TableAlloc(size_t size) { return new uint8_t[size](); }

void AddContentTable(const char* name) {
  std::ifstream file(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + name);
  std::stringstream csv;
  csv << file.rdbuf();
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.str().c_str(), &table, name, TableAlloc);
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
}

// The zone that carries the two tables, loaded once, after the unstyled case has run.
void LoadStyleTables() {
  static const bool loaded = [] {
    ZoneRecord* zone = DB_GetZoneRecord(1);
    std::snprintf(zone->name, sizeof(zone->name), "%s", "bench_mp");
    zone->flags = 0x4;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = 1;
    g_dbLoad.currentZone = 1;
    AddContentTable(LUI_HTML_STYLE_TABLE);
    AddContentTable(LUI_HTML_BOLD_FONT_TABLE);
    return true;
  }();
  (void)loaded;
}

void ParseStyledText(benchmark::State& state) {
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

void BM_LuiParseHtml(benchmark::State& state) {
  Ready();
  ParseStyledText(state);
}

void BM_LuiParseHtmlWithStyleTables(benchmark::State& state) {
  Ready();
  LoadStyleTables();
  ParseStyledText(state);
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
BENCHMARK(BM_LuiParseHtmlWithStyleTables);
BENCHMARK(BM_MemcpyAndStrlen);

}  // namespace
BENCHMARK_MAIN();
