// The map-art readers in MB/s of their input. The fog reader on a 96 KB createart script (about
// 110 blocks of 24 fields, tabs and blank lines between them); the light-set load on a table of
// 128 rows and 106 columns (a name and 105 value and time columns): the engine's CSV cells plus
// the light-set pass over them, against libcsv reading the same text with every cell converted
// by strtod (the baseline); compare the lines of one run.
#include <benchmark/benchmark.h>
#include <csv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "database/db_stringtable.h"

namespace {

constexpr size_t kScriptBytes = 96 * 1024;
constexpr int kLightSetRows = 128;
constexpr int kLightSetColumns = 106;

const std::string& FogScript() {
  static const std::string text = [] {
    std::string s = "main()\n{\n";
    char block[1024];
    // Stopping 2048 bytes short leaves room for one more block, at most 1023 characters from this
    // buffer, and the closing brace, so the resize below only pads and never cuts the script.
    for (int i = 0; s.size() < kScriptBytes - 2048; i++) {
      // The index varies some of the values: block 12 is named fog_12 and has startDist 112,
      // halfwayDist 812.5, red 0.2 and heightFogBaseHeight -120.
      snprintf(block, sizeof(block),
               "\tent = maps\\mp\\_art::create_vision_set_fog( \"fog_%d\" );\n"
               "\tent.startDist = %d;\n\tent.halfwayDist = %d.5;\n\tent.red = 0.%d;\n\tent.green = 0.5;\n"
               "\tent.blue = 0.25;\n\tent.HDRColorIntensity = 1.5;\n\tent.maxOpacity = 0.9;\n"
               "\tent.transitionTime = 0;\n\tent.sunFogEnabled = 1;\n\tent.sunRed = 1;\n\tent.sunGreen = 0.8;\n"
               "\tent.sunBlue = 0.6;\n\tent.HDRSunColorIntensity = 2;\n\tent.sunDir = (0.1, 0.2, 0.9);\n"
               "\tent.sunBeginFadeAngle = 10;\n\tent.sunEndFadeAngle = 40;\n\tent.normalFogScale = 1;\n"
               "\tent.skyFogIntensity = 0.5;\n\tent.skyFogMinAngle = 5;\n\tent.skyFogMaxAngle = 60;\n"
               "\tent.heightFogEnabled = 1;\n\tent.heightFogBaseHeight = -%d;\n\tent.heightFogHalfPlaneDistance = 900;\n"
               "\n\n",
               i % 120, 100 + i, 800 + i, i % 10, 10 * i);
      s += block;
    }
    s += "}\n";
    // Trailing spaces bring the text to exactly 98304 bytes, so the throughput is measured on a
    // fixed size.
    s.resize(kScriptBytes, ' ');
    return s;
  }();
  return text;
}

const std::string& LightSetCsv() {
  static const std::string text = [] {
    std::vector<std::string> columns = {"name"};
// The field list is expanded with these macros to produce the header: a Q7_B field gives one
// column, a Q7_F field gives two, its value and then the same name with _time. The names therefore
// follow the field list when it changes.
#define Q7_B(n, s, h, d) columns.push_back(#n);
#define Q7_F(n, s, h, d) \
  columns.push_back(#n); \
  columns.push_back(#n "_time");
    CG_LIGHT_SET_FIELDS(Q7_B, Q7_B, Q7_F)
#undef Q7_B
#undef Q7_F
    columns.resize(kLightSetColumns, "unused");
    std::string s;
    // The comma goes before each column but the first, so the line has 106 cells and no empty one
    // at its end.
    for (int c = 0; c < kLightSetColumns; c++) s += (c ? "," : "") + columns[static_cast<size_t>(c)];
    s += "\n";
    char cell[32];
    // Row 0 is the header, so 127 rows of data follow, which is the count the light-set benchmark
    // checks for.
    for (int r = 1; r < kLightSetRows; r++) {
      s += "set_" + std::to_string(r);
      for (int c = 1; c < kLightSetColumns; c++) {
        // Row 3, column 5 gives (21 + 5) % 13 = 0 and 8 % 100 = 8, so the cell reads 0.8.
        snprintf(cell, sizeof(cell), ",%d.%d", (r * 7 + c) % 13, (r + c) % 100);
        s += cell;
      }
      s += "\n";
    }
    return s;
  }();
  return text;
}

// The table's blocks, freed at the next read.
std::vector<std::unique_ptr<uint8_t[]>>& Blocks() {
  // Kept in a function's static because the allocator passed to the CSV parser captures nothing
  // and has no other way to reach its storage.
  static std::vector<std::unique_ptr<uint8_t[]>> blocks;
  return blocks;
}

void Setup() {
  static const bool done = (Sys_InitMainThread(), Scratch_Init(), true);
  (void)done;
}

void BM_FogScriptReader(benchmark::State& state) {
  Setup();
  const std::string& text = FogScript();
  for (auto _ : state) {
    // The table is emptied first so that each iteration adds its records from the same start.
    CG_ClearVisionSetFogs();
    CG_ParseCreateArtFog(text.c_str());
    benchmark::DoNotOptimize(CG_GetVisionSetFogTable()->count);
  }
  if (CG_GetVisionSetFogTable()->count == 0) state.SkipWithError("the script gave no records");
  state.counters["records"] = CG_GetVisionSetFogTable()->count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FogScriptReader);

void BM_LightSetTable(benchmark::State& state) {
  Setup();
  const std::string& csv = LightSetCsv();
  std::vector<LightSet> sets(CG_MAX_LIGHT_SETS);
  uint32_t count = 0;
  for (auto _ : state) {
    // Frees the blocks of the previous iteration's table. Nothing may use that table after this
    // point; the pass below works on the new one.
    Blocks().clear();
    StringTable* table = nullptr;
    StringTable_ParseCsv(csv.c_str(), &table, "maps/createart/bench_lightsets_hdr.csv", [](size_t size) -> void* {
      // The trailing parentheses zero the block. The vector owns it, so it outlives this call and
      // lasts until the next clear.
      Blocks().emplace_back(new uint8_t[size]());
      return Blocks().back().get();
    });
    CG_ParseLightSetTable(table, CG_MAX_LIGHT_SETS, sets.data(), &count);
    benchmark::DoNotOptimize(sets.data());
  }
  if (count != kLightSetRows - 1) state.SkipWithError("not every row became a light set");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_LightSetTable);

// The baseline: libcsv finds every cell, each converted; nothing stored by name.
void BM_LibcsvReader(benchmark::State& state) {
  const std::string& csv = LightSetCsv();
  std::vector<double> values;
  // 128 * 106 = 13568 values, header cells included, so the vector does not grow inside the timed
  // loop.
  values.reserve(kLightSetRows * kLightSetColumns);
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) {
    state.SkipWithError("csv_init failed");
    return;
  }
  // libcsv hands over a pointer and a length, while strtod needs a terminated string, so up to 63
  // characters are copied. A name such as set_3 does not start with a number and stores 0, but
  // still counts as a cell.
  const auto cell = [](void* text, size_t length, void* out) {
    char number[64];
    const size_t n = length < sizeof(number) - 1 ? length : sizeof(number) - 1;
    memcpy(number, text, n);
    number[n] = 0;
    static_cast<std::vector<double>*>(out)->push_back(strtod(number, nullptr));
  };
  for (auto _ : state) {
    values.clear();
    csv_parse(&parser, csv.data(), csv.size(), cell, nullptr, &values);
    // Ends the input and puts the parser back in its starting state, so the next iteration can
    // reuse it without another csv_init.
    csv_fini(&parser, cell, nullptr, &values);
    benchmark::DoNotOptimize(values.data());
  }
  csv_free(&parser);
  // The vector is cleared at the top of each iteration, so this checks the cells of the last one
  // alone.
  if (values.size() != static_cast<size_t>(kLightSetRows * kLightSetColumns)) state.SkipWithError("cells lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_LibcsvReader);

}  // namespace

BENCHMARK_MAIN();
