/*
 * Downloads the player's own clan in stages, with one task at a time for each controller.
 * Clan_Frame drives it: a frame starts the stage's task, later frames poll it, and a success
 * stores the result, moves to the next stage and publishes what is known so far to the record the
 * menus read. A failure keeps the stage and sets a later time for the next try. Once complete, it
 * rests until the refresh command finds a change marked and starts again from the memberships.
 * Everything lives in s_refresh, which Clan_Init must set up before the first frame.
 */
#include "online/community/clan_refresh.h"
#include "online/community/social_link.h"

#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/clan.h"
#include "online/community/clan_ops.h"
#include "online/community/clan_queries.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_user_storage.h"

namespace {

constexpr float CLAN_TASK_TIMEOUT_SECONDS = 20.0f;
constexpr uint32_t CLAN_ERROR_NO_SUCH_FILE = 1000;
// Fallbacks in milliseconds, passed along when the publisher variables are read.
constexpr int CLAN_DEFAULT_STEP = 1000;
constexpr int CLAN_DEFAULT_CAP = 30000;
constexpr int CLAN_DEFAULT_PROPOSALS_WAIT = 60000;
// The clan's files belong to the team and not to a player, so their owner is an account of this
// type with the team id.
constexpr char CLAN_TEAM_ACCOUNT_TYPE[] = "team";

// Back-off variables (step, cap) of the own stages 0..9.
struct StageBackoff {
  // These are hashes of publisher variables, not times; the values are read anew at each failure.
  uint32_t step, cap;
};
// Indexed by the stage number, so the pairs must stay in stage order, and a new own stage needs
// its pair at the same place.
constexpr StageBackoff kStageBackoff[CLAN_STAGE_PROPOSALS + 1] = {
    {0x5CE9A431, 0x6789C31D}, {0x9A597AFA, 0xFFC5AB06}, {0x01A4F82E, 0xF53A2BF2}, {0x01A4F82E, 0xF53A2BF2},
    {0x01A4F82E, 0xF53A2BF2}, {0x5ADA56DC, 0x3BB7DCA0}, {0x05BB854F, 0xA4FF0B63}, {0x8BEB271B, 0x59D13CB7},
    {0x6F9A5EB0, 0x89E05A8C}, {0x5CE9A431, 0x6789C31D},
};

struct ClanRefreshGlobals {
  ClanData data[CLAN_REFRESH_CONTROLLERS];
  ClanRefresh refresh[CLAN_REFRESH_CONTROLLERS];
  ClanProposalList proposals[CLAN_REFRESH_CONTROLLERS];
  // Set by the first successful membership answer. Until then Clan_MarkForRefresh ignores marks,
  // because the first download is still to come anyway.
  bool fetchedOnce[CLAN_REFRESH_CONTROLLERS];
  // A change was marked and a new download is due. It is cleared when the membership request is
  // prepared, so a mark set during a download survives it.
  bool refreshWanted[CLAN_REFRESH_CONTROLLERS];
  // The file download's result: its bytes go straight into the file buffer of the record.
  qvBlobResult file;
  RemoteClanView remote;
  qvBlobResult remoteFile;
  // Without this query the player counts as not in a game.
  bool (*inGame)() = nullptr;
  uint32_t (*clock)() = nullptr;
  ClanProfileHooks profile = {};
  bool commandsAdded = false;
};
ClanRefreshGlobals s_refresh;

// Signed, like nextAttemptTime, where a negative value means that no attempt may start.
int32_t Now() { return static_cast<int32_t>(s_refresh.clock ? s_refresh.clock() : Sys_GetTimeMs()); }

// Time 0 means at once and also forgets the failures so far; any other time leaves the retry count
// as it is.
void SetNextAttempt(ClanRefresh& r, int32_t time) {
  r.nextAttemptTime = time;
  if (time == 0) r.retryCount = 0;
}

bool InGame() { return s_refresh.inGame && s_refresh.inGame(); }

bool ValidController(int controller) { return controller >= 0 && controller < CLAN_REFRESH_CONTROLLERS; }

// The task a stage started: pending, or a failure that waits its back-off.
void Begin(ClanRefresh& r, qvReference<qvRemoteTask> task, const StageBackoff& backoff) {
  r.task = task;
  if (task && task->getStatus() == QV_TASK_PENDING) {
    task->setTimeout(CLAN_TASK_TIMEOUT_SECONDS);
    r.pending = 1;
    return;
  }
  // A null task, or one that is not pending right after its start, counts as a failed start.
  // Pending stays 0, so the same stage is started again after the back-off.
  r.task.reset();
  Clan_RetryBackoff(&r, backoff.step, backoff.cap);
}

// NoFile is kept apart from Failure because a clan may not have a file yet, and the download must
// then go on instead of trying forever.
enum class Outcome { Waiting, Success, NoFile, Failure };

// The outstanding task's outcome; a failure has run the back-off already, unless it was a
// missing team file, which is no error.
Outcome Poll(ClanRefresh& r, const StageBackoff& backoff) {
  qvRemoteTask* task = r.task.get();
  // Pending without a task, as after Clan_Shutdown: the flag is cleared so that the stage can
  // start again, and no back-off is added.
  if (!task) {
    r.pending = 0;
    return Outcome::Failure;
  }
  const uint32_t status = task->getStatus();
  if (status == QV_TASK_PENDING) return Outcome::Waiting;
  r.pending = 0;
  // The error code must be read before the reference is dropped, since that may free the task.
  const uint32_t error = task->getErrorCode();
  r.task.reset();
  // A task that is done but carries an error code is not a success; it falls through to the
  // back-off.
  if (status == QV_TASK_DONE && error == 0) return Outcome::Success;
  if (status == QV_TASK_FAILED && error == CLAN_ERROR_NO_SUCH_FILE) return Outcome::NoFile;
  Clan_RetryBackoff(&r, backoff.step, backoff.cap);
  return Outcome::Failure;
}

// Holds back new requests only: a task already running is still polled during a game. A negative
// time blocks until Clan_ScheduleFirstFetch or the start command sets another.
bool MayStart(const ClanRefresh& r) { return !InGame() && r.nextAttemptTime >= 0 && Now() > r.nextAttemptTime; }

qvReference<qvRemoteTask> FetchFile(int controller, const ClanData& data, const char* name, uint8_t* buffer,
                                    uint32_t size, qvBlobResult& result) {
  qvUserStorageService* storage = zqLobbyService_GetUserStorageService(controller, CLAN_TITLE_ID);
  if (!storage) return {};
  // The decoders are given the full buffer size and not the file's length, so bytes of an earlier,
  // longer file must not remain behind a shorter one.
  memset(buffer, 0, size);
  // The request ends in a later frame and is given the address of this result, so callers pass one
  // that outlives the call, not a local.
  result = qvBlobResult(buffer, size);
  qvReference<qvRemoteTask> task;
  storage->task12(task, name, qvAccountId(data.membership.teamId, CLAN_TEAM_ACCOUNT_TYPE), &result);
  return task;
}

void DecodeFile(ClanData& data, uint32_t stage) {
  if (stage == CLAN_STAGE_STATISTICS) Clan_ParseStats(data.statsFile, CLAN_STATS_FILE_SIZE, &data.stats);
  if (stage == CLAN_STAGE_CLAN_WARS) Clan_ParseClanWars(data.clanWarsFile, CLAN_WARS_FILE_SIZE, &data.clanWars);
  if (stage == CLAN_STAGE_TOKEN) Clan_ParseToken(data.tokenFile, CLAN_TOKEN_FILE_SIZE, &data.token);
}

// The request of an own stage; null when it cannot start (no service, no account).
qvReference<qvRemoteTask> StartOwnStage(int controller, uint32_t stage) {
  ClanData& data = s_refresh.data[controller];
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  qvAccountId account;
  const bool hasAccount = Wayfarer_GetVrxAccount(controller, &account);
  switch (stage) {
    case CLAN_STAGE_MEMBERSHIPS:
      // The account is tested before the reset, so the stored data stays when there is no account
      // to ask for.
      if (!hasAccount) return {};
      Clan_ResetData(&data);
      // Cleared here and not at the end: a change marked while this download runs may be too late
      // for it and must lead to another one.
      s_refresh.refreshWanted[controller] = false;
      return teams ? teams->getMemberships(account, 1, 0, &data.membership) : qvReference<qvRemoteTask>();
    case CLAN_STAGE_MEMBERS:
      return teams ? teams->getMembers(data.membership.teamId, 0, CLAN_DATA_MAX_MEMBERS, data.members)
                   : qvReference<qvRemoteTask>();
    case CLAN_STAGE_STATISTICS:
      return FetchFile(controller, data, "stats", data.statsFile, CLAN_STATS_FILE_SIZE, s_refresh.file);
    case CLAN_STAGE_CLAN_WARS:
      return FetchFile(controller, data, "clanwars", data.clanWarsFile, CLAN_WARS_FILE_SIZE, s_refresh.file);
    case CLAN_STAGE_TOKEN:
      if (!hasAccount) return {};
      return FetchFile(controller, data, "token", data.tokenFile, CLAN_TOKEN_FILE_SIZE, s_refresh.file);
    case CLAN_STAGE_PUBLIC_PROFILE:
      return teams ? teams->getTeamProfiles(&data.membership.teamId, 1, &data.profile) : qvReference<qvRemoteTask>();
    case CLAN_STAGE_PRIVATE_PROFILES:
      return teams ? teams->getMemberProfiles(data.membership.teamId, data.privateProfiles, CLAN_DATA_MAX_MEMBERS)
                   : qvReference<qvRemoteTask>();
    case CLAN_STAGE_OWN_PRIVATE_PROFILE: {
      // The index comes from Clan_FindOwnPrivateProfile and is -1 when no entry matched, so it is
      // checked before it picks a slot.
      if (!teams || data.ownPrivateProfile < 0 || data.ownPrivateProfile >= CLAN_DATA_MAX_MEMBERS) return {};
      PrivateTeamMemberProfile& own = data.privateProfiles[data.ownPrivateProfile];
      own.platformId = Live_GetXuid(controller);
      const char* name = Live_GetUserName(controller);
      I_strncpy(own.platformName, name ? name : "", sizeof(own.platformName));
      return teams->setMemberProfile(data.membership.teamId, &own);
    }
    case CLAN_STAGE_PROPOSALS: {
      ClanProposalList& list = s_refresh.proposals[controller];
      // The counts go to 0 before the array is handed to the request, so a record published
      // meanwhile shows no proposals instead of half-written ones.
      list.received = 0;
      list.total = 0;
      return teams ? teams->getProposals(CLAN_DATA_MAX_PROPOSALS, qvAccountId(), list.proposals)
                   : qvReference<qvRemoteTask>();
    }
    default:
      return {};
  }
}

// What the menus read of the clan follows each finished download.
void PublishRecord(int controller) {
  // Builds the record and the proposals from zero each time, so nothing of an earlier clan remains
  // in a field that has no new value.
  const ClanData& data = s_refresh.data[controller];
  ClanRecord* r = Clan_GetRecord(controller);
  *r = {};
  // The callers have already moved the stage on, so the record's state is the stage that comes
  // next, not the one just finished.
  r->dataState = static_cast<int32_t>(s_refresh.refresh[controller].stage);
  r->clanId = data.membership.teamId;
  I_strncpy(r->name, data.membership.name, sizeof(r->name));
  I_strncpy(r->tag, data.profile.tag, sizeof(r->tag));
  I_strncpy(r->motto, data.profile.motto, sizeof(r->motto));
  r->background = data.profile.background;
  r->ownRole = data.membership.value;
  r->level = data.stats.level;
  r->levelProgress = data.stats.progress;
  r->xp = data.stats.experience;
  r->xpToNext = data.stats.experienceToNext;
  r->kdRatio = data.stats.killDeathRatio;
  r->winPercent = data.stats.winPercent;
  // Bounded again by the record's own limit, which is separate from that of the downloaded data.
  const int count = data.memberCount < 0 ? 0 : data.memberCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : data.memberCount;
  r->memberCount = r->memberListCount = r->profileCount = static_cast<uint32_t>(count);
  // Members and private profiles are copied side by side, but entry i of one need not belong to
  // entry i of the other: sorting moves only the members. Readers must match them by account id,
  // as the record's getters do.
  for (int i = 0; i < count; i++) {
    r->members[i].accountId = data.members[i].accountId.id;
    r->members[i].role = data.members[i].value;
    r->profiles[i].accountId = data.privateProfiles[i].userId;
    r->profiles[i].playerId = data.privateProfiles[i].platformId;
    I_strncpy(r->profiles[i].name, data.privateProfiles[i].platformName, sizeof(r->profiles[i].name));
  }
  r->rewardMask = data.stats.rewardMask;
  r->tokenCount = data.token.count;
  r->clanPoints = data.clanWars.clanPoints;
  r->warWins = data.clanWars.secondValue;
  r->warPosition = data.clanWars.warPosition;
  r->heldNodeCount = data.clanWars.heldNodeCount;
  r->division = data.clanWars.division;
  r->warActive = data.clanWars.takingPart;
  r->activeTarget = data.clanWars.activeTarget;
  memcpy(r->nodeBonus, data.clanWars.nodeBonus, sizeof(r->nodeBonus));
  memcpy(r->highlights, data.stats.highlights, sizeof(r->highlights));

  const ClanProposalList& list = s_refresh.proposals[controller];
  ClanProposals* shown = Clan_GetProposals(controller);
  *shown = {};
  // The names shift here: held is the number that came with this answer, received the service's
  // total. Held may be larger than the shown array, which is why the loop below and
  // Clan_GetProposalCount have their own bound.
  shown->held = list.received;
  shown->received = list.total;
  for (uint32_t i = 0; i < list.received && i < CLAN_MAX_PROPOSALS; i++) {
    const ClanProposalResult& p = list.proposals[i];
    ClanProposal& q = shown->proposals[i];
    I_strncpy(q.clanName, p.secondName, sizeof(q.clanName));
    I_strncpy(q.leaderName, p.attachment.leaderName, sizeof(q.leaderName));
    I_strncpy(q.senderName, p.attachment.inviterName, sizeof(q.senderName));
    q.senderRank = static_cast<uint8_t>(p.attachment.inviterStatus);
    q.level = static_cast<uint8_t>(p.attachment.level);
    q.memberCount = static_cast<uint8_t>(p.attachment.memberCount);
    q.kdRatio = p.attachment.killDeathRatio;
    q.winPercent = p.attachment.winPercent;
    q.hoursPlayed = static_cast<int32_t>(p.attachment.statisticsValue);
    q.warsWon = static_cast<int32_t>(p.attachment.clanWarsValue);
    q.totalCP = static_cast<int32_t>(p.attachment.clanPoints);
  }
}

// Stores the answer of the stage in r.stage and picks the next one. The two counts come from the
// caller because the task is already released.
void OnOwnSuccess(int controller, ClanRefresh& r, uint32_t resultCount, uint32_t total) {
  ClanData& data = s_refresh.data[controller];
  switch (r.stage) {
    case CLAN_STAGE_MEMBERSHIPS:
      SetNextAttempt(r, 0);
      s_refresh.fetchedOnce[controller] = true;
      // Any count other than 1 is taken as having no clan: the data and the profile's clan are
      // cleared. The member, file and profile stages need a team id, so the download goes straight
      // to the proposals, which a player without a clan can still have.
      if (resultCount != 1) {
        Clan_ResetData(&data);
        if (s_refresh.profile.clearClan) s_refresh.profile.clearClan(controller);
        r.stage = CLAN_STAGE_PROPOSALS;
      } else {
        r.stage = CLAN_STAGE_MEMBERS;
      }
      break;
    case CLAN_STAGE_MEMBERS:
      data.memberCount = static_cast<int32_t>(resultCount > CLAN_DATA_MAX_MEMBERS ? CLAN_DATA_MAX_MEMBERS : resultCount);
      r.stage = CLAN_STAGE_STATISTICS;
      break;
    case CLAN_STAGE_STATISTICS:
    case CLAN_STAGE_CLAN_WARS:
    case CLAN_STAGE_TOKEN:
      // Decoding comes before the step to the next stage, because the stage number selects the
      // parser.
      DecodeFile(data, r.stage);
      r.stage++;
      break;
    case CLAN_STAGE_PUBLIC_PROFILE: {
      r.stage = CLAN_STAGE_PRIVATE_PROFILES;
      Clan_RenewProfileClanTag(controller);
      break;
    }
    case CLAN_STAGE_PRIVATE_PROFILES:
      SetNextAttempt(r, 0);
      // This decides whether the own profile is sent. Without a matching entry both the sending
      // and the notification stage are skipped, and firstSort is set here because the notification
      // stage would otherwise have done it.
      Clan_FindOwnPrivateProfile(controller);
      if (data.ownPrivateProfile >= 0) {
        r.stage = CLAN_STAGE_OWN_PRIVATE_PROFILE;
      } else {
        r.stage = CLAN_STAGE_PROPOSALS;
        data.firstSort = 1;
      }
      break;
    case CLAN_STAGE_OWN_PRIVATE_PROFILE:
      r.stage = CLAN_STAGE_MEMBER_NOTIFICATION;
      break;
    case CLAN_STAGE_PROPOSALS: {
      // Sets the earliest time of the next full download, not of a retry: the refresh command is
      // ignored until it has passed, 60000 ms with the fallback.
      SetNextAttempt(r, Now() + PublisherVariables_GetInt(CLAN_PV_PROPOSALS_WAIT, CLAN_DEFAULT_PROPOSALS_WAIT));
      ClanProposalList& list = s_refresh.proposals[controller];
      list.received = resultCount > CLAN_DATA_MAX_PROPOSALS ? CLAN_DATA_MAX_PROPOSALS : resultCount;
      list.total = total;
      r.stage = CLAN_STAGE_COMPLETE;
      // Sorting waits for the last stage, because the order depends on the platform ids and names
      // in the private profiles.
      Clan_SortMembers(controller, &data);
      // Each attachment is decoded before PublishRecord below, which copies the decoded values and
      // not the bytes.
      for (uint32_t i = 0; i < list.received; i++) {
        ClanProposalResult& p = list.proposals[i];
        Clan_ReadProposalAttachment(p.attachmentBytes, p.attachmentLength, &p.attachment);
      }
      break;
    }
    default:
      break;
  }
  PublishRecord(controller);
}

void OwnStageFrame(int controller) {
  ClanRefresh& r = s_refresh.refresh[controller];
  // Ends the frame once the download is complete, and also keeps the table lookup below within its
  // array.
  if (r.stage > CLAN_STAGE_PROPOSALS) return;
  const StageBackoff& backoff = kStageBackoff[r.stage];
  if (r.stage == CLAN_STAGE_MEMBER_NOTIFICATION) {
    // The members learn of the change through the clan's own notifications; nothing to send
    // without a messaging request for it.
    r.stage = CLAN_STAGE_PROPOSALS;
    // This stage sends nothing, so it also clears the retry count and lets the proposals start
    // without a wait.
    SetNextAttempt(r, 0);
    s_refresh.data[controller].firstSort = 1;
    return;
  }
  if (!r.pending) {
    if (!MayStart(r)) return;
    qvReference<qvRemoteTask> task = StartOwnStage(controller, r.stage);
    qvAccountId account;
    // Having no account is no failure: leaving here adds no retry, so the request starts soon
    // after the account appears. A null task for another reason goes on to Begin and waits its
    // back-off.
    if (!task && (r.stage == CLAN_STAGE_MEMBERSHIPS || r.stage == CLAN_STAGE_TOKEN) &&
        !Wayfarer_GetVrxAccount(controller, &account))
      return;  // no cross-platform account yet: nothing to ask
    Begin(r, task, backoff);
    return;
  }
  qvRemoteTask* task = r.task.get();
  // Both counts are read before Poll, which drops the task once it has ended.
  const uint32_t results = task ? task->getNumResults() : 0;
  const uint32_t total = task ? task->getTotalNumResults() : 0;
  switch (Poll(r, backoff)) {
    case Outcome::Waiting:
      return;
    case Outcome::Success:
      OnOwnSuccess(controller, r, results, total);
      return;
    case Outcome::NoFile:
      // The three file stages go on without their file and decode nothing. For a request that is
      // not a file download the same error is an ordinary failure.
      if (r.stage >= CLAN_STAGE_STATISTICS && r.stage <= CLAN_STAGE_TOKEN) {
        r.stage++;
        PublishRecord(controller);
      } else {
        Clan_RetryBackoff(&r, backoff.step, backoff.cap);
      }
      return;
    case Outcome::Failure:
      // The failed request may have left the member array partly written, so the list counts as
      // empty until a retry succeeds.
      if (r.stage == CLAN_STAGE_MEMBERS) s_refresh.data[controller].memberCount = 0;
      return;
  }
}

void Cmd_ClanRefresh() {
  ClanRefresh& r = s_refresh.refresh[0];
  // The command is dropped, not queued, unless all conditions hold: the last download is complete,
  // a change was marked, the wait has passed and no game is running. The mark itself stays for the
  // next try.
  if (r.stage != CLAN_STAGE_COMPLETE || !s_refresh.refreshWanted[0] || r.nextAttemptTime < 0 ||
      Now() <= r.nextAttemptTime || InGame())
    return;
  r.stage = CLAN_STAGE_MEMBERSHIPS;
  r.pending = 0;
}

void Cmd_StartClan() {
  ClanRefresh& r = s_refresh.refresh[0];
  // Acts only while the first fetch is held back by a negative time; at 0 or above, fetching is
  // already allowed.
  if (!PublisherVariables_GetInt(CLAN_DVAR_ENABLED, 0) || r.nextAttemptTime >= 0) return;
  Dvar_SetIntByHash(CLAN_PV_FIRST_FETCH_DELAY, nullptr, 0);
  SetNextAttempt(r, 0);
}

// The publisher variables arrived (their timers are re-armed).
void OnPublisherTimer(uint32_t hash, int) {
  // Any first-fetch time set earlier is replaced, now that the variable has its real value.
  if (hash == CLAN_PV_FIRST_FETCH_DELAY) Clan_ScheduleFirstFetch();
  if (hash == SOCIAL_PV_FIRST_CHECK) SocialLink_ScheduleFirstCheck(0);
}

}  // namespace

