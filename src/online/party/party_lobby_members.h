#pragma once
// The two party records as the lobby menus read them (instance 0 the lobby, instance 1 the
// private party): their members in display order, teams, visibility, host, state and status
// texts, and the member actions the menus start.

#include <cstdint>

struct Material;
struct PartyData;

constexpr int PARTY_LOBBY_INSTANCE = 0;
constexpr int PARTY_PRIVATE_INSTANCE = 1;
constexpr int PARTY_MAX_MEMBERS = 18;
constexpr int PARTY_KD_GAMES = 5;
constexpr int PARTY_COSTUME_CATEGORIES = 4;
constexpr int PARTY_PLAYER_NAME_SIZE = 33;
constexpr int PARTY_MEMBER_TAG_SIZE = 32;
// Member status: 0 empty, 1 joining, 4 in a match, 5 and above in the lobby.
constexpr uint8_t PARTY_STATUS_JOINING = 1;
constexpr uint8_t PARTY_STATUS_IN_MATCH = 4;
constexpr uint8_t PARTY_STATUS_PRESENT = 5;
// The lobby state in bits 2-6 of the flags word, the two bits above it, and bit 1, which
// hides strangers.
constexpr uint32_t PARTY_STATE_MASK = 0x7c;
constexpr uint32_t PARTY_STATE_WAITING = 4;
constexpr uint32_t PARTY_STATE_COUNTDOWN = 32;
constexpr uint32_t PARTY_STATE_INTERMISSION = 64;
constexpr uint32_t PARTY_FLAG_ENOUGH_PER_TEAM = 1u << 7;
constexpr uint32_t PARTY_FLAG_BETTER_HOST = 1u << 8;
constexpr uint32_t PARTY_FLAG_HIDE_STRANGERS = 1u << 1;

// The statistics a member's card line shows (see Party_FormatMemberStat).
struct PartyMemberStats {
  uint16_t kills = 0;
  uint32_t deaths = 0;
  uint8_t statId = 0;  // row of "mp/statstable.csv"
  int32_t ratio1000 = 0;
  int32_t accuracy1000 = 0;
  int32_t wins = 0;
  int32_t losses = 0;
  uint32_t secondsPlayed = 0;
};

// A member as the lobby readers see it: the party record's member (party_data.h) in the
// readers' terms. The card's patch and background are the low and high words of the member's
// card id; the loadout is its optional server-side block (weapons first); away is status 4.
struct PartyLobbyMember {
  uint8_t status;
  char name[PARTY_PLAYER_NAME_SIZE];
  uint64_t playerId;
  uint32_t team;
  uint32_t rank, prestige, alienRank, alienPrestige;
  uint32_t patch, background;
  int32_t clanLevel;
  uint8_t clanTagType;  // 0 none, 2 and 3 coloured, others plain
  char clanTag[PARTY_MEMBER_TAG_SIZE];
  uint8_t customRankIcon;
  PartyMemberStats stats;
  uint8_t kills[PARTY_KD_GAMES];
  uint8_t deaths[PARTY_KD_GAMES];
  uint8_t loadoutPresent;
  int16_t primaryWeapon, secondaryWeapon;
  uint32_t costume[PARTY_COSTUME_CATEGORIES];  // gender, shirt, head, gloves
  uint32_t trzSpectator;
  uint8_t away;
  uint8_t headset;  // a headset is connected
};

// The party record of an instance (0 the lobby, 1 the private party); null for any other.
PartyData* Party_GetInstance(int instance);
// The private party when it is in use and running, else the lobby; whether a party is in use
// and running.
PartyData* Party_GetActive();
bool Party_IsActive(const PartyData* party);
// The lobby's in-party flag (the lobby record is in use).
bool Party_LobbyInPartyFlag();

