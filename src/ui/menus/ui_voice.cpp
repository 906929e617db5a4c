// The talkers the menus list: remote players of the game session whose voice is heard now.

#include "ui/menus/ui_voice.h"

#include "cgame/cg_globals.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"

namespace {

constexpr int UI_LISTED_TALKER_SLOTS = 4;

bool IsLocalClientNum(int clientNum) {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(lc);
    if (cgs && cgs->clientNum == clientNum) return true;
  }
  return false;
}

}  // namespace

int UI_GetListedClientNum(int, int slot) {
  if (slot < 0 || slot >= UI_LISTED_TALKER_SLOTS) return UI_NO_LISTED_CLIENT;
  const SessionData* session = Session_GetGameSession();
  int count = 0;
  for (int clientNum = 0; clientNum < SESSION_VOICE_SLOTS; clientNum++) {
    if (IsLocalClientNum(clientNum) || !Session_IsMemberTalking(session, clientNum)) continue;
    if (count == slot) return clientNum;
    count++;
  }
  return UI_NO_LISTED_CLIENT;
}
