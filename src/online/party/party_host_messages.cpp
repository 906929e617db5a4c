/*
 * Turns what members send the host into acknowledgements, member info, talker masks, relayed voice
 * failures and departures. Most handlers map the sender's address to a slot first and drop the
 * message when there is none; the disconnect message goes by xuid and session key instead. Binary
 * arguments are read from the NetMsg and its overflow flag is tested before anything is stored,
 * while text messages take their single number from the tokenised command. Both kinds of version
 * report end in PartyHost_OnMemberAck.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/party_frame.h"
#include "online/party/party_host_members.h"
#include "online/party/party_messages.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// The sender's slot, or -1 when the sender is no member.
int SenderSlot(const PartyData* party, const NetAdr* from) {
  // Folds a result outside the slot range into -1, so that callers need only test for a negative
  // slot before they index members.
  const int slot = Party_FindMemberByAddressFrom0(party, *from);
  return slot >= 0 && slot < PARTY_MEMBER_SLOTS ? slot : -1;
}

bool Hosts(const PartyData* party) { return party->inUse && party->hosting; }

// The decimal argument behind a text message's name; a non-number gives 0.
int TextArgument() { return Cmd_Argc() > 1 ? std::atoi(Cmd_GetArg(1)) : 0; }

}  // namespace

void PartyHost_HandleHeartbeat(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (!Hosts(party)) return;
  const int slot = SenderSlot(party, from);
  if (slot < 0) return;
  const int32_t version = MSG_ReadLong(msg);
  // The version is read signed and refused when negative: cast to unsigned, -1 would become
  // 4294967295 and pass for the newest state there is.
  if (msg->overflowed || version < 0) return;
  if (Party_IsMemberJoining(party, slot)) PartyHost_SetMemberAddress(party, slot, *from);
  PartyHost_OnMemberAck(party, slot, *from, static_cast<uint32_t>(version), true);
  // Only the party record (instance 1) answers, and only while it is not running. The length n + 1
  // includes the terminator: "1notpresent" is 11 characters, so 12 bytes go out.
  if (party->instance == 1 && !party->running) {
    char head[16];
    const int n = std::snprintf(head, sizeof(head), "%inotpresent", static_cast<int>(party->instance));
    PartyHost_SendToMember(party, slot, head, n + 1);
  }
}

void PartyHost_HandleStateAck(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg*) {
  if (!Hosts(party)) return;
  const int slot = SenderSlot(party, from);
  // Unlike a heartbeat, this acknowledgement counts only from a member that is at least committed.
  if (slot < 0 || party->members[slot].status < PARTYSTATUS_COMMITTED) return;
  const int version = TextArgument();
  if (version < 0) return;
  PartyHost_OnMemberAck(party, slot, *from, static_cast<uint32_t>(version), false);
}

void PartyHost_HandleClientInfo(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  if (!Hosts(party) || SenderSlot(party, from) < 0) return;
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  const int32_t version = MSG_ReadLong(msg);
  if (msg->overflowed || version < 0) return;
  // The slot written is the one that holds the xuid in the message; the sender's address only had
  // to belong to some member.
  const int slot = Party_FindUsedMemberByXuid(party, xuid);
  if (slot < 0) return;
  PartyMemberInfo info{};
  // Read into a local first, so a truncated message leaves the stored info as it was. The
  // acknowledgement comes last, once the info is in place.
  if (!Party_ReadMemberInfo(msg, &info, xuid) || msg->overflowed) return;
  PartyHost_StoreMemberInfo(party, static_cast<int>(ref->controller), slot, *from, &info);
  PartyHost_OnMemberAck(party, slot, *from, static_cast<uint32_t>(version), true);
}

void PartyHost_HandleIHear(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg*) {
  if (!Hosts(party)) return;
  const int slot = SenderSlot(party, from);
  if (slot < 0 || Session_IsMemberLoopback(party->session, slot)) return;
  // Bits beyond the last slot are cut off. The shift is valid only while PARTY_MEMBER_SLOTS stays
  // below 32.
  uint32_t mask = static_cast<uint32_t>(TextArgument()) & ((1u << PARTY_MEMBER_SLOTS) - 1);
  // The host's own bit is added after the cut, so it is set whatever the member reported.
  if (party->hostSlot >= 0) mask |= Session_GetMemberBit(party->session, party->hostSlot);
  if (Session_SetMemberTalkerMask(party->session, slot, mask)) PartyHost_MemberChanged(party, slot, 1);
}

// Passes a voice failure on to the member it concerns. If slot 3 of instance 1 reports that it
// cannot hear slot 7, slot 7 receives "1voicefail 3". A missing argument reads as 0 and so names
// slot 0.
void PartyHost_HandleCantHear(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  const int named = TextArgument();
  if (named < 0 || named >= PARTY_MEMBER_SLOTS) return;
  const int slot = SenderSlot(party, from);
  if (slot < 0 || !Session_IsMemberRegistered(party->session, named)) return;
  NetAdr to{};
  Session_GetMemberAddress(&to, party->session, named);
  if (NET_IsLocalAddress(to)) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%ivoicefail %i", static_cast<int>(party->instance), slot);
  NET_ReliableSendString(to, text, NET_SourceForLocalClient(static_cast<int>(ref->localClientNum)));
}

void PartyHost_HandleClientPresence(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  const PartyData* lobby = Party_GetLobbyParty();
  if (party->instance != 1 || !lobby->inUse) return;
  const int mode = Dvar_GetIntByHash(Dvar_HashName("pt_backoutOnClientPresence"));
  // 0 turns the reaction off, 1 limits it to a running lobby, and any other value reacts whenever
  // the lobby is in use.
  if (mode == 0 || (mode == 1 && !lobby->running)) return;
  const int slot = SenderSlot(party, from);
  // A member that is already present sends this without effect; only one that has a slot but is
  // not present makes the party back out.
  if (slot < 0 || slot == party->hostSlot || Party_IsMemberPresent(party, slot)) return;
  Com_ShowErrorMessage("MPUI_PARTY_MEMBER_LOST_BACKOUT");
  Party_BackOut(ref);
}

// The probes' answers are taken by the quality-of-service layer, which is not built.
void PartyHost_HandleDisconnect(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg* msg) {
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  uint8_t keyId[PARTY_KEY_ID_SIZE];
  MSG_ReadData(msg, keyId, sizeof(keyId));
  if (msg->overflowed || Live_IsLocalXuid(xuid)) return;
  // The key has to be that of the current session, so a goodbye meant for a different session
  // removes nobody here.
  if (std::memcmp(keyId, party->sessionInfo.keyId, sizeof(keyId)) != 0) return;
  PartyHost_OnMemberDisconnect(party, static_cast<int>(ref->localClientNum), xuid);
}
