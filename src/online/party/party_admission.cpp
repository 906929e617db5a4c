/*
 * Admits remote players to a party record this machine hosts, in three steps. A join request is
 * checked, then one slot per player is reserved under a shared random ticket, which goes back in
 * the accept. A member join presents that ticket and turns one reservation into a joined member,
 * and a member commit raises it to committed and sends it the party state. The slots' status and
 * its timestamp tie the steps together: they decide which slots are found, renewed, or reclaimed
 * when none is empty. Refusals mostly go back as a join-failed reply with a code, while some
 * messages are dropped without an answer.
 */
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/community/friends_join.h"
#include "online/party/party.h"
#include "online/party/party_content_version.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_join.h"
#include "online/party/party_lobby.h"
#include "online/party/party_messages.h"
#include "online/party/party_teams.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/server_acquire.h"
#include "online/services/foundation/qv_random.h"

namespace {

constexpr int PARTY_PASSWORD_SIZE = 32;
constexpr int PARTY_HEAD_SIZE = 32;

// Replies leave through the source of local client 0, whichever local client the handler was
// called for.
int HostSource() { return NET_SourceForLocalClient(0); }

bool Hosts(const PartyData* party) { return party->inUse && party->hosting; }

// A reliable reply to a joiner: the head, then what the writer adds.
struct Reply {
  // The message writes into this member buffer, so a Reply has to stay where it was built: a
  // copy's message would still point at the first one's bytes.
  uint8_t buffer[128];
  NetMsg msg;
  Reply(const PartyData* party, const char* name) {
    MSG_Init(&msg, buffer, sizeof(buffer));
    char head[PARTY_HEAD_SIZE];
    // The instance number comes straight before the name: instance 0 and "pa_accept" give
    // "0pa_accept". A longer head is cut to the buffer and stays terminated.
    std::snprintf(head, sizeof(head), "%i%s", static_cast<int>(party->instance), name);
    MSG_WriteString(&msg, head);
  }
  void Send(const NetAdr& to) { NET_ReliableSendMsg(to, &msg, HostSource()); }
};

// Caps the session's total at the member array. With 12 total slots just 0 to 11 are searched, and
// a larger total cannot run an index past the array.
int SearchLimit(const PartyData* party) {
  const int total = Session_GetTotalSlots(party->session);
  return total < PARTY_MEMBER_SLOTS ? total : PARTY_MEMBER_SLOTS;
}

// privateSlot picks the count: -1 takes each present member, 0 those in public slots, 1 those in
// private ones. The field is reduced to 0 or 1 before the comparison, so other nonzero values
// count as private.
int CountPresent(const PartyData* party, int privateSlot = -1) {
  int n = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberPresent(party, i)) continue;
    if (privateSlot < 0 || static_cast<int>(party->members[i].privateSlot != 0) == privateSlot) ++n;
  }
  return n;
}

// Compares the ticket characters alone; the terminator behind them takes no part.
bool SameTicket(const PartyJoinTicket& a, const PartyJoinTicket& b) {
  return !std::memcmp(a.text, b.text, PARTY_TICKET_CHARS);
}

// Copies the first eight bytes, because a byte array need not be aligned for a 64-bit read. The
// value has this machine's byte order, which is enough for comparing ids.
uint64_t KeyIdOf(const uint8_t* keyId) {
  uint64_t v = 0;
  std::memcpy(&v, keyId, sizeof(v));
  return v;
}

// The member holding this player id in any state past a bare reservation.
int FindMemberByXuid(const PartyData* party, uint64_t xuid) {
  // Id 0 means no player here. Without this test a filled slot whose id is still 0 would match.
  if (!xuid) return -1;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const uint8_t s = party->members[i].status;
    // A reservation keeps its player in reservedXuid, so reserved slots are left to
    // PartyHost_FindReservationByXuid.
    if (s != PARTYSTATUS_EMPTY && s != PARTYSTATUS_RESERVED && party->members[i].xuid == xuid) return i;
  }
  return -1;
}

bool ServerRunning() { return Dvar_GetBoolByHash(Dvar_HashName("sv_running")); }

// A request from a machine that is joining this one's record again: its old slot goes.
void DropRejoiner(PartyData* party, int slot) { PartyHost_RemoveMember(party, slot); }

}  // namespace

