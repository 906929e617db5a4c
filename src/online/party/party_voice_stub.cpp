#include "online/party/party_voice.h"

#include <cstdio>

// Not built yet: nobody is muted, and the popup is only a line on standard error.
bool Session_IsMemberMuted(const SessionData*, int) { return false; }
void Party_ShowEndedPopup(int controller, const char* reason) {
  fprintf(stderr, "party ended popup for controller %d: %s\n", controller, reason);
}
