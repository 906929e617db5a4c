/*
 * Keeps the members of a hosted record in step with it. A change moves hostStartTime, which
 * doubles as the state's version, and PartyHost_SendMemberUpdates then sends the state to present
 * members whose acknowledged version differs and pings the other remote ones. Each member's known
 * masks tell PartyHost_WritePartyState which records to leave out; PartyHost_OnMemberAck fills
 * them when the current version is acknowledged. After changing a member, call
 * PartyHost_MemberChanged, which clears its bit in those masks: a new version alone would go out
 * without the changed record. PartyHost_SetMemberState ties a member's status to its session
 * registration and talker masks.
 */
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_host_rules.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_messages.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/server_acquire.h"
#include "online/platform/live_user.h"

namespace {

// The reliable channel's source of the host's party texts.
constexpr int PARTY_TEXT_SOURCE = 1;

// Has to hold before a slot indexes the members or is used as a shift count.
bool ValidSlot(int slot) { return slot >= 0 && slot < PARTY_MEMBER_SLOTS; }

// One bit for each used slot: slots 0, 1 and 3 give 1 + 2 + 8 = 11.
uint32_t UsedMask(const PartyData* party) {
  uint32_t mask = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (Party_IsMemberSlotUsed(party, i)) mask |= 1u << i;
  }
  return mask;
}

// Either sign is enough: a loopback address in the session or a xuid signed in on this machine.
bool IsLocalMember(const PartyData* party, int slot) {
  return Session_IsMemberLoopback(party->session, slot) || Live_IsLocalXuid(party->members[slot].xuid);
}

int HostSource() { return NET_SourceForLocalClient(0); }

// A registered member's mask comes from the session. Before registration there is none, so the
// mask is put together from the host and the member's party mates. A host slot of -1 adds no bit.
uint32_t TalkerMaskFor(const PartyData* party, int slot) {
  if (Session_IsMemberRegistered(party->session, slot)) return Session_GetMemberTalkerMask(party->session, slot);
  const uint32_t hostBit = party->hostSlot >= 0 ? Session_GetMemberBit(party->session, party->hostSlot) : 0;
  return hostBit | PartyHost_PartyTalkersInLobby(party, slot);
}

// Order and widths are the wire format, and the reader has to take the fields in exactly this way.
// The status has 3 bits, the group 5 and the team 2, so larger values, such as a group above 31,
// would not survive.
void WriteMemberRecord(NetMsg* msg, const PartyMember& m) {
  MSG_WriteBits(msg, m.sessionFlags & 3, 2);
  MSG_WriteBits(msg, m.status, 3);
  MSG_WriteBit(msg, 1);
  MSG_WriteData(msg, &m.xuid, sizeof(m.xuid));
  MSG_WriteData(msg, m.hostInfo, PARTY_HOST_INFO_SIZE);
  MSG_WriteBits(msg, m.group, 5);
  MSG_WriteBits(msg, m.team, 2);
  MSG_WriteBit(msg, m.flagC & 1);
  MSG_WriteData(msg, &m.score, 2);
  MSG_WriteData(msg, &m.score2, 4);
  MSG_WriteByte(msg, m.byteStat);
  Party_WriteMemberInfo(msg, &m.info, true);
}

// Sends a duration, since the member's clock differs from the host's. An end of 5000 at time 3000
// gives 2000; one that has passed or was never set gives 0 and not a wrapped unsigned number.
uint32_t Remaining(uint32_t end, uint32_t now) { return end > now ? end - now : 0; }

// The rules the state carries: valid only on a private-match lobby with custom rules.
struct PartyStateRules {
  bool valid;
  PartyActiveRules active;
  const PartyRulesPacket* packet;
};