// The party passed in matters for the acquired-server case. Otherwise the answer comes from this
// machine's server and its lobby record, so a party record gets the same answer as the lobby.
bool PartyHost_IsMatchInProgress(const PartyData* party) {
  if (!party) return false;
  // On an acquired server the match is the server's, once the acquisition has it in play.
  if (Party_UsesAcquiredServer(party)) {
    return party->hosting && !party->running && ServerAcquire_GetStage() == ServerAcquireStage::InMatch;
  }
  // This machine runs the match: its server runs one (the menus' virtual lobby is no match), or
  // the hosted lobby has begun starting its map.
  if (Party_VirtualLobbyRuns()) return false;
  if (ServerRunning()) return true;
  const PartyData* lobby = Party_GetLobbyParty();
  return lobby && lobby->inUse && lobby->hosting && lobby->mapStartState > 0;
}

void PartyHost_DrawTicket(PartyJoinTicket* out) {
  // The ticket alone proves that a member join owns its reservation: the characters come from
  // the system's cryptographic source, drawn without the bias of a plain modulo.
  int filled = 0;
  while (filled < PARTY_TICKET_CHARS) {
    uint8_t bytes[16];
    // A failed draw is tried again without limit, so the function returns only once enough
    // characters have been drawn.
    if (!qvSystemRandom::fill(bytes, sizeof(bytes))) continue;
    for (uint8_t b : bytes) {
      if (filled == PARTY_TICKET_CHARS) break;
      // Dropping the values from 240 up leaves 240 equally likely ones. The letters come out even
      // as long as PARTY_TICKET_RANGE divides 240, so the two numbers have to change together.
      if (b >= 240) continue;
      out->text[filled++] = static_cast<char>('A' + b % PARTY_TICKET_RANGE);
    }
  }
  out->text[PARTY_TICKET_CHARS] = 0;
}

// The whole text array goes out, terminator included, and PartyHost_HandleMemberJoin reads the
// same size back.
void PartyHost_SendAccept(PartyData* party, const NetAdr& address, const PartyJoinTicket& ticket) {
  Reply r(party, "pa_accept");
  MSG_WriteData(&r.msg, ticket.text, sizeof(ticket.text));
  r.Send(address);
}

void PartyHost_SendJoinFailed(PartyData* party, const NetAdr& address, uint32_t code) {
  Reply r(party, "pa_joinfailed");
  MSG_WriteLong(&r.msg, static_cast<int32_t>(code));
  MSG_WriteByte(&r.msg, 0);
  r.Send(address);
}

// Returns the lowest match or -1. An empty entry beyond the session's own slots is not handed out.
int PartyHost_FindSlotWithStatus(const PartyData* party, uint8_t status) {
  const int limit = SearchLimit(party);
  for (int i = 0; i < limit; ++i) {
    if (party->members[i].status == status) return i;
  }
  return -1;
}

// Frees at most one slot per call: the oldest that has outstayed the limit of its status. Statuses
// are tried in table order, so a stale reservation goes before a joined member that has waited far
// longer. The returned slot has already been cleared; -1 means nothing was old enough.
int PartyHost_ReclaimStaleSlot(PartyData* party) {
  const struct {
    uint8_t status;
    uint32_t age;
  } order[] = {{PARTYSTATUS_RESERVED, PARTY_RESERVED_SLOT_TIME},
               {PARTYSTATUS_JOINED, PARTY_JOINING_SLOT_TIME},
               {PARTYSTATUS_COMMITTED, PARTY_COMMITTED_SLOT_TIME}};
  const uint32_t now = Sys_GetTimeMs();
  const int limit = SearchLimit(party);
  for (const auto& o : order) {
    // While a server runs here, committed lobby members keep their slots whatever their age.
    // Leaving the loop is enough because this status is last in the table.
    if (o.status == PARTYSTATUS_COMMITTED && Party_IsLobbyInstance(party) && ServerRunning()) break;
    int oldest = -1;
    for (int i = 0; i < limit; ++i) {
      const PartyMember& m = party->members[i];
      // Unsigned subtraction keeps the age right when the clock wraps: now 50 with a status time
      // of 4294967196 gives 150. An age equal to the limit already counts as stale.
      if (m.status != o.status || now - m.statusTime < o.age) continue;
      if (oldest < 0 || m.statusTime < party->members[oldest].statusTime) oldest = i;
    }
    if (oldest >= 0) {
      PartyHost_RemoveMember(party, oldest);
      return oldest;
    }
  }
  return -1;
}

