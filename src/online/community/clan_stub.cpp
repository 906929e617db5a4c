#include <cstring>

#include "core/text/q_string.h"
#include "online/community/clan.h"

namespace {

struct ClanStandIn {
  ClanRecord records[CLAN_CONTROLLERS];
  ClanRecord remote;
  ClanRecord none;  // what a controller outside the range reads; refilled on every read
  ClanProposals proposals[CLAN_CONTROLLERS];
  ClanProposals noProposals;
  ClanRequestForTest request;
};
ClanStandIn s_clan;

void Start(int operation, int controller, int argument) {
  s_clan.request = {};
  s_clan.request.operation = operation;
  s_clan.request.controller = controller;
  s_clan.request.argument = argument;
}

}  // namespace

// Not built yet: the user belongs to no clan.
uint64_t Clan_GetClanId(int controller) { return Clan_GetRecord(controller)->clanId; }
int Clan_GetWarsNodeValue(int, const char*, int) { return 0; }

// Not built yet: no clan service; the records hold what tests fill (zeros: no clan).
ClanRecord* Clan_GetRecord(int controller) {
  if (controller >= 0 && controller < CLAN_CONTROLLERS) return &s_clan.records[controller];
  s_clan.none = {};
  return &s_clan.none;
}
ClanRecord* Clan_GetRemoteRecord() { return &s_clan.remote; }
ClanProposals* Clan_GetProposals(int controller) {
  if (controller >= 0 && controller < CLAN_CONTROLLERS) return &s_clan.proposals[controller];
  s_clan.noProposals = {};
  return &s_clan.noProposals;
}

// Not built yet: the create prompt is only remembered.
void Clan_PromptCreate(int controller) { Start(1, controller, 0); }
void Clan_NoteProfileRequestForTest(int controller, const char* text, const char* tag, const char* motto,
                                    int background, int emblem) {
  Start(11, controller, 0);
  ClanRequestForTest& q = s_clan.request;
  q.hasText = text != nullptr;
  q.hasTag = tag != nullptr;
  q.hasMotto = motto != nullptr;
  if (text) I_strncpy(q.text, text, sizeof(q.text));
  if (tag) I_strncpy(q.tag, tag, sizeof(q.tag));
  if (motto) I_strncpy(q.motto, motto, sizeof(q.motto));
  q.background = background;
  q.emblem = emblem;
}

void Clan_NoteRequestForTest(int operation, int controller, int argument) { Start(operation, controller, argument); }
ClanRequestForTest* Clan_GetLastRequestForTest() { return &s_clan.request; }
void Clan_ResetForTest() {
  for (ClanRecord& r : s_clan.records) r = {};
  for (ClanProposals& p : s_clan.proposals) p = {};
  s_clan.remote = {};
  Clan_SetDownloadingForTest(false, false);
  s_clan.request = {};
}