// Writes the part of the state that is not about single members. The fields carry no tags: their
// presence follows from the kind of record and from bits written earlier, so a new or moved field
// must change the reader in the same way.
void PartyHost_WriteStateHeader(PartyData* party, NetMsg* msg, const PartyStateRules& rules) {
  const bool lobby = party->instance == 0;
  const bool privateMatch = Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
  const uint32_t now = Sys_GetTimeMs();
  MSG_WriteBit(msg, privateMatch);
  MSG_WriteBit(msg, 0);
  if (lobby && privateMatch) {
    MSG_WriteBit(msg, rules.valid);
    MSG_WriteBit(msg, 0);
  }
  MSG_WriteBit(msg, 0);
  // Goes out whether or not the rules are valid, so the fields behind it keep their place.
  MSG_WriteData(msg, rules.active.bytes, sizeof(rules.active.bytes));
  MSG_WriteInt64(msg, 0);
  // The lowest flag is masked out and not sent: flags of 11 go out as 10.
  MSG_WriteLong(msg, static_cast<int32_t>(Session_GetFlags(party->session) & ~1u));
  MSG_WriteLong(msg, static_cast<int32_t>(party->lobbyState));
  MSG_WriteLong(msg, static_cast<int32_t>(Remaining(party->countdownEndTime, now)));
  MSG_WriteLong(msg, static_cast<int32_t>(Remaining(party->intermissionEndTime, now)));
  MSG_WriteByte(msg, Session_GetPublicSlots(party->session));
  MSG_WriteByte(msg, Session_GetPrivateSlots(party->session));
  // A host slot that is not set is sent as 0, as the byte has no room for a negative number.
  MSG_WriteByte(msg, party->hostSlot >= 0 ? party->hostSlot : 0);
  if (lobby && !privateMatch) {
    const bool acquired = Party_UsesAcquiredServer(party);
    MSG_WriteBit(msg, party->usesServerAcquisition & 1);
    MSG_WriteBit(msg, acquired);
    // The server's data follows only when both bits just written are set, which is how the reader
    // knows to expect it.
    if (party->usesServerAcquisition && acquired) {
      const AcquiredServer& server = ServerAcquire_GetServerInfo();
      MSG_WriteData(msg, server.hostInfo, sizeof(server.hostInfo));
      MSG_WriteShort(msg, static_cast<int16_t>(server.dataCentreId));
      MSG_WriteLong(msg, static_cast<int32_t>(server.serverId));
      MSG_WriteLong(msg, static_cast<int32_t>(server.serverToken));
    }
  }
  // Only the low two bits travel, so round 5 arrives as 1 and the number repeats every four
  // rounds.
  MSG_WriteBits(msg, party->migration.round & 3, 2);
  MSG_WriteLong(msg, static_cast<int32_t>(party->partyContentFlags));
  if (lobby) {
    // The same place holds different data for each record: the lobby sends its backout mask with
    // one bit for a slot, the party record the low 8 bits of its presence sequence, where 300
    // becomes 44.
    MSG_WriteBits(msg, party->backoutMask, 18);
  } else {
    MSG_WriteBits(msg, party->presenceSequence & 0xff, 8);
  }
  MSG_WriteBit(msg, party->votePassed & 1);
  MSG_WriteData(msg, &party->sessionInfo, sizeof(party->sessionInfo));
  MSG_WriteData(msg, &party->steamLobbyId, sizeof(party->steamLobbyId));
  if (lobby) {
    if (Live_IsSystemLink() || privateMatch) {
      MSG_WriteString(msg, Party_GetMapName());
      MSG_WriteString(msg, Party_GetGameType());
      MSG_WriteBit(msg, party->trzRules == 1);
    } else {
      MSG_WriteByte(msg, Party_GetPlaylist(party));
      // Unrolls the ring so that the current entry comes last: with the index at 2, the order is
      // 3, 4, 5, 6, 7, 0, 1, 2.
      for (int i = 0; i < 8; ++i) MSG_WriteByte(msg, party->playlistHistory[(party->playlistHistoryIndex + 1 + i) & 7]);
      MSG_WriteByte(msg, party->nextPlaylist);
      MSG_WriteByte(msg, party->voteEntryA);
      MSG_WriteByte(msg, party->voteEntryB);
    }
    if (privateMatch && rules.valid) {
      // The base is 0 both without a packet and for a packet against the defaults. The piece count
      // that PartyHost_WritePartyState puts before the header tells the two apart.
      MSG_WriteLong(msg, static_cast<int32_t>(rules.packet ? rules.packet->baseVersion : 0));
      MSG_WriteLong(msg, static_cast<int32_t>(party->rulesVersion));
      MSG_WriteLong(msg, static_cast<int32_t>(rules.active.checksum));
      MSG_WriteShort(msg, rules.active.gameTypeIndex);
    }
  }
  MSG_WriteLong(msg, static_cast<int32_t>(party->mapContentFlags));
}

