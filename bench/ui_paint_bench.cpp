// A frame of the old menus: 16 open menus of 64 items, each item a filled window and every second
// one with a text (a text for each would not fit one frame's command list), painted into the
// command list by the menu painter, against a loop queuing the same pictures and texts straight
// into the command list. Compare the two lines of one run; the goal is at most 1.5x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_cmd_list.h"
#include "client/cl_scrn.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "render/backend/r_cmd_list.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_paint.h"

namespace {

// The scene builds and opens its menus, paints them once and records the pictures and texts found
// in the command list. One benchmark then repeats the full paint, while the other replays the
// recording through the R_AddCmd calls, with no menu logic. Both share the one Scene and reset the
// command list each iteration, so the "commands" counter describes a single frame and should agree
// between them.
constexpr int MENUS = 16;
constexpr int ITEMS_PER_MENU = 64;

// The definitions point into this object: the name, the texts, the items and the pointer array.
// Items sit in a deque because growing it at the end leaves earlier elements in place, which the
// stored itemDef pointers rely on.
struct BuiltMenu {
  menuDefData data{};
  menuDef def{};
  std::string name;
  std::deque<itemDef> items;
  std::vector<itemDef*> pointers;
  std::vector<std::string> texts;
};

// What the painter queued, to be queued again directly.
struct Queued {
  // Selects the valid half of the record: pic when false, chars, font and the placement fields
  // when true. The colour is filled for both.
  bool text;
  GfxCmdDrawPic pic;
  float colour[4];
  std::string chars;
  const FontHandle* font;
  int pixelHeight, maxChars, style;
  float x, y, xScale, yScale, rotation;
};

struct Scene {
  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  // A deque again, since an added menu must not move the earlier ones, whose addresses were handed
  // to the context.
  std::deque<BuiltMenu> menus;
  std::vector<Queued> queued;

  Scene() {
    Sys_InitMainThread();
    Com_InitParse();
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
    UiContext_Reset(context.get());
    for (int m = 0; m < MENUS; m++) AddMenu(m);
    // Emptied first so that Record sees the commands of this one paint and nothing else.
    R_ResetCommandList(R_GetCurrentCommandList());
    UI_DrawMenus(context.get());
    Record();
    int texts = 0;
    for (const Queued& q : queued) texts += q.text;
    // Expected are 16 * 64 / 2 = 512 texts and 16 * 65 = 1040 pictures, one for each item and one
    // for each menu's own window, 1552 commands in all. A mismatch is only printed; the benchmarks
    // still run.
    if (texts != MENUS * ITEMS_PER_MENU / 2 || queued.size() != static_cast<size_t>(MENUS * (ITEMS_PER_MENU + 1) + texts)) {
      fprintf(stderr, "the scene painted %zu commands, %d of them texts\n", queued.size(), texts);
    }
  }

  void AddMenu(int m) {
    BuiltMenu& b = menus.emplace_back();
    b.name = "bench_menu_" + std::to_string(m);
    b.def.data = &b.data;
    b.def.window.name = b.name.c_str();
    b.def.window.rect = {static_cast<float>(m * 4), static_cast<float>(m * 4), 320, 400, 0, 0, {}};
    b.def.window.style = 1;
    const float back[4] = {0.1f, 0.1f, 0.2f, 0.8f};
    memcpy(b.def.window.backColor, back, sizeof(back));
    const float focus[4] = {1, 1, 1, 1};
    memcpy(b.data.focusColor, focus, sizeof(focus));
    // All texts are added before the next loop takes any c_str(). A growing vector moves its
    // strings, and a short string may keep its characters inside the object, so earlier pointers
    // could dangle.
    for (int i = 0; i < ITEMS_PER_MENU; i++) b.texts.push_back("Item " + std::to_string(m) + "." + std::to_string(i));
    for (int i = 0; i < ITEMS_PER_MENU; i++) {
      itemDef* item = &b.items.emplace_back();
      item->type = ITEM_TYPE_TEXT;
      item->text = i % 2 ? nullptr : b.texts[i].c_str();
      item->parent = &b.def;
      item->textScale = 0.3f;
      item->window.style = 1;
      // The items stack without gaps: the last, i = 63, starts at 8 + 378 = 386 and ends at 392,
      // inside the menu's height of 400.
      item->window.rectClient = {8, 8 + 6.0f * i, 200, 6, 0, 0, {}};
      item->window.dynamicFlags[0] = WINDOW_VISIBLE;
      const float fore[4] = {0.9f, 0.9f, 0.9f, 1};
      const float fill[4] = {0.2f, 0.2f, 0.3f, 0.5f};
      memcpy(item->window.foreColor, fore, sizeof(fore));
      memcpy(item->window.backColor, fill, sizeof(fill));
      b.pointers.push_back(item);
    }
    // Taken only after the last push_back, as a reallocation would leave def.items on freed
    // memory.
    b.def.items = b.pointers.data();
    b.def.itemCount = ITEMS_PER_MENU;
    menuDef* def = &b.def;
    menuList list = {"bench.txt", 1, &def};
    UI_AddMenu(context.get(), &list, 0);
    Menus_Open(context.get(), def, 0);
  }