// The wait doubles with the failures. With step 1000 and cap 30000, failures 1 to 4 wait 2, 4, 8
// and 16 seconds, and the fifth would wait 32 but is cut to 30. The result is in milliseconds.
int32_t Clan_BackOffDelayMs(uint32_t retryCount, uint32_t stepVariable, uint32_t capVariable) {
  // Whole seconds only: a step under 1000 becomes 0 and each wait is then 1 second, while a cap
  // under 1000 becomes 0 and removes the wait.
  const int64_t s = PublisherVariables_GetInt(stepVariable, CLAN_DEFAULT_STEP) / 1000;
  const int64_t c = PublisherVariables_GetInt(capVariable, CLAN_DEFAULT_CAP) / 1000;
  const int64_t e = s * retryCount;
  // The exponent is held between 0 and 15, with a fixed 65536 above that, so a long run of
  // failures cannot shift past the width of the type.
  int64_t delay = e < 16 ? (int64_t(1) << (e < 0 ? 0 : e)) : 65536;
  if (delay > c) delay = c;
  return static_cast<int32_t>(delay * 1000);
}

void Clan_RetryBackoff(ClanRefresh* refresh, uint32_t stepVariable, uint32_t capVariable) {
  if (!refresh) return;
  // Counted before the delay is worked out, so the first failure already uses a retry count of 1.
  refresh->retryCount++;
  refresh->nextAttemptTime = static_cast<int32_t>(Now() + Clan_BackOffDelayMs(refresh->retryCount, stepVariable, capVariable));
}

