#include "cgame/cg_servercmds.h"

#include "cgame/cg_main.h"
#include "client/cl_cgame.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/com_error.h"

// Not built yet: of the commands only a configstring change ('d') does anything, applied to
// the client's game state (a fast restart's new server id arrives that way).
namespace {

constexpr int CG_SERVER_COMMAND_RING = 128;

int s_cgLastServerCommandRun;

}  // namespace

void CG_InitClientGame(int, int, int serverCommandSequence, int) { s_cgLastServerCommandRun = serverCommandSequence; }
void CG_ShutdownClientGame(int) {}

void CG_RunServerCommands(int localClient, int sequence) {
  const int newest = CL_ServerCommandSequence(localClient);
  while (s_cgLastServerCommandRun < sequence) {
    const int n = ++s_cgLastServerCommandRun;
    if (n <= newest - CG_SERVER_COMMAND_RING) {
      Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_RELIABLE_CYCLED_OUT");
    }
    if (n > newest) Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_NOT_RECEIVED");
    const char* text = CL_ServerCommandText(localClient, n);
    if (text[0] != 'd') continue;
    Cmd_PushTokenizer(text, 3);
    CL_ConfigstringModified(localClient);
    Cmd_PopTokenizer();
  }
}