// Unlike PartyHost_StateChanged, this leaves the send timers running, so frequent member changes
// stay within the send interval.
void RefreshAfterChange(PartyData* party) {
  PartyHost_BumpVersion(party);
  Party_UpdatePlayerCountTexts(party);
}

}  // namespace

// The version is the clock, pushed past the last version sent so that a member's old
// acknowledgement cannot match new content. If 5000 was sent and the clock still reads 5000, the
// version becomes 5001. Two changes with no send between them may share a version, because no
// member has seen it yet. The clock value 0 is avoided, as members with nothing acknowledged hold
// 0.
void PartyHost_BumpVersion(PartyData* party) {
  uint32_t now = Sys_GetTimeMs();
  if (!now) now = 1;
  party->hostStartTime = now > party->lastSentStateVersion ? now : party->lastSentStateVersion + 1;
}

// For a change to the record itself. It does not touch the known masks, so members get the new
// header but no member records they already hold.
void PartyHost_StateChanged(PartyData* party) {
  if (!party || !party->running) return;
  PartyHost_BumpVersion(party);
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberSlotUsed(party, i)) continue;
    PartyMember& m = party->members[i];
    // A zero timer counts as never sent, so the next send to this member is not held back by the
    // interval.
    m.lastPingTime = m.lastStateSendTime = m.lastGoTime = 0;
  }
  Party_UpdatePlayerCountTexts(party);
}

void Party_HostUpdateLobby() {
  PartyData* lobby = Party_GetLobbyParty();
  if (lobby && lobby->inUse && lobby->hosting) PartyHost_StateChanged(lobby);
}

// Makes the others learn about one slot again. Bit 1 of `what` stands for its talker mask and bit
// 2 for its member record; the general bit is cleared in both cases. For slot 3 the bit is 8, so a
// known mask of 15 becomes 7.
void PartyHost_MemberChanged(PartyData* party, int slot, uint32_t what) {
  if (!party || !ValidSlot(slot) || !party->running) return;
  const uint32_t bit = 1u << slot;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberSlotUsed(party, i)) continue;
    PartyMember& m = party->members[i];
    m.knownMask &= ~bit;
    if (what & 1) m.knownTalkerMask &= ~bit;
    if (what & 2) m.knownInfoMask &= ~bit;
  }
  // The group number travels in the member record, so the groups are rebuilt before the new
  // version is set.
  PartyHost_BuildGroups(party, nullptr, nullptr, nullptr);
  RefreshAfterChange(party);
}