void Clan_Init() {
  // Registered only when not found, so a second Clan_Init keeps the existing variables and their
  // values.
  if (!Dvar_FindByHash(CLAN_DVAR_REGISTERED_FLAG)) Dvar_RegisterBool(CLAN_DVAR_REGISTERED_FLAG, "clan_flag", false, 0);
  if (!Dvar_FindByHash(CLAN_DVAR_MESSAGE)) Dvar_RegisterString(CLAN_DVAR_MESSAGE, "clan_message", "", 0);
  // The command entries are static because their addresses are handed over, and the flag keeps
  // them from being added twice.
  if (!s_refresh.commandsAdded) {
    static CmdFunction refreshCommand, startCommand;
    Cmd_AddCommand("cobaltclan_refresh", Cmd_ClanRefresh, &refreshCommand);
    Cmd_AddCommand("startcobaltclan", Cmd_StartClan, &startCommand);
    s_refresh.commandsAdded = true;
  }
  PublisherVariables_SetSocialTimerHook(OnPublisherTimer);
  for (int c = 0; c < CLAN_REFRESH_CONTROLLERS; c++) {
    s_refresh.refresh[c].task.reset();
    s_refresh.refresh[c].stage = CLAN_STAGE_MEMBERSHIPS;
    s_refresh.refresh[c].pending = 0;
    // Lets the download start at once unless Clan_ScheduleFirstFetch sets a later or negative
    // time.
    SetNextAttempt(s_refresh.refresh[c], 0);
    s_refresh.fetchedOnce[c] = false;
    s_refresh.refreshWanted[c] = false;
    ClanRecord_Construct(&s_refresh.data[c]);
  }
  Clan_ResetOperation();
  ClanRecord_Construct(&s_refresh.remote.data);
  s_refresh.remote.refresh.task.reset();
  // Complete is the resting stage of the remote view; an earlier one would make
  // Clan_IsDownloadingRemote report a download that nobody asked for.
  s_refresh.remote.refresh.stage = CLAN_STAGE_COMPLETE;
  s_refresh.remote.refresh.pending = 0;
}

