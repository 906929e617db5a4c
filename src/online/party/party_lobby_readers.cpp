/*
 * Gives the menus null-tolerant access to the party records, so that callers need not know the
 * record's layout. Member reads go through a static table of views: each read refills the view of
 * that slot from the record and hands out a pointer into the table. The smaller readers answer 0,
 * false or null for a null party, and several also demand that the party is in use. The few
 * setters here write straight into the record, and the next read sees the change.
 */
#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/server_acquire.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_members.h"

#include <cstring>

#include "core/platform/sys_time.h"

namespace {
// A migration reads as just started for its first second.
constexpr uint32_t PARTY_MIGRATION_JUST_STARTED_MS = 1000;

bool InUse(const PartyData* party) { return party && party->inUse; }

// The readers' view of each slot of both records, rebuilt from the record at every read.
PartyLobbyMember s_memberViews[2][PARTY_MEMBER_SLOTS];

// A field of the record need not end in a zero; the view's always does.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  static_assert(N > M, "the view holds the whole field and its end");
  // A field filled to its last character has no zero to find; then all M characters are copied,
  // and the larger target still has room for the end at to[M].
  const void* end = std::memchr(from, 0, M);
  const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - from) : M;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The card id carries the card's patch in its low word and its background in its high word; 0 is
// a member without a card of its own.
uint32_t CardPatch(uint64_t cardId) { return static_cast<uint32_t>(cardId); }
// A card id of 0x0000000200000007 gives background 2 here and patch 7 above.
uint32_t CardBackground(uint64_t cardId) { return static_cast<uint32_t>(cardId >> 32); }

// The view is reset before it is filled, so a field the record has no value for holds its default
// and nothing is left over from an earlier member of the slot.
void FillMemberView(const PartyMember& m, PartyLobbyMember* v) {
  *v = PartyLobbyMember{};
  const PartyMemberInfo& info = m.info;
  v->status = m.status;
  CopyText(v->name, info.name);
  v->playerId = m.xuid;
  v->team = m.team;
  v->rank = info.rank;
  v->prestige = info.prestige;
  v->alienRank = info.rankB;
  v->alienPrestige = info.prestigeB;
  v->clanLevel = static_cast<int32_t>(info.clanLevel);
  v->clanTagType = info.clanTagMode;
  CopyText(v->clanTag, info.clanTag);
  v->customRankIcon = info.byteC;
  // These two come from the slot itself, while the other statistics come from the member's info
  // block.
  v->stats.kills = m.score;
  v->stats.deaths = m.score2;
  // Values too large for a byte become 255, which is past the ids that have a name in the menus. A
  // bare cast would turn 300 into 44 and show the name of another statistic.
  v->stats.statId = static_cast<uint8_t>(info.stats[0] < 256 ? info.stats[0] : 255);
  v->stats.ratio1000 = static_cast<int32_t>(info.stats[1]);
  v->stats.wins = static_cast<int32_t>(info.stats[2]);
  v->stats.losses = static_cast<int32_t>(info.stats[3]);
  v->stats.accuracy1000 = static_cast<int32_t>(info.stats[4]);
  v->stats.secondsPlayed = info.stats[5];
  // The copies below take their size from the view, so a change to either side's arrays must stop
  // the build rather than read past the record's field.
  static_assert(sizeof(v->kills) == sizeof(info.blobA) && sizeof(v->deaths) == sizeof(info.blobB));
  std::memcpy(v->kills, info.blobA, sizeof(v->kills));
  std::memcpy(v->deaths, info.blobB, sizeof(v->deaths));
  static_assert(sizeof(v->costume) == sizeof(info.costume));
  std::memcpy(v->costume, info.costume, sizeof(v->costume));
  v->trzSpectator = info.trzSpectator;
  v->headset = info.hasHeadset;
  v->patch = CardPatch(info.cardId);
  v->background = CardBackground(info.cardId);
  v->loadoutPresent = info.hasExtra;
  v->primaryWeapon = static_cast<int16_t>(info.extra.a[0]);
  v->secondaryWeapon = static_cast<int16_t>(info.extra.a[1]);
  v->away = m.status == PARTYSTATUS_COMMITTED;
}
bool ValidController(int controller) { return controller >= 0 && controller < PARTY_TRZ_CONTROLLERS; }
}  // namespace

// An instance number other than these two gives null, which the readers below accept.
PartyData* Party_GetInstance(int instance) {
  if (instance == PARTY_LOBBY_INSTANCE) return Party_GetLobbyParty();
  if (instance == PARTY_PRIVATE_INSTANCE) return Party_GetPartyRecord();
  return nullptr;
}

bool Party_IsRunning(const PartyData* party) { return party && party->running; }
bool Party_IsInUse(const PartyData* party) { return InUse(party); }
// All three must hold: a record that is hosting but not yet running does not count.
bool Party_IsHosting(const PartyData* party) { return InUse(party) && party->hosting && party->running; }
uint32_t Party_GetHostReadyTime(const PartyData* party) { return party ? party->hostReadyTime : 0; }
// The 0 for a null party is also a real slot number, so a caller that must tell them apart tests
// the party first.
int Party_GetHostIndex(const PartyData* party) { return party ? party->hostSlot : 0; }

// The pointer leads into the shared view table, not the record: writing through it changes no
// member, and the next read of the same slot overwrites it. The private party has row 1 and any
// other party row 0. Null means a party not in use or a slot out of range; an empty slot of a
// party in use still gives a view, so callers check its status.
const PartyLobbyMember* Party_GetMember(const PartyData* party, int slot) {
  if (!InUse(party) || slot < 0 || slot >= PARTY_MAX_MEMBERS) return nullptr;
  PartyLobbyMember* view = &s_memberViews[Party_IsPartyInstance(party) ? 1 : 0][slot];
  FillMemberView(party->members[slot], view);
  return view;
}

