// One HUD frame of 45 script HUD elements (values, and timers of every kind), each laid out and
// drawn, against measuring the width of the same 45 texts with the same font in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "../tests/cgame/cg_test_process.h"
#include "../tests/support/test_font_files.h"
#include "bgame/bg_hud_elem.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_text_layout.h"

namespace {

constexpr int32_t kNow = 100000;
constexpr int kElems = 45;

void SetUpProcess() {
  // The static's initializer runs once per process, so either benchmark can call this first,
  // whichever of them a filter selects.
  static const bool s_ready = [] {
    q7test::CgTestProcess();
    CG_RegisterDvars();
    DB_InitPools();
    q7test::RegisterTestFonts();
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
    CG_GetActiveFrameState(0)->time = kNow;
    *CG_PredictedPlayerState(0) = PlayerState{};
    return true;
  }();
  (void)s_ready;
}

const std::vector<HudElem>& Elements() {
  static const std::vector<HudElem> elems = [] {
    const uint32_t kinds[] = {CG_HE_VALUE,        CG_HE_TIMER_DOWN,        CG_HE_TIMER_UP,
                              CG_HE_TIMER_STATIC, CG_HE_TENTHS_TIMER_DOWN, CG_HE_TENTHS_TIMER_UP,
                              CG_HE_TENTHS_TIMER_STATIC};
    std::vector<HudElem> out;
    // The kinds repeat every 7 elements: 45 is 6 * 7 + 3, so the first three kinds occur seven
    // times and the other four six times.
    for (int i = 0; i < kElems; i++) {
      HudElem e;
      HudElem_SetDefaults(&e);
      e.type = kinds[i % 7];
      e.targetTagIndex = CG_HUDELEM_BONE_NONE;
      // Five columns 120 apart and nine rows 48 apart: element 44 lands at x = 20 + 4 * 120 = 500
      // and y = 20 + 8 * 48 = 404.
      e.position[0] = static_cast<float>(20 + (i % 5) * 120);
      e.position[1] = static_cast<float>(20 + (i / 5) * 48);
      e.value = 1234.5f + static_cast<float>(i);
      e.time = kNow + 3600000 + i * 61000;
      out.push_back(e);
    }
    return out;
  }();
  return elems;
}

void BM_HudElemLayoutAndDraw(benchmark::State& state) {
  SetUpProcess();
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    // Without the reset the commands of earlier iterations would pile up, and the count after the
    // loop would cover more than one frame.
    R_ResetCommandList(list);
    for (const HudElem& e : Elements()) CG_DrawHudElem(0, &e, kNow);
    benchmark::ClobberMemory();
  }
  int texts = 0;
  // The list still holds the last iteration's frame. Each header is copied out with memcpy, which
  // needs no alignment, and its size leads to the next command.
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    std::memcpy(&header, list->base + at, sizeof(header));
    // A size of 0 would leave the offset unchanged and the walk would never end.
    if (header.size < sizeof(header)) break;
    texts += header.id == RC_DRAW_TEXT;
    at += header.size;
  }
  state.counters["texts"] = texts;
}

void BM_TextWidthBaseline(benchmark::State& state) {
  SetUpProcess();
  std::vector<std::string> texts;
  const FontHandle* font = nullptr;
  for (const HudElem& e : Elements()) {
    HudElemLayout l;
    if (!CG_LayoutHudElem(0, &e, kNow, &l)) continue;
    texts.emplace_back(l.text);
    font = l.font;
  }
  // One element that fails to lay out would leave 44 texts to set against 45 elements, so the run
  // is reported as an error instead.
  if (!font || texts.size() != static_cast<size_t>(kElems)) {
    state.SkipWithError("the elements were not laid out");
    return;
  }
  for (auto _ : state) {
    int sum = 0;
    for (const std::string& t : texts) sum += R_TextWidth(t.c_str(), 0x7FFFFFFF, font);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_TextWidthBaseline);
BENCHMARK(BM_HudElemLayoutAndDraw);

}  // namespace

BENCHMARK_MAIN();
