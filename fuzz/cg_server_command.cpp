// The client game's run of a reliable server command over arbitrary bytes: a text command
// (configstring changes, links, menus, messages) or a binary block (character blends, stats
// deltas, transient lists) whose length field says anything. Whatever the bytes, the command
// reads within its slot and the tables it indexes, and ends, by a drop error or having run.
// The first byte picks the kind, the second one of the binary kinds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cgame/cg_globals.h"
#include "cgame/cg_servercmds.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "game/g_entity_link.h"
#include "net/net_const_strings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Scratch_Init();
  Dvar_Init();
  Com_InitDvars();
  CL_InitClient();
  NetConstStrings_Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint8_t kBinaryKinds[] = {'1', 'G', 'b'};
  CL_ClearConfigstrings(0);
  G_ResetEntityLinks();
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  g_cgEntities[0][data[1] % MAX_CHARACTERS].currentState.eType = data[1] & 1 ? 18 : 1;
  ClientConnection* conn = &g_clConn[0];
  conn->serverCommandSequence = 1;
  char* slot = conn->serverCommands[1];
  memset(slot, 0, CL_COMMAND_SIZE);
  const size_t room = CL_COMMAND_SIZE - 1;
  if (data[0] & 1) {
    // The length field comes from the bytes too: it may claim more than the slot holds.
    slot[0] = 'Z';
    const size_t n = size - 2 < room - 4 ? size - 2 : room - 4;
    memcpy(slot + 2, data + 2, n < 2 ? n : 2);
    slot[4] = static_cast<char>(kBinaryKinds[data[1] % 3]);
    if (n > 2) memcpy(slot + 5, data + 4, n - 2 < room - 5 ? n - 2 : room - 5);
  } else {
    const size_t n = size - 1 < room ? size - 1 : room;
    memcpy(slot, data + 1, n);
  }
  try {
    ComErrorJumpPoint jumpPoint;
    CG_RunServerCommands(0, 1);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  return 0;
}
