// The party records as the lobby menus read them: members by list position and by team
// position, whether the looking user may see a member, the card line's statistic texts, the
// kill/death history, the private-party host icon, waiting members and the hostable count.
// Positions count listed members in slot order.

#include <cstdio>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/config/loc_message.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"

namespace {

constexpr int PARTY_STAT_TEXT_SIZE = 32;  // 31 characters and the terminator
// Ids from here up have no name. The 255 that stands for an id too large for its byte falls in
// this range.
constexpr int PARTY_STAT_ID_LIMIT = 200;
constexpr const char* PARTY_STATS_TABLE = "mp/statstable.csv";
constexpr int PARTY_STATS_NAME_COLUMN = 3;
// The table of stage texts holds one entry more than this, for the stage before the first step is
// reached.
constexpr int PARTY_SEARCH_STAGES = 5;
constexpr int32_t PARTY_SEARCH_SETTLE_MS = 1500;

// The two texts are shared by all callers: a formatted name or statistic is valid until the next
// one of its kind is formatted, so two names can't be held at once without copying the first.
struct PartyUiGlobals {
  char statText[PARTY_STAT_TEXT_SIZE];
  char nameText[PARTY_MEMBER_NAME_TEXT_SIZE];
  PartyLobbyDataHooks hooks;
};
PartyUiGlobals s_partyUi;

PartyData* PrivateParty() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

// The slot of the position-th listed member, -1 when there is none.
int ListedSlot(const PartyData* party, int position) {
  if (position < 0 || position >= Party_CountPresentMembers(party)) return -1;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    // The position counts down only at visible slots, because the second test is skipped for the
    // others. With slots 0, 2 and 5 visible, position 1 becomes 0 at slot 0, passes slot 1
    // unchanged and returns slot 2.
    if (Party_IsMemberVisible(party, slot) && position-- == 0) return slot;
  }
  return -1;
}

// The slot of the position-th member of a team with status 4 or above, -1 when none.
int TeamSlot(const PartyData* party, int team, int position) {
  // A negative team is turned away here because the comparison below casts it to unsigned, where
  // it would become a very large team number.
  if (team < 0 || position < 0 || !Party_IsInUse(party)) return -1;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    if (!m || m->status < PARTY_STATUS_IN_MATCH || m->team != static_cast<uint32_t>(team)) continue;
    if (position-- == 0) return slot;
  }
  return -1;
}

// Whether the user of a controller may see a member: signed in, and while the party hides
// strangers the member is the user's own or the private party's.
bool MayShow(const PartyData* party, int controller, const PartyLobbyMember* m) {
  // Positions past the end arrive here as a null member, so the callers need no range check of
  // their own.
  if (!m || !Live_IsUserSignedIn(controller)) return false;
  if (!(Party_GetFlags(party) & PARTY_FLAG_HIDE_STRANGERS)) return true;
  // The user's own players are tested by id, not by controller, so each local player passes.
  return Live_IsLocalXuid(m->playerId) || Party_IsPlayerInParty(m->playerId);
}

// The private party's host icon goes to its host while the party holds somebody who is not
// a player of this machine.
bool IsPrivatePartyHost(const PartyLobbyMember* m) {
  const PartyData* priv = PrivateParty();
  if (!m || m->playerId == 0 || !Party_IsInUse(priv)) return false;
  // All used slots are counted, but local players only once present, so a friend still joining
  // already makes the party more than local. Two present local players give 2 against 2 and no
  // icon; a third member on the way gives 3 against 2.
  int used = 0, localPresent = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* p = Party_GetMember(priv, slot);
    if (!PartyMember_IsSlotUsed(p)) continue;
    used++;
    if (p->status >= PARTY_STATUS_PRESENT && Live_IsLocalXuid(p->playerId)) localPresent++;
  }
  const PartyLobbyMember* host = Party_GetMember(priv, Party_GetHostIndex(priv));
  // The member may come from the lobby's record, so it is matched with the private party's host by
  // id and not by slot.
  return used > localPresent && PartyMember_IsSlotUsed(host) && host->playerId == m->playerId;
}

