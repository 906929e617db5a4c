// The client game's reaction to a changed configstring over arbitrary text: the fog (classic
// and atmospheric), the time-scale ramp, the vision slots, the server info and the server-set
// settings, the team scores and the rest of the ranges. Whatever the text, the readers stay
// within their fields and the tables they index, and end.
// The first byte picks the configstring, the rest is its text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_servercmds.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/net_const_strings.h"
#include "render/frontend/r_fog.h"

namespace {

const int kIndices[] = {CG_CS_SERVER_INFO, CG_CS_RENDER_VECTOR, CG_CS_TEAM_SCORE_1, CG_CS_FOG, CG_CS_GAME_STATE,
                        CG_CS_TIME_SCALE_RAMP, CG_CS_SERVER_DVAR_NAMES, CG_CS_SERVER_DVAR_VALUES, 1227, 1228, 1229,
                        CG_CS_VISION_SLOTS, CG_CS_VISION_SLOTS + 5, CG_CS_SHELL_SHOCKS, 267,
                        CG_CS_MAP_VALUES, CG_CS_SESSION_ID, CG_CS_VEHICLES, CG_CS_LEADERBOARDS};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Scratch_Init();
  Dvar_Init();
  Com_InitDvars();
  CL_InitClient();
  NetConstStrings_Reset();
  R_InitFogRecords();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CL_ClearConfigstrings(0);
  CG_ResetConfigstringState(0);
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  cgameGlob[0].time = 1000 + data[0];
  const int index = kIndices[data[0] % (sizeof(kIndices) / sizeof(kIndices[0]))];
  // The command's text ends at its slot's size and at the first line end, as the client keeps it.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1 < CL_COMMAND_SIZE - 16 ? size - 1 : CL_COMMAND_SIZE - 16);
  text = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
  ClientConnection* conn = &g_clConn[0];
  conn->serverCommandSequence = 2;
  // Twice, so that a second text meets the state the first one left (a fade under way).
  for (int n = 1; n <= 2; n++) {
    snprintf(conn->serverCommands[n], CL_COMMAND_SIZE, "d %d %s", index, text.c_str());
  }
  try {
    ComErrorJumpPoint jumpPoint;
    CG_RunServerCommands(0, 1);
    cgameGlob[0].time += 300;
    CG_RunServerCommands(0, 2);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  cgameGlob[0].lastServerCommandRun = 0;
  return 0;
}