// The one path for a status change that also keeps the session, the talker masks and the other
// members' knowledge in step. The member's xuid, session flags and info must be in place before
// the call, because registration and the resulting update use them.
void PartyHost_SetMemberState(PartyData* party, int slot, const NetAdr& address, const uint8_t* hostInfo,
                              uint8_t status) {
  if (!party || !ValidSlot(slot)) return;
  PartyMember& m = party->members[slot];
  if (party->instance == 0) party->backoutMask &= ~(1u << slot);
  // Some callers pass the member's own hostInfo back in, in which case there is nothing to copy.
  if (hostInfo != m.hostInfo) std::memmove(m.hostInfo, hostInfo, PARTY_HOST_INFO_SIZE);
  m.score = 0;
  m.score2 = 0;
  m.address = address;
  // Outside PRESENT the member is treated as knowing nothing, so its next state is complete. A
  // change to PRESENT keeps the acknowledged version and masks, which PartyHost_OnMemberAck relies
  // on when it fills the masks just before an away member returns.
  if (status != PARTYSTATUS_PRESENT) {
    m.ackedStateVersion = 0;
    PartyHost_ReleaseMemberRules(party, slot);
    m.knownMask = m.knownTalkerMask = m.knownInfoMask = 0;
  }
  // A step back to a lower status keeps the old time; the same or a higher one restarts it.
  if (status >= m.status) m.statusTime = Sys_GetTimeMs();
  m.status = status;
  m.team = static_cast<uint32_t>(PartyHost_ChooseTeam(party, slot));
  const uint32_t hostBit = party->hostSlot >= 0 ? Session_GetMemberBit(party->session, party->hostSlot) : 0;
  const uint32_t slotBit = 1u << slot;
  uint32_t changed = 0;
  // The players on this machine should hear the host and the new slot. The slots whose masks
  // changed are collected here and reported at the end, when the member's registration is settled.
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (Session_IsMemberRegistered(party->session, i) && Session_IsMemberLoopback(party->session, i) &&
        Session_AddMemberTalkers(party->session, i, hostBit | slotBit)) {
      changed |= 1u << i;
    }
  }
  if (status >= PARTYSTATUS_COMMITTED) {
    // A player registered under another slot is taken out of the session first, so that the xuid
    // is not registered twice.
    const int elsewhere = Session_FindMemberByXuid(party->session, m.xuid);
    if (elsewhere >= 0 && elsewhere != slot) Session_RemoveMember(party->session, elsewhere);
    Session_AddMember(0, party->session, m.xuid, true, slot, m.sessionFlags, nullptr, address);
    Session_SetMemberAddress(party->session, slot, address);
    bool maskChanged = false;
    if (Session_IsMemberLoopback(party->session, slot)) {
      // A local member gets a bit for each slot, while a remote one below gets itself, the host
      // and its party mates.
      maskChanged = Session_SetMemberTalkerMask(party->session, slot, (1u << PARTY_MEMBER_SLOTS) - 1);
    } else {
      maskChanged =
          Session_AddMemberTalkers(party->session, slot, slotBit | hostBit | PartyHost_PartyTalkersInLobby(party, slot));
    }
    // The member record goes out again in any case; 3 adds the talker mask when it changed.
    PartyHost_MemberChanged(party, slot, maskChanged ? 3 : 2);
  } else {
    // A member that is not yet committed, or fell back, is removed from the talker masks of the
    // others. The host's mask and the slot's own are left as they are.
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      if (i == party->hostSlot || i == slot || !Session_IsMemberRegistered(party->session, i)) continue;
      if (Session_RemoveMemberTalkers(party->session, i, slotBit)) changed |= 1u << i;
    }
  }
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (changed & (1u << i)) PartyHost_MemberChanged(party, i, 1);
  }
  // A candidate whose state changes is withdrawn from the migration.
  if (party->migration.migrating && party->migration.candidateSlot == slot) party->migration.candidateSlot = -1;
}

// Translates a member's talkers from party slots to lobby slots, matching players by xuid because
// the two numberings can differ. If the party's slot 2 sits in lobby slot 5, bit 4 becomes bit 32.
// Players who are not in the lobby are left out, and the result is 0 for any record but the lobby
// or for a player who is not registered in the party.
uint32_t PartyHost_PartyTalkersInLobby(const PartyData* party, int slot) {
  const PartyData* partyRecord = Party_GetPartyRecord();
  if (!party || !ValidSlot(slot) || !Party_IsLobbyInstance(party) || !partyRecord->inUse) return 0;
  const int own = Party_FindUsedMemberByXuid(partyRecord, party->members[slot].xuid);
  if (own < 0 || !Session_IsMemberRegistered(partyRecord->session, own)) return 0;
  const uint32_t talkers = Session_GetMemberTalkerMask(partyRecord->session, own);
  uint32_t mask = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!(talkers & (1u << i)) || !Session_IsMemberRegistered(partyRecord->session, i)) continue;
    const int inLobby = Party_FindUsedMemberByXuid(party, partyRecord->members[i].xuid);
    if (inLobby >= 0) mask |= 1u << inLobby;
  }
  return mask;
}

// More than storing an address: it moves the member to COMMITTED, which registers it and resets
// its scores, acknowledged version and masks.
void PartyHost_SetMemberAddress(PartyData* party, int slot, const NetAdr& address) {
  if (!party || !ValidSlot(slot)) return;
  PartyHost_SetMemberState(party, slot, address, party->members[slot].hostInfo, PARTYSTATUS_COMMITTED);
}