const char* StatName(uint8_t statId) {
  if (statId >= PARTY_STAT_ID_LIMIT) return "";
  char key[8];
  // The limit above keeps the id to three digits, well within the key.
  snprintf(key, sizeof(key), "%d", statId);
  const char* name = StringTable_LookupIfLoaded(PARTY_STATS_TABLE, 0, key, PARTY_STATS_NAME_COLUMN);
  // A failed lookup gives an empty text, so callers can print the result without a test.
  return name ? name : "";
}
// How many steps of the current ping timeline the search has reached.
int SearchStage() {
  const uint64_t key = Matchmaking_GetTimeline();
  // The step timeline's index is in the high word and the elapsed seconds in the low one:
  // 0x0000000200000005 is timeline 2 at 5 seconds. A high word of all ones reads as -1 and gives
  // stage 0.
  const int32_t index = static_cast<int32_t>(key >> 32);
  const int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(key));
  if (index < 0 || index >= MATCHMAKING_PING_TIMELINES) return 0;
  const MatchmakingTimeline& t = Matchmaking_GetTimelines()->ping[index];
  // The count is held between 0 and the array's size, so the loop below can't read past the steps.
  const int count = t.count < 0 ? 0 : t.count > MATCHMAKING_TIMELINE_STEPS ? MATCHMAKING_TIMELINE_STEPS : t.count;
  // Counting stops at the first step not yet reached, so the step times have to ascend. Times of
  // 2, 5 and 9 with 5 seconds elapsed give stage 2.
  int stage = 0;
  while (stage < count && t.steps[stage].time <= seconds) stage++;
  return stage;
}
}  // namespace

const PartyLobbyMember* Party_GetMemberAtPosition(const PartyData* party, int position) {
  const int slot = ListedSlot(party, position);
  // The result is the shared view of that slot, good until the slot is read again.
  return slot >= 0 ? Party_GetMember(party, slot) : nullptr;
}
// No member for a position beyond the team, rather than slot 0's record.
const PartyLobbyMember* Party_GetTeamMember(const PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  return slot >= 0 ? Party_GetMember(party, slot) : nullptr;
}
// Members count here from PARTY_STATUS_PRESENT, while team positions are given out from
// PARTY_STATUS_IN_MATCH. The two thresholds are separate, so a position below this count can still
// find no member and must be tested for null.
int Party_CountTeamMembers(const PartyData* party, int team) {
  if (team < 0 || !Party_IsInUse(party)) return 0;
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    count += m && m->status >= PARTY_STATUS_PRESENT && m->team == static_cast<uint32_t>(team) ? 1 : 0;
  }
  return count;
}
// True only when the position holds a member and this user may see it. The other readers by
// position use it as their gate, so a hidden member looks the same to them as a missing one.
bool Party_IsMemberListed(const PartyData* party, int controller, int position) {
  return MayShow(party, controller, Party_GetMemberAtPosition(party, position));
}
bool Party_CanShowTeamMember(const PartyData* party, int controller, int team, int position) {
  return MayShow(party, controller, Party_GetTeamMember(party, controller, team, position));
}
int Party_GetLocalPlayerTeam(const PartyData* party, int controller) {
  const int slot = Party_FindMemberByXuid(party, Live_GetXuid(controller));
  return slot >= 0 ? static_cast<int>(Party_GetMember(party, slot)->team) : 0;
}
bool Party_IsPlayerInParty(uint64_t playerId) {
  const PartyData* priv = PrivateParty();
  // Id 0 stands for nobody and is refused before the search, so it can't match a slot that holds
  // no id.
  if (playerId == 0 || !Party_IsInUse(priv)) return false;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    // This reads the record directly, which leaves the shared views as they are while MayShow
    // still holds a pointer to one.
    if (Party_IsMemberSlotUsed(priv, slot) && priv->members[slot].xuid == playerId) return true;
  }
  return false;
}
bool Party_IsMemberPartyHost(const PartyData* party, int controller, int position) {
  // The visibility test comes first, so the icon gives away nothing about a member the user may
  // not see.
  return Party_IsMemberListed(party, controller, position) && IsPrivatePartyHost(Party_GetMemberAtPosition(party, position));
}
bool Party_ShowTeamMemberPrivatePartyHostIcon(const PartyData* party, int team, int position) {
  // Team rows look the member up without the visibility test; Party_CanShowTeamMember is the
  // separate question for that.
  return IsPrivatePartyHost(Party_GetTeamMember(party, 0, team, position));
}
bool Party_IsHostSlot(const PartyData* party, int slot) {
  return Party_IsInUse(party) && slot == Party_GetHostIndex(party);
}
bool Party_IsMemberTrzSpectator(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  return m && m->trzSpectator != 0;
}