// A slot in use: status 1 (joining) or 4 and above.
bool PartyMember_IsSlotUsed(const PartyLobbyMember* member);
// The slot of the present member with that id (-1 when none; id 0 is nobody's), and a
// member's name ("" for no member).
int Party_FindMemberByXuid(const PartyData* party, uint64_t playerId);
const char* Party_GetMemberName(const PartyData* party, int slot);
// Whether a slot's member is listed: present (status 5 and above), or in use (1 or 4 and
// above) in the private party, in a private match or when the player is also in the private
// party.
bool Party_IsMemberVisible(const PartyData* party, int slot);
// The listed members; 0 while the party is not in use or its hosting is not ready yet.
int Party_CountPresentMembers(const PartyData* party);
// Whether the party's present members all belong to one clan: each shows a membership-clan tag
// (tag mode not 0, a tag text) and the texts are the same, case counting. The member description
// carries no clan id, so the membership clan's tag stands for it. False with nobody present.
bool Party_MembersShareClan(const PartyData* party);
// The time this machine's hosting became ready (ms, 0 before).
uint32_t Party_GetHostReadyTime(const PartyData* party);
// Members by list position (the listed members in slot order) and by team position (the
// team's members with status 4 and above); null when there is none. Whether the user of a
// controller may see the member: signed in, and while the lobby state's bit 1 hides strangers,
// the member is a local user's or the private party's.
// Party_GetMember: the record's slot (null while the record is not in use), valid until the
// next read of the same slot.
const PartyLobbyMember* Party_GetMemberAtPosition(const PartyData* party, int position);
const PartyLobbyMember* Party_GetMember(const PartyData* party, int slot);
const PartyLobbyMember* Party_GetTeamMember(const PartyData* party, int controller, int team, int position);
bool Party_IsMemberListed(const PartyData* party, int controller, int position);
bool Party_CanShowTeamMember(const PartyData* party, int controller, int team, int position);
int Party_GetLocalPlayerTeam(const PartyData* party, int controller);
bool Party_IsHostSlot(const PartyData* party, int slot);
// A listed member is the private party's host, while that party holds more than this machine's
// present players.
bool Party_IsMemberPartyHost(const PartyData* party, int controller, int position);
bool Party_ShowTeamMemberPrivatePartyHostIcon(const PartyData* party, int team, int position);

// By display index, for a listed member (else the neutral value): its record, player id, whether
// it is absent (status below 5), and its name with the clan tag ("MP_MATCHEDPLAYER" translated
// for a member without a name, unless the lobby member's name is the private party's).
const PartyLobbyMember* Party_GetMemberByDisplayIndex(const PartyData* party, int controller, int position);
uint64_t Party_GetMemberXuidByDisplayIndex(const PartyData* party, int controller, int position);
bool Party_IsMemberAbsent(const PartyData* party, int controller, int position);
const char* Party_GetMemberDisplayName(const PartyData* party, int controller, int position);
// A member's name with its clan tag by the tag style (1 plain, 2 yellow, 3 red brackets; a style
// without a tag text, or any other, the bare name), in a shared buffer the next call overwrites.
constexpr int PARTY_MEMBER_NAME_TEXT_SIZE = 42;
const char* Party_FormatMemberName(const PartyLobbyMember* member);
// The rank table, the rank icons and the profile's clan tag belong to the player data and the
// client, which hand them to the lobby data at start-up; without them rank texts are empty,
// there is no icon and the local name goes without a tag.
struct PartyLobbyDataHooks {
  const char* (*rankText)(int rank, int prestige);
  Material* (*rankIcon)(int rank, int prestige, int flags);
  const char* (*localClanTag)(int controller, int* style);
  bool (*customRules)();  // the match rules in use are a custom set
};
void Party_SetLobbyDataHooks(const PartyLobbyDataHooks& hooks);
const PartyLobbyDataHooks& Party_GetLobbyDataHooks();
// A listed member's rank text and icon (its custom-rank-icon byte as the icon's flags).
const char* Party_GetMemberRankText(const PartyData* party, int controller, int position);
Material* Party_GetMemberRankIcon(const PartyData* party, int controller, int position);
// The local name, with the profile's clan tag in yellow (style 2) or red (style 3) brackets.
const char* Party_GetLocalDisplayName(int controller, char* buffer, int size);
// The slot with that id is used but its member not present.
bool Party_GetMemberByXuidAbsent(const PartyData* party, uint64_t playerId);
// The party is active and holds present members of other machines.
bool Party_HasRemoteMembers(const PartyData* party);
// The local player's slot (-1 absent) into out[0]; the number of entries, 1.
int Party_GetLocalMemberSlots(const PartyData* party, int* out);

