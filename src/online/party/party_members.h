#pragma once
// What the lobby party tells about one member, by player id, and the teams and groups the
// server reads and sets.

#include <cstdint>

struct NetAdr;
struct PartyData;

// Not built yet: the value the lobby party keeps for a joined member (0 when none).
int Party_GetMemberFlagForXuid(uint64_t xuid);
// Not built yet: whether the member with that id hosts the party.
bool Party_IsHostXuid(uint64_t xuid);
// Not built yet: whether the party plays in teams. The team of the present member with that
// player id (0 when none).
bool Party_IsTeamBased(const PartyData* party);
int Party_GetMemberTeam(const PartyData* party, uint64_t xuid);
// A member's calling card as the party keeps it.
struct PartyMemberCard {
  uint64_t playerId;
  bool hasCard;  // the member set a card of its own
  uint32_t patch;
  uint32_t background;
};
// The card of the member in a slot (its card id's patch and background, party_lobby_members.h);
// false when the slot has no member.
bool Party_GetMemberCard(const PartyData* party, int slot, PartyMemberCard* out);
// Not built yet: the number of present members on a team.
int Party_CountTeamMembers(const PartyData* party, int team);
void Party_SetMemberTeam(PartyData* party, uint64_t xuid, int team);

// Not built yet: the lobby member id of a client number (0 none), and the byte field of its
// member record (false when the client has no record).
uint64_t Party_GetMemberId(const PartyData* party, int clientNum);
bool Party_GetMemberByte(const PartyData* party, int clientNum, uint8_t* out);
// Not built yet: the party's index of the member that is the game session's member of that
// slot (0 when none).
int Party_GetIndexOfSessionMember(const PartyData* party, int sessionMember);
// Not built yet: the network address of the member record of a client number (false when the
// client has no record).
bool Party_GetMemberAddress(const PartyData* party, int clientNum, NetAdr* out);

// The party's client groups: pairs {client number, group}. The version changes with every
// change of the table.
constexpr int PARTY_MAX_CLIENT_GROUPS = 18;
struct PartyClientGroup {
  int32_t clientNum;
  int32_t group;
};
// The published table's version, and a copy of its pairs (the count copied; waits for the
// table's flag, see party_groups.h).
uint32_t Party_GetClientGroupsVersion();
int Party_CopyClientGroups(PartyClientGroup* out, int max);

// A member's names for display: the player name (32 characters), the clan tag with its tag type
// (0 a normal tag; 1, 2, 3 membership tags) and the membership tag text.
constexpr int PARTY_MEMBER_NAME_SIZE = 33;
constexpr int PARTY_CLAN_TAG_SIZE = 16;
struct PartyMemberNames {
  char name[PARTY_MEMBER_NAME_SIZE];
  char clanTag[PARTY_CLAN_TAG_SIZE];
  uint8_t tagType;
  char membershipTag[PARTY_CLAN_TAG_SIZE];
};
enum PartyNamesResult { PARTY_NAMES_NOT_IN_USE, PARTY_NAMES_SLOT_FREE, PARTY_NAMES_FOUND };
// Not built yet: the names of a member slot of the lobby party (lobby) or of the party.
PartyNamesResult Party_GetMemberNames(bool lobby, int slot, PartyMemberNames* out);
// The stand-in's members, for tests: a record puts the party in use with that slot used; null
// empties that party.
void Party_SetMemberNamesForTest(bool lobby, int slot, const PartyMemberNames* names);
