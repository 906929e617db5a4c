// The Clan rows of the player's own clan: switches, the profile, the proposals received and the
// management requests. The rows read the clan service's record or start one of its requests;
// they never wait. Texts reach the scripts cleaned and cut to their fields.

#include <cinttypes>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "core/config/dvar.h"
#include "online/community/clan.h"
#include "online/community/clan_member.h"
#include "online/community/friends_list.h"
#include "online/community/publisher_variables.h"
#include "online/community/recent_players.h"
#include "ui/lui/lui_clan.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"

namespace {

// Gives the rows here the same argument check as the clan war rows, so a bad call fails the same
// way in both sets.
int NumberArgs(lua_State* L, int count) { return LUI_ClanNumberArgs(L, count); }
int ControllerArg(lua_State* L) { return NumberArgs(L, 1); }

// The rows dereference the result without a null test, so Clan_GetRecord has to yield a record for
// whatever controller number the script passes.
const ClanRecord* Record(lua_State* L) { return Clan_GetRecord(ControllerArg(L)); }

// Switches and state.

int IsEnabled(lua_State* L) {
  // Until the publisher variables are ready the answer is false and the dvar is not read. No
  // argument is read or checked.
  return LUI_ReturnBool(L, PublisherVariables_AreReady() && Dvar_GetIntByHash(CLAN_DVAR_ENABLED) != 0);
}
int IsDownloadingData(lua_State* L) { return LUI_ReturnBool(L, Clan_IsDownloading(ControllerArg(L))); }
// The service call takes no controller, so unlike its neighbours this row accepts whatever
// arguments it is given.
int IsDownloadingRemoteData(lua_State* L) { return LUI_ReturnBool(L, Clan_IsDownloadingRemote()); }
int AlreadyMember(lua_State* L) { return LUI_ReturnBool(L, Clan_IsMember(ControllerArg(L))); }
int AmILeader(lua_State* L) { return LUI_ReturnBool(L, Clan_IsLeader(ControllerArg(L))); }
int CanAccessClanManage(lua_State* L) { return LUI_ReturnBool(L, Clan_CanManage(ControllerArg(L))); }
int CanAcceptInvites(lua_State* L) { return LUI_ReturnBool(L, Clan_CanAcceptInvites(ControllerArg(L))); }

// Profile.

int GetName(lua_State* L) { return LUI_ReturnString(L, Clan_GetName(ControllerArg(L))); }
int GetTag(lua_State* L) { return LUI_ReturnString(L, Clan_GetTag(ControllerArg(L))); }
int GetMotto(lua_State* L) { return LUI_ReturnString(L, Clan_GetMotto(ControllerArg(L))); }
int GetBackground(lua_State* L) {
  // A row returns the number of results Lua takes from the top of the stack, so each single push
  // is paired with a return of 1. The LUI_Return helpers do both in one call.
  LUI_PushUnsigned(L, Clan_GetBackground(ControllerArg(L)));
  return 1;
}
int GetLevel(lua_State* L) { return LUI_ReturnInt(L, Clan_GetLevel(Record(L))); }
int GetCurrentXP(lua_State* L) {
  LUI_PushUnsigned(L, Record(L)->xp);
  return 1;
}
int GetXPToNext(lua_State* L) {
  LUI_PushUnsigned(L, Clan_GetXPToNext(Record(L)));
  return 1;
}
int GetNextLevelProgress(lua_State* L) {
  LUI_PushFloat(L, Clan_GetLevelProgress(Record(L)));
  return 1;
}
int GetKDRatio(lua_State* L) {
  LUI_PushFloat(L, Record(L)->kdRatio);
  return 1;
}
int GetWinPercent(lua_State* L) {
  LUI_PushFloat(L, Record(L)->winPercent);
  return 1;
}
int GetMemberCount(lua_State* L) {
  LUI_PushUnsigned(L, Clan_GetMemberCount(ControllerArg(L)));
  return 1;
}
int GetRewardCount(lua_State* L) { return LUI_ReturnInt(L, Clan_CountRewards(Record(L))); }

int IsEntitlementUnlocked(lua_State* L) {
  const int controller = NumberArgs(L, 2);
  // Keeps the shift count within 0..63 whatever number the script passes: 5 stays 5, 64 wraps to
  // bit 0 and -1 becomes bit 63.
  const uint32_t bit = static_cast<uint32_t>(LUI_ToIntArg(L, 2)) & 63;
  return LUI_ReturnBool(L, (Clan_GetRewardMask(controller) >> bit) & 1);
}

// The count goes out as text because a Lua number held as floating point cannot represent every
// 64-bit value exactly.
int GetTokenCountAsString(lua_State* L) {
  char text[17];  // at most 16 digits
  snprintf(text, sizeof(text), "%" PRIu64, Clan_GetTokenCount(ControllerArg(L)));
  return LUI_ReturnString(L, text);
}

// Uses the same builder as the viewed clan's info row, so a field added there reaches the scripts
// for both clans.
int GetClanInfo(lua_State* L) {
  ClanInfo_PushTable(L, Record(L));
  return 1;
}

// Proposals. The index is the scripts'; one outside 0..9 reads the empty proposal and starts
// nothing.

bool IsProposalIndex(int index) { return index >= 0 && index < CLAN_MAX_PROPOSALS; }

// Both outputs are optional. Rows that need only the record use the returned pointer, and rows
// that hand the pair on to the service ask for the controller and the index. The index is passed
// on without a range test and the readers dereference the result directly, so they depend on
// Clan_GetProposal giving the empty proposal for an index such as 10 or -1.
const ClanProposal* ProposalArgs(lua_State* L, int* controller = nullptr, int* index = nullptr) {
  const int c = NumberArgs(L, 2);
  const int i = LUI_ToIntArg(L, 2);
  if (controller) *controller = c;
  if (index) *index = i;
  return Clan_GetProposal(c, i);
}

int GetNumProposals(lua_State* L) {
  LUI_PushUnsigned(L, Clan_GetProposalCount(ControllerArg(L)));
  return 1;
}
int GetTotalNumProposals(lua_State* L) {
  LUI_PushUnsigned(L, Clan_GetTotalProposalCount(ControllerArg(L)));
  return 1;
}
int GetProposalClanName(lua_State* L) {
  int c = 0, i = 0;
  // Called for its argument checks and the two numbers. The name is then fetched by controller and
  // index instead of being read from the raw record.
  ProposalArgs(L, &c, &i);
  return LUI_ReturnString(L, Clan_GetProposalClanName(c, i));
}
int GetProposalClanLeaderName(lua_State* L) {
  // The arguments are still checked, so a malformed call fails as it does in the other proposal
  // rows, although the result is the empty text for every proposal. The leaderName field of
  // GetProposalInfo carries the leader's name.
  ProposalArgs(L);
  return LUI_ReturnString(L, "");
}
int GetProposalClanLevel(lua_State* L) { return LUI_ReturnInt(L, ProposalArgs(L)->level); }
int GetProposalClanKD(lua_State* L) {
  LUI_PushFloat(L, ProposalArgs(L)->kdRatio);
  return 1;
}
int GetProposalClanMemberCount(lua_State* L) { return LUI_ReturnInt(L, ProposalArgs(L)->memberCount); }

int GetProposalInfo(lua_State* L) {
  int c = 0, i = 0;
  const ClanProposal* p = ProposalArgs(L, &c, &i);
  // Reserves room for the eleven named fields below. The size is only a hint to Lua, so a wrong
  // number costs a resize and not a field. The table must stay on top of the stack until the
  // return, since the setters work on it there.
  lua_createtable(L, 0, 11);
  // Texts come from the service by controller and index, numbers straight from the record. Both
  // use the same c and i, so all fields describe one proposal.
  LUI_SetFieldString("senderName", Clan_GetProposalSenderName(c, i), L);
  LUI_SetFieldInt("senderRank", p->senderRank, L);
  LUI_SetFieldString("clanName", Clan_GetProposalClanName(c, i), L);
  LUI_SetFieldInt("level", p->level, L);
  LUI_SetFieldString("leaderName", Clan_GetProposalLeaderName(c, i), L);
  LUI_SetFieldFloat("kd", p->kdRatio, L);
  LUI_SetFieldFloat("winPercent", p->winPercent, L);
  LUI_SetFieldInt("hoursPlayed", p->hoursPlayed, L);
  LUI_SetFieldInt("memberCount", p->memberCount, L);
  LUI_SetFieldInt("warsWon", p->warsWon, L);
  LUI_SetFieldInt("totalCP", p->totalCP, L);
  return 1;
}

int AcceptClanProposal(lua_State* L) {
  int c = 0, i = 0;
  ProposalArgs(L, &c, &i);
  // An index such as -1 or 10 passes the argument check, which looks only at the type, so the
  // range is tested before a request is started. The script gets no result either way.
  if (IsProposalIndex(i)) Clan_AcceptProposal(c, i);
  return 0;
}
int DeclineClanProposal(lua_State* L) {
  int c = 0, i = 0;
  ProposalArgs(L, &c, &i);
  if (IsProposalIndex(i)) Clan_DeclineProposal(c, i);
  return 0;
}

// Management.

int Create(lua_State* L) {
  Clan_PromptCreate(ControllerArg(L));
  return 0;
}
int CanISendInviteToFriend(lua_State* L) {
  const int c = NumberArgs(L, 2);
  // The selection must come before the question, because the id asked about is the one just
  // selected. As a side effect, asking moves the selection of this controller's friends list.
  FriendsList_Select(c, LUI_ToIntArg(L, 2));
  return LUI_ReturnBool(L, Clan_CanInvite(c, FriendsList_GetSelectedId(c)));
}
int InviteFriendToClan(lua_State* L) {
  const int c = ControllerArg(L);
  // The friend is not an argument: the id comes from the stored entry, while
  // CanISendInviteToFriend reads the selected one. The two getters are not interchangeable.
  Clan_Invite(c, FriendsList_GetStoredId(c));
  return 0;
}
int CanISendInviteToRecentPlayer(lua_State* L) {
  const int c = NumberArgs(L, 2);
  // Works as the friend row does, but on the selection of the recent players list, which has its
  // own selected and stored ids.
  RecentPlayers_Select(c, LUI_ToIntArg(L, 2));
  return LUI_ReturnBool(L, Clan_CanInvite(c, RecentPlayers_GetSelectedId(c)));
}
int InviteRecentPlayerToClan(lua_State* L) {
  const int c = ControllerArg(L);
  Clan_Invite(c, RecentPlayers_GetStoredId(c));
  return 0;
}
int KickMemberFromClan(lua_State* L) {
  // The script names only the controller. The member acted on is the one the service has stored,
  // so it has to be chosen before this row or the two role rows are called.
  Clan_KickStoredMember(ControllerArg(L));
  return 0;
}
int SetToCoLeader(lua_State* L) {
  Clan_SetStoredMemberRole(ControllerArg(L), CLAN_ROLE_COLEADER);
  return 0;
}
int SetToClanMember(lua_State* L) {
  Clan_SetStoredMemberRole(ControllerArg(L), CLAN_ROLE_MEMBER);
  return 0;
}
int TransferLeadership(lua_State* L) {
  Clan_TransferLeadership(ControllerArg(L));
  return 0;
}
int LeaveClan(lua_State* L) {
  Clan_Leave(ControllerArg(L));
  return 0;
}
int SetTag(lua_State* L) {
  const int c = NumberArgs(L, 2);
  // The second number is a switch and not a tag: 0 turns the use of the tag off, any other value
  // turns it on. The tag's text is changed through SavePublicProfile.
  Clan_SetUseTag(c, LUI_ToIntArg(L, 2) != 0);
  return 0;
}

// A string, a number (as its text) or nil (null); anything else is the argument error.
const char* OptionalTextArg(lua_State* L, int index) {
  // The nil test has to come first, because the string check would turn nil into an argument
  // error.
  if (lua_isnil(L, index)) return nullptr;
  LUI_CheckStringArg(L, index);
  return LUI_ToStringArg(L, index);
}

// The arguments are checked one by one because the shared helper would demand five numbers.
// Exactly five must be passed, so a script writes nil for each field it does not supply. For
// example (0, nil, "ABC", nil, nil) ends in Clan_SaveProfile(0, nullptr, "ABC", nullptr, -1, -1).
int SavePublicProfile(lua_State* L) {
  LUI_CheckArgCount(L, 5);
  LUI_CheckNumberArg(L, 1);
  const int c = LUI_ToIntArg(L, 1);
  const char* text = OptionalTextArg(L, 2);
  const char* tag = OptionalTextArg(L, 3);
  const char* motto = OptionalTextArg(L, 4);
  // -1 means that no background was supplied, as null does for the texts.
  int background = -1;
  if (!lua_isnil(L, 5)) {
    LUI_CheckNumberArg(L, 5);
    background = LUI_ToIntArg(L, 5);
  }
  // The final -1 fills the emblem parameter, which SavePlayerEmblemToClan alone supplies.
  Clan_SaveProfile(c, text, tag, motto, background, -1);
  return 0;
}

int SavePlayerEmblemToClan(lua_State* L) {
  const int c = NumberArgs(L, 2);
  // The counterpart of SavePublicProfile: the emblem is the one value supplied, and the nulls and
  // the -1 mark the rest as not given.
  Clan_SaveProfile(c, nullptr, nullptr, nullptr, -1, LUI_ToIntArg(L, 2));
  return 0;
}

// Pairs each name the scripts call with its function. New rows go above the row of nulls, which
// ends the list. AmILeader also answers CanIKickMember and CanIChangeMemberStatus, so changing it
// changes all three. Questions without an implementation push false, so that the script still
// receives a value, while the action InviteLivePartyToClan returns nothing.
constexpr LUILibraryRow kClanRows[] = {
    {"IsEnabled", IsEnabled},
    {"IsDownloadingData", IsDownloadingData},
    {"IsDownloadingRemoteData", IsDownloadingRemoteData},
    {"AlreadyMember", AlreadyMember},
    {"AmILeader", AmILeader},
    {"CanIKickMember", AmILeader},
    {"CanIChangeMemberStatus", AmILeader},
    {"CanAccessClanManage", CanAccessClanManage},
    {"CanAcceptInvites", CanAcceptInvites},
    {"CanIUploadEmblemToClan", LUI_Stub_PushFalse},
    {"GetName", GetName},
    {"GetTag", GetTag},
    {"GetMotto", GetMotto},
    {"GetBackground", GetBackground},
    {"GetLevel", GetLevel},
    {"GetCurrentXP", GetCurrentXP},
    {"GetXPToNext", GetXPToNext},
    {"GetNextLevelProgress", GetNextLevelProgress},
    {"GetKDRatio", GetKDRatio},
    {"GetWinPercent", GetWinPercent},
    {"GetMemberCount", GetMemberCount},
    {"GetRewardCount", GetRewardCount},
    {"IsEntitlementUnlocked", IsEntitlementUnlocked},
    {"GetTokenCountAsString", GetTokenCountAsString},
    {"GetClanInfo", GetClanInfo},
    {"GetNumProposals", GetNumProposals},
    {"GetTotalNumProposals", GetTotalNumProposals},
    {"GetProposalClanName", GetProposalClanName},
    {"GetProposalClanLeaderName", GetProposalClanLeaderName},
    {"GetProposalClanLevel", GetProposalClanLevel},
    {"GetProposalClanKD", GetProposalClanKD},
    {"GetProposalClanMemberCount", GetProposalClanMemberCount},
    {"GetProposalInfo", GetProposalInfo},
    {"AcceptClanProposal", AcceptClanProposal},
    {"DeclineClanProposal", DeclineClanProposal},
    {"Create", Create},
    {"CanISendInviteToFriend", CanISendInviteToFriend},
    {"InviteFriendToClan", InviteFriendToClan},
    {"CanISendInviteToRecentPlayer", CanISendInviteToRecentPlayer},
    {"InviteRecentPlayerToClan", InviteRecentPlayerToClan},
    {"CanISendInviteToLiveParty", LUI_Stub_PushFalse},
    {"InviteLivePartyToClan", LUI_Stub_NoResults},
    {"KickMemberFromClan", KickMemberFromClan},
    {"SetToCoLeader", SetToCoLeader},
    {"SetToClanMember", SetToClanMember},
    {"TransferLeadership", TransferLeadership},
    {"LeaveClan", LeaveClan},
    {"SetTag", SetTag},
    {"SavePublicProfile", SavePublicProfile},
    {"SavePlayerEmblemToClan", SavePlayerEmblemToClan},
    {nullptr, nullptr},
};

}  // namespace

