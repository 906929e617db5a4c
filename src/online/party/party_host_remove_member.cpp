// On its own, so that a test of the network layer may answer it for itself.
#include "core/platform/sys_thread.h"
#include "net/net_reliable.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/p2p_auth.h"
#include "sound/snd_request.h"

void Party_RemoveMember(PartyData* party, int slot, int notify, const char* trace) {
  if (!party || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  if (!trace) trace = "";
  PartyMember& m = party->members[slot];
  const uint64_t xuid = m.xuid;
  if (party->instance == 0 && xuid && !Live_IsLocalXuid(xuid)) P2PAuth_EndSession(xuid);
  if (Session_IsMemberRegistered(party->session, slot)) {
    NetAdr adr{};
    NET_ReliableDropPeer(*Session_GetMemberAddress(&adr, party->session, slot));
  }
  const PartyData* partyRecord = Party_GetPartyRecord();
  if (party->instance == 0 && partyRecord->inUse && !partyRecord->backingOut && xuid) {
    Party_HandlePartyMemberLeftLobby(0, xuid, false, trace);
  }
  if (!Party_IsMemberSlotUsed(party, slot)) {
    PartyHost_ClearSlot(party, slot);
    return;
  }
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  Party_ClearMemberSlot(&m);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  // The session still holds the member's address until the slot is cleared below.
  if (notify) PartyHost_SendEndParty(party, slot, trace, 1, true);
  PartyHost_ClearSlot(party, slot);
  if (party->inUse && party->running) SND_PlayLocalSoundAliasByName(0, "mp_player_leave", 0);
}
