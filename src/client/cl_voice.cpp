/*
 * Keeps one talk flag, set and cleared by the "+talk" and "-talk" commands, and answers voice
 * chat's questions about that flag and a client's connection state.
 */
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "online/party/voice_capture.h"
#include "online/party/party_voice.h"
#include "online/party/voice_chat.h"

// The talk button ("+talk" held) and the connection state, as voice chat reads them.

namespace {

struct ClientVoiceGlobals {
  bool talkHeld;
  // The command system is given pointers to these records, so they need static storage.
  CmdFunction press;
  CmdFunction release;
};
ClientVoiceGlobals s_clVoice;

void CL_TalkDown_f() { CL_SetTalkButton(true); }
void CL_TalkUp_f() { CL_SetTalkButton(false); }

}  // namespace

void CL_SetTalkButton(bool held) { s_clVoice.talkHeld = held; }

int Voice_ClientConnectionState(int localClient) {
  return localClient >= 0 && localClient < CL_MAX_LOCAL_CLIENTS ? g_clLocal[localClient].connectionState : 0;
}

// The client number is ignored: all local clients share the one flag.
bool Voice_ClientTalkButton(int) { return s_clVoice.talkHeld; }

void CL_InitVoice() {
  Cmd_AddCommand("+talk", CL_TalkDown_f, &s_clVoice.press);
  Cmd_AddCommand("-talk", CL_TalkUp_f, &s_clVoice.release);
  Voice_Init();
  Voice_UnmuteAllRegistered(Voice_GetSession());
}

void CL_ShutdownVoice() {
  Voice_Shutdown();
  Cmd_RemoveCommand("+talk");
  Cmd_RemoveCommand("-talk");
}