// The first match is enough, since PartyHost_ReserveSlots puts the same ticket in each slot of one
// request. On false the caller's ticket is left as it was.
bool PartyHost_FindReservationByXuid(const PartyData* party, uint64_t xuid, PartyJoinTicket* ticket) {
  for (const PartyMember& m : party->members) {
    if (m.status == PARTYSTATUS_RESERVED && m.reservedXuid == xuid) {
      *ticket = m.ticket;
      return true;
    }
  }
  return false;
}

// Slots reserved together share a ticket, so this finds the lowest one still reserved. Once a
// member has taken it, the next player with that ticket gets the next slot.
bool PartyHost_FindReservationByTicket(const PartyData* party, const PartyJoinTicket& ticket, int* slot) {
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (party->members[i].status == PARTYSTATUS_RESERVED && SameTicket(party->members[i].ticket, ticket)) {
      *slot = i;
      return true;
    }
  }
  return false;
}

// Renews all slots of the ticket together, so that one part of a group does not go stale before
// the rest.
void PartyHost_RefreshReservations(PartyData* party, const PartyJoinTicket& ticket, uint32_t time) {
  for (PartyMember& m : party->members) {
    if (m.status == PARTYSTATUS_RESERVED && SameTicket(m.ticket, ticket)) m.statusTime = time;
  }
}

// Clears the slots directly instead of going through PartyHost_RemoveMember, so no state change is
// raised from here.
void PartyHost_DropReservations(PartyData* party, uint64_t xuid) {
  for (PartyMember& m : party->members) {
    if (m.status == PARTYSTATUS_RESERVED && m.reservedXuid == xuid) Party_ClearMemberSlot(&m);
  }
}

// True lets a joiner in without a free public slot: both callers test the public slots just when
// this is false. Kinds 2 and 3 pass outright. Kind 1 needs a recent invitation, a party instance,
// or a lobby that is not a private match.
bool PartyHost_IsOpenToJoiner(int controller, const PartyData* party, int kind, uint64_t xuid) {
  if (kind == 2 || kind == 3) return true;
  if (kind != 1) return false;
  if (Friends_RecentlyInvited(controller, xuid)) return true;
  return Party_IsPartyInstance(party) || !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
}

// Private members beyond the private slots are taken to fill public ones. With 10 public and 2
// private slots, 4 public and 3 private members leave an excess of 1, so 10 - 4 - 1 = 5 are free.
int PartyHost_CountFreePublicSlots(const PartyData* party) {
  const int excess = CountPresent(party, 1) - Session_GetPrivateSlots(party->session);
  return Session_GetPublicSlots(party->session) - CountPresent(party, 0) - (excess > 0 ? excess : 0);
}

// Returns 1 when a slot was reserved and a refusal code otherwise, so callers compare with 1 and
// do not test for nonzero. The slot output is written on success alone.
uint32_t PartyHost_ReserveSlot(PartyData* party, uint64_t xuid, const PartyJoinTicket& ticket, int* slot) {
  int s = PartyHost_FindSlotWithStatus(party, PARTYSTATUS_EMPTY);
  if (s < 0) s = PartyHost_ReclaimStaleSlot(party);
  if (s < 0) return PARTYREFUSE_NO_SLOT;
  PartyMember& m = party->members[s];
  Party_ClearMemberSlot(&m);
  m.status = PARTYSTATUS_RESERVED;
  m.ticket = ticket;
  m.reservedXuid = xuid;
  m.statusTime = Sys_GetTimeMs();
  // The bit may still stand for the slot's former holder. Left set, it could make members read the
  // newcomer as the party host that is backing out (see Party_ApplyState).
  if (Party_IsLobbyInstance(party)) party->backoutMask &= ~(1u << s);
  *slot = s;
  return 1;
}

