// What a clan record shows: the values derived from it, its node bonuses through the node
// table, its leader and highlights through the member profiles, and the controller's proposals.
// Records come from the clan service's web answers, so every text is read within its field and
// cleaned of colour codes, and every count is bounded by its array.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/clan.h"
#include "online/community/clan_tags.h"
#include "online/community/publisher_variables.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_service.h"

namespace {

constexpr const char* CLAN_NO_CLAN_KEY = "MENU_NO_CLAN_HEADER";

// Buffers behind the returned texts, shared by all controllers. A returned pointer stays valid,
// but its text changes with the next call that fills the same buffer, so a caller that needs two
// such texts must copy the first.
struct ClanRecordGlobals {
  char name[CLAN_NAME_SIZE];
  char motto[CLAN_MOTTO_SIZE];
  char tag[CLAN_TAG_SIZE];
  char bonusName[256];
  char proposalText[CLAN_PROPOSAL_SENDER_NAME_SIZE + CLAN_PROPOSAL_CLAN_NAME_SIZE];
  ClanMemberProfile profile;
};
ClanRecordGlobals s_clanRecord;

// Counts are unsigned here, so the upper bound is the one test needed before a count limits a
// loop.
int BoundedCount(uint32_t count) { return count > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(count); }

// A key without a translation is shown as itself, so callers never get null.
const char* Translation(const char* key) {
  const char* text = Loc_Translate(key);
  return text ? text : key;
}

const StringTable* NodeTable() {
  const StringTable* table = nullptr;
  StringTable_GetAsset(CLAN_NODE_TABLE, &table);
  return table;
}

bool IsReady(const ClanRecord* r) { return r->dataState == CLAN_STATE_READY; }

bool HasName(const ClanRecord* r) { return r->name[0] != '\0'; }

// Members and highlights name an account, and this finds its profile by id, not by position. Id 0
// marks an empty entry and finds nothing.
const ClanMemberProfile* FindProfile(const ClanRecord* r, uint64_t accountId) {
  if (accountId == 0) return nullptr;
  const int count = BoundedCount(r->profileCount);
  for (int i = 0; i < count; i++) {
    if (r->profiles[i].accountId == accountId) return &r->profiles[i];
  }
  return nullptr;
}

// Writes the output in both cases, zeroed when there is no profile, so the name and id getters can
// ignore the result and still read an empty name or 0.
bool CopyProfile(const ClanMemberProfile* p, ClanMemberProfile* out) {
  if (!p) {
    *out = {};
    return false;
  }
  out->accountId = p->accountId;
  out->playerId = p->playerId;
  Clan_CopyText(p->name, sizeof(p->name), out->name, sizeof(out->name));
  return true;
}

}  // namespace

