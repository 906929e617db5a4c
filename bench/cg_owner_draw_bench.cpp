// One HUD frame of owner draws through the dispatcher (health bar and panel, low-health overlay,
// sprint meter and background, item material, digit strip, use and refused-action prompts,
// mantle prompt), against issuing the same recorded pictures and texts straight to the command
// list in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_cursor_hint.h"
#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_draw2d.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"

namespace {

FontHandle s_font{"bench", 24, nullptr};
Material s_material{};

struct Item {
  int id;
  float x, y, w, h;
};
// Each row is an id for the dispatcher, then x, y, width and height in a 640 by 480 layout; item
// 112 covers all of it.
const Item kItems[] = {
    {79, 20, 440, 200, 8},   {98, 20, 420, 200, 16},  {112, 0, 0, 640, 480},  {115, 20, 400, 120, 6},
    {114, 20, 400, 120, 6},  {116, 540, 420, 80, 40}, {209, 330, 250, 8, 12}, {72, 320, 300, 40, 20},
    {113, 320, 200, 40, 20}, {80, 320, 330, 40, 20},
};

void SetUpProcess() {
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    CG_RegisterDvars();
    R_InitCommandLists();
    return true;
  }();
  (void)s_ready;
}

// Appends the text at the end of the shared block and points the index at it. The terminator is
// copied too, so a text of 26 characters moves dataCount on by 27. Setting an index again moves
// its offset and leaves the old text in place. The caller must see that the block has room.
void SetConfigstring(int index, const std::string& text) {
  Configstrings& cs = g_clConfigstrings[0];
  cs.offsets[index] = cs.dataCount;
  memcpy(cs.text + cs.dataCount, text.c_str(), text.size() + 1);
  cs.dataCount += static_cast<int32_t>(text.size() + 1);
}

// Both benchmarks call this before recording, so each starts from the same clock, player state and
// prompts even when the other has just run.
void SetUpScene() {
  ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
  CG_ResetServerHandlerState(0);
  CG_ResetPrompts(0);
  CG_ResetHudItems(0);
  Dvar_SetFromString(Dvar_FindByHash(0x02DC223C), "1");  // hudHealthItems
  Dvar_SetFromString(Dvar_FindByHash(0x2450F111), "0");  // hudHealthFadeTime: always shown
  Dvar_SetFromString(Dvar_FindByHash(0x875190A6), "0");  // hudSprintFadeTime
  ClientGameGlobals& cgs = cgameGlob[0];
  cgs.time = 100000;
  CG_GetActiveFrameState(0)->frameTime = 16;
  PlayerState& ps = cgs.localPredictedState;
  ps = PlayerState{};
  ps.stats[0] = 30;
  ps.stats[1] = 100;
  ps.mantleState.mantleFlags = 0x10;
  CG_ClientGameState(0)->crosshairTraceDistance = 4000;
  const float origin[3] = {0, 0, 0}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CG_CaptureSceneView(0, origin, axis);
  // Must come before SetConfigstring, which appends at dataCount and would otherwise add to
  // whatever an earlier set-up left there.
  CL_ClearConfigstrings(0);
  // Entry 1 of the hint strings, the number that hint.string is given below.
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 1, "Press &&1 to open the door");
  PlayerHint hint = BG_PlayerHint(&cgs.localPredictedState);
  hint.type = 2;
  hint.string = 1;
  CG_SetBlockedActionMessage(0, 1, 0, cgameGlob[0].time);
  // The blocked-action message was stamped at 100000, so the frames are drawn with it 500 old. The
  // clock then stands still, and each iteration draws the same moment.
  cgs.time += 500;
}

void HudFrame() {
  for (const Item& it : kItems) {
    // The item is built afresh for each call, so a change made to it while drawing cannot carry
    // over to the next item or frame.
    CgOwnerDrawItem item{it.x, it.y, it.w, it.h, 0, 0, 0, 0, &s_font, 0.4f, 0, &s_material, {1, 1, 1, 1}};
    CG_OwnerDrawItem(0, &item, it.id);
  }
}

// One recorded command: a picture or a text, with what drawing it again needs.
struct Recorded {
  bool text;
  GfxCmdDrawPic pic;
  GfxCmdDrawText placed;
  // An own copy of the characters: the ones in the command list are overwritten once the list is
  // reset and filled again.
  std::string chars;
};

std::vector<Recorded> RecordOneFrame() {
  GfxCmdList* list = R_GetCurrentCommandList();
  R_ResetCommandList(list);
  HudFrame();
  std::vector<Recorded> out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    // A command of size 0 would keep the walk at the same offset for ever.
    if (header.size == 0) break;
    // Starts with text false, so the picture branch has only its command to fill in. Commands of
    // other kinds are stepped over and not recorded.
    Recorded r{};
    if (header.id == RC_DRAW_PIC) {
      memcpy(&r.pic, list->base + at, sizeof(r.pic));
      out.push_back(r);
    } else if (header.id == RC_DRAW_TEXT) {
      r.text = true;
      memcpy(&r.placed, list->base + at, sizeof(r.placed));
      // The characters lie inside the command itself, from the text member on, and may run past
      // the fixed struct copied above, so they are read from the list up to their terminator.
      r.chars = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
      out.push_back(r);
    }
    at += header.size;
  }
  return out;
}

void BM_RecordedDraws(benchmark::State& state) {
  SetUpProcess();
  SetUpScene();
  // Recorded before the timed loop, so the loop pays for issuing the draws and not for working out
  // what to draw.
  const std::vector<Recorded> recorded = RecordOneFrame();
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(0);
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    R_ResetCommandList(list);
    for (const Recorded& r : recorded) {
      if (r.text) {
        // The command keeps a colour as bytes and the draw call takes floats: 255 becomes 1.0 and
        // 51 becomes 0.2.
        const float color[4] = {r.placed.color[0] / 255.0f, r.placed.color[1] / 255.0f, r.placed.color[2] / 255.0f,
                                r.placed.color[3] / 255.0f};
        CL_DrawText(mapping, r.chars.c_str(), 0x7FFFFFFF, &s_font, r.placed.x, r.placed.y, 0, 0,
                    r.placed.xScale, r.placed.yScale, color, 0);
      } else {
        const float color[4] = {r.pic.color[0] / 255.0f, r.pic.color[1] / 255.0f, r.pic.color[2] / 255.0f,
                                r.pic.color[3] / 255.0f};
        CL_DrawStretchPic(mapping, r.pic.x, r.pic.y, r.pic.w, r.pic.h, 0, 0, r.pic.s0, r.pic.t0, r.pic.s1, r.pic.t1,
                          color, &s_material);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = static_cast<double>(recorded.size());
}

void BM_OwnerDrawFrame(benchmark::State& state) {
  SetUpProcess();
  SetUpScene();
  // This untimed frame gives the number of recorded commands. Both benchmarks report it, so a
  // difference between the two counters means they did not draw the same scene.
  const size_t n = RecordOneFrame().size();
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    R_ResetCommandList(list);
    HudFrame();
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = static_cast<double>(n);
}

BENCHMARK(BM_RecordedDraws);
BENCHMARK(BM_OwnerDrawFrame);

}  // namespace

BENCHMARK_MAIN();
