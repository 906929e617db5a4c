// 10^4 menu scripts run through the command table's linear, case-ignoring keyword scan, against
// the same runner dispatching through a std::unordered_map of the lower-cased keywords; the
// same words are read and the same handlers run in both. Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_commands_table.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_scripts.h"

namespace {

constexpr int kScripts = 10000;

// Scripts as menus write them: item effects, colours and local variables, keywords from the
// start and the end of the table, unknown words and separators.
const char* const kTexts[] = {
    "show grp ; hide other",
    "setLocalVarInt ui_tab 2 ; setLocalVarString ui_name \"player one\"",
    "setcolor backcolor 0.2 0.2 0.2 1 ; fadein grp",
    "setitemcolor self forecolor 1 1 1 0.5",
    "setLocalVarBool ui_ready 1 ; noSuchWord ; setLocalVarFloat ui_scale 0.75",
    "fadeout other ; showMenu bench ; hideMenu bench",
};

struct Fixture {
  std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  menuDefData data{};
  menuDef menu{};
  itemDef items[2]{};
  itemDef* list[2] = {&items[0], &items[1]};
  std::vector<const char*> scripts;

  Fixture() {
    Sys_InitMainThread();
    Com_InitParse();
    UiContext_Reset(context.get());
    menu.data = &data;
    menu.window.name = "bench";
    menu.items = list;
    menu.itemCount = 2;
    items[0].window.name = "me";
    items[1].window.name = "other";
    items[1].window.group = "grp";
    for (itemDef& item : items) item.parent = &menu;
    menuDef* defs[1] = {&menu};
    menuList file = {"bench.txt", 1, defs};
    UI_AddMenu(context.get(), &file, 0);
    for (int i = 0; i < kScripts; i++) scripts.push_back(kTexts[i % (sizeof(kTexts) / sizeof(kTexts[0]))]);
  }
};

Fixture& Bench() {
  static Fixture f;
  return f;
}

using Handler = void (*)(UiContext*, itemDef*, const char**);

const std::unordered_map<std::string, Handler>& KeywordMap() {
  static std::unordered_map<std::string, Handler> map;
  if (map.empty()) {
    int count = 0;
    const menuScriptCommand* table = Script_GetCommandTable(&count);
    for (int i = count - 1; i >= 0; i--) {  // the first row of a keyword wins, as in the scan
      std::string key = table[i].name;
      for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      map[key] = table[i].handler;
    }
  }
  return map;
}

// Item_RunScript's loop with the map in place of the scan.
void RunWithMap(UiContext* context, itemDef* item, const char* text) {
  const auto& map = KeywordMap();
  const char* cursor = text;
  Com_BeginParseSession("menu script");
  std::string key;
  key.reserve(SCRIPT_WORD_SIZE);
  for (;;) {
    const char* word = Script_ReadWord(&cursor);
    if (!word) break;
    if (word[0] == ';' && !word[1]) continue;
    key.assign(word);
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    auto found = map.find(key);
    if (found != map.end()) found->second(context, item, &cursor);
  }
  Com_EndParseSession();
}

void BM_ScriptsLinearScan(benchmark::State& state) {
  Fixture& f = Bench();
  for (auto _ : state) {
    for (const char* text : f.scripts) Item_RunScript(f.context.get(), &f.items[0], text);
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_ScriptsLinearScan)->Unit(benchmark::kMillisecond);

void BM_ScriptsUnorderedMap(benchmark::State& state) {
  Fixture& f = Bench();
  for (auto _ : state) {
    for (const char* text : f.scripts) RunWithMap(f.context.get(), &f.items[0], text);
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_ScriptsUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