const PartyLobbyMember* Party_GetMemberByDisplayIndex(const PartyData* party, int controller, int position) {
  // Hidden members do not shift the positions after them: they keep their position and read as
  // null.
  return Party_IsMemberListed(party, controller, position) ? Party_GetMemberAtPosition(party, position) : nullptr;
}
uint64_t Party_GetMemberXuidByDisplayIndex(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  return m ? m->playerId : 0;
}
bool Party_IsMemberAbsent(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  // Absent means listed but below present. An empty position or a hidden member answers false, so
  // false does not mean that somebody is there.
  return m && m->status < PARTY_STATUS_PRESENT;
}
bool Party_GetMemberByXuidAbsent(const PartyData* party, uint64_t playerId) {
  // The id test is in the loop's condition, so id 0 searches nothing and reads as not absent.
  for (int slot = 0; playerId != 0 && slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    // The first used slot with the id decides, and the search ends there.
    if (PartyMember_IsSlotUsed(m) && m->playerId == playerId) return m->status < PARTY_STATUS_PRESENT;
  }
  return false;
}

const char* Party_FormatMemberName(const PartyLobbyMember* m) {
  char* t = s_partyUi.nameText;
  t[0] = '\0';
  if (!m) return t;
  // A tag style without a tag text shows the bare name rather than empty brackets.
  const char* format = "%.0s%s";
  if (m->clanTag[0]) {
    // A tag of ABC and a name of Sam give [ABC]Sam for type 1 and [^3ABC^7]Sam for type 2. Other
    // types keep the bare name.
    if (m->clanTagType == 1) format = "[%s]%s";
    if (m->clanTagType == 2) format = "[^3%s^7]%s";
    if (m->clanTagType == 3) format = "[^1%s^7]%s";
  }
  // Every format takes the tag and then the name; the bare one prints the tag with a precision of
  // zero, so the arguments fit all of them. Text too long for the buffer is cut.
  snprintf(t, PARTY_MEMBER_NAME_TEXT_SIZE, format, m->clanTag, m->name);
  return t;
}
const char* Party_GetMemberDisplayName(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  if (m && m->name[0]) return Party_FormatMemberName(m);
  // A lobby member the lobby knows no name for may be one the private party does.
  if (m && party == Party_GetInstance(PARTY_LOBBY_INSTANCE)) {
    // The two parties seat the same player in different slots, so the search goes by id.
    const int slot = Party_FindMemberByXuid(PrivateParty(), m->playerId);
    const PartyLobbyMember* p = slot >= 0 ? Party_GetMember(PrivateParty(), slot) : nullptr;
    if (p && p->name[0]) return Party_FormatMemberName(p);
  }
  // Covers both a member without a name in either party and a position that is empty or hidden.
  return Loc_TranslateOrCopy("MP_MATCHEDPLAYER");
}

// The whole set is replaced, so a hook left empty in the new set is gone. Each use tests its hook
// before calling it.
void Party_SetLobbyDataHooks(const PartyLobbyDataHooks& hooks) { s_partyUi.hooks = hooks; }
const PartyLobbyDataHooks& Party_GetLobbyDataHooks() { return s_partyUi.hooks; }