namespace {

// On a team-based lobby a joining party must leave the session splittable into two teams of
// equal size: the present members by group, the joining groups, then one group per open slot.
bool TeamsStillSplit(const PartyData* party, int groupCount, const uint8_t* groupSizes) {
  // Private matches, party instances and lobbies without teams have no split to keep, so they pass
  // at once.
  if (!Party_IsLobbyInstance(party) || Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) ||
      !Dvar_GetBoolByHash(Dvar_HashName("party_teambased"))) {
    return true;
  }
  PartyGroup groups[PARTY_TEAMS_MAX_GROUPS] = {};
  int count = 0, heads = 0;
  int groupOf[PARTY_MEMBER_SLOTS];
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    groupOf[i] = -1;
    if (!Party_IsMemberPresent(party, i)) continue;
    // Gives members with equal group values one local index by looking for an earlier member of
    // the same group. Group values 5, 5, 9 become indices 0, 0, 1 with counts 2 and 1.
    for (int j = 0; j < i && groupOf[i] < 0; ++j) {
      if (groupOf[j] >= 0 && party->members[j].group == party->members[i].group) groupOf[i] = groupOf[j];
    }
    if (groupOf[i] < 0) groupOf[i] = count++;
    groups[groupOf[i]].count++;
    heads++;
  }
  for (int g = 0; g < groupCount && groupSizes; ++g) {
    // With no room to list a joining group the split cannot be judged, and the request is refused.
    if (count >= PARTY_TEAMS_MAX_GROUPS) return false;
    groups[count++].count = groupSizes[g];
    heads += groupSizes[g];
  }
  // Open slots count as single players who could still even out the teams. With 12 slots and 7
  // heads after the request, five groups of one are added.
  for (const int total = Session_GetTotalSlots(party->session); heads < total && count < PARTY_TEAMS_MAX_GROUPS; ++heads) {
    groups[count++].count = 1;
  }
  return PartyTeams_CanBalance(groups, count, 0) != 0;
}

}  // namespace

// Either reserves a slot for each player or leaves none reserved. On false the refusal has already
// been sent, so the caller just returns.
bool PartyHost_ReserveSlots(PartyData* party, int controller, const NetAdr& address, uint64_t xuid, int playerCount,
                            int kind, int groupCount, const uint8_t* groupSizes, PartyJoinTicket* ticket) {
  if (CountPresent(party) + playerCount > Session_GetTotalSlots(party->session)) {
    PartyHost_SendJoinFailed(party, address, PARTYREFUSE_PLAYER_LIMIT);
    return false;
  }
  if (!PartyHost_IsOpenToJoiner(controller, party, kind, xuid) && PartyHost_CountFreePublicSlots(party) < playerCount) {
    PartyHost_SendJoinFailed(party, address, PARTYREFUSE_PRIVATE_SLOTS);
    return false;
  }
  if (!TeamsStillSplit(party, groupCount, groupSizes)) {
    PartyHost_SendJoinFailed(party, address, PARTYREFUSE_TEAMS);
    return false;
  }
  PartyHost_DrawTicket(ticket);
  for (int i = 0; i < playerCount; ++i) {
    int slot = -1;
    const uint32_t code = PartyHost_ReserveSlot(party, xuid, *ticket, &slot);
    if (code != 1) {
      // Gives back the slots taken so far: a group of three that finds two slots keeps neither.
      // Going by player id is enough, because a request whose id already had a reservation was
      // answered earlier in PartyHost_HandleJoinRequest.
      PartyHost_DropReservations(party, xuid);
      PartyHost_SendJoinFailed(party, address, code);
      return false;
    }
  }
  return true;
}

// Settles the case where this machine is itself joining while somebody asks to join it. 0 lets the
// request in, and the caller then cancels its own join. A larger party here keeps its own join.
uint32_t PartyHost_ResolveJoinConflict(int joinState, bool joinAddressedToRequester, int presentMembers,
                                       int requestPlayers, const uint8_t* joinKeyId, const uint8_t* ownKeyId) {
  if (!joinAddressedToRequester) return PARTYREFUSE_JOINING_ELSEWHERE;
  if (joinState >= 5) return PARTYREFUSE_HOST_JOINING;
  if (presentMembers > requestPlayers) return PARTYREFUSE_HOST_JOIN_WINS;
  for (int i = 0; i < PARTY_KEY_ID_SIZE; ++i) {
    // The first differing byte decides. If the key being joined has 0x20 and the own key 0x10, the
    // request is refused here. The other machine compares the same keys the other way round, so
    // with equal party sizes it accepts.
    if (joinKeyId[i] != ownKeyId[i]) return joinKeyId[i] > ownKeyId[i] ? static_cast<uint32_t>(PARTYREFUSE_HOST_JOIN_WINS) : 0u;
  }
  return 0;
}

