#pragma once
// The host's side of its members: the messages members and joiners send it, admission by
// reservation and ticket, member states, and the versioned party state each member is kept
// up to date with.

#include <cstdint>

#include "online/party/party_data.h"

constexpr int PARTY_TICKET_CHARS = 5;
constexpr int PARTY_TICKET_RANGE = 60;
constexpr int PARTY_STATE_PIECE_SIZE = 1229;
constexpr int PARTY_STATE_SCRATCH_SIZE = 0x20000;
constexpr int PARTY_PEER_TICKET_SIZE = 2048;
constexpr uint32_t PARTY_MEMBER_SEND_INTERVAL = 500;
constexpr uint32_t PARTY_RESERVED_SLOT_TIME = 2000;
constexpr uint32_t PARTY_JOINING_SLOT_TIME = 8000;
constexpr uint32_t PARTY_COMMITTED_SLOT_TIME = 12000;
constexpr int PARTY_MAX_JOIN_KIND = 5;

// Refusal codes of "pa_joinfailed" this host sends.
enum PartyJoinRefusal : uint32_t {
  PARTYREFUSE_NOT_HOSTING = 8,
  PARTYREFUSE_NOT_JOINABLE = 9,
  PARTYREFUSE_PLATFORM_LOBBY = 10,
  PARTYREFUSE_JOINING_ELSEWHERE = 11,
  PARTYREFUSE_HOST_JOINING = 12,
  PARTYREFUSE_HOST_JOIN_WINS = 13,
  PARTYREFUSE_CONTENT = 15,
  PARTYREFUSE_KIND = 16,
  PARTYREFUSE_CLOSED = 17,
  PARTYREFUSE_TOO_MANY_GROUPS = 18,
  PARTYREFUSE_NO_GROUPS = 19,
  PARTYREFUSE_NO_PLAYERS = 21,
  PARTYREFUSE_MALFORMED = 22,
  PARTYREFUSE_FULL = 25,
  PARTYREFUSE_NO_SLOT = 26,
  PARTYREFUSE_PRIVATE_SLOTS = 27,
  PARTYREFUSE_PLAYER_LIMIT = 28,
  PARTYREFUSE_TEAMS = 30,  // the teams could no longer be split evenly
  PARTYREFUSE_MIGRATING = 38,
  PARTYREFUSE_NO_RESERVATION = 39,
  PARTYREFUSE_JOIN_BLOCKED = 40,  // the match's first join-blocking flag
  PARTYREFUSE_JOIN_BLOCKED_SECOND = 41,
  PARTYREFUSE_NO_PASSWORD = 42,
  PARTYREFUSE_BAD_PASSWORD = 43,
  PARTYREFUSE_NOT_A_MEMBER = 44,
  PARTYREFUSE_OTHER_PARTY = 45,
  PARTYREFUSE_NOT_OUR_PARTY = 47,
};

// Host message table rows.
void PartyHost_HandleHeartbeat(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleStateAck(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleClientInfo(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleIHear(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleCantHear(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleClientPresence(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleJoinRequest(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleMemberJoin(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleMemberCommit(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleMemberJoinResponse(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void PartyHost_HandleDisconnect(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);

// Admission.
void PartyHost_SendAccept(PartyData* party, const NetAdr& address, const PartyJoinTicket& ticket);
void PartyHost_SendJoinFailed(PartyData* party, const NetAdr& address, uint32_t code);
void PartyHost_DrawTicket(PartyJoinTicket* out);
bool PartyHost_ReserveSlots(PartyData* party, int controller, const NetAdr& address, uint64_t xuid, int playerCount,
                            int kind, int groupCount, const uint8_t* groupSizes, PartyJoinTicket* ticket);
uint32_t PartyHost_ReserveSlot(PartyData* party, uint64_t xuid, const PartyJoinTicket& ticket, int* slot);
int PartyHost_FindSlotWithStatus(const PartyData* party, uint8_t status);
int PartyHost_ReclaimStaleSlot(PartyData* party);
bool PartyHost_FindReservationByXuid(const PartyData* party, uint64_t xuid, PartyJoinTicket* ticket);
bool PartyHost_FindReservationByTicket(const PartyData* party, const PartyJoinTicket& ticket, int* slot);
void PartyHost_RefreshReservations(PartyData* party, const PartyJoinTicket& ticket, uint32_t time);
void PartyHost_DropReservations(PartyData* party, uint64_t xuid);
bool PartyHost_IsOpenToJoiner(int controller, const PartyData* party, int kind, uint64_t xuid);
int PartyHost_CountFreePublicSlots(const PartyData* party);
void PartyHost_AddPlayerAtSlot(PartyData* party, int controller, int slot, const NetAdr& address, uint64_t xuid,
                               const uint8_t* hostInfo, uint32_t privateSlot, uint32_t natType,
                               const PartyMemberInfo* info, int16_t skill, uint32_t skillBucket, int kind);
// Whether this machine's own join into the requester's record gives way: 0 when it does, else
// the refusal for the requester.
uint32_t PartyHost_ResolveJoinConflict(int joinState, bool joinAddressedToRequester, int presentMembers,
                                       int requestPlayers, const uint8_t* joinKeyId, const uint8_t* ownKeyId);
void PartyHost_CommitMember(PartyData* party, int slot);
void PartyHost_RemoveMember(PartyData* party, int slot);
// A member announced that it leaves.
void PartyHost_OnMemberDisconnect(PartyData* party, int localClient, uint64_t xuid);

// Member state and the party state.
void PartyHost_BumpVersion(PartyData* party);
void PartyHost_MemberChanged(PartyData* party, int slot, uint32_t what);
void PartyHost_SetMemberState(PartyData* party, int slot, const NetAdr& address, const uint8_t* hostInfo,
                              uint8_t status);
void PartyHost_SetMemberAddress(PartyData* party, int slot, const NetAdr& address);
void PartyHost_StoreMemberInfo(PartyData* party, int controller, int slot, const NetAdr& address,
                               const PartyMemberInfo* info);
// A member that holds what it must: a committed one becomes present.
void PartyHost_OnMemberUpToDate(PartyData* party, int slot, const NetAdr& address);
void PartyHost_OnMemberAck(PartyData* party, int slot, const NetAdr& address, uint32_t version, bool heartbeat);
void PartyHost_RefreshMemberTimes(PartyData* party, uint64_t xuid, const PartyJoinTicket* ticket, uint64_t partyId);
bool PartyHost_SendPartyStateTo(PartyData* party, int slot, uint32_t now);
// Who records the members a host sends its state to as players met (the layer above sets it).
void PartyHost_SetMetPlayerHook(void (*met)(int controller, uint64_t playerId, const char* name));
bool PartyHost_SendPing(PartyData* party, int slot, uint32_t now);
bool PartyHost_SendToMember(PartyData* party, int slot, const void* data, int length);
void PartyHost_SendMemberUpdates(PartyData* party, int controller);
// The whole state for one member into a message (the scratch of a send).
void PartyHost_WritePartyState(PartyData* party, int slot, NetMsg* msg);
