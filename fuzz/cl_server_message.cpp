// The client's parse of server messages: game state, configstrings, server commands, the match
// list, match data and delta-coded snapshots, and the decoding of a message body (Huffman or
// inflate). Whatever the bytes, the parser stays within its rings and buffers and ends, by a
// drop error or a failed or whole message. The first byte picks the connection state and the
// path: decoded operations, or a body to decode first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_const_strings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  NetConstStrings_Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
  memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
  CL_ClearState(0);
  CL_ClearConfigstrings(0);
  g_clLocal[0].initialised = 1;
  g_clLocal[0].connectionState = (mode & 1) ? CA_PRIMED : CA_CONNECTED;
  g_clConn[0].serverMessageSequence = 1 + (mode >> 4);
  NetMsg body;
  MSG_InitReadOnly(&body, data + 1, static_cast<int>(size - 1));
  MSG_BeginReading(&body);
  try {
    ComErrorJumpPoint jumpPoint;
    if (mode & 2) {
      CL_ParseServerMessage(0, &body, (mode & 4) != 0);
    } else {
      uint8_t outer[4] = {};
      NetMsg msg;
      MSG_InitReadOnly(&msg, outer, sizeof(outer));
      MSG_BeginReading(&msg);
      CL_ParseServerOps(0, &body, &msg);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  return 0;
}
