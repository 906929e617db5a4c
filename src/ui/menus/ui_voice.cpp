// The talkers the menus list: remote players of the game session whose voice is heard now, and
// the local player's own microphone.

#include "ui/menus/ui_voice.h"

#include "cgame/cg_globals.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "online/platform/live_session.h"

namespace {

// The local client whose game has that client number, -1 for a remote one. A local client whose
// game is not running has no client number (its record keeps the last game's, or 0).
int LocalClientOf(int clientNum) {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(lc);
    if (cgs && CL_IsCGameRunning(lc) && cgs->clientNum == clientNum) return lc;
  }
  return -1;
}
bool IsLocalClientNum(int clientNum) { return LocalClientOf(clientNum) >= 0; }

}  // namespace

int UI_GetListedClientNum(int, int slot) {
  if (slot < 0 || slot >= SESSION_VOICE_SLOTS) return UI_NO_LISTED_CLIENT;
  const SessionData* session = Session_GetGameSession();
  int count = 0;
  for (int clientNum = 0; clientNum < SESSION_VOICE_SLOTS; clientNum++) {
    if (IsLocalClientNum(clientNum) || !Session_IsMemberTalking(session, clientNum)) continue;
    if (count == slot) return clientNum;
    count++;
  }
  return UI_NO_LISTED_CLIENT;
}

bool UI_IsClientTalking(int clientNum) {
  if (clientNum < 0 || clientNum >= SESSION_VOICE_SLOTS) return false;
  const int localClient = LocalClientOf(clientNum);
  if (localClient >= 0) return UI_IsLocalPlayerTalking(localClient);
  return Session_IsMemberTalking(Session_GetGameSession(), clientNum);
}

bool UI_IsLocalPlayerTalking(int) {
  // One microphone serves every local client.
  return Dvar_GetBoolByHash(VOICE_DVAR_ENABLED) && Voice_IsLocalTalking();
}
