// Every way a member leaves a hosted record ends in Party_RemoveMember, which undoes what the
// admission built and lets the next party state tell the others.
#include <cstdio>

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_reliable.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "server/sv_client_kick.h"
#include "server/sv_main.h"

namespace {

constexpr int PARTY_RELIABLE_SOURCE = 1;
constexpr int PARTY_MESSAGE_SIZE = 128;
constexpr int PARTY_KICK_LEVEL = 1;
// The sequence runs from 0 to 254, which fits the 8 bits it is written in.
constexpr uint32_t PARTY_PRESENCE_SEQUENCE_RANGE = 255;

bool ValidSlot(int slot) { return slot >= 0 && slot < PARTY_MEMBER_SLOTS; }


bool IsPrivateMatchLobby(const PartyData* party) {
  return Party_IsLobbyInstance(party) && Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
}

// Returned by value, so the address stays usable after the session has dropped the member.
NetAdr SessionAddress(const PartyData* party, int slot) {
  NetAdr adr{};
  Session_GetMemberAddress(&adr, party->session, slot);
  return adr;
}

// In milliseconds; 25 seconds when the dvar does not exist.
int MemberTimeout() {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName("pt_memberTimeout"));
  return d ? Dvar_GetInt(d) : 25000;
}

bool TimedOut(const PartyMember& m, uint32_t now) {
  // The subtraction is unsigned and then read as signed, so it survives the wrap of the clock: a
  // status time of 4294967196 and a now of 100 give 200. A status time slightly ahead of now gives
  // a negative age and does not time out. With the default, an age of exactly 25000 is still in
  // time.
  return static_cast<int32_t>(now - m.statusTime) > MemberTimeout();
}

// A real match runs on this machine's server: its clients leave through the server's kick.
bool MatchServerRuns() { return SV_IsLocalServerRunning() && !SV_VirtualLobbyMode(); }

// Kicks share their shape: a member in the lobby or a match is told and demoted so that it
// times out unless it comes back; anybody else goes at once.
void Kick(PartyData* party, int slot, const char* text, int notify, const char* trace) {
  if (!party || !ValidSlot(slot)) return;
  const PartyMember& m = party->members[slot];
  // Because the first kick demotes a present member to committed, a second kick before it comes
  // back finds it unreachable and removes it at once. The notify and trace arguments matter only
  // on that immediate path.
  const bool reachable = m.status != PARTYSTATUS_JOINING && m.status != PARTYSTATUS_COMMITTED &&
                         Session_IsMemberRegistered(party->session, slot);
  if (!reachable) {
    Party_RemoveMember(party, slot, notify, trace);
    return;
  }
  // A registered loopback member is neither told nor demoted, so the kick has no effect on it.
  if (Session_IsMemberLoopback(party->session, slot)) return;
  char message[PARTY_MESSAGE_SIZE];
  std::snprintf(message, sizeof(message), "%i%s", static_cast<int>(party->instance), text);
  NET_ReliableSendString(SessionAddress(party, slot), message, PARTY_RELIABLE_SOURCE);
  PartyHost_DemoteMember(party, slot);
}

// Shared by the lobby and the in-match check; keepPresent is the only difference between them.
void CheckTimeouts(PartyData* party, bool keepPresent) {
  if (!party) return;
  const uint32_t now = Sys_GetTimeMs();
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const PartyMember& m = party->members[i];
    if (m.status == PARTYSTATUS_EMPTY) continue;
    // Loopback protects a slot only from committed upwards; a slot still below that can expire
    // even on this machine.
    if (m.status >= PARTYSTATUS_COMMITTED && Session_IsMemberLoopback(party->session, i)) continue;
    // During a match present members are left alone, while committed ones and those below still
    // expire.
    if (keepPresent && m.status == PARTYSTATUS_PRESENT) continue;
    if (TimedOut(m, now)) Party_RemoveMember(party, i, 0, "timedOut");
  }
}

}  // namespace

// Frees the record first, then the session's entry, and only then reports the change and the open
// slots, so that both follow a slot that is really free. Only the record itself is cleared under
// the lock. For a used slot Party_RemoveMember has cleared the record already, and clearing it a
// second time changes nothing.
void PartyHost_ClearSlot(PartyData* party, int slot) {
  if (!party || !ValidSlot(slot)) return;
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  Party_ClearMemberSlot(&party->members[slot]);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  Session_RemoveMember(party->session, slot);
  PartyHost_MemberChanged(party, slot, 3);
  // Private matches leave the published number of open slots alone.
  if (!IsPrivateMatchLobby(party)) PartyHost_PublishOpenSlots(party);
}