// The first info from a joining member also commits it. Info that is identical to the stored one
// only refreshes the time, so repeated messages do not cause a new version for everybody.
void PartyHost_StoreMemberInfo(PartyData* party, int, int slot, const NetAdr& address, const PartyMemberInfo* info) {
  if (!party || !ValidSlot(slot)) return;
  PartyMember& m = party->members[slot];
  if (Party_IsMemberJoining(party, slot)) PartyHost_SetMemberAddress(party, slot, address);
  m.statusTime = Sys_GetTimeMs();
  if (!std::memcmp(&m.info, info, sizeof(*info))) return;
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.info = *info;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  PartyHost_MemberChanged(party, slot, 2);
}

// Acts on an away member only; others keep their status.
void PartyHost_OnMemberUpToDate(PartyData* party, int slot, const NetAdr&) {
  PartyMember& m = party->members[slot];
  if (Party_IsMemberAway(party, slot)) PartyHost_SetMemberState(party, slot, m.address, m.hostInfo, PARTYSTATUS_PRESENT);
}

// Takes a member's answer to a state or ping. Its address and time are refreshed first, so even an
// outdated answer counts as a sign of life.
void PartyHost_OnMemberAck(PartyData* party, int slot, const NetAdr& address, uint32_t version, bool heartbeat) {
  if (!party || !ValidSlot(slot)) return;
  PartyMember& m = party->members[slot];
  Session_SetMemberAddress(party->session, slot, address);
  m.statusTime = Sys_GetTimeMs();
  // A party record that is not running sends no states, so there is nothing to compare the version
  // with.
  if (party->instance == 1 && !party->running) return;
  const bool upToDate = version == party->hostStartTime;
  // Only the current version proves what the member holds; an older one says nothing about records
  // changed since. The masks are filled before the member is made present, because that change
  // clears the member's bit in them again and would otherwise be hidden.
  if (upToDate) m.knownMask = m.knownTalkerMask = m.knownInfoMask = UsedMask(party);
  // An answer that is not a heartbeat brings an away member back even when its version is old.
  if (upToDate || !heartbeat) PartyHost_OnMemberUpToDate(party, slot, address);
  m.ackedStateVersion = version;
  if (Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) PartyHost_NoteMemberRules(party, slot, version);
  // A member on this machine shares the record, so nothing is sent to it.
  if (IsLocalMember(party, slot)) return;
  if (!upToDate) {
    // A member that is behind gets the state at once, though the send interval can still hold it
    // back.
    PartyHost_SendPartyStateTo(party, slot, Sys_GetTimeMs());
  } else if (Party_IsLobbyInstance(party) && Party_IsLocalHost(party) && PartyHost_IsMatchInProgress(party)) {
    // A member that is up to date while this machine plays the match follows it in.
    PartyHost_SendGo(party, slot, Party_GetMapName(), Party_GetGameType(), PARTY_GO_INTERVAL);
  }
}

// Answers only for addresses that belong to a member of the record. The caller provides room for
// ten words, which are written only when the result is true.
bool Party_GetMemberAddressInfo(const PartyData* party, const NetAdr& address, uint32_t* words10) {
  if (!party || !party->inUse) return false;
  bool member = false;
  for (int i = 0; i < PARTY_MEMBER_SLOTS && !member; ++i) {
    member = Party_IsMemberSlotUsed(party, i) && NET_CompareAdr(party->members[i].address, address);
  }
  if (!member) return false;
  // The member's peer address, as the address registry holds it for the member's route.
  uint32_t index = 0;
  NET_GetAdrRegistryIndex(address, &index);
  qvPeerAddress peer{};
  uint8_t bytes[10 * 4] = {};
  if (!NET_GetRegistryAddressInfo(index, &peer) || !peer.serialize(bytes, sizeof(bytes))) return false;
  std::memcpy(words10, bytes, sizeof(bytes));
  return true;
}

bool Party_IsLocalHost(const PartyData* party) { return party && party->hosting && !Party_UsesAcquiredServer(party); }