// The local removal runs while the slot still holds the member's data, and the slot is cleared
// after it. Slots out of range are ignored.
void PartyHost_RemoveMember(PartyData* party, int slot) {
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  Party_RemoveMemberLocal(party, slot);
  Party_ClearMemberSlot(&party->members[slot]);
  PartyHost_StateChanged(party);
}

// Hosting and platform checks come before reading, then the fields are checked, then earlier
// traces of the same player or machine are settled, and slots are reserved last. A request refused
// early therefore leaves the slots untouched.
void PartyHost_HandleJoinRequest(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  if (NET_IsLocalAddress(*from)) return;
  const NetAdr& to = *from;
  auto refuse = [&](uint32_t code) { PartyHost_SendJoinFailed(party, to, code); };
  if (!Hosts(party)) return refuse(PARTYREFUSE_NOT_HOSTING);
  if (party->migration.migrating) return refuse(PARTYREFUSE_MIGRATING);
  // Online the record belongs to a platform lobby; a LAN lobby has none.
  if (!Live_IsSystemLink() && !party->steamLobbyId) return refuse(PARTYREFUSE_PLATFORM_LOBBY);
  uint32_t ownStamp = 0, ownChecksum = 0;
  Party_GetContentStamps(&ownStamp, &ownChecksum);
  const uint32_t stamp = static_cast<uint32_t>(MSG_ReadLong(msg));
  // Unused fields still have to be read, since each read moves the position for the next one.
  MSG_ReadLong(msg);  // content mask
  const uint32_t checksum = static_cast<uint32_t>(MSG_ReadLong(msg));
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  const int kind = MSG_ReadByte(msg);
  MSG_ReadLong(msg);  // playlist version
  MSG_ReadLong(msg);  // playlist number
  const int playerCount = MSG_ReadByte(msg);
  const int groupCount = MSG_ReadByte(msg);
  // A message cut short gets no answer, and its values are not used for a refusal either.
  if (msg->overflowed) return;
  if (stamp != ownStamp || checksum != ownChecksum) return refuse(PARTYREFUSE_CONTENT);
  if (kind == 4 || kind > PARTY_MAX_JOIN_KIND || kind < 1) return refuse(PARTYREFUSE_KIND);
  if (groupCount < 1) return refuse(PARTYREFUSE_NO_GROUPS);
  // Keeps the loop below inside groupSizes, which has one entry per member slot.
  if (groupCount > PARTY_MEMBER_SLOTS) return refuse(PARTYREFUSE_TOO_MANY_GROUPS);
  if (playerCount < 1) return refuse(PARTYREFUSE_NO_PLAYERS);
  uint8_t groupSizes[PARTY_MEMBER_SLOTS];
  for (int i = 0; i < groupCount; ++i) groupSizes[i] = static_cast<uint8_t>(MSG_ReadByte(msg));
  MSG_ReadBit(msg);    // skill not enforced
  MSG_ReadByte(msg);   // skill bucket
  MSG_ReadShort(msg);  // skill
  char password[PARTY_PASSWORD_SIZE];
  MSG_ReadStringToBuffer(msg, password, sizeof(password));
  if (msg->overflowed) return;
  if (Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) {
    const char* wanted = Dvar_GetStringByHash(Dvar_HashName("privatematch_serverPassword"));
    // A missing or empty setting means that no password is asked for.
    if (wanted && wanted[0]) {
      if (!password[0]) return refuse(PARTYREFUSE_NO_PASSWORD);
      if (std::strcmp(password, wanted) != 0) return refuse(PARTYREFUSE_BAD_PASSWORD);
    }
  }
  PartyJoinTicket ticket{};
  // A repeated request, for example after a lost accept, gets its old ticket again with renewed
  // times and takes no second set of slots.
  if (PartyHost_FindReservationByXuid(party, xuid, &ticket)) {
    PartyHost_RefreshReservations(party, ticket, Sys_GetTimeMs());
    PartyHost_SendAccept(party, to, ticket);
    return;
  }
  const int used = FindMemberByXuid(party, xuid);
  if (used >= 0) {
    const uint8_t status = party->members[used].status;
    if (status == PARTYSTATUS_JOINING) {
      DropRejoiner(party, used);
    } else if (status == PARTYSTATUS_JOINED || status == PARTYSTATUS_COMMITTED) {
      // The new ticket is not stored in a slot. The member join that follows is matched by player
      // id before reservations are looked up, so it needs none.
      party->members[used].statusTime = Sys_GetTimeMs();
      PartyHost_DrawTicket(&ticket);
      PartyHost_SendAccept(party, to, ticket);
      return;
    } else if (status == PARTYSTATUS_PRESENT) {
      // The server's kick of a running match is not reachable from here: the slot goes.
      if (ServerRunning()) return;
      DropRejoiner(party, used);
    }
  }
  // The lookup by address catches a machine that comes back under another player id, which the
  // lookup above cannot see.
  const int bySender = Party_FindMemberByAddressFrom0(party, to);
  if (bySender >= 0 && bySender < PARTY_MEMBER_SLOTS) {
    if (party->members[bySender].status >= PARTYSTATUS_COMMITTED && ServerRunning()) return;
    DropRejoiner(party, bySender);
  }
  if (PartyJoin_IsActive()) {
    uint8_t joinKeyId[PARTY_KEY_ID_SIZE] = {};
    PartyJoin_GetSessionKeyId(joinKeyId);
    const uint32_t code = PartyHost_ResolveJoinConflict(
        PartyJoin_GetState(), PartyJoin_IsFromHost(static_cast<int>(party->instance), to), CountPresent(party),
        playerCount, joinKeyId, party->sessionInfo.keyId);
    if (code) return refuse(code);
    // The own join is given up only after the conflict has gone to the requester; a refusal above
    // leaves it running.
    PartyJoin_Cancel();
  }
  if (PartyHost_IsMatchInProgress(party)) {
    if (Session_GetTotalSlots(party->session) <= CountPresent(party)) return refuse(PARTYREFUSE_FULL);
    if (ServerAcquire_GetSnapshotFlagA()) return refuse(PARTYREFUSE_JOIN_BLOCKED);
    if (ServerAcquire_GetSnapshotFlagB()) return refuse(PARTYREFUSE_JOIN_BLOCKED_SECOND);
  }
  if (!PartyHost_ReserveSlots(party, static_cast<int>(ref->controller), to, xuid, playerCount, kind, groupCount,
                              groupSizes, &ticket)) {
    return;
  }
  party->migrateBeforeSearch = 0;
  PartyHost_SendAccept(party, to, ticket);
}