void Clan_Shutdown() {
  // Only the tasks are released; the stages stay as they are until Clan_Init sets them again.
  for (ClanRefresh& r : s_refresh.refresh) r.task.reset();
  Clan_ResetOperation();
  s_refresh.remote.refresh.task.reset();
  s_refresh.remote.refresh.stage = CLAN_STAGE_COMPLETE;
}

void Clan_ScheduleFirstFetch() {
  const int delay = PublisherVariables_GetInt(CLAN_PV_FIRST_FETCH_DELAY, 1000);
  // A negative variable is stored as it is: -1 blocks the download until the start command, while
  // 1000 allows it one second from now.
  for (ClanRefresh& r : s_refresh.refresh) SetNextAttempt(r, delay < 0 ? delay : Now() + delay);
}

void Clan_Frame(int controller) {
  if (!ValidController(controller)) return;
  if (!PublisherVariables_AreReady() || !PublisherVariables_GetInt(CLAN_DVAR_ENABLED, 0)) return;
  // The running clan operation gets its frame before the online test, so it is still served when
  // the connection is gone; only the download needs the connection.
  Clan_OperationFrame(controller);
  if (!Live_IsUserOnline(controller) || !Live_IsOnlineServiceConnected(controller)) return;
  OwnStageFrame(controller);
}