// Reads at most fieldSize bytes, so a field without a terminator is fine, and always terminates
// the output. A size of 0 or less writes nothing.
void Clan_CopyText(const char* field, int fieldSize, char* out, int size) {
  if (size <= 0) return;
  int n = 0;
  for (int i = 0; i < fieldSize && field[i] != '\0' && n < size - 1; i++) {
    // A colour code takes two bytes, and both are skipped. The bound keeps the test from reading
    // past a field whose last byte could begin a code.
    if (i + 1 < fieldSize && I_IsColorString(&field[i])) {
      i++;
      continue;
    }
    // Control bytes (the text markers among them) never reach the scripts.
    if (static_cast<unsigned char>(field[i]) < 32 || field[i] == 127) continue;
    out[n++] = field[i];
  }
  // A cut must not leave half of a UTF-8 character.
  int start = n;
  while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) start--;
  // Example: "ab" followed by the two bytes C3 A9 into a size of 4 leaves a, b and C3. The lead
  // byte C3 needs 2 bytes but only 1 is there, so n goes back to 2 and the result is "ab".
  if (start > 0 && static_cast<unsigned char>(out[start - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(out[start - 1]);
    const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (n - (start - 1) < need) n = start - 1;
  }
  out[n] = '\0';
}

// A clan that has members but no experience yet shows level 1, whatever level was stored.
int Clan_GetLevel(const ClanRecord* r) { return r->memberCount != 0 && r->xp == 0 ? 1 : r->level; }

// The 750 is used only when members exist and both experience values are 0; a stored non-zero
// value wins.
uint32_t Clan_GetXPToNext(const ClanRecord* r) {
  return r->memberCount != 0 && r->xp == 0 && r->xpToNext == 0 ? 750 : r->xpToNext;
}

// The stored progress is a percentage, so 45 becomes 0.45; 100 or more is read by Clan_IsMaxLevel
// as the top level.
float Clan_GetLevelProgress(const ClanRecord* r) { return static_cast<float>(r->levelProgress / 100.0); }
bool Clan_IsMaxLevel(const ClanRecord* r) { return r->levelProgress >= 100; }
int Clan_CountRewards(const ClanRecord* r) { return __builtin_popcountll(r->rewardMask); }

// Bit 26 is tested first, so a record with both bits set gets style 3, not 2.
int Clan_GetTagStyle(const ClanRecord* r) {
  if (r->rewardMask & (1ull << 26)) return 3;
  if (r->rewardMask & (1ull << 11)) return 2;
  return 1;
}

// Finds the n-th node that has a bonus, skipping the zeros without counting them. With bonuses 0,
// 5, 0, 10 and zeros after them, n = 0 gives node 1, n = 1 gives node 3 and n = 2 gives -1.
int Clan_GetBonusNode(const ClanRecord* r, int n) {
  if (n < 0) return -1;
  for (int node = 0; node < CLAN_NODE_COUNT; node++) {
    if (r->nodeBonus[node] == 0) continue;
    if (n-- == 0) return node;
  }
  return -1;
}

// Valid positions for the other bonus getters run from 0 to this count less one.
int Clan_GetBonusCount(const ClanRecord* r) {
  int count = 0;
  for (uint8_t v : r->nodeBonus) count += v > 0;
  return count;
}

int Clan_GetBonusValue(const ClanRecord* r, int n) {
  const int node = Clan_GetBonusNode(r, n);
  return node < 0 ? 0 : r->nodeBonus[node];
}

// Turns the position into a node, searches the first column for the node's number as text and
// translates the key in column 2. A position or node that is not found gives an empty name.
const char* Clan_GetBonusName(const ClanRecord* r, int n) {
  const int node = Clan_GetBonusNode(r, n);
  if (node < 0) return "";
  char number[16];
  snprintf(number, sizeof(number), "%d", node);
  const StringTable* table = NodeTable();
  const int row = StringTable_LookupRowNumInRange(table, 0, number, 0, CLAN_NODE_COUNT);
  if (row < 0) return "";
  I_strncpy(s_clanRecord.bonusName, Translation(StringTable_GetColumnValueForRow(table, row, 2)),
            sizeof(s_clanRecord.bonusName));
  return s_clanRecord.bonusName;
}

// The table row doubles as the index into nodeBonus, so the rows must stand in node order, and
// reading stops at CLAN_NODE_COUNT to stay within that array. A game type can have a row for each
// variant value; column 3 tells them apart and the first match wins. No match means no bonus.
int Clan_GetNodeBonus(const ClanRecord* r, const char* gameType, bool variant) {
  const StringTable* table = NodeTable();
  const int rows = StringTable_GetRowCount(table) < CLAN_NODE_COUNT ? StringTable_GetRowCount(table) : CLAN_NODE_COUNT;
  for (int row = 0; row < rows; row++) {
    if (strcmp(StringTable_GetColumnValueForRow(table, row, 1), gameType) != 0) continue;
    const bool set = atoi(StringTable_GetColumnValueForRow(table, row, 3)) == 1;
    if (set == variant) return r->nodeBonus[row];
  }
  return 0;
}

int Clan_GetPlaylistModifier(int controller, const char* gameType, bool variant) {
  return Clan_GetNodeBonus(Clan_GetRecord(controller), gameType, variant);
}

bool Clan_IsWarActive(const ClanRecord* r) { return r->warActive > 0; }

// The first member with the leader role decides. If that member has no profile the result is false
// and zeroed, and the search does not go on.
bool Clan_GetLeaderProfile(const ClanRecord* r, ClanMemberProfile* out) {
  const int count = r->memberListCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(r->memberListCount);
  for (int i = 0; i < count; i++) {
    if (r->members[i].role == CLAN_ROLE_LEADER) return CopyProfile(FindProfile(r, r->members[i].accountId), out);
  }
  *out = {};
  return false;
}

bool Clan_GetHighlightProfile(const ClanRecord* r, int which, ClanMemberProfile* out) {
  if (which < 0 || which >= CLAN_HIGHLIGHTS) {
    *out = {};
    return false;
  }
  return CopyProfile(FindProfile(r, r->highlights[which]), out);
}

// Uses the same profile buffer as Clan_GetLeaderName, so either call replaces the name the other
// returned.
const char* Clan_GetHighlightName(const ClanRecord* r, int which) {
  Clan_GetHighlightProfile(r, which, &s_clanRecord.profile);
  return s_clanRecord.profile.name;
}
// Works on a local profile, which leaves a name handed out earlier untouched. Gives 0 when there
// is no profile.
uint64_t Clan_GetHighlightId(const ClanRecord* r, int which) {
  ClanMemberProfile p;
  Clan_GetHighlightProfile(r, which, &p);
  return p.playerId;
}
const char* Clan_GetLeaderName(const ClanRecord* r) {
  Clan_GetLeaderProfile(r, &s_clanRecord.profile);
  return s_clanRecord.profile.name;
}
uint64_t Clan_GetLeaderId(const ClanRecord* r) {
  ClanMemberProfile p;
  Clan_GetLeaderProfile(r, &p);
  return p.playerId;
}

bool Clan_IsMember(int controller) { return Clan_GetRecord(controller)->clanId != 0; }

bool Clan_IsLeader(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  return r->clanId != 0 && r->ownRole == CLAN_ROLE_LEADER;
}

// The role counts only together with a clan id, so a leftover role without a clan gives no rights.
bool Clan_CanManage(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  return r->clanId != 0 && (r->ownRole == CLAN_ROLE_COLEADER || r->ownRole == CLAN_ROLE_LEADER);
}

bool Clan_CanAcceptInvites(int) { return true; }

// Reads 0 until the record is ready, even when a count is already stored in it.
uint32_t Clan_GetMemberCount(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  return IsReady(r) ? r->memberCount : 0;
}

uint64_t Clan_GetTokenCount(int controller) { return Clan_GetRecord(controller)->tokenCount; }
uint64_t Clan_GetRewardMask(int controller) { return Clan_GetRecord(controller)->rewardMask; }
uint32_t Clan_GetBackground(int controller) { return Clan_GetRecord(controller)->background; }

// A clan that is still being downloaded gives the same text as having no clan, because the name is
// shown only from a ready record.
const char* Clan_GetName(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  if (!HasName(r) || !IsReady(r)) return Loc_TranslateOrCopy(CLAN_NO_CLAN_KEY);
  Clan_CopyText(r->name, sizeof(r->name), s_clanRecord.name, sizeof(s_clanRecord.name));
  return s_clanRecord.name;
}

const char* Clan_GetMotto(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  if (!HasName(r) || !IsReady(r)) return Loc_TranslateOrCopy(CLAN_NO_CLAN_KEY);
  Clan_CopyText(r->motto, sizeof(r->motto), s_clanRecord.motto, sizeof(s_clanRecord.motto));
  return s_clanRecord.motto;
}

// Unlike the name and motto, the tag does not wait for the ready state, and without a clan it is
// empty instead of the no-clan text.
const char* Clan_GetTag(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  if (!HasName(r)) return "";
  Clan_CopyText(r->tag, sizeof(r->tag), s_clanRecord.tag, sizeof(s_clanRecord.tag));
  return s_clanRecord.tag;
}

// Bounded by the array, so it can serve as a loop limit for Clan_GetProposal.
// Clan_GetTotalProposalCount gives the service's total, which can be higher.
uint32_t Clan_GetProposalCount(int controller) {
  const uint32_t held = Clan_GetProposals(controller)->held;
  return held > CLAN_MAX_PROPOSALS ? CLAN_MAX_PROPOSALS : held;
}

uint32_t Clan_GetTotalProposalCount(int controller) { return Clan_GetProposals(controller)->received; }

// Never returns null: an index outside the array gives an empty proposal, so the name getters need
// no test.
const ClanProposal* Clan_GetProposal(int controller, int index) {
  static const ClanProposal kNone = {};
  if (index < 0 || index >= CLAN_MAX_PROPOSALS) return &kNone;
  return &Clan_GetProposals(controller)->proposals[index];
}

// The three proposal name getters write to one buffer, so each call overwrites the text of the one
// before.
const char* Clan_GetProposalClanName(int controller, int index) {
  const ClanProposal* p = Clan_GetProposal(controller, index);
  Clan_CopyText(p->clanName, sizeof(p->clanName), s_clanRecord.proposalText, CLAN_PROPOSAL_CLAN_NAME_SIZE);
  return s_clanRecord.proposalText;
}
const char* Clan_GetProposalLeaderName(int controller, int index) {
  const ClanProposal* p = Clan_GetProposal(controller, index);
  Clan_CopyText(p->leaderName, sizeof(p->leaderName), s_clanRecord.proposalText, CLAN_PROPOSAL_LEADER_NAME_SIZE);
  return s_clanRecord.proposalText;
}
const char* Clan_GetProposalSenderName(int controller, int index) {
  const ClanProposal* p = Clan_GetProposal(controller, index);
  Clan_CopyText(p->senderName, sizeof(p->senderName), s_clanRecord.proposalText, CLAN_PROPOSAL_SENDER_NAME_SIZE);
  return s_clanRecord.proposalText;
}

// Refused while the download runs, because the profiles that show who is already a member may not
// be there yet. A player whose platform id is among them cannot be invited again.
bool Clan_CanInvite(int controller, uint64_t playerId) {
  if (!Live_IsOnlineServiceConnected(controller) || !Live_IsUserOnline(controller)) return false;
  if (Clan_IsDownloading(controller) || !Clan_CanManage(controller)) return false;
  const ClanRecord* r = Clan_GetRecord(controller);
  const int count = BoundedCount(r->profileCount);
  for (int i = 0; i < count; i++) {
    if (r->profiles[i].playerId == playerId) return false;
  }
  return true;
}

// The setting is stored first, since the two calls after it are given only the controller and not
// the new value.
void Clan_SetUseTag(int controller, bool on) {
  GamerProfile_SetUseCobaltClanTag(controller, on);
  GamerProfile_ApplyViewportSettings(controller);
  GamerProfile_SaveSettings(controller);
}

int Clan_GetMemberTagMode(int controller) { return Clan_GetTagStyle(Clan_GetRecord(controller)); }

// The test for the publisher variables comes first, so the switch is not read before they have
// arrived.
bool Clan_IsAllowed(int controller) {
  return PublisherVariables_AreReady() && Dvar_GetIntByHash(CLAN_DVAR_ENABLED) != 0 && Live_IsUserOnline(controller);
}