// The slot must be a valid index, as it is used without a check. The join handler passes the
// reservation it has just found.
void PartyHost_AddPlayerAtSlot(PartyData* party, int, int slot, const NetAdr& address, uint64_t xuid,
                               const uint8_t* hostInfo, uint32_t privateSlot, uint32_t natType,
                               const PartyMemberInfo* info, int16_t skill, uint32_t skillBucket, int kind) {
  PartyMember& m = party->members[slot];
  // Removes what the slot still holds before new data goes in. Done later, it would wipe the
  // newcomer's fields.
  if (Party_IsMemberSlotUsed(party, slot)) PartyHost_RemoveMember(party, slot);
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.info = *info;
  m.xuid = xuid;
  m.privateSlot = privateSlot;
  m.sessionFlags = Live_IsSystemLink() ? 3 : natType;
  m.statusTime = Sys_GetTimeMs();
  // The copied info brings its own skill values, so the arguments have to be written after it.
  m.info.skill = skill;
  m.info.skillBucket = skillBucket;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  m.byteStat = static_cast<uint8_t>(kind);
  // The session may still list the player in another slot. That one is removed so that the player
  // does not hold two.
  const int elsewhere = Session_FindMemberByXuid(party->session, xuid);
  if (elsewhere >= 0 && elsewhere != slot) PartyHost_RemoveMember(party, elsewhere);
  // The status is raised last, when the rest of the slot has been filled.
  PartyHost_SetMemberState(party, slot, address, hostInfo, PARTYSTATUS_JOINED);
}