// Refreshes the members that match by xuid, by reserved ticket or by party. A zero id or null
// ticket switches its test off, so empty entries with a zero xuid do not match. One party id can
// refresh several members.
void PartyHost_RefreshMemberTimes(PartyData* party, uint64_t xuid, const PartyJoinTicket* ticket, uint64_t partyId) {
  const uint32_t now = Sys_GetTimeMs();
  for (PartyMember& m : party->members) {
    const bool byXuid = xuid && m.xuid == xuid;
    const bool byTicket = ticket && m.status == PARTYSTATUS_RESERVED && !std::memcmp(m.ticket.text, ticket->text, PARTY_TICKET_CHARS);
    const bool byParty = partyId && m.status != PARTYSTATUS_EMPTY && m.info.partyId == partyId;
    if (byXuid || byTicket || byParty) m.statusTime = now;
  }
}

// Prefers the address the session holds and falls back on the member's own while the session has
// none.
bool PartyHost_SendToMember(PartyData* party, int slot, const void* data, int length) {
  NetAdr to{};
  Session_GetMemberAddress(&to, party->session, slot);
  if (!to.type) to = party->members[slot].address;
  NET_OutOfBandData(HostSource(), to, data, length);
  return true;
}

bool PartyHost_SendPing(PartyData* party, int slot, uint32_t now) {
  PartyMember& m = party->members[slot];
  // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // it gives 32.
  if (m.lastPingTime && now - m.lastPingTime < PARTY_MEMBER_SEND_INTERVAL) return true;
  m.lastPingTime = now;
  char head[8];
  // The leading digit names the record: the lobby, instance 0, sends "0ph". The length includes
  // the terminating zero, so that makes 4 bytes.
  const int n = std::snprintf(head, sizeof(head), "%iph", static_cast<int>(party->instance));
  return PartyHost_SendToMember(party, slot, head, n + 1);
}

// Writes the state as this one member needs it, leaving out the records its known masks cover. The
// rules are planned first, because their piece count stands before the header while the pieces
// come last.
void PartyHost_WritePartyState(PartyData* party, int slot, NetMsg* msg) {
  const PartyMember& to = party->members[slot];
  PartyStateRules rules{};
  rules.valid = PartyHost_DistributesRules(party, &rules.active);
  if (rules.valid) rules.packet = PartyHost_PlanRulesFor(party, slot, rules.active);
  MSG_WriteByte(msg, Party_CountUsedSlots(party));
  MSG_WriteByte(msg, rules.packet ? rules.packet->count : 0);
  PartyHost_WriteStateHeader(party, msg, rules);
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberSlotUsed(party, i)) continue;
    const uint32_t bit = 1u << i;
    MSG_WriteByte(msg, i);
    const bool changed = !(to.knownMask & bit);
    // A slot the member already knows still gets its number and a 0 bit, so the entries match the
    // used-slot count written at the start.
    MSG_WriteBit(msg, changed);
    if (!changed) continue;
    // Talkers and record are decided separately. After PartyHost_MemberChanged with 1, the known
    // and talker bits are clear but the info bit is set, so the mask is sent and the longer record
    // is not.
    const bool talkers = !(to.knownTalkerMask & bit);
    MSG_WriteBit(msg, talkers);
    if (talkers) MSG_WriteBits(msg, TalkerMaskFor(party, i), 18);
    const bool info = !(to.knownInfoMask & bit);
    MSG_WriteBit(msg, info);
    if (info) WriteMemberRecord(msg, party->members[i]);
  }
  if (!rules.packet) return;
  for (int i = 0; i < rules.packet->count; ++i) {
    MSG_WriteData(msg, rules.packet->pieces[i].bytes, static_cast<int>(rules.packet->pieces[i].length));
  }
}