int Party_GetMemberTeam(const PartyData* party, uint64_t xuid) {
  const int slot = Party_FindPresentMemberByXuid(party, xuid);
  // A player who is not present also gets 0, so this alone does not prove membership.
  return slot >= 0 ? static_cast<int>(party->members[slot].team) : 0;
}

bool Party_GetMemberCard(const PartyData* party, int slot, PartyMemberCard* out) {
  // The range is checked before the slot is looked at, and out is written only when the answer is
  // true. Unlike Party_GetMember this does not ask whether the party is in use.
  if (!party || slot < 0 || slot >= PARTY_MEMBER_SLOTS || !Party_IsMemberSlotUsed(party, slot)) return false;
  const PartyMember& m = party->members[slot];
  *out = {m.xuid, m.info.cardId != 0, CardPatch(m.info.cardId), CardBackground(m.info.cardId)};
  return true;
}

uint64_t Party_GetMemberXuid(const PartyData* party, int slot) {
  // The slot's use is not checked; the id is whatever the record holds there.
  return party && slot >= 0 && slot < PARTY_MEMBER_SLOTS ? party->members[slot].xuid : 0;
}

uint32_t Party_GetFlags(const PartyData* party) { return party ? party->lobbyState : 0; }
void Party_SetLobbyState(PartyData* party, uint32_t state) {
  // Only the bits under the mask are replaced. The flags that share this word, such as the one for
  // changing settings, keep their values, and bits of the new state outside the mask are dropped.
  if (party) party->lobbyState = (party->lobbyState & ~PARTY_STATE_MASK) | (state & PARTY_STATE_MASK);
}
int32_t Party_GetMatchStartTime(const PartyData* party) {
  // Signed, so that the status line can subtract the current time and get a negative number once
  // the moment has passed.
  return party ? static_cast<int32_t>(party->countdownEndTime) : 0;
}
bool Party_AreClientsUpToDate(const PartyData* party) { return InUse(party) && PartyHost_ArePartyClientsUpToDate(party); }
bool Party_IsMatchStartAllowed(const PartyData* party) { return InUse(party) && party->matchStartAllowed; }
int32_t Party_GetIntermissionEndTime(const PartyData* party) {
  return party ? static_cast<int32_t>(party->intermissionEndTime) : 0;
}

bool Party_IsMigrating(const PartyData* party) { return InUse(party) && party->migration.migrating; }

// On the private party a make-host request holds the status line until a host is decided.
bool PartyMigration_JustStarted(const PartyData* party, int* seconds) {
  if (!Party_IsMigrating(party)) return false;
  const PartyMigrationState& m = party->migration;
  if (Party_IsPartyInstance(party) && m.nominee >= 0 && m.decidedHost < 0) return false;
  // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFF00 and a
  // time of 0x00000100 give an age of 512.
  const uint32_t age = Sys_GetTimeMs() - m.startTime;
  // The limit itself still counts: ages 0 to 999 report 0 seconds and 1000 reports 1. On every
  // false return the caller's seconds are left untouched.
  if (age > PARTY_MIGRATION_JUST_STARTED_MS) return false;
  *seconds = static_cast<int>(age / 1000);
  return true;
}
bool PartyMigration_IsMakeHostPending(const PartyData* party) {
  // The request is pending only between the naming of a nominee and the start of the migration;
  // from then on Party_IsMigrating answers instead.
  return InUse(party) && Party_IsPartyInstance(party) && !party->migration.migrating && party->migration.nominee >= 0;
}

bool Party_IsUsingTrzRules(const PartyData* party) { return party && party->trzRules; }
bool Party_GetLocalTrzSpectator(const PartyData* party, int controller) {
  // The controller indexes an array in the record, so its range is checked first; one out of range
  // reads as not spectating, and the setter below ignores it.
  return party && ValidController(controller) && party->localTrzSpectator[controller] != 0;
}
void Party_SetLocalTrzSpectator(PartyData* party, int controller, bool on) {
  if (party && ValidController(controller)) party->localTrzSpectator[controller] = on ? 1 : 0;
}

// A lobby holds players only: bots have no slot to come into or leave.
void Party_AddBot(PartyData*, int, int, int) {}
void Party_RemoveBot(PartyData*, int) {}
void Party_RemoveTeamBot(PartyData*, int, int) {}

bool Party_IsTeamBalancingReady(const PartyData* party) { return party && PartyHost_AreTeamsReady(party); }

int Party_GetVotePlaylist(const PartyData* party, int entry) {
  if (!party) return 0;
  // Entry 0 is the playlist now in use and entry 1 the next one; other entries give 0.
  if (entry == 0) return Party_GetPlaylist(party);
  return entry == 1 ? party->nextPlaylist : 0;
}
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry) { return Party_GetVotePlaylist(party, entry); }
bool Party_GetVotePassed(const PartyData* party) { return party && party->votePassed; }
int Party_GetLocalVote(const PartyData* party) { return party ? static_cast<int>(party->localVote) : 0; }

bool Party_UsesAcquiredServer(const PartyData* party) {
  // An acquired server counts only for the lobby, and not in a private match, even if one is still
  // held.
  return party && party->inUse && Party_IsLobbyInstance(party) && !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) &&
         party->usesServerAcquisition && ServerAcquire_IsAcquired();
}

int Party_GetServerAcquisitionState() { return static_cast<int>(ServerAcquire_GetStage()); }
