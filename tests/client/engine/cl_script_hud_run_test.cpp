// The engine's own frames run in this process as a player of the war game on a listen server.
// Facing the other player at the map's two spawn points, the player sees the other's name over
// his head, and after shooting him dead the HUD's centre print names him and the kill notice at
// the screen's left edge names him too.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/predict/cg_predict.h"
#include "cl_armed_hud_script.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "game/g_client_state.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_exec.h"
#include "render/resources/r_material_types.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// Position is as the draw command carries it; the checks below compare it with the display's width
// and height in pixels.
struct DrawnText {
  std::string text;
  float x, y;
};
struct Frame {
  std::vector<DrawnText> texts;
};

// Walks the command list from header to header and copies out the text commands, so the result
// holds no pointer into the list. A null list gives a frame without texts.
Frame Read(const GfxCmdList* list) {
  Frame out;
  if (!list) return out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= GFX_CMD_LIST_CAPACITY;) {
    // The header is copied out rather than read through a cast pointer, so the walk asks nothing
    // of the alignment of the bytes.
    GfxCmdHeader h;
    memcpy(&h, list->base + at, sizeof(h));
    // An id of 0 ends the list. A size below the header's, zero included, would stall the walk or
    // land it inside a header, and a size past the capacity would read beyond the buffer.
    if (h.id == 0 || h.size < sizeof(h) || at + h.size > GFX_CMD_LIST_CAPACITY) break;
    const uint8_t* p = list->base + at;
    // A command no longer than its fixed part has no text bytes; passing over it also keeps the
    // unsigned subtraction below from wrapping.
    if (h.id == RC_DRAW_TEXT && h.size > offsetof(GfxCmdDrawText, text)) {
      GfxCmdDrawText c;
      memcpy(&c, p, offsetof(GfxCmdDrawText, text));
      const char* text = reinterpret_cast<const char*>(p + offsetof(GfxCmdDrawText, text));
      // The length is bounded by the command's own size, so a text without a terminator is cut at
      // the command's end instead of running into the next one.
      out.texts.push_back({std::string(text, strnlen(text, h.size - offsetof(GfxCmdDrawText, text))), c.x, c.y});
    }
    at += h.size;
  }
  return out;
}

// Guards s_frame, which the back end's hook writes and the scenario reads.
std::mutex s_frameMutex;
Frame s_frame;

// Runs as the back end's exec hook. The list is parsed before the lock is taken, so the lock is
// held just for the move.
void SeeFrame(GfxBackEndData* data) {
  Frame frame = Read(data ? data->commandList : nullptr);
  std::lock_guard<std::mutex> lock(s_frameMutex);
  s_frame = std::move(frame);
}

// Returns a copy, so pointers that the Find functions give into it outlast the hook's next write.
Frame LastFrame() {
  std::lock_guard<std::mutex> lock(s_frameMutex);
  return s_frame;
}

// Matches the whole text, as the name over the head is drawn alone. The pointer is into the
// caller's frame and dies when that frame is assigned again.
const DrawnText* FindText(const Frame& f, const std::string& text) {
  for (const DrawnText& t : f.texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

std::string Describe(const Frame& f) {
  std::string out;
  char line[160];
  for (const DrawnText& t : f.texts) {
    snprintf(line, sizeof(line), "[text \"%s\" at %g,%g] ", t.text.c_str(), t.x, t.y);
    out += line;
  }
  return out;
}

// The HUD's centre print, owner draw 90 of an element of the in-game root, on the line at 100.
const char* const kCenterPrintScript = R"(
local M = getmetatable(LUI.UIElement).__index
local print = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRoot0, print)
M.setLeftRightInC(print, true, false, 320, 320)
M.setTopBottomInC(print, true, false, 100, 124)
M.setupOwnerdraw(print, 90)
)";

// The other player of the snapshot and his name as the server gives it; *seen lists the
// snapshot's players and clients.
bool FindFoe(int* foe, std::string* name, std::string* seen) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
  const PlayerState* ps = CG_PredictedPlayerState(0);
  const ClientGameSnapshot* snap = cgs ? cgs->nextSnapshot : nullptr;
  // Until a snapshot has come, the outputs stay untouched and the caller runs another frame.
  if (!snap || !ps) return false;
  *seen = "own client " + std::to_string(ps->clientNum) + ", entities:";
  for (int i = 0; i < snap->numEntities && i < CG_MAX_SNAPSHOT_ENTITIES; i++) {
    *seen += " " + std::to_string(snap->entities[i].eType) + "/" + std::to_string(snap->entities[i].clientNum);
  }
  *seen += ", clients:";
  for (int c = 0; c < snap->numClients && c < CG_MAX_SNAPSHOT_CLIENTS; c++) {
    *seen += " " + std::to_string(snap->clients[c].clientNum) + " \"" + G_GetClientStateName(&snap->clients[c]) + "\"";
  }
  for (int i = 0; i < snap->numEntities && i < CG_MAX_SNAPSHOT_ENTITIES; i++) {
    const EntityState& es = snap->entities[i];
    if (es.eType != ET_PLAYER || es.clientNum == ps->clientNum) continue;
    for (int c = 0; c < snap->numClients && c < CG_MAX_SNAPSHOT_CLIENTS; c++) {
      if (snap->clients[c].clientNum != es.clientNum) continue;
      *foe = es.clientNum;
      *name = G_GetClientStateName(&snap->clients[c]);
      // A player whose name is still empty counts as not found, so the wait goes on until there is
      // a name to search for.
      return !name->empty();
    }
  }
  return false;
}