const char* Party_GetMemberRankText(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  if (!m || !s_partyUi.hooks.rankText) return "";
  const char* text = s_partyUi.hooks.rankText(static_cast<int>(m->rank), static_cast<int>(m->prestige));
  return text ? text : "";
}
Material* Party_GetMemberRankIcon(const PartyData* party, int controller, int position) {
  const PartyLobbyMember* m = Party_GetMemberByDisplayIndex(party, controller, position);
  if (!m || !s_partyUi.hooks.rankIcon) return nullptr;
  return s_partyUi.hooks.rankIcon(static_cast<int>(m->rank), static_cast<int>(m->prestige), m->customRankIcon);
}
const char* Party_GetLocalDisplayName(int controller, char* buffer, int size) {
  if (!buffer || size <= 0) return "";
  int style = 0;
  const char* tag = s_partyUi.hooks.localClanTag ? s_partyUi.hooks.localClanTag(controller, &style) : nullptr;
  const char* name = Live_GetUserName(controller);
  // Only styles 2 and 3 show a tag here. Style 1, which Party_FormatMemberName puts in plain
  // brackets, gives the bare name, as does a missing or empty tag.
  if (tag && tag[0] && (style == 2 || style == 3)) {
    snprintf(buffer, static_cast<size_t>(size), style == 2 ? "[^3%s^7]%s" : "[^1%s^7]%s", tag, name);
  } else {
    snprintf(buffer, static_cast<size_t>(size), "%s", name);
  }
  // The text is the caller's own buffer, not the shared one, so it lasts as long as the caller
  // keeps it; only a missing buffer gives a constant empty text.
  return buffer;
}

bool Party_HasRemoteMembers(const PartyData* party) {
  if (!Party_IsActive(party)) return false;
  // Both counts take present members only, so a remote player still joining does not count yet,
  // unlike in IsPrivatePartyHost. Two local players and one present remote give 3 against 2 and
  // the answer true.
  int present = 0, localPresent = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    if (!m || m->status < PARTY_STATUS_PRESENT) continue;
    present++;
    localPresent += Live_IsLocalXuid(m->playerId) ? 1 : 0;
  }
  return present != localPresent;
}

int Party_GetLocalMemberSlots(const PartyData* party, int* out) {
  // Only controller 0 is looked up. The return is 1 even when the player has no slot, so the
  // caller checks the entry for a negative slot.
  out[0] = Party_FindMemberByXuid(party, Live_GetXuid(0));
  return 1;
}

const char* Party_FormatMemberStat(const PartyLobbyMember* m, int stat) {
  char* t = s_partyUi.statText;
  // Cleared first, so that a null member and a statistic number without a case, such as 4, both
  // give an empty text.
  t[0] = '\0';
  if (!m) return t;
  const PartyMemberStats& s = m->stats;
  switch (stat) {
    case 0: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.kills); break;
    case 1: snprintf(t, PARTY_STAT_TEXT_SIZE, "|"); break;
    case 2: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", static_cast<int>(s.deaths)); break;
    case 3: snprintf(t, PARTY_STAT_TEXT_SIZE, "%s", StatName(s.statId)); break;
    // The record keeps thousandths as an integer: 1234 prints as 1.234.
    case 5: snprintf(t, PARTY_STAT_TEXT_SIZE, "%0.3f", s.ratio1000 / 1000.0); break;
    case 6: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.wins); break;
    case 7: snprintf(t, PARTY_STAT_TEXT_SIZE, "%i", s.losses); break;
    case 8: snprintf(t, PARTY_STAT_TEXT_SIZE, "%0.3f", s.accuracy1000 / 1000.0); break;
    case 9: {
      // Each unit is the whole quotient less what the larger units hold: 93784 seconds print as 1d
      // 02h 03m 04s.
      const uint32_t v = s.secondsPlayed;
      snprintf(t, PARTY_STAT_TEXT_SIZE, "%id %02dh %02dm %02ds", static_cast<int>(v / 86400),
               static_cast<int>(v / 3600 % 24), static_cast<int>(v / 60 % 60), static_cast<int>(v % 60));
      break;
    }
    default: break;
  }
  return t;
}
// These match the columns of Party_FormatMemberStat, so a row without a member keeps its separator
// and zeros; the name column stays empty.
const char* Party_GetEmptyStatText(int, int stat) {
  switch (stat) {
    case 0: case 2: case 6: case 7: case 9: return "0";
    case 1: return "|";
    case 5: case 8: return "0.00";
    default: return "";
  }
}
const char* Party_GetMemberStatText(const PartyData* party, int controller, int position, int stat) {
  // A position that is empty or hidden shows zeros, where the team version below shows nothing at
  // all.
  if (!Party_IsMemberListed(party, controller, position)) return stat == 1 ? "|" : "0";
  return Party_FormatMemberStat(Party_GetMemberAtPosition(party, position), stat);
}
const char* Party_GetTeamMemberStatText(const PartyData* party, int controller, int team, int position, int stat) {
  const PartyLobbyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? Party_FormatMemberStat(m, stat) : "";
}
const uint8_t* Party_GetMemberHistoryA(const PartyData* party, int controller, int position) {
  // The history lies in the shared view of the slot, so it is to be read before that slot's next
  // refill. The member can't be null here, since being listed has already required one.
  return Party_IsMemberListed(party, controller, position) ? Party_GetMemberAtPosition(party, position)->kills : nullptr;
}
const uint8_t* Party_GetMemberHistoryB(const PartyData* party, int controller, int position) {
  return Party_IsMemberListed(party, controller, position) ? Party_GetMemberAtPosition(party, position)->deaths : nullptr;
}
const uint8_t* Party_GetTeamMemberKills(const PartyData* party, int controller, int team, int position) {
  const PartyLobbyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? m->kills : nullptr;
}
const uint8_t* Party_GetTeamMemberDeaths(const PartyData* party, int controller, int team, int position) {
  const PartyLobbyMember* m = Party_GetTeamMember(party, controller, team, position);
  return m ? m->deaths : nullptr;
}

