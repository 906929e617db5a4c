#pragma once
// The download of the player's own clan, stage by stage, one teams-service request at a time,
// with a growing wait after each failure; and the shorter download of a clan the player looks at.

#include <cstdint>

#include "online/community/clan_data.h"
#include "online/community/wayfarer.h"
#include "online/services/qv_remote_task.h"

constexpr int CLAN_REFRESH_CONTROLLERS = 1;  // only the first controller's clan is kept
// The web title under which the clan's team files are stored.
constexpr char CLAN_TITLE_ID[] = "q7mp-clans";

enum ClanRefreshStage : uint32_t {
  CLAN_STAGE_MEMBERSHIPS = 0,
  CLAN_STAGE_MEMBERS = 1,
  CLAN_STAGE_STATISTICS = 2,
  CLAN_STAGE_CLAN_WARS = 3,
  CLAN_STAGE_TOKEN = 4,
  CLAN_STAGE_PUBLIC_PROFILE = 5,
  CLAN_STAGE_PRIVATE_PROFILES = 6,
  CLAN_STAGE_OWN_PRIVATE_PROFILE = 7,
  CLAN_STAGE_MEMBER_NOTIFICATION = 8,
  CLAN_STAGE_PROPOSALS = 9,
  CLAN_STAGE_LINKED_ACCOUNT = 10,  // the remote view only
  CLAN_STAGE_COMPLETE = 11,
};

struct ClanRefresh {
  qvReference<qvRemoteTask> task;
  uint32_t stage;
  uint32_t pending;          // 1 while the task is outstanding
  int32_t nextAttemptTime;   // Sys_GetTimeMs milliseconds; negative: no download starts
  uint32_t retryCount;
};

struct RemoteClanView {
  ClanData data;
  ClanRefresh refresh;
  int32_t controller;
  uint64_t playerId;
  qvAccountId account;  // the looked-up cross-platform account of that player
  int32_t linkedCount;
  qvAccountId linked[WAYFARER_MAX_LINKED_ACCOUNTS];
};

// Back-off steps and caps of the stages (publisher variables, milliseconds).
constexpr uint32_t CLAN_PV_FIRST_FETCH_DELAY = 0x8F4BBF0F;
constexpr uint32_t CLAN_PV_PROPOSALS_WAIT = 0xC8C4F127;
constexpr uint32_t CLAN_PV_REMOTE_STEP = 0xE55D958E;
constexpr uint32_t CLAN_PV_REMOTE_CAP = 0x6049CF92;
constexpr uint32_t CLAN_DVAR_MESSAGE = 0xC7CA5135;
constexpr uint32_t CLAN_DVAR_REGISTERED_FLAG = 0x7E9DA0FB;

void Clan_Init();
void Clan_Shutdown();
// The publisher variables arrived: the first download waits their delay (a negative delay
// waits for "startcobaltclan").
void Clan_ScheduleFirstFetch();
// Once per online frame for the active controller.
void Clan_Frame(int controller);
// A team notification: the clan is fetched again at the next manual refresh.
void Clan_MarkForRefresh(int controller);
void Clan_RequestRemoteClan(int controller, uint64_t playerId);
// The wait after `retryCount` failures: min(2^(step s * retries), cap) s, never above 65536 s.
int32_t Clan_BackOffDelayMs(uint32_t retryCount, uint32_t stepVariable, uint32_t capVariable);
// Counts one more failure and sets the next attempt after that wait.
void Clan_RetryBackoff(ClanRefresh* refresh, uint32_t stepVariable, uint32_t capVariable);
// The index of the player's own private profile (-1 when none is his).
void Clan_FindOwnPrivateProfile(int controller);

// The controller's records (null out of range).
ClanData* Clan_GetData(int controller);
ClanRefresh* Clan_GetRefresh(int controller);
RemoteClanView* Clan_GetRemoteView();
// The proposals received at the last download, with their decoded attachments.
struct ClanProposalList {
  ClanProposalResult proposals[CLAN_DATA_MAX_PROPOSALS];
  uint32_t received;  // at most 10
  uint32_t total;     // as the service reports
};
ClanProposalList* Clan_GetProposalList(int controller);

// The player's profile settings that carry the clan (set by the engine; null parts do nothing).
struct ClanProfileHooks {
  void (*clearClan)(int controller);
  void (*updateClan)(int controller);  // the clan level and tag settings again
  int (*useClanTag)(int controller);
  void (*setUseClanTag)(int controller, bool on);
};
void Clan_SetProfileHooks(const ClanProfileHooks& hooks);

// What the menus read of the clan, from the controller's record.
void Clan_PublishRecord(int controller);
// With the clan tag in use: the profile's clan tag settings again.
void Clan_RenewProfileClanTag(int controller);

// The client's "in a game" test: no download starts in a match. Null: never in a game.
void Clan_SetInGameQuery(bool (*inGame)());
// The clock of the downloads and operations (Sys_GetTimeMs milliseconds).
int32_t Clan_GetTimeMs();
// Tests: the clock the stages read (null: Sys_GetTimeMs).
void Clan_SetClockForTest(uint32_t (*now)());