void Clan_MarkForRefresh(int controller) {
  if (ValidController(controller) && s_refresh.fetchedOnce[controller]) s_refresh.refreshWanted[controller] = true;
}

// Starts nothing by itself: it sets the mark, and the download begins when the refresh command
// next finds its conditions met.
void Clan_RequestRefresh(int controller) { Clan_MarkForRefresh(controller); }

void Clan_RequestRemoteClan(int controller, uint64_t playerId) {
  RemoteClanView& v = s_refresh.remote;
  // Asking again for the player already held changes nothing, so a repeated call does not restart
  // the request.
  if (!PublisherVariables_GetInt(CLAN_DVAR_REMOTE_VIEW, 0) || playerId == v.playerId) return;
  // The request for the previous player is cancelled before its reference is dropped, as nobody
  // will read its answer.
  if (v.refresh.task && v.refresh.task->getStatus() == QV_TASK_PENDING) v.refresh.task->setCancelled();
  v.refresh.task.reset();
  v.controller = controller;
  v.playerId = playerId;
  v.refresh.stage = CLAN_STAGE_LINKED_ACCOUNT;
  v.refresh.pending = 0;
}

// An entry is the player's own only if the account id, platform id and name all match, the name
// without regard to case. The index is set to -1 first, so each early return and a search without
// a match leave that value for OnOwnSuccess to test.
void Clan_FindOwnPrivateProfile(int controller) {
  if (!ValidController(controller)) return;
  ClanData& data = s_refresh.data[controller];
  data.ownPrivateProfile = -1;
  qvAccountId account;
  if (!Wayfarer_GetVrxAccount(controller, &account)) return;
  const uint64_t platformId = Live_GetXuid(controller);
  const char* name = Live_GetUserName(controller);
  for (int i = 0; i < CLAN_DATA_MAX_MEMBERS; i++) {
    const PrivateTeamMemberProfile& p = data.privateProfiles[i];
    if (p.userId == account.id && p.platformId == platformId && !I_stricmp(p.platformName, name ? name : "")) {
      data.ownPrivateProfile = i;
      return;
    }
  }
}