bool Party_IsWaitingForMembers(const PartyData* party) {
  bool anyUsed = false;
  // The use of the party is part of the loop's condition, so a party not in use visits no slot and
  // goes straight to the answer at the end.
  for (int slot = 0; Party_IsInUse(party) && slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    if (!PartyMember_IsSlotUsed(m)) continue;
    anyUsed = true;
    // Both statuses count as still on the way here, but only a member the lists show makes the
    // others wait.
    const bool arriving = m->status == PARTY_STATUS_JOINING || m->status == PARTY_STATUS_IN_MATCH;
    if (arriving && Party_IsMemberVisible(party, slot)) return true;
  }
  // A lobby with no used slot is waiting for its first members, and so is one not in use; an empty
  // private party is not.
  return !anyUsed && party == Party_GetInstance(PARTY_LOBBY_INSTANCE);
}
int Party_CountMembersIfRunning(const PartyData* party) {
  if (!Party_IsInUse(party) || !Party_IsRunning(party)) return 0;
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    count += m && m->status >= PARTY_STATUS_PRESENT ? 1 : 0;
  }
  return count;
}

// The voice rows: a listed member's slot is its voice slot in the party's session.
namespace {
int ListedVoiceSlot(const PartyData* party, int controller, int position) {
  // Visibility is settled first, so -1 covers both a missing and a hidden member, and the voice
  // helpers below treat it as nobody.
  return Party_IsMemberListed(party, controller, position) ? ListedSlot(party, position) : -1;
}
// A slot of 0 or more has already given a member view in ListedVoiceSlot or TeamSlot, so the
// member needs no null test.
bool HasHeadset(const PartyData* party, int slot) { return slot >= 0 && Party_GetMember(party, slot)->headset != 0; }
bool Talking(const PartyData* party, int slot) { return slot >= 0 && Session_IsMemberTalking(Party_GetSession(party), slot); }
bool Muted(const PartyData* party, int slot) { return slot >= 0 && Session_IsMemberMuted(Party_GetSession(party), slot); }
bool Blocked(const PartyData* party, int slot) { return slot >= 0 && Voice_IsBlocked(Party_GetSession(party), slot); }
void ToggleMute(const PartyData* party, int slot) {
  // A toggle for a row without a member does nothing.
  if (slot >= 0) Voice_ToggleMute(Party_GetSession(party), slot);
}
}  // namespace