// A member's card line texts (in a shared buffer that the next call overwrites; statistic 3
// names the stat id from "mp/statstable.csv") and kill/death history (null when not shown; the
// team-relative forms do not ask).
const char* Party_FormatMemberStat(const PartyLobbyMember* member, int stat);
const char* Party_GetEmptyStatText(int localClient, int stat);
const char* Party_GetMemberStatText(const PartyData* party, int controller, int position, int stat);
const char* Party_GetTeamMemberStatText(const PartyData* party, int controller, int team, int position, int stat);
const uint8_t* Party_GetMemberHistoryA(const PartyData* party, int controller, int position);
const uint8_t* Party_GetMemberHistoryB(const PartyData* party, int controller, int position);
const uint8_t* Party_GetTeamMemberKills(const PartyData* party, int controller, int team, int position);
const uint8_t* Party_GetTeamMemberDeaths(const PartyData* party, int controller, int team, int position);

// The record's state: the lobby state and its flags word, the countdown's end (ms, 0 none),
// members waiting to arrive, whether the present members hold the current settings, the
// present members while running, migration, and the players this machine's processor can host
// (by three capacity settings).
uint32_t Party_GetFlags(const PartyData* party);
void Party_SetLobbyState(PartyData* party, uint32_t state);
int32_t Party_GetMatchStartTime(const PartyData* party);
bool Party_IsWaitingForMembers(const PartyData* party);
bool Party_AreClientsUpToDate(const PartyData* party);
int Party_CountMembersIfRunning(const PartyData* party);
bool Party_IsMigrating(const PartyData* party);
// The host allowed the match to start (the lobby's start flag).
bool Party_IsMatchStartAllowed(const PartyData* party);

// The status line, localized: by the join, a host migration, the lobby's phase or the private
// party's host; seconds of a countdown, intermission or migration, else -1. The append form
// names the texts that take the seconds after them.
// The intermission's end (ms), whether a migration began within the last second (and its whole
// seconds; a private party's make-host request holds it until a host is decided), and whether a
// make-host request waits (the private party's nominee, before its migration starts).
int32_t Party_GetIntermissionEndTime(const PartyData* party);
bool PartyMigration_JustStarted(const PartyData* party, int* seconds);
bool PartyMigration_IsMakeHostPending(const PartyData* party);
// The lobby search's state: 0 none (the lobby not in use, or holding more members than the
// private party), 2 searching (not hosted here, still running, or started under 1500 ms ago),
// then 3 with usable results and 1 without; and its text.
const char* Party_GetLobbyStatusText(const PartyData* party, int* seconds, bool append);
// "party_statusString" for a record: its status line when there is one (an intermission's
// seconds filled in under custom rules); else, in the lobby under custom rules, what its host
// or a member waits for; else empty. Written only when it changes.
void Party_UpdateStatusString(const PartyData* party);
constexpr uint32_t PARTY_DVAR_COUNTDOWN_SHOWN = 0x40EBC25D;  // seconds a countdown shows from
constexpr uint32_t PARTY_FLAG_CHANGING_SETTINGS = 1u << 0;
int Party_GetSearchState();
const char* Party_GetSearchStatusText();

// The competitive rules (set through Party_SetTrzRules, party_host.h) and the local spectator
// flags of the two local controllers.
bool Party_IsUsingTrzRules(const PartyData* party);
bool Party_IsMemberTrzSpectator(const PartyData* party, int controller, int position);
bool Party_GetLocalTrzSpectator(const PartyData* party, int controller);
void Party_SetLocalTrzSpectator(PartyData* party, int controller, bool on);

// Publishes a selection to the menus, each setting written only when it changes:
// "party_playervisible" (an id), "party_selectedIsLocal", "party_isFull" (used slots not
// below the session's), and "party_selectedIndex" with "party_selectedIndexChangedTime" (ms).
void Party_PublishSelection(int localClient, int position, const PartyData* party, uint64_t playerId);
// The host's actions on a member: a kick from the record (PartyHost_KickFromParty) and a request
// that the member holding the id host the private party (PartyMigration_MakeHost). The bot
// operations have no effect in this system.
void Party_KickMember(PartyData* party, int slot);
void Party_MigrateHostTo(PartyData* party, int slot, uint64_t playerId);
// A local client leaves the game with its party (Party_BackOut: the lobby, or a backed-out host
// migration).
void Party_BackOutWithParty(int localClient);
void Party_AddBot(PartyData* party, int team, int difficulty, int personality);
void Party_RemoveBot(PartyData* party, int position);
void Party_RemoveTeamBot(PartyData* party, int team, int position);