// Points into s_refresh, so the address stays the same while the contents change with each stage.
// A controller out of range gives null.
ClanData* Clan_GetData(int controller) { return ValidController(controller) ? &s_refresh.data[controller] : nullptr; }
ClanRefresh* Clan_GetRefresh(int controller) {
  return ValidController(controller) ? &s_refresh.refresh[controller] : nullptr;
}
RemoteClanView* Clan_GetRemoteView() { return &s_refresh.remote; }
ClanProposalList* Clan_GetProposalList(int controller) {
  return ValidController(controller) ? &s_refresh.proposals[controller] : nullptr;
}
void Clan_SetInGameQuery(bool (*inGame)()) { s_refresh.inGame = inGame; }
void Clan_SetClockForTest(uint32_t (*now)()) { s_refresh.clock = now; }
int32_t Clan_GetTimeMs() { return Now(); }
void Clan_SetProfileHooks(const ClanProfileHooks& hooks) { s_refresh.profile = hooks; }
void Clan_PublishRecord(int controller) {
  if (ValidController(controller)) PublishRecord(controller);
}

// Does nothing unless the hooks are set and the player has the clan tag switched on, so a refresh
// never switches it on by itself.
void Clan_RenewProfileClanTag(int controller) {
  const ClanProfileHooks& p = s_refresh.profile;
  if (!p.useClanTag || !p.useClanTag(controller)) return;
  if (p.setUseClanTag) p.setUseClanTag(controller, true);
  if (p.updateClan) p.updateClan(controller);
}
// From the stage that sends the own profile onward, the clan's data has arrived and counts as
// downloaded. Without an account the answer is false, although the stage still stands at the
// start.
bool Clan_IsDownloading(int controller) {
  qvAccountId account;
  return ValidController(controller) && Wayfarer_GetVrxAccount(controller, &account) &&
         s_refresh.refresh[controller].stage < CLAN_STAGE_OWN_PRIVATE_PROFILE;
}

bool Clan_IsDownloadingRemote() {
  const uint32_t stage = s_refresh.remote.refresh.stage;
  // The account lookup is tested by itself, so it counts as downloading whatever its place in the
  // order of the stages.
  return stage == CLAN_STAGE_LINKED_ACCOUNT || stage < CLAN_STAGE_OWN_PRIVATE_PROFILE;
}

void Clan_SetDownloadingForTest(bool own, bool remote) {
  qvAccountId account;
  if (own) {
    // Clan_IsDownloading is false without an account, so one is linked here when there is none;
    // setting the stage alone would not be enough.
    if (!Wayfarer_GetVrxAccount(0, &account)) {
      const qvAccountId linked(1, WAYFARER_VRX_PLATFORM);
      Wayfarer_SetLinkedAccountsForTest(&linked, 1);
    }
  }
  s_refresh.refresh[0].stage = own ? CLAN_STAGE_STATISTICS : CLAN_STAGE_COMPLETE;
  s_refresh.remote.refresh.stage = remote ? CLAN_STAGE_STATISTICS : CLAN_STAGE_COMPLETE;
}
