// The server thread itself: owed ticks run on it, the main thread's wait hands the state over
// at a tick boundary, and a request waiting in the loopback ring is read in its packet pass.
// A program of its own, since the thread lives as long as the process.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"

namespace {

std::string TakeReplyText() {
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  NetMsg msg;
  NetAdr from;
  MSG_Init(&msg, buffer, sizeof(buffer));
  if (!NET_GetLoopPacket(NETSRC_CLIENT, &from, &msg) || msg.cursize < 5) return "";
  return std::string(reinterpret_cast<const char*>(buffer) + 4);
}

TEST(ServerThread, OwedTicksRunOnTheServerThreadAndHandOver) {
  Sys_InitMainThread();
  Scratch_Init();
  Dvar_Init();
  Com_InitDvars();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  SV_Init();
  SL_Init();
  Scr_InitVariables();
  SV_InitClientSlots();
  SV_InitConfigstrings();
  g_sv.state = SS_GAME;
  g_svs.time = 1000;
  g_sv.targetTime = 1000;
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);

  SV_CreateServerThread();
  SV_SetServerThreadState(true);
  SV_Frame(120);
  SV_WaitForServerThread();
  EXPECT_EQ(g_svs.time, 1100) << "both owed ticks ran before the wait returned";
  EXPECT_EQ(g_sv.timeResidual, 20);
  EXPECT_EQ(g_sv.runFlag, 0) << "the wait stops the packet passes";

  // Held by the main thread: a request waits in the ring until the next frame releases ticks.
  const char request[] = "\xff\xff\xff\xffgetchallenge 0 \"0110000100000001\"";
  NetAdr to{};
  NET_SetAddressType(&to, NA_LOOPBACK);
  NET_SendLoopPacket(NETSRC_CLIENT, sizeof(request), request, to);
  Sys_Sleep(60);
  EXPECT_EQ(TakeReplyText(), "");
  // Released, the thread reads packets in every pass until the next wait.
  SV_Frame(30);
  std::string reply;
  for (int i = 0; i < 200 && reply.empty(); i++) {
    Sys_Sleep(5);
    reply = TakeReplyText();
  }
  EXPECT_EQ(reply, "challengeResponse");
  SV_WaitForServerThread();
  EXPECT_EQ(g_svs.time, 1150);

  // Nothing pending: the wait returns at once and the time stays.
  SV_WaitForServerThread();
  EXPECT_EQ(g_svs.time, 1150);
  SV_Frame(20);
  SV_WaitForServerThread();
  EXPECT_EQ(g_svs.time, 1150) << "20 ms owe no tick";
  Sys_ServerThreadExit();
}

}  // namespace