bool Party_HasMemberHeadset(const PartyData* party, int controller, int position) {
  return HasHeadset(party, ListedVoiceSlot(party, controller, position));
}
bool Party_IsMemberTalking(const PartyData* party, int controller, int position) {
  return Talking(party, ListedVoiceSlot(party, controller, position));
}
bool Party_IsMemberMuted(const PartyData* party, int controller, int position) {
  return Muted(party, ListedVoiceSlot(party, controller, position));
}
bool Party_IsMemberBlocked(const PartyData* party, int controller, int position) {
  return Blocked(party, ListedVoiceSlot(party, controller, position));
}
void Party_ToggleMemberMute(PartyData* party, int controller, int position) {
  ToggleMute(party, ListedVoiceSlot(party, controller, position));
}
bool Party_IsTeamMemberHeadsetConnected(const PartyData* party, int, int team, int position) {
  // The team rows pass a slot straight from TeamSlot, so unlike the listed rows they ignore the
  // controller and hide nobody.
  return HasHeadset(party, TeamSlot(party, team, position));
}
bool Party_IsTeamMemberTalking(const PartyData* party, int, int team, int position) {
  return Talking(party, TeamSlot(party, team, position));
}
bool Party_IsTeamMemberMuted(const PartyData* party, int, int team, int position) {
  return Muted(party, TeamSlot(party, team, position));
}
bool Party_IsTeamMemberBlocked(const PartyData* party, int, int team, int position) {
  return Blocked(party, TeamSlot(party, team, position));
}
void Party_ToggleTeamMemberMute(PartyData* party, int, int team, int position) {
  ToggleMute(party, TeamSlot(party, team, position));
}

bool Party_HasVotePassed() {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  return Party_IsInUse(lobby) && Party_GetVotePassed(lobby);
}
bool Party_HasPartyCastVote() {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  // A local vote of 0 means none has been cast.
  return Party_IsActive(lobby) && Party_GetLocalVote(lobby) != 0;
}

int Party_GetSearchState() {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  // State 0 is no search to show: the lobby is out of use, or it holds more present members than
  // the private party and so has been filled from outside.
  if (!Party_IsInUse(lobby) || Party_CountPresentMembers(lobby) > Party_CountPresentMembers(PrivateParty())) return 0;
  const MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
  const int32_t since = static_cast<int32_t>(Sys_GetTimeMs() - mm->searchStartTime);
  // State 2 is searching. It also covers a machine that is not hosting and the first 1500 ms after
  // a search began, so a search that ends at once does not flash the text for no results: 1499 ms
  // still gives 2.
  if (!Party_IsHosting(lobby) || mm->searchActive || since < PARTY_SEARCH_SETTLE_MS) return 2;
  for (int i = 0; i < Matchmaking_GetResultCount(); i++) {
    // One record that is not free is enough for state 3, results being worked through; with none
    // the search has come up empty and the answer is 1.
    if (Matchmaking_GetRecord(i)->state != MATCHMAKING_RECORD_FREE) return 3;
  }
  return 1;
}

const char* Party_GetSearchStatusText() {
  // Indexed by the stage from 0 to 5: before the first step and after the last the general
  // searching text shows, with the numbered stages between.
  static const char* const stageKeys[PARTY_SEARCH_STAGES + 1] = {
      "MENU_SEARCHING_FOR_LOBBY",    "MENU_PING_TIME_LINE_STAGE_1", "MENU_PING_TIME_LINE_STAGE_2",
      "MENU_PING_TIME_LINE_STAGE_3", "MENU_PING_TIME_LINE_STAGE_4", "MENU_SEARCHING_FOR_LOBBY"};
  switch (Party_GetSearchState()) {
    case 1: return Loc_TranslateOrCopy("MENU_NOSEARCHRESULTS");
    case 2: {
      const int stage = SearchStage();
      // A timeline may have more steps than there are texts, so later stages stay on the last
      // entry.
      return Loc_TranslateOrCopy(stageKeys[stage > PARTY_SEARCH_STAGES ? PARTY_SEARCH_STAGES : stage]);
    }
    case 3: {
      char counts[24];
      // Answered probes stand before the total, so 3 of 10 results read 3/10.
      snprintf(counts, sizeof(counts), "%u/%d", Matchmaking_GetQosResultCount(), Matchmaking_GetResultCount());
      return Loc_FormatWithString(Loc_TranslateOrCopy("MENU_SEARCHRESULTCOUNT"), counts);
    }
    default: return "";
  }
}