// Sends one member the whole state, cut into numbered pieces that carry the same version. True is
// also returned when nothing was sent, so the result does not tell whether the state went out.
bool PartyHost_SendPartyStateTo(PartyData* party, int slot, uint32_t now) {
  PartyMember& m = party->members[slot];
  if (m.lastStateSendTime && now - m.lastStateSendTime < PARTY_MEMBER_SEND_INTERVAL) return true;
  // Online the state goes only to members of the platform lobby it belongs to; a LAN lobby
  // has none and shares its state without one.
  if (!Live_IsSystemLink() && !party->steamLobbyId) return true;
  // Stamped before writing, so a state that turns out too large also waits for the interval before
  // the next attempt.
  m.lastStateSendTime = now;
  // Shared by all calls, so two states must not be written at the same time.
  static uint8_t scratch[PARTY_STATE_SCRATCH_SIZE];
  NetMsg state;
  MSG_Init(&state, scratch, sizeof(scratch));
  PartyHost_WritePartyState(party, slot, &state);
  if (state.overflowed) return true;
  // Rounds up: a state one byte longer than two pieces makes three.
  const int pieces = (state.cursize + PARTY_STATE_PIECE_SIZE - 1) / PARTY_STATE_PIECE_SIZE;
  char head[PARTY_NAME_SIZE];
  std::snprintf(head, sizeof(head), "%ipartystate", static_cast<int>(party->instance));
  for (int i = 0; i < pieces; ++i) {
    uint8_t buffer[PARTY_FRAGMENT_SIZE];
    NetMsg packet;
    MSG_Init(&packet, buffer, sizeof(buffer));
    MSG_WriteLong(&packet, -1);
    MSG_WriteString(&packet, head);
    MSG_WriteLong(&packet, static_cast<int32_t>(party->hostStartTime));
    // Index and count have 3 bits each, so a state has to fit into at most 7 pieces.
    MSG_WriteBits(&packet, static_cast<uint32_t>(i), 3);
    MSG_WriteBits(&packet, static_cast<uint32_t>(pieces), 3);
    MSG_WriteBit(&packet, 1);
    const int offset = i * PARTY_STATE_PIECE_SIZE;
    // The last piece carries just what is left.
    const int n = state.cursize - offset < PARTY_STATE_PIECE_SIZE ? state.cursize - offset : PARTY_STATE_PIECE_SIZE;
    MSG_WriteData(&packet, scratch + offset, n);
    if (packet.overflowed) return true;
    // The leading four bytes are cut off here, as the payload is handed to the out-of-band send
    // without its marker.
    PartyHost_SendToMember(party, slot, packet.data + 4, packet.cursize - 4);
  }
  // Recorded once all pieces are out; from then on PartyHost_BumpVersion has to go beyond this
  // version.
  party->lastSentStateVersion = party->hostStartTime;
  return true;
}

namespace {
// Null until a hook is set, which is why it is tested before the call.
void (*s_metPlayerHook)(int controller, uint64_t playerId, const char* name);
}  // namespace

void PartyHost_SetMetPlayerHook(void (*met)(int, uint64_t, const char*)) { s_metPlayerHook = met; }

// One pass over the remote members that are registered in the session. The host's own slot is
// skipped.
void PartyHost_SendMemberUpdates(PartyData* party, int controller) {
  const uint32_t now = Sys_GetTimeMs();
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (i == party->hostSlot || !Party_IsMemberSlotUsed(party, i) || !Session_IsMemberRegistered(party->session, i)) {
      continue;
    }
    const PartyMember& m = party->members[i];
    // Tests for a difference, not for an older version, so any other acknowledged number leads to
    // a new state. Members that are up to date or not yet present are pinged.
    if (m.status >= PARTYSTATUS_PRESENT && m.ackedStateVersion != party->hostStartTime) {
      PartyHost_SendPartyStateTo(party, i, now);
      // Runs on each pass while the member is behind, even if the interval held the state back, so
      // the hook has to cope with repeated calls for one player.
      if (s_metPlayerHook) s_metPlayerHook(controller, m.xuid, m.info.name);
    } else {
      PartyHost_SendPing(party, i, now);
    }
  }
}

// Sends a reliable message to the remote members that are present and registered, or to a single
// one if onlyXuid is not 0. The host's slot and players on this machine are left out.
void PartyHost_SendToPresentMembers(const PartyData* party, const NetMsg* msg, uint64_t onlyXuid) {
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    const PartyMember& m = party->members[slot];
    if (slot == party->hostSlot || m.status < PARTYSTATUS_PRESENT || Live_IsLocalXuid(m.xuid)) continue;
    if (onlyXuid != 0 && m.xuid != onlyXuid) continue;
    if (!Session_IsMemberRegistered(party->session, slot)) continue;
    NetAdr address{};
    Session_GetMemberAddress(&address, party->session, slot);
    NET_ReliableSendMsg(address, msg, PARTY_TEXT_SOURCE);
  }
}
