/*
 * Keeps the member slots and talker masks of a session, plus the service table that mirrors the
 * members for the advertisement. Adding or dropping a member changes the slot, its address and its
 * voice talker at once; the service table catches up when Session_UpdateServiceMembers compares
 * the two tables. The used-slot counts in the shared matchmaking info move with that table, but
 * only while the info advertises this session's key id. Host queries go to the party that owns the
 * session, and several fall back to slot 0 when no party in use does.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "net/net_adr.h"
#include "net/net_reliable.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_session.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"
#include "online/party/party_voice.h"
#include "online/platform/online_net.h"

namespace {

bool Session_IsSlot(int slot) { return slot >= 0 && slot < SESSION_MAX_MEMBERS; }

// The registered flag alone decides whether a slot is in use: a dropped member's id and address
// stay in the record until the slot is filled again. Callers may pass a null session or any slot
// number and get null back.
SessionMember* Session_UsedMember(SessionData* session, int slot) {
  if (!session || !Session_IsSlot(slot) || !session->members[slot].registered) return nullptr;
  return &session->members[slot];
}

const SessionMember* Session_UsedMember(const SessionData* session, int slot) {
  if (!session || !Session_IsSlot(slot) || !session->members[slot].registered) return nullptr;
  return &session->members[slot];
}

// The party owning the session, when it is in use.
const PartyData* Session_OwningPartyInUse(const SessionData* session) {
  const PartyData* party = Party_FromSession(session);
  return party && Party_IsInUse(party) ? party : nullptr;
}

// Stricter than being in use: a party playing on an acquired server does not count, so queries
// built on this answer false even for its host's slot.
bool Session_PartyActiveForVoice(const PartyData* party) {
  return party && Party_IsInUse(party) && !Party_PlaysOnAcquiredServer(party);
}

// Only routed addresses own a registry entry; a loopback or bot address has none to give back.
void Session_ReleaseMemberEntry(const NetAdr& address) {
  if (address.type == NA_IP) NET_ReleaseAdr(address);
}

// Only the lobby party is searched. Without one the answer is false, which lets Session_DropMember
// release the address.
bool Session_AddressInAnyParty(const NetAdr& address) {
  PartyData* lobby = Party_GetLobbyParty();
  return lobby && Party_FindMemberByAddress(lobby, address) >= 0;
}

// An address with the local registry index is stored as loopback with port 0, whatever type it
// came with. The loopback and local-host queries test only the type, so without this step they
// would take the local player for a remote one.
void Session_StoreMemberAddress(SessionMember* member, const NetAdr& address) {
  NetAdr adr = address;
  if (NET_IsLocalRegistryIndex(adr.registryIndex) && adr.type != NA_LOOPBACK) {
    adr.type = NA_LOOPBACK;
    adr.port = 0;
  }
  member->address = adr;
}

// The slot is already marked free when the talker is removed. Session_DropMember by itself does
// not touch the talker.
void Session_DropWithTalker(SessionData* session, int slot) {
  Session_DropMember(session, slot);
  Party_RemoveVoiceTalker(session, slot);
}

// The matchmaking info is one record shared by the sessions. Comparing the key id keeps members of
// one session from moving the slot counts of another.
bool Session_InfoAdvertises(const SessionData* session) {
  const MatchMakingInfo* info = Session_GetMatchMakingInfo();
  return info->advertised && !memcmp(info->keyId, session->keyId, SESSION_KEY_ID_SIZE);
}

}  // namespace

// Members

bool Session_AddMember(int controller, SessionData* session, uint64_t playerId, bool wantsPrivate, int slot,
                       uint32_t memberValue, const uint32_t*, const NetAdr& address) {
  if (!session || !session->active || !Session_IsSlot(slot)) return false;
  SessionMember* member = &session->members[slot];
  if (member->registered) {
    // Adding the same player to the same slot again changes nothing, so a new address or member
    // value passed here is not stored. A different player in the slot is dropped to make room.
    if (member->playerId == playerId) return false;
    Session_DropWithTalker(session, slot);
  }
  // A player holds at most one slot: someone in slot 3 who is added to slot 5 loses slot 3 first.
  // The loop ends because each drop clears the registered flag that the search looks for.
  for (int other = Session_FindMemberByXuid(session, playerId); other >= 0;
       other = Session_FindMemberByXuid(session, playerId)) {
    Session_DropWithTalker(session, other);
  }
  uint8_t privateSlot = 0;
  if (wantsPrivate) {
    uint32_t holding = 0;
    // The target slot is free by now, so its leftover private flag is not counted. With
    // privateSlots at 2 and two members holding one, 2 < 2 fails and the newcomer gets a public
    // slot instead of being refused.
    for (const SessionMember& m : session->members) holding += m.registered && m.privateSlot;
    privateSlot = holding < session->privateSlots ? 1 : 0;
  }
  member->privateSlot = privateSlot;
  member->memberValue = memberValue;
  member->playerId = playerId;
  member->cleared = 0;
  member->muted = 0;  // the strategy decides a newcomer's mute
  Session_StoreMemberAddress(member, address);
  // The slot counts as used from here on, so its identity and address are filled in before the
  // voice and mute calls receive it.
  member->registered = 1;
  Party_AddVoiceTalker(controller, session, slot);
  Session_MuteJoiningMember(session, slot);
  if (!Live_IsSystemLink()) Party_RecordMetPlayer(playerId);
  return true;
}

void Session_RemoveMember(SessionData* session, int slot) {
  // Does nothing on an inactive session, whereas Session_DropMember does not look at the active
  // flag.
  if (!session || !session->active) return;
  Session_DropWithTalker(session, slot);
}

void Session_DropMember(SessionData* session, int slot) {
  SessionMember* member = Session_UsedMember(session, slot);
  if (!member) return;
  // Only the flag is cleared; the steps below still read the address and player id from the
  // record.
  member->registered = 0;
  NET_ReliableDropPeer(member->address);
  // A player who leaves the game but is still in the lobby keeps the registry entry and is not
  // recorded as having left. State 2 overrides this, and both steps then run although the lobby
  // still lists the address.
  if (NET_GetAdrState(member->address) == 2 || !Session_AddressInAnyParty(member->address)) {
    if (!Live_IsSystemLink()) Party_RecordPlayerLeft(member->playerId);
    Session_ReleaseMemberEntry(member->address);
  }
}

void Session_ReleaseMemberAddresses(SessionData* session) {
  if (!session) return;
  // The mask is 95, bits 0 to 4 and 6, so a matchmaking search (type 5) is the one task type this
  // does not wait for.
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) Session_DropMember(session, slot);
  int slots[SESSION_MAX_MEMBERS];
  int count = 0;
  // The service table is scanned separately because it can lag behind: a slot may still be
  // registered there after its member has gone.
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (session->serviceMembers[slot].registered) slots[count++] = slot;
  }
  Session_UnregisterServiceMembers(session, slots, count);
}

bool Session_SetMemberAddress(SessionData* session, int slot, const NetAdr& address) {
  SessionMember* member = Session_UsedMember(session, slot);
  if (!member) return false;
  // The old address is copied before it is overwritten, and the comparison uses the form actually
  // stored, after any change to loopback. True therefore means the address changed; false means it
  // is the same or the slot is free.
  const NetAdr old = member->address;
  Session_StoreMemberAddress(member, address);
  return !NET_CompareAdr(old, member->address);
}

bool Session_SetMemberAddressFromHandle(SessionData* session, int slot, const qvAddrHandleRef& handle, uint16_t port) {
  if (!Session_UsedMember(session, slot) || handle.isNull()) return false;
  NetAdr adr{};
  // A local peer gets the fixed local index and no registry lookup, and the port is ignored. For
  // other peers a failed lookup returns false and leaves the member's address as it was.
  if (handle->getEndpoint().getPeerAddress() && handle->getEndpoint().getPeerAddress()->isLocal()) {
    adr.type = NA_LOOPBACK;
    adr.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  } else {
    uint32_t index = 0;
    bool isNew = false;
    if (!NET_RegistryFindOrAdd(handle, &index, &isNew)) return false;
    NET_AdrFromRegistryIndex(index, port, &adr);
  }
  return Session_SetMemberAddress(session, slot, adr);
}

int Session_FindMemberByXuid(const SessionData* session, uint64_t playerId) {
  if (!session) return -1;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (session->members[slot].registered && session->members[slot].playerId == playerId) return slot;
  }
  return -1;
}

uint64_t Session_GetMemberXuid(const SessionData* session, int slot) {
  const SessionMember* member = Session_UsedMember(session, slot);
  return member ? member->playerId : 0;
}

uint64_t Session_GetRegisteredMemberXuid(const SessionData* session, int slot) {
  return Session_GetMemberXuid(session, slot);
}

// Does not ask whether the slot is registered, so a dropped member's last address is still
// returned until the slot is reused. The value, address index and loopback queries below read the
// slot in the same way.
NetAdr* Session_GetMemberAddress(NetAdr* out, const SessionData* session, int slot) {
  *out = session && Session_IsSlot(slot) ? session->members[slot].address : NetAdr{};
  return out;
}

uint32_t Session_GetMemberValue(const SessionData* session, int slot) {
  return session && Session_IsSlot(slot) ? session->members[slot].memberValue : 0;
}

uint32_t Session_GetMemberAdrIndex(const SessionData* session, int slot) {
  return session && Session_IsSlot(slot) ? session->members[slot].address.registryIndex : 0;
}

bool Session_IsMemberRegistered(const SessionData* session, int slot) {
  return Session_UsedMember(session, slot) != nullptr;
}

bool Session_IsMemberLoopback(const SessionData* session, int slot) {
  return session && Session_IsSlot(slot) && session->members[slot].address.type == NA_LOOPBACK;
}

int Session_CountMembers(const SessionData* session) {
  int count = 0;
  // The session test sits in the loop condition, so a null session counts as 0 members.
  for (int slot = 0; session && slot < SESSION_MAX_MEMBERS; slot++) count += session->members[slot].registered;
  return count;
}

bool Session_IsServiceMember(const SessionData* session, int slot) {
  return session && Session_IsSlot(slot) && session->serviceMembers[slot].registered;
}

void Session_KeepMemberAddressesAlive() {
  // The tick comes before the renewals, so addresses still held by a registered member leave this
  // call freshly renewed. Archived sessions are not among the five renewed here.
  NET_TickRegistryCountdowns();
  SessionData* sessions[SESSION_COUNT] = {Session_GetGameSession(), Session_GetPartySession(),
                                          Session_GetSearchSession(), Session_GetPartySearchSession(),
                                          Session_GetPartyJoinSession()};
  for (const SessionData* session : sessions) {
    for (const SessionMember& member : session->members) {
      if (member.registered) NET_RenewAdrCountdown(member.address);
    }
  }
}

void Session_UpdateGameSessionMembers() {
  Session_UpdateServiceMembers(Session_GetGameSession());
  Session_KeepMemberAddressesAlive();
}

void Session_UpdateServiceMembers(SessionData* session) {
  // Skipping a call while tasks are pending loses nothing, as the next call compares the whole
  // tables again.
  if (!session || !session->valid || Session_HasPendingTasks(session)) return;
  // Unregistering must come first. If slot 4 passes from one player to another, its service record
  // is still registered, and the registering step skips such slots; cleared first, the new player
  // is registered in the same call.
  Session_UnregisterChangedServiceMembers(session);
  Session_RegisterNewServiceMembers(session);
}

void Session_RegisterNewServiceMembers(SessionData* session) {
  int slots[SESSION_MAX_MEMBERS];
  int count = 0;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    const SessionMember& member = session->members[slot];
    if (!member.registered || session->serviceMembers[slot].registered) continue;
    // A player already registered under another slot is left out, so nobody is counted twice in
    // the advertisement.
    bool elsewhere = false;
    for (const SessionServiceMember& service : session->serviceMembers) {
      elsewhere |= service.registered && service.playerId == member.playerId;
    }
    if (!elsewhere) slots[count++] = slot;
  }
  if (count) Session_RegisterServiceMembers(session, slots, count);
}

void Session_RegisterServiceMembers(SessionData* session, const int* slots, int count) {
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  const bool counted = Session_InfoAdvertises(session);
  for (int i = 0; i < count; i++) {
    SessionServiceMember& service = session->serviceMembers[slots[i]];
    // The private flag is copied so that unregistering later takes from the same counter, even if
    // the member slot has since gone to someone else.
    service.privateSlot = session->members[slots[i]].privateSlot;
    if (counted) (service.privateSlot ? info->privateSlotsUsed : info->publicSlotsUsed)++;
  }
  for (int i = 0; i < count; i++) {
    session->serviceMembers[slots[i]].playerId = session->members[slots[i]].playerId;
    session->serviceMembers[slots[i]].registered = 1;
  }
}

void Session_UnregisterChangedServiceMembers(SessionData* session) {
  int slots[SESSION_MAX_MEMBERS];
  int count = 0;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    const SessionServiceMember& service = session->serviceMembers[slot];
    const SessionMember& member = session->members[slot];
    // A service record is stale when its member has gone or when the slot now holds another
    // player.
    if (service.registered && (!member.registered || member.playerId != service.playerId)) slots[count++] = slot;
  }
  Session_UnregisterServiceMembers(session, slots, count);
}

void Session_UnregisterServiceMembers(SessionData* session, const int* slots, int count) {
  // The counts are touched only for the advertised session, but the records are cleared below in
  // either case.
  if (Session_InfoAdvertises(session)) {
    Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
    MatchMakingInfo* info = Session_GetMatchMakingInfo();
    for (int i = 0; i < count; i++) {
      uint32_t& used = session->serviceMembers[slots[i]].privateSlot ? info->privateSlotsUsed : info->publicSlotsUsed;
      // The counts are unsigned, so one already at 0 is left there instead of wrapping round to a
      // huge value.
      if (used) used--;
    }
    info->dirty = true;
  }
  for (int i = 0; i < count; i++) session->serviceMembers[slots[i]].registered = 0;
}

void Session_UnregisterAllTalkers(SessionData* session) {
  // Sessions that do not track members are left alone. Elsewhere the members stay registered and
  // lose only their talkers.
  if (!session || !session->trackMembers) return;
  session->localTalkerMask = 0;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (session->members[slot].registered) Party_RemoveVoiceTalker(session, slot);
  }
}

void Live_SetServerAdvertised(int controller, bool on, const char*) {
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // Setting the same state again returns before the info is marked dirty.
  if (info->advertiseServer == on) return;
  info->advertiseServer = on;
  info->dirty = true;
  if (!on) return;
  // Private slots are folded into the public ones: 4 private and 14 public become 18 public, and 2
  // and 5 used become 7. The mask keeps each sum within a byte. Switching advertising off does not
  // restore the split.
  info->publicSlots = (info->publicSlots + info->privateSlots) & 0xFF;
  info->publicSlotsUsed = (info->publicSlotsUsed + info->privateSlotsUsed) & 0xFF;
  info->privateSlots = 0;
  info->privateSlotsUsed = 0;
  Session_MakeAllSlotsPublic(controller);
}

void Session_MakeAllSlotsPublic(int controller) {
  SessionData* session = Session_GetGameSession();
  // Both tables lose their private flags, so members unregistered later are taken from the public
  // count, where they now belong.
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    session->members[slot].privateSlot = 0;
    session->serviceMembers[slot].privateSlot = 0;
  }
  // The total stays the same; only the split changes. When the settings already match, neither the
  // session nor the dvar is written.
  const int publicSlots = static_cast<int>(session->privateSlots + session->publicSlots);
  if (!Session_SettingsDiffer(session, publicSlots, 0, session->flags)) return;
  Session_Modify(controller, session, publicSlots, 0, session->flags);
  if (Dvar_FindByHash(SESSION_DVAR_PRIVATE_CLIENTS)) Dvar_SetIntByHash(SESSION_DVAR_PRIVATE_CLIENTS, "", 0);
}

// Talker masks

bool Session_SetMemberTalkerMask(SessionData* session, int slot, uint32_t mask) {
  // True means the mask really changed, and the add and remove forms pass this on. With a mask of
  // 0x5, adding 0x4 returns false, while adding 0x2 stores 0x7 and returns true.
  if (!session || !Session_IsSlot(slot) || session->members[slot].talkerMask == mask) return false;
  session->members[slot].talkerMask = mask;
  return true;
}

bool Session_AddMemberTalkers(SessionData* session, int slot, uint32_t bits) {
  if (!session || !Session_IsSlot(slot)) return false;
  return Session_SetMemberTalkerMask(session, slot, session->members[slot].talkerMask | bits);
}

bool Session_RemoveMemberTalkers(SessionData* session, int slot, uint32_t bits) {
  if (!session || !Session_IsSlot(slot)) return false;
  return Session_SetMemberTalkerMask(session, slot, session->members[slot].talkerMask & ~bits);
}

bool Session_SetLocalTalkerMask(SessionData* session, uint32_t mask) {
  if (!session || session->localTalkerMask == mask) return false;
  session->localTalkerMask = mask;
  return true;
}

bool Session_AddLocalTalkerMask(SessionData* session, uint32_t bits) {
  return session && Session_SetLocalTalkerMask(session, session->localTalkerMask | bits);
}

bool Session_RemoveLocalTalkerMask(SessionData* session, uint32_t bits) {
  return session && Session_SetLocalTalkerMask(session, session->localTalkerMask & ~bits);
}

uint32_t Session_GetLocalTalkerMask(const SessionData* session) { return session ? session->localTalkerMask : 0; }

uint32_t Session_GetMemberTalkerMask(const SessionData* session, int slot) {
  if (!session || !Session_IsSlot(slot)) return 0;
  // A loopback member is answered with the session's local mask, so a mask stored in that slot
  // does not show here.
  if (Session_IsMemberLoopback(session, slot)) return session->localTalkerMask;
  return session->members[slot].talkerMask;
}

uint32_t Session_GetMemberBit(const SessionData*, int slot) {
  // The range check avoids an undefined shift. Slot 5 gives 0x20, and anything outside 0..31 gives
  // 0.
  return slot >= 0 && slot < 32 ? 1u << slot : 0;
}

uint32_t Session_GetLocalMembersBits(const SessionData*) { return 0; }

// Host queries

int Session_GetHostMemberIndex(const SessionData* session) {
  const PartyData* party = Session_OwningPartyInUse(session);
  return party ? Party_GetHostIndex(party) : 0;
}

bool Session_IsHostMember(const SessionData* session, int slot) {
  const PartyData* party = Session_OwningPartyInUse(session);
  return party ? slot == Party_GetHostIndex(party) : slot == 0;
}

bool Session_IsHostMemberOfActiveParty(const SessionData* session, int slot) {
  // Without an active party no slot is the host, not even slot 0; Session_IsHostMemberOrNoParty
  // differs by accepting slot 0 when no party in use owns the session.
  if (!Session_PartyActiveForVoice(Party_FromSession(session))) return false;
  return Session_IsHostMember(session, slot);
}

bool Session_IsHostMemberOrNoParty(const SessionData* session, int slot) {
  const PartyData* party = Session_OwningPartyInUse(session);
  if (!party) return slot == 0;
  return Session_PartyActiveForVoice(party) && slot == Party_GetHostIndex(party);
}

bool Session_IsHostLocal(const SessionData* session) {
  if (const PartyData* party = Session_OwningPartyInUse(session)) return Party_IsHosting(party);
  // Without a party, slot 0 stands for the host: a bot or loopback address there counts as local,
  // and an empty slot gives false.
  const SessionMember* host = Session_UsedMember(session, 0);
  return host && (host->address.type == NA_BOT || host->address.type == NA_LOOPBACK);
}

bool Session_IsPartyHosting(const SessionData* session) {
  const PartyData* party = Session_OwningPartyInUse(session);
  // A party that plays on an acquired server is not hosting in this sense, even when
  // Party_IsHosting says so.
  return party && Party_IsHosting(party) && !Party_PlaysOnAcquiredServer(party);
}

bool Session_AllowsJoinInProgress(const SessionData* session) {
  if (!session) return false;
  // An unadvertised session always allows it. An advertised one needs the join flag, so 0x108
  // passes and 0x8 does not, except for the party session while a party is active.
  if (!(session->flags & SESSION_FLAG_ADVERTISED)) return true;
  if (session == Session_GetPartySession() && Party_IsActive()) return true;
  return (session->flags & SESSION_FLAG_JOIN_IN_PROGRESS) != 0;
}

int Session_CountLobbyMembers() { return Party_CountMembersInUse(Party_GetLobbyParty()); }

// The playlist entries that widen the public match's flags are not kept here.
uint32_t Session_GetLobbyFlags(int) { return Live_IsSystemLink() ? 33u : 47u; }