void PartyHost_HandleMemberJoin(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  if (NET_IsLocalAddress(*from)) return;
  const NetAdr& to = *from;
  auto refuse = [&](uint32_t code) { PartyHost_SendJoinFailed(party, to, code); };
  if (!Hosts(party)) return refuse(PARTYREFUSE_NOT_HOSTING);
  if (!PartyHost_IsMatchInProgress(party) && !party->running) return refuse(PARTYREFUSE_NOT_JOINABLE);
  if (!Live_IsSystemLink() && !party->steamLobbyId) return refuse(PARTYREFUSE_PLATFORM_LOBBY);
  uint8_t keyId[PARTY_KEY_ID_SIZE];
  MSG_ReadData(msg, keyId, sizeof(keyId));
  PartyJoinTicket ticket{};
  MSG_ReadData(msg, ticket.text, sizeof(ticket.text));
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  uint8_t hostInfo[PARTY_HOST_INFO_SIZE];
  MSG_ReadData(msg, hostInfo, sizeof(hostInfo));
  const uint32_t natType = MSG_ReadBits(msg, 2);
  const int kind = MSG_ReadByte(msg);
  PartyMemberInfo info{};
  Party_ReadMemberInfo(msg, &info, xuid);
  // Read as an unsigned 16-bit value: 0xFFFF means 65535, not -1.
  const int ticketLength = static_cast<uint16_t>(MSG_ReadShort(msg));
  if (msg->overflowed) return refuse(PARTYREFUSE_MALFORMED);
  if (ticketLength > 0) {
    // The compressed ticket is read only as far as the packet holds it, and inflated only
    // into the bound: a longer or corrupt ticket is dropped without an answer.
    if (ticketLength > msg->cursize - msg->readcount) return;
    // Both buffers are static and shared between calls, so this handler must not run twice at
    // once. The largest 16-bit length, 65535, fits into the 65536 bytes.
    static uint8_t packed[0x10000];
    static uint8_t peerTicket[PARTY_PEER_TICKET_SIZE];
    MSG_ReadData(msg, packed, ticketLength);
    if (msg->overflowed) return;
    if (!Com_InflateBufferChecked(packed, static_cast<uint32_t>(ticketLength), peerTicket, sizeof(peerTicket))) return;
  }
  if (xuid == 0 || natType < 1 || natType > 3) return refuse(PARTYREFUSE_MALFORMED);
  if (kind < 1 || kind > PARTY_MAX_JOIN_KIND) return refuse(PARTYREFUSE_KIND);
  auto sendJoined = [&]() {
    Reply r(party, "pa_joined");
    MSG_WriteByte(&r.msg, static_cast<int>(Com_GetGameModeId()));
    MSG_WriteInt64(&r.msg, 0);
    r.Send(to);
  };
  const int controller = static_cast<int>(ref->controller);
  // A known player is repeating its join: its times and info are renewed and the answer is sent
  // again, with no reservation needed.
  const int used = FindMemberByXuid(party, xuid);
  if (used >= 0) {
    const uint8_t status = party->members[used].status;
    if (status == PARTYSTATUS_PRESENT && ServerRunning()) return;
    if (status == PARTYSTATUS_JOINING || status == PARTYSTATUS_PRESENT) PartyHost_SetMemberAddress(party, used, to);
    PartyHost_RefreshMemberTimes(party, xuid, &ticket, info.partyId);
    PartyHost_StoreMemberInfo(party, controller, used, to, &info);
    sendJoined();
    return;
  }
  const int bySender = Party_FindMemberByAddressFrom0(party, to);
  if (bySender >= 0 && bySender < PARTY_MEMBER_SLOTS) {
    if (party->members[bySender].status >= PARTYSTATUS_COMMITTED && ServerRunning()) return;
    PartyHost_RemoveMember(party, bySender);
  }
  // Tested again because the party may have filled up between the reservation and this message.
  if (CountPresent(party) >= Session_GetTotalSlots(party->session)) return refuse(PARTYREFUSE_FULL);
  if (!PartyHost_IsOpenToJoiner(controller, party, kind, xuid) && PartyHost_CountFreePublicSlots(party) == 0) {
    return refuse(PARTYREFUSE_PRIVATE_SLOTS);
  }
  int slot = -1;
  if (!PartyHost_FindReservationByTicket(party, ticket, &slot)) return refuse(PARTYREFUSE_NO_RESERVATION);
  PartyHost_AddPlayerAtSlot(party, controller, slot, to, xuid, hostInfo, 0, natType, &info, info.skill,
                            info.skillBucket, kind);
  PartyHost_RefreshMemberTimes(party, xuid, &ticket, info.partyId);
  sendJoined();
}