  void Record() {
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (const GfxCmdHeader* h = R_FirstCommand(list); h; h = R_NextCommand(list, h)) {
      Queued q{};
      if (h->id == RC_DRAW_PIC) {
        memcpy(&q.pic, h, sizeof(q.pic));
        // The command stores colour as bytes while R_AddCmdDrawPic is given floats, so 255 becomes
        // 1.0 and 51 becomes 0.2.
        for (int c = 0; c < 4; c++) q.colour[c] = q.pic.color[c] / 255.0f;
      } else if (h->id == RC_DRAW_TEXT) {
        GfxCmdDrawText t;
        // A text command may be shorter than the struct when its text is short, so the copy stops
        // at the command's own size.
        memcpy(&t, h, sizeof(t) < h->size ? sizeof(t) : h->size);
        q.text = true;
        // Read from the command in the list rather than from t, which could hold only the start of
        // a longer text.
        q.chars = reinterpret_cast<const char*>(h) + offsetof(GfxCmdDrawText, text);
        q.font = t.font;
        q.pixelHeight = t.pixelHeight;
        q.maxChars = t.maxChars;
        q.x = t.x;
        q.y = t.y;
        q.xScale = t.xScale;
        q.yScale = t.yScale;
        q.rotation = t.rotation;
        for (int c = 0; c < 4; c++) q.colour[c] = t.color[c] / 255.0f;
      } else {
        // Other kinds of command are dropped, so the replay holds pictures and texts alone.
        continue;
      }
      queued.push_back(q);
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_PaintMenus(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    R_ResetCommandList(R_GetCurrentCommandList());
    UI_DrawMenus(scene.context.get());
  }
  state.counters["commands"] = Bench_CountCommands();
  // Both benchmarks report 16 * 64 = 1024 items an iteration, whatever the number of commands,
  // which keeps their items per second comparable.
  state.SetItemsProcessed(state.iterations() * MENUS * ITEMS_PER_MENU);
}
BENCHMARK(BM_PaintMenus);

void BM_QueueTheSameCommands(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    R_ResetCommandList(R_GetCurrentCommandList());
    // Replayed in recorded order, so the pictures and texts keep the painter's layering.
    for (const Queued& q : scene.queued) {
      if (q.text) {
        R_AddCmdDrawText(q.chars.c_str(), q.maxChars, q.font, q.pixelHeight, q.x, q.y, q.xScale, q.yScale, q.rotation,
                         q.colour, q.style);
      } else {
        const GfxCmdDrawPic& p = q.pic;
        R_AddCmdDrawPic(p.x, p.y, p.w, p.h, p.s0, p.t0, p.s1, p.t1, q.colour, p.material);
      }
    }
  }
  state.counters["commands"] = Bench_CountCommands();
  state.SetItemsProcessed(state.iterations() * MENUS * ITEMS_PER_MENU);
}
BENCHMARK(BM_QueueTheSameCommands);

}  // namespace

BENCHMARK_MAIN();