void PartyHost_SendEndParty(PartyData* party, int slot, const char*, int reason, bool flush) {
  // The address comes from the session, so this must run before PartyHost_ClearSlot removes the
  // member there; afterwards the slot is no longer registered and nothing is sent.
  if (!party || !ValidSlot(slot) || !Session_IsMemberRegistered(party->session, slot)) return;
  uint8_t buffer[32];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[16];
  std::snprintf(head, sizeof(head), "%iendparty", static_cast<int>(party->instance));
  MSG_WriteString(&msg, head);
  // Two bits hold reasons from 0 to 3; Party_RemoveMember sends 1.
  MSG_WriteBits(&msg, static_cast<uint32_t>(reason), 2);
  NET_ReliableSendMsg(SessionAddress(party, slot), &msg, PARTY_RELIABLE_SOURCE);
  // With flush the reliable layer runs at once rather than waiting for its next regular frame.
  if (flush) NET_ReliableFrame();
}

// Puts a present member back to committed, which exposes it to the in-match timeout as well. Its
// own address and host info are handed back, so only the status differs. Any other status is left
// alone, which makes repeated calls harmless.
void PartyHost_DemoteMember(PartyData* party, int slot) {
  if (!party || !ValidSlot(slot) || party->members[slot].status != PARTYSTATUS_PRESENT) return;
  PartyHost_SetMemberState(party, slot, SessionAddress(party, slot), party->members[slot].hostInfo,
                           PARTYSTATUS_COMMITTED);
}

void PartyHost_KickFromParty(PartyData* party, int slot) { Kick(party, slot, "kickedFromParty", 1, "kicked"); }

// With a nonzero notify, a member removed at once is also sent "endparty"; one that is merely
// demoted gets the kick text alone.
void PartyHost_KickFromLobby(PartyData* party, int slot, int notify, const char* trace) {
  Kick(party, slot, "kickedFromLobby", notify, trace);
}

// The player list's kick goes as a party kick whichever record lists the member: "kickedFromLobby"
// tells the kicked player its authentication failed.
void Party_KickMember(PartyData* party, int slot) { PartyHost_KickFromParty(party, slot); }

bool Party_IsPartyHostXuid(uint64_t xuid) {
  const PartyData* party = Party_GetPartyRecord();
  // A zero xuid is refused up front, since it would otherwise match a host slot whose xuid is not
  // set.
  if (!xuid || !party->inUse || !ValidSlot(party->hostSlot)) return false;
  return Party_IsMemberSlotUsed(party, party->hostSlot) && party->members[party->hostSlot].xuid == xuid;
}

void PartyHost_OnMemberDisconnect(PartyData* party, int localClient, uint64_t xuid) {
  // When the party's host leaves the lobby, this machine backs out as a whole and no single slot
  // is touched.
  if (Party_IsLobbyInstance(party) && Party_IsPartyHostXuid(xuid)) {
    const PartyLocalClientRef ref = Party_GetLocalClientRef(party, localClient);
    Party_BackOut(&ref);
    return;
  }
  // Done before the slot is looked up, so a player who only held a reservation is released too.
  PartyHost_DropReservations(party, xuid);
  const int slot = Party_FindUsedMemberByXuid(party, xuid);
  // The host's own slot never leaves by a message.
  if (slot < 0 || slot == party->hostSlot) return;
  // One bit per slot: slot 3 sets the value 8.
  if (Party_IsLobbyInstance(party)) party->backoutMask |= 1u << slot;
  // While a real match runs, the server is asked to kick the client and the lobby slot is not
  // removed here.
  if (Party_IsLobbyInstance(party) && MatchServerRuns()) {
    SV_RequestKick(slot, PARTY_KICK_LEVEL, "disconnectMessage");
    return;
  }
  Party_RemoveMember(party, slot, 0, "disconnectMessage");
  PartyData* lobby = Party_GetLobbyParty();
  // Leaving the party also takes the player out of a lobby hosted here, unless a local server is
  // running. The slot is looked up again by xuid because the two records number their members
  // independently.
  if (!Party_IsLobbyInstance(party) && lobby->inUse && lobby->hosting && !SV_IsLocalServerRunning()) {
    const int lobbySlot = Party_FindUsedMemberByXuid(lobby, xuid);
    if (lobbySlot >= 0 && lobbySlot != lobby->hostSlot) {
      Party_RemoveMember(lobby, lobbySlot, 0, "disconnectMessage");
      lobby->backoutMask |= 1u << lobbySlot;
    }
  }
}