// Passes the member's stored address and host info back in, so a caller with a newer address has
// to set it first. In a party instance the member also takes over the party's own key as its party
// id.
void PartyHost_CommitMember(PartyData* party, int slot) {
  PartyMember& m = party->members[slot];
  if (Party_IsPartyInstance(party)) m.info.partyId = KeyIdOf(party->sessionInfo.keyId);
  PartyHost_SetMemberState(party, slot, m.address, m.hostInfo, PARTYSTATUS_COMMITTED);
}

void PartyHost_HandleMemberCommit(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (NET_IsLocalAddress(*from)) return;
  const NetAdr& to = *from;
  auto refuse = [&](uint32_t code) { PartyHost_SendJoinFailed(party, to, code); };
  if (!Hosts(party)) return refuse(PARTYREFUSE_NOT_HOSTING);
  if (!PartyHost_IsMatchInProgress(party) && !party->running) return refuse(PARTYREFUSE_NOT_JOINABLE);
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  uint64_t partyId = 0;
  MSG_ReadData(msg, &partyId, sizeof(partyId));
  if (msg->overflowed) return;
  const int slot = FindMemberByXuid(party, xuid);
  if (slot < 0) return refuse(PARTYREFUSE_NOT_A_MEMBER);
  PartyMember& m = party->members[slot];
  const uint64_t ownKey = KeyIdOf(party->sessionInfo.keyId);
  // The second half lets a repeated commit through: PartyHost_CommitMember has by then replaced
  // the stored party id with the party's key, while the message may still carry the earlier one.
  if (m.info.partyId != partyId && !(Party_IsPartyInstance(party) && m.info.partyId == ownKey)) {
    return refuse(PARTYREFUSE_OTHER_PARTY);
  }
  switch (m.status) {
    case PARTYSTATUS_JOINING:
      // A member still marked as joining may commit only in a lobby, and only if it belongs to
      // this machine's own party.
      if (Party_IsPartyInstance(party) || m.info.partyId != Party_GetPartyId()) return refuse(PARTYREFUSE_NOT_OUR_PARTY);
      m.address = to;
      PartyHost_CommitMember(party, slot);
      break;
    case PARTYSTATUS_JOINED:
      m.address = to;
      PartyHost_CommitMember(party, slot);
      // One commit stands for the others of the same party that have joined. Party id 0 is left
      // out, as it would tie together players without a party.
      if (Party_IsLobbyInstance(party) && partyId) {
        for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
          if (i != slot && party->members[i].status == PARTYSTATUS_JOINED && party->members[i].info.partyId == partyId) {
            PartyHost_CommitMember(party, i);
          }
        }
      }
      break;
    case PARTYSTATUS_COMMITTED:
      PartyHost_SetMemberState(party, slot, to, m.hostInfo, PARTYSTATUS_COMMITTED);
      break;
    default:
      break;
  }
  PartyHost_RefreshMemberTimes(party, xuid, nullptr, partyId);
  PartyHost_SendPartyStateTo(party, slot, Sys_GetTimeMs());
}

void PartyHost_HandleMemberJoinResponse(PartyData*, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  // A member of this machine's party answers the lobby join this machine leads it into.
  if (NET_IsLocalAddress(*from)) return;
  const PartyJoinRecord* join = PartyJoin_GetRecord();
  // Answers count once the join has been accepted and if they carry its ticket; others are
  // ignored.
  if (join->state < PARTY_JOIN_ACCEPTED || !PartyJoin_MatchesTicket(msg, join)) return;
  const int phase = MSG_ReadByte(msg);
  const uint64_t xuid = static_cast<uint64_t>(MSG_ReadInt64(msg));
  const uint32_t code = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed) return;
  PartyJoin_NoteMemberAnswer(xuid, phase, code);
}

void PartyHost_OnClientGameShutdown(PartyData*) {
  // The match's join blocks end with it.
  ServerAcquire_SetSnapshotFlags(false, false);
}
