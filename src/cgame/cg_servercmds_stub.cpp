#include "cgame/cg_servercmds.h"

#include "cgame/cg_events.h"
#include "cgame/cg_main.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/con_channels.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/game_messages.h"
#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"

// Not built yet: of the commands only a configstring change ('d') and the printed game messages
// ('c', 'e', 'f', 'g') do anything. The change is applied to the client's game state (a fast
// restart's new server id arrives that way); a message is localized without key bindings and
// player colours and printed on its channel (no UI event, the default line width).
namespace {

constexpr int CG_SERVER_COMMAND_RING = 128;
constexpr int CG_EXPANDED_MESSAGE_SIZE = 2048;
constexpr int CG_LOCALIZED_MESSAGE_SIZE = 256;

int s_cgLastServerCommandRun;

}  // namespace

static void CG_PrintGameMessage(int localClient, const char* text, bool expand, int channel) {
  char expanded[CG_EXPANDED_MESSAGE_SIZE];
  if (expand) {
    Com_ExpandGameMessage(text, expanded, sizeof(expanded));
  } else {
    I_strncpy(expanded, text, sizeof(expanded));
  }
  char localized[CG_LOCALIZED_MESSAGE_SIZE];
  const char* message = Loc_LocalizeTextMessage(expanded, "game message", 0);
  I_strncpy(localized, message ? message : "", sizeof(localized));
  CL_ConsolePrint(localClient, channel, localized, 0, 0, 0);
}

static void CG_DispatchServerCommand(int localClient) {
  const char* word = Cmd_GetArg(0);
  const char* text = Cmd_Argc() > 1 ? Cmd_GetArg(1) : "";
  switch (word[0]) {
    case 'd': CL_ConfigstringModified(localClient); break;
    case 'c': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_BOLDGAME); break;
    case 'e': CG_PrintGameMessage(localClient, text, false, CON_CHANNEL_GAMENOTIFY); break;
    case 'f': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_GAMENOTIFY); break;
    case 'g': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_BOLDGAME); break;
    default: break;
  }
}

void CG_InitClientGame(int localClient, int, int serverCommandSequence, int) {
  s_cgLastServerCommandRun = serverCommandSequence;
  CG_ClearSnapshotEvents(localClient);
}
void CG_ShutdownClientGame(int) {}

void CG_RunServerCommands(int localClient, int sequence) {
  const int newest = CL_ServerCommandSequence(localClient);
  while (s_cgLastServerCommandRun < sequence) {
    const int n = ++s_cgLastServerCommandRun;
    if (n <= newest - CG_SERVER_COMMAND_RING) {
      Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_RELIABLE_CYCLED_OUT");
    }
    if (n > newest) Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_NOT_RECEIVED");
    Cmd_PushTokenizer(CL_ServerCommandText(localClient, n), 3);
    CG_DispatchServerCommand(localClient);
    Cmd_PopTokenizer();
  }
}
