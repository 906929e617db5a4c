// Whether two members of a session reach each other directly: the party host reaches every
// member; between two others, the talker masks the members report tell.

#include "online/party/party_data.h"
#include "online/party/party_session.h"
#include "online/platform/live_session.h"

int Party_ArePeersConnected(const SessionData* session, int a, int b) {
  const PartyData* party = Party_FromSession(session);
  const int host = party && party->inUse ? party->hostSlot : 0;
  if (a == host || b == host) return 1;
  if (!Session_IsMemberRegistered(session, b)) return 0;
  if (a < 0 || a >= 32) return 0;
  return static_cast<int>((Session_GetMemberTalkerMask(session, b) >> a) & 1u);
}
