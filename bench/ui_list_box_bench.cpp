// A list box over a feeder of 10^4 rows painted each frame, against drawing its visible rows'
// texts straight into the command list. Compare the two lines of one run; the goal is at most 1.5x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_cmd_list.h"
#include "client/cl_scrn.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_cmd_list.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_feeders.h"

namespace {

// Both benchmarks draw from one shared Scene, a menu with a single list box scrolled to row 100,
// and empty the command list at the start of each iteration. One lets ListBox_Paint do the work;
// the other issues the scroll bar fills and row texts itself, asking the list box code only for
// the visible row count. The "commands" counter of each shows whether the two frames queued like
// amounts.
constexpr int ROWS = 10000;
constexpr int FIRST_SHOWN = 100;  // the stand-in feeder holds texts for its first rows only

// The menu and item point at sibling members (data, list, menu), so a Scene must stay where it was
// built; copying or moving it would leave those pointers on the old object.
struct Scene {
  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  menuDefData data{};
  menuDef menu{};
  itemListBoxData list{};
  itemDef item{};

  Scene() {
    Sys_InitMainThread();
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    UiContext_Reset(context.get());
    UIFeederFixtureForTest* servers = UI_GetFeederFixtureForTest();
    servers->count = ROWS;
    for (int r = 0; r < UI_FIXTURE_MAX_ROWS; r++) snprintf(servers->cells[r][0], UI_FIXTURE_TEXT_SIZE, "server %d", r);
    menu.data = &data;
    item.type = item.dataType = ITEM_TYPE_LISTBOX;
    item.typeData = &list;
    item.parent = &menu;
    item.special = UI_FEEDER_FIXTURE_FOR_TEST;
    item.textScale = 0.3f;
    item.window.style = 1;
    // The height leaves room for 20 rows: 402 less 2 is 400, at 20 units a row.
    item.window.rect = {20, 20, 300, 402, 0, 0, {}};
    item.window.dynamicFlags[0] = WINDOW_VISIBLE;
    const float fore[4] = {0.9f, 0.9f, 0.9f, 1};
    memcpy(item.window.foreColor, fore, sizeof(fore));
    list.elementHeight = 20;
    list.elementWidth = 280;
    list.startPos[0] = FIRST_SHOWN;
    item.cursorPos[0] = 0;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_PaintListBox(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    // Without the reset, commands of earlier frames would pile up and the count after the loop
    // would cover more than one frame.
    R_ResetCommandList(R_GetCurrentCommandList());
    ListBox_Paint(scene.context.get(), &scene.item);
  }
  state.counters["commands"] = Bench_CountCommands();
}
BENCHMARK(BM_PaintListBox);

void BM_DrawTheVisibleRows(benchmark::State& state) {
  Scene& scene = TheScene();
  const itemDef& item = scene.item;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(0);
  const int visible = ListBox_VisibleRows(0, &item);
  // The scroll bar's track, arrows and thumb, as the list draws them.
  const float track[4] = {0.1294f, 0.149f, 0.1137f, 1.0f};
  const float white[4] = {1, 1, 1, 1};
  const menuRect& r = item.window.rect;
  for (auto _ : state) {
    R_ResetCommandList(R_GetCurrentCommandList());
    // With this rect the track runs from x 310 to 318 and from y 22 to 422, the list's bottom
    // edge.
    UI_FillRect(mapping, r.x + r.w - 10, r.y + 2, 8, r.h - 2, 0, 0, track);
    UI_FillRect(mapping, r.x + r.w - 10, r.y + 2, 8, 8, 0, 0, white);
    UI_FillRect(mapping, r.x + r.w - 10, r.y + r.h - 8, 8, 8, 0, 0, white);
    // The thumb's y is constant, not worked out from the scroll position.
    UI_FillRect(mapping, r.x + r.w - 10, r.y + 20, 8, 8, 0, 0, track);
    const FontHandle* font = UI_GetFontHandle(mapping, item.textFont);
    for (int row = 0; row < visible; row++) {
      const char* text = UI_FeederItemText(0, &item, item.special, FIRST_SHOWN + row, 0);
      // Rows step by a literal 20 that must match elementHeight: row 0 is drawn at y 41, row 1 at
      // 61.
      UI_DrawText(mapping, text, 0, font, r.x + 1, r.y + 1 + 20.0f * row + 20, 0, 0, item.textScale,
                  item.window.foreColor, 0);
    }
  }
  state.counters["commands"] = Bench_CountCommands();
}
BENCHMARK(BM_DrawTheVisibleRows);

}  // namespace

BENCHMARK_MAIN();
