#include "core/config/localize.h"
#include "online/community/clan.h"
#include "online/community/clan_members.h"

namespace {

struct ClanMembersStandIn {
  char name[CLAN_MEMBER_NAME_SIZE];
  ClanMembersReportForTest report;
};
ClanMembersStandIn s_members;

// The member profiles a record holds, bounded by its array whatever the service counted.
int ProfileCount(const ClanRecord* r) {
  return r->profileCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(r->profileCount);
}

const ClanMemberProfile* Selected(const ClanRecord* r) {
  const int i = r->memberSelected;
  return i >= 0 && i < ProfileCount(r) ? &r->profiles[i] : nullptr;
}

bool HasStored(int controller) { return Clan_GetRecord(controller)->storedMember != 0; }

}  // namespace

// Not built yet: the list is the clan record's member profiles, as a test filled them.
void ClanMembers_Select(int controller, int index) {
  ClanRecord* r = Clan_GetRecord(controller);
  if (index >= 0 && index < ProfileCount(r)) r->memberSelected = index;
}

void ClanMembers_StoreSelected(int controller) {
  ClanRecord* r = Clan_GetRecord(controller);
  if (const ClanMemberProfile* p = Selected(r)) r->storedMember = p->accountId;
}

const char* ClanMembers_GetSelectedName(int controller) {
  const ClanMemberProfile* p = Selected(Clan_GetRecord(controller));
  if (!p) return "";
  Clan_CopyText(p->name, sizeof(p->name), s_members.name, sizeof(s_members.name));
  return s_members.name;
}

uint64_t ClanMembers_GetSelectedPlayerId(int controller) {
  const ClanMemberProfile* p = Selected(Clan_GetRecord(controller));
  return p ? p->playerId : 0;
}

int ClanMembers_GetSelectedRole(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  const ClanMemberProfile* p = Selected(r);
  if (!p) return CLAN_ROLE_MEMBER;
  const int count = r->memberListCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(r->memberListCount);
  for (int i = 0; i < count; i++) {
    if (r->members[i].accountId == p->accountId) return r->members[i].role;
  }
  return CLAN_ROLE_MEMBER;
}

const char* ClanMembers_GetSelectedRoleText(int controller) {
  switch (ClanMembers_GetSelectedRole(controller)) {
    case CLAN_ROLE_COLEADER:
      return Loc_TranslateOrCopy("CLANS_STATUS_COLEADER");
    case CLAN_ROLE_LEADER:
      return Loc_TranslateOrCopy("CLANS_LEADER");
    default:
      return Loc_TranslateOrCopy("CLANS_STATUS_MEMBER");
  }
}

const char* ClanMembers_GetPresence(int, int) { return ""; }

int ClanMembers_CountWithPlatformId(int controller) {
  if (Clan_IsDownloading(controller)) return 0;
  const ClanRecord* r = Clan_GetRecord(controller);
  int count = 0;
  for (int i = 0; i < ProfileCount(r); i++) count += r->profiles[i].playerId != 0;
  return count;
}

bool ClanMembers_IsStoredMe(int) { return false; }
bool ClanMembers_IsStoredFriend(int) { return false; }
void ClanMembers_Invite(int) {}
void ClanMembers_Join(int) {}
void ClanMembers_RequestFriend(int) {}
void ClanMembers_Report(int controller, int reason) {
  if (!HasStored(controller)) return;
  s_members.report = {Clan_GetRecord(controller)->storedMember, reason};
}
void ClanMembers_ShowGamercard(int) {}

ClanMembersReportForTest* ClanMembers_GetReportForTest() { return &s_members.report; }