// Clears the whole buffer first, so the early return for an empty tag already leaves "" in it.
void ClanInfo_FormatTag(const ClanRecord* r, char* out) {
  memset(out, 0, CLAN_STYLED_TAG_SIZE);
  char tag[CLAN_TAG_SIZE];
  Clan_CopyText(r->tag, sizeof(r->tag), tag, sizeof(tag));
  // Without this return an empty tag would come out as a bare "[]".
  if (tag[0] == '\0') return;
  const int style = Clan_GetTagStyle(r);
  // The ^3 and ^1 codes colour the tag and ^7 ends the colour before the closing bracket. With
  // style 2 the tag "ABCD" becomes "[^3ABCD^7]", 10 characters. A coloured frame adds 6 characters
  // and the plain one 2, so at most 9 characters of tag fit in the 15 when coloured.
  const char* frame = style == 2 ? "[^3%s^7]" : style == 3 ? "[^1%s^7]" : "[%s]";
  snprintf(out, CLAN_STYLED_TAG_SIZE, frame, tag);
}

// Takes any record, the player's own or the viewed one, and leaves exactly one new table on the
// stack. The record's raw texts are first copied into local buffers, bounded by the size of both
// source and target. Level, progress and reward count are derived by the service from the same
// record.
void ClanInfo_PushTable(lua_State* L, const ClanRecord* r) {
  char tag[CLAN_STYLED_TAG_SIZE];
  ClanInfo_FormatTag(r, tag);
  char name[CLAN_NAME_SIZE];
  Clan_CopyText(r->name, sizeof(r->name), name, sizeof(name));
  char motto[CLAN_MOTTO_SIZE];
  Clan_CopyText(r->motto, sizeof(r->motto), motto, sizeof(motto));
  lua_createtable(L, 0, 12);
  LUI_SetFieldString("clanName", name, L);
  LUI_SetFieldString("tag", tag, L);
  LUI_SetFieldInt("level", Clan_GetLevel(r), L);
  LUI_SetFieldInt("xp", static_cast<int>(r->xp), L);
  LUI_SetFieldInt("xpToNext", static_cast<int>(Clan_GetXPToNext(r)), L);
  LUI_SetFieldFloat("nextLevelProgress", Clan_GetLevelProgress(r), L);
  LUI_SetFieldString("motto", motto, L);
  LUI_SetFieldFloat("kdRatio", r->kdRatio, L);
  LUI_SetFieldFloat("winPercent", r->winPercent, L);
  LUI_SetFieldInt("memberCount", static_cast<int>(r->memberCount), L);
  LUI_SetFieldInt("rewardCount", Clan_CountRewards(r), L);
  LUI_SetFieldInt("background", static_cast<int>(r->background), L);
}

// The array has static storage, so the pointer stays valid for the whole run and is not the
// caller's to free.
const LUILibraryRow* LUI_GetClanRows() { return kClanRows; }

int LUI_ClanNumberArgs(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  // Lua stack positions start at 1, so a count of 3 checks positions 1, 2 and 3. Nothing is
  // converted until all have passed. The count must be at least 1, because position 1 is read
  // afterwards in every case.
  for (int i = 1; i <= count; i++) LUI_CheckNumberArg(L, i);
  return LUI_ToIntArg(L, 1);
}

// Both switches start at 0, so their rows answer false until something turns them on. IsEnabled
// looks its dvar up by hash and IsRemoteViewEnabled does the same, so hash and name must stay
// paired here.
void LUI_RegisterClanDvars() {
  Dvar_RegisterInt(CLAN_DVAR_ENABLED, "clan_enabled", 0, 0, 1, 0);
  Dvar_RegisterInt(CLAN_DVAR_REMOTE_VIEW, "clan_remoteViewEnabled", 0, 0, 1, 0);
}