// A drawn text holding the words besides them on the centre print element's line (its top at
// 100 of the in-game root's 720), or null; the console's notices stand lower down.
const DrawnText* FindCentreText(const Frame& f, const std::string& words) {
  // The element's line scales with the display: at a height of 1080 it is 150, and texts within
  // 32.4 pixels of it match.
  const float h = static_cast<float>(R_GetVidConfig()->displayHeight);
  for (const DrawnText& t : f.texts) {
    // A text equal to the words is the name over the head, which may cross this line, so it is
    // passed over.
    if (t.text != words && t.text.find(words) != std::string::npos && std::fabs(t.y - h * 100.0f / 720.0f) < h * 0.03f) {
      return &t;
    }
  }
  return nullptr;
}

// A drawn text holding the words in the notices window (the screen's left edge, from a third
// down: below the centre print's line), other than the notices of players joining
// ("UnnamedPlayer connected"), or null.
const DrawnText* FindNoticeText(const Frame& f, const std::string& words) {
  const float w = static_cast<float>(R_GetVidConfig()->displayWidth);
  const float h = static_cast<float>(R_GetVidConfig()->displayHeight);
  for (const DrawnText& t : f.texts) {
    // On a 1280 by 720 display this takes x below 256 and y above 180. The centre print's band
    // ends at about 122 there, so one text can't satisfy both searches.
    if (t.text.find(words) != std::string::npos && t.text.find(" connected") == std::string::npos &&
        t.x < w * 0.2f && t.y > h * 0.25f) {
      return &t;
    }
  }
  return nullptr;
}

int FoeScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  Check(server != nullptr, "the listen server starts");
  if (!server) return q7test::ScenarioFailures();
  q7test::EngineProcess foe("script_hud_foe", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"});
  Check(foe.Started(), "the other player starts");
  q7test::StartEngineInProcess("q7hudfoe", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  int foeNum = -1;
  std::string foeName, seen;
  // Skipped when the player never became active, so a failed start doesn't cost a second wait.
  const bool met = active && q7test::RunEngineFramesUntil([&]() { return FindFoe(&foeNum, &foeName, &seen); },
                                                            q7test::kEngineStartPatienceMs);
  Check(met, "the other player is in the match: " + seen);
  if (met) {
    q7test::RunArmedPlayerHudScript(kCenterPrintScript, "centre print test");
    R_SetExecHookForTest(SeeFrame);
    Frame frame;
    const bool named = q7test::RunEngineFramesUntil(
        [&]() {
          frame = LastFrame();
          return FindText(frame, foeName) != nullptr;
        },
        q7test::kEngineStartPatienceMs);
    Check(named, "the other player's name \"" + foeName + "\" is drawn: " + Describe(frame));
    const float w = static_cast<float>(R_GetVidConfig()->displayWidth);
    if (const DrawnText* t = FindText(frame, foeName)) {
      Check(t->x > w * 0.25f && t->x < w * 0.75f, "over the other player, ahead of the view: " + Describe(frame));
    }
    // These two checks come before the attack, so that a match found later must have appeared
    // after it.
    Check(FindCentreText(frame, foeName) == nullptr, "no centre print before the kill: " + Describe(frame));
    Check(FindNoticeText(frame, foeName) == nullptr, "no kill notice before the kill: " + Describe(frame));
    CmdBuf_AddText(0, "+attack\n");
    // Points into frame, so it is searched for anew after each assignment.
    const DrawnText* print = nullptr;
    const bool printed = q7test::RunEngineFramesUntil(
        [&]() {
          frame = LastFrame();
          print = FindCentreText(frame, foeName);
          return print != nullptr;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    // Read for the failure message alone; -1 stands for a missing print or player state.
    const CgCenterPrint* cp = CG_GetCenterPrint(0);
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(printed, "the centre print names the one shot dead: " + Describe(frame) + "; the print held \"" +
                       (cp ? std::string(cp->text) : "") + "\" from " + std::to_string(cp ? cp->startTime : -1) +
                       "; ammo in the clip " +
                       std::to_string(ps ? BG_PlayerClipAmmo(ps, ps->weapon, false, 0) : -1));
    // Waited for separately, since the notice need not be drawn in the same frame as the centre
    // print.
    const bool noticed = q7test::RunEngineFramesUntil(
        [&]() {
          frame = LastFrame();
          return FindNoticeText(frame, foeName) != nullptr;
        },
        q7test::kEngineStartPatienceMs);
    Check(noticed, "the kill notice at the left edge names the one shot dead: " + Describe(frame));
    // Taken out before the processes are stopped, so no later frame calls SeeFrame.
    R_SetExecHookForTest(nullptr);
  }
  // The output of both processes is printed just on failure, and before they are killed.
  if (q7test::ScenarioFailures()) {
    fprintf(stderr, "server:\n%s\nother player:\n%s\n", server->Stderr().c_str(), foe.Stderr().c_str());
  }
  foe.Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

// The scenario runs in a death test's child process, which the threadsafe style starts by running
// the test binary afresh, so the engine's globals and threads stay out of the other tests. Exit
// code 0 is the pass.
TEST(EngineScriptHudRunTest, FacingTheOtherPlayerShowsHisNameAndShootingHimDeadCentrePrintsItAndNoticesTheKill) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(FoeScenario), ::testing::ExitedWithCode(0), "");
}
