#pragma once
// What the client game's module tests share in one process, set up once: the settings with
// the client's (and so the client game's), the scratch memory, the console channels with the
// terminal as the console, the anti-aliasing mode the renderer would register and the
// scriptables without a map.

#include "cgame/entities/cg_scriptable.h"
#include "client/cl_gamemsg.h"
#include "client/cl_main.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_world.h"

namespace q7test {

inline void CgTestProcess() {
  static const char* const kAntiAliasingModes[] = {"None", "FXAA", "SMAA 1x", "SMAA T2x", "Filmic SMAA 1x",
                                                   "Filmic SMAA T2x", nullptr};
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    Dvar_RegisterBool(CL_DVAR_NO_GAME_MESSAGES, "", false, 0);
    Dvar_RegisterBool(CL_DVAR_SUPPRESS_CHANNEL_27, "", true, 0);
    Sys_RegisterTerminalDvars();
    Con_InitChannels();
    Dvar_RegisterEnum(0x2CF72D9E, "", kAntiAliasingModes, 1, 0);
    CG_InitScriptables(nullptr);
    return true;
  }();
  (void)s_ready;
}

// A fresh physics start. Client worlds an earlier test's level left alive go back to the
// library first: the start forgets them, and the library's world table fills test after test.
// The settings are registered each time: a sound test shuts every setting down.
inline void CgFreshPhysics() {
  Phys_DestroyClientWorlds();
  Phys_RegisterSettings();
  Phys_Init();
}

}  // namespace q7test
