// The UI's per-frame work on a menu of 1,700 elements: the update walk over a laid-out tree, and
// over one in which a single element changed, against the same walk forced to lay every element
// out again, and the replay of 500 recorded text lines against measuring each with the renderer
// before writing the same command.

#include <benchmark/benchmark.h>

#include "bench_lui.h"

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/platform/sys_thread.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_draw_record.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 16;  // the root, 100 groups and their children: 1,700 elements, the last group one short
constexpr int kTexts = 500;
constexpr char kRootName[] = "BenchRoot";

// Groups down the root, each a row of anchored children with offsets; the texts go on the first
// 500 of them.
constexpr char kSetUp[] = R"(
local M = getmetatable(LUI.UIElement).__index
Root = ConstructLUIElement()
LUI.roots.BenchRoot = Root
Kept = {}
for g = 1, GROUPS do
  local group = ConstructLUIElement()
  M.addElementToC(Root, group)
  M.setLeftRightInC(group, true, true, 10, -10)
  M.setTopBottomInC(group, true, false, g * 7, g * 7 + 6)
  Kept[#Kept + 1] = group
  for i = 1, (g == GROUPS) and PER_GROUP - 1 or PER_GROUP do
    local e = ConstructLUIElement()
    M.addElementToC(group, e)
    M.setLeftRightInC(e, true, false, i * 70, i * 70 + 60)
    M.setTopBottomInC(e, true, true, 0, 0)
    Kept[#Kept + 1] = e
  end
end
Texts = {}
for i = 1, TEXTS do
  Texts[i] = Kept[i]
end
)";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// The runtime with the menu; null (and the benchmark skipped) when it cannot be built.
lua_State* StartMenu(benchmark::State& state) {
  Sys_InitMainThread();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(BenchCreateLuiState, LUI_CloseLuaState);
  LUI_ResetDrawRecordPool();  // as LUI_Init does
  lua_State* L = LUI_GetLuaState();
  lua_pushinteger(L, kGroups);
  lua_setglobal(L, "GROUPS");
  lua_pushinteger(L, kPerGroup);
  lua_setglobal(L, "PER_GROUP");
  lua_pushinteger(L, kTexts);
  lua_setglobal(L, "TEXTS");
  luaL_loadstring(L, kSetUp);
  if (LUI_PCall(L, 0, 0) != 0 || LUI_CPCall(L, BenchSetLuiRootFn, const_cast<char*>(kRootName)) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    LUI_DestroyState();
    return nullptr;
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  LUI_UpdateRoot(0, kRootName, 0, 16, false, L);
  LUI_UpdateRoot(0, kRootName, 0, 16, false, L);
  return L;
}

LUIElement* Named(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  return e;
}

void StopMenu() {
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
}

enum class WalkChange { kNone, kOneElement, kEverything };

void UpdateWalk(benchmark::State& state, WalkChange change) {
  lua_State* L = StartMenu(state);
  if (!L) return;
  LUIElement* root = Named(L, "Root");
  // One element of the last group, as a script's change of one offset would leave it.
  LUIElement* changed = root->lastChild ? root->lastChild->lastChild : nullptr;
  for (auto _ : state) {
    if (change == WalkChange::kEverything) root->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
    if (change == WalkChange::kOneElement && changed) LUI_InvalidateLayout(changed);
    LUI_CollectIfLowMemory(L);  // as the UI's frame does before its walk
    LUI_UpdateRoot(0, kRootName, 0, 16, false, L);
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = LUI_CountLiveElements();
  StopMenu();
}

void BM_LuiUpdateWalkCached(benchmark::State& state) { UpdateWalk(state, WalkChange::kNone); }
void BM_LuiUpdateWalkOneChanged(benchmark::State& state) { UpdateWalk(state, WalkChange::kOneElement); }
void BM_LuiUpdateWalkForcedLayout(benchmark::State& state) { UpdateWalk(state, WalkChange::kEverything); }

std::string LineText(int i) { return "Menu entry number " + std::to_string(i); }

void TextLines(benchmark::State& state, bool replay) {
  lua_State* L = StartMenu(state);
  if (!L) return;
  R_InitCommandLists();
  R_SetCurrentUI3DWindowForTest(-1);
  const FontHandle* font = R_RegisterFont("fonts/bench_sans", 20);
  std::vector<LUIElement*> elements;
  std::vector<std::string> texts;
  lua_getglobal(L, "Texts");
  for (int i = 1; i <= kTexts; ++i) {
    lua_rawgeti(L, -1, i);
    elements.push_back(LUI_ToElement(L, -1));
    lua_pop(L, 1);
    texts.push_back(LineText(i));
  }
  lua_pop(L, 1);
  const float white[4] = {1, 1, 1, 1};
  const uint8_t bytes[4] = {255, 255, 255, 255};
  for (int i = 0; i < kTexts; ++i) {
    const float quad[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 20, 0, 1, 0, 20, 0, 1};
    LUI_AddTextDrawRecord(elements[i], L, quad, -1.0f, bytes, font, texts[i].c_str(), 0, 0, 1, 0, 0, 0, nullptr, 0,
                          0, false);
  }
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    R_ResetCommandList(list);
    for (int i = 0; i < kTexts; ++i) {
      if (replay) {
        LUI_ReplayDrawRecords(L, elements[i]->textLayout, 0, 0);
      } else {
        // Laying the line out again: its width at the font's size, then the same command.
        const int width = R_TextWidth(texts[i].c_str(), 0, font);
        benchmark::DoNotOptimize(width);
        R_AddCmdDrawTextAtDepth(texts[i].c_str(), LUI_TEXT_NO_LIMIT, font, 20, 0, 20, 1, 1, 0, white, nullptr, -1.0f);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["texts"] = kTexts;
  R_ShutdownCommandLists();
  StopMenu();
}

void BM_LuiReplay500Texts(benchmark::State& state) { TextLines(state, true); }
void BM_LuiLayout500TextsWithTextWidth(benchmark::State& state) { TextLines(state, false); }

BENCHMARK(BM_LuiUpdateWalkCached);
BENCHMARK(BM_LuiUpdateWalkOneChanged);
BENCHMARK(BM_LuiUpdateWalkForcedLayout);
BENCHMARK(BM_LuiReplay500Texts);
BENCHMARK(BM_LuiLayout500TextsWithTextWidth);

}  // namespace

BENCHMARK_MAIN();