void PartyHost_CheckTimeouts(PartyData* party) { CheckTimeouts(party, false); }
void PartyHost_CheckTimeoutsInMatch(PartyData* party) { CheckTimeouts(party, true); }

void PartyHost_OnServerJoinCanceled(PartyData* lobby, int slot) {
  // Only a present member is removed, and it is told so, since notify is 1.
  if (lobby && Party_IsMemberPresent(lobby, slot)) Party_RemoveMember(lobby, slot, 1, "server join canceled");
}

void PartyHost_OnServerJoinAccepted(PartyData* lobby, int slot) {
  if (!lobby || !Party_IsMemberPresent(lobby, slot)) return;
  // The member is sent the current map and game type again, now that the server has taken it.
  PartyHost_SendGo(lobby, slot, Party_GetMapName(), Party_GetGameType(), PARTY_GO_INTERVAL);
}

// Fits the members without a private slot to the number of public ones. With publicSlots 2 and
// such members in slots 0, 1, 4 and 5, those in 4 and 5 are removed, so the lower slots win. With
// 0 or less nobody is removed and each of them is marked private instead. Slots from
// party_maxplayers upwards are not looked at.
void PartyHost_UpdatePrivateSlots(PartyData* party, int publicSlots, int) {
  if (!party || !party->running || !party->inUse || !party->hosting) return;
  const int maxPlayers = Dvar_GetIntByHash(Dvar_HashName("party_maxplayers"));
  int counted = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS && i < maxPlayers; ++i) {
    PartyMember& m = party->members[i];
    if (!Party_IsMemberSlotUsed(party, i) || m.privateSlot != 0) continue;
    ++counted;
    if (publicSlots > 0) {
      if (counted > publicSlots) Party_RemoveMember(party, i, 1, "@EXE_SERVERISFULL");
    } else {
      m.privateSlot = 1;
      PartyHost_MemberChanged(party, i, 2);
    }
  }
}

void PartyHost_PurgeUnusedSlots(PartyData* party) {
  if (!party || !party->running || !party->inUse) return;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    // Picks slots that are taken but not counted as used. Party_RemoveMember then follows its
    // short path, which clears the slot without an "endparty" message or the leave sound.
    if (party->members[i].status != PARTYSTATUS_EMPTY && !Party_IsMemberSlotUsed(party, i)) {
      Party_RemoveMember(party, i, 0, "");
    }
  }
}

void PartyHost_WritePresenceHead(NetMsg* msg, bool leftLobby) {
  PartyData* partyRecord = Party_GetPartyRecord();
  // The members of the party record read it, whichever record sends it.
  MSG_WriteString(msg, "1pa_presence");
  MSG_WriteByte(msg, leftLobby ? 1 : 0);
  MSG_WriteByte(msg, static_cast<int>(Com_GetGameModeId()));
  // Each head written uses up a number, and 254 is followed by 0. A head should therefore be
  // written once per announcement and the same message sent to all its receivers.
  partyRecord->presenceSequence = (partyRecord->presenceSequence + 1) % PARTY_PRESENCE_SEQUENCE_RANGE;
  MSG_WriteBits(msg, partyRecord->presenceSequence, 8);
}

void PartyHost_ReturnPartyFromLobby(PartyData* party) {
  // Only the host knows its members' addresses.
  if (!party || !party->inUse || !party->hosting) return;
  uint8_t buffer[PARTY_MESSAGE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  PartyHost_WritePresenceHead(&msg, true);
  bool sent = false;
  const int total = Session_GetTotalSlots(party->session);
  // Bounded by the session's own slot count as well, because the addresses are read from the
  // session.
  for (int i = 0; i < PARTY_MEMBER_SLOTS && i < total; ++i) {
    if (!Party_IsMemberSlotUsed(party, i) || i == party->hostSlot) continue;
    const NetAdr adr = SessionAddress(party, i);
    if (NET_IsLocalAddress(adr)) continue;
    // Demoted members count as committed until they are heard from again, so one that does not
    // return to the party times out.
    PartyHost_DemoteMember(party, i);
    NET_ReliableSendMsg(adr, &msg, PARTY_RELIABLE_SOURCE);
    sent = true;
  }
  // Nobody was demoted if nothing was sent, so there is no new state to announce.
  if (!sent) return;
  // One state change covers all the demotions, and the frame after it pushes the queued messages
  // out now.
  PartyHost_StateChanged(party);
  NET_ReliableFrame();
}
