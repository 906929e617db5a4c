/*
 * Keeps the current clan request in one shared state and drives the menus that show its progress
 * and result. The Clan_Start functions hand a task to Start, and Clan_OperationFrame, called
 * repeatedly, waits for it and then shows a failure, takes the next step or enters
 * CLAN_OP_FINISHING until the refreshed clan data is complete. Saving a profile is a chain: fetch
 * the profile, send an edited copy, then rename the clan if the edit holds a name. Because all
 * controllers share the state, op.controller records whose request it is, and only that
 * controller's frame handles the result.
 */
#include "online/community/clan_ops.h"

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "online/community/clan.h"
#include "online/community/clan_refresh.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_teams.h"

namespace {

constexpr float CLAN_OP_TIMEOUT_SECONDS = 20.0f;
constexpr int CLAN_DEFAULT_MIN_OPERATION_TIME = 2000;
constexpr uint32_t CLAN_ERROR_NAME_INVALID = 114;

struct ErrorKey {
  uint32_t error;
  const char* key;
};

// What each state shows when it fails; the first entry with error 0 is the key of any other code.
struct FailureTable {
  uint32_t state;
  // Unused slots are zero, so a null key ends the list. An entry with error 0 matches every code
  // and therefore has to stand last. The rename entry fills all six slots, which leaves its
  // general message to a separate constant.
  ErrorKey keys[6];
};
constexpr FailureTable kFailures[] = {
    {CLAN_OP_CREATE,
     {{CLAN_ERROR_NAME_INVALID, "MENU_CLAN_NAME_IS_INVALID"},
      {QV_TEAMNAME_ALREADY_EXISTS, "MENU_CLAN_NAME_EXISTS"},
      {QV_VULGAR_TEAM_NAME, "MENU_CLAN_NAME_IS_OFFENSIVE"},
      {QV_TEAMNAME_TOO_SHORT, "MENU_CLAN__NAME_IS_TOO_SHORT"},
      {0, "MENU_CLAN_CREATION_PROBLEM"}}},
    {CLAN_OP_ACCEPT,
     {{QV_MAX_TEAM_MEMBERSHIPS_LIMITED, "MENU_CLAN_ALREADY_IN_A_CLAN"},
      {QV_TEAM_FULL, "MENU_CLAN_IS_FULL"},
      {0, "MENU_CLAN_ACCEPT_INVITE_PROBLEM"}}},
    {CLAN_OP_DECLINE, {{0, "MENU_CLAN_DECLINE_INVITE_PROBLEM"}}},
    {CLAN_OP_KICK, {{0, "MENU_CLAN_KICK_PROBLEM"}}},
    {CLAN_OP_CHANGE_STATUS, {{0, "CLANS_POSITION_CHANGE_FAIL"}}},
    {CLAN_OP_LEAVE, {{0, "CLANS_LEAVE_FAIL"}}},
    {CLAN_OP_TRANSFER, {{0, "CLANS_TRANSFER_OWNER_FAIL"}}},
    {CLAN_OP_PROFILE_FETCH, {{0, "CLANS_ERROR_UPDATING"}}},
    {CLAN_OP_PROFILE_SEND, {{0, "CLANS_ERROR_UPDATING"}}},
    {CLAN_OP_RENAME,
     {{CLAN_ERROR_NAME_INVALID, "MENU_CLAN_NAME_IS_INVALID"},
      {QV_TEAMNAME_ALREADY_EXISTS, "MENU_CLAN_NAME_EXISTS"},
      {QV_MAX_TEAM_MEMBERSHIPS_LIMITED, "MENU_CLAN_CREATION_PROBLEM"},
      {QV_MAX_TEAM_OWNERSHIPS_LIMITED, "MENU_CLAN_CREATION_PROBLEM"},
      {QV_VULGAR_TEAM_NAME, "MENU_CLAN_NAME_IS_OFFENSIVE"},
      {QV_TEAMNAME_TOO_SHORT, "MENU_CLAN__NAME_IS_TOO_SHORT"}}},
};
// A rename's other codes.
constexpr char CLAN_RENAME_OTHER_KEY[] = "CLANS_ERROR_UPDATING";

struct SuccessKey {
  uint32_t state;
  const char* key;
};
// The profile steps and the rename are absent because they end through FinishWith with their own
// key.
constexpr SuccessKey kSuccesses[] = {
    {CLAN_OP_CREATE, "MENU_CLAN_CREATED"},
    {CLAN_OP_ACCEPT, "MENU_CLAN_CLAN_JOINED"},
    {CLAN_OP_DECLINE, "MENU_CLAN_DECLINED_INVITATION"},
    {CLAN_OP_KICK, "MENU_CLAN_MEMBER_KICKED"},
    {CLAN_OP_CHANGE_STATUS, "CLANS_POSITION_CHANGE_SUCCESS"},
    {CLAN_OP_LEAVE, "CLANS_LEAVE_SUCCESS"},
    {CLAN_OP_TRANSFER, "CLANS_TRANSFER_OWNER_SUCCESS"},
};

struct ClanOpGlobals {
  ClanOperation op = {{}, CLAN_OP_IDLE, -1, 0};
  // Outlives the call that filled it: the send, the local update and the rename read it in later
  // frames.
  ClanProfileEdit edit = {};
  // Held here and not on the stack, so the pointer given to setTeamProfile stays valid while the
  // task is pending.
  PublicTeamProfile sending;  // the edited copy of the downloaded profile
  ClanMenuHooks hooks = {};
  qvTeamInfo created;  // the create request's result, which nothing reads
};
ClanOpGlobals s_ops;

int32_t Now() { return Clan_GetTimeMs(); }

// Hooks are optional; without one the menu step is skipped and the operation itself goes on.
void OpenMenu(int controller, const char* menu) {
  if (s_ops.hooks.openMenu) s_ops.hooks.openMenu(controller, menu);
}
void LeaveMenu(int controller, const char* menu) {
  if (s_ops.hooks.leaveMenu) s_ops.hooks.leaveMenu(controller, menu);
}

void SetMessage(const char* key) { Dvar_SetStringByHash(CLAN_DVAR_MESSAGE, "clan_message", Loc_TranslateOrCopy(key)); }

// Ends an operation at once, with no refresh. The message is set before the menu opens, so the
// menu finds it in place. The state is not touched: callers have already made it idle.
void FinishWith(int controller, const char* key) {
  LeaveMenu(controller, CLAN_MENU_UPDATING);
  SetMessage(key);
  OpenMenu(controller, CLAN_MENU_FINISHED);
}

// Sets the message now but leaves the finished menu to Clan_OperationFrame, which opens it when
// the refresh reaches CLAN_STAGE_COMPLETE.
void SucceedWith(int controller, const char* key, uint32_t refreshStage) {
  SetMessage(key);
  s_ops.op.state = CLAN_OP_FINISHING;
  s_ops.op.controller = controller;
  if (ClanRefresh* r = Clan_GetRefresh(controller)) {
    // Restarts the refresh at the given stage. The old task, wait time and retry count are cleared
    // so that an earlier attempt cannot delay or cut short this one.
    r->stage = refreshStage;
    r->pending = 0;
    r->task.reset();
    r->nextAttemptTime = 0;
    r->retryCount = 0;
  }
}

// Picks the message for a failed state. For CLAN_OP_ACCEPT, QV_TEAM_FULL finds its own entry and
// an unlisted code falls to the closing entry. Error 0, used when a request did not start, selects
// the general message. A state without a table gets the creation message.
const char* FailureKey(uint32_t state, uint32_t error) {
  for (const FailureTable& t : kFailures) {
    if (t.state != state) continue;
    for (const ErrorKey& k : t.keys) {
      if (!k.key) break;
      if (k.error == 0 || k.error == error) return k.key;
    }
    if (state == CLAN_OP_RENAME) return CLAN_RENAME_OTHER_KEY;
  }
  return "MENU_CLAN_CREATION_PROBLEM";
}

const char* SuccessKeyOf(uint32_t state) {
  for (const SuccessKey& s : kSuccesses) {
    if (s.state == state) return s.key;
  }
  return "";
}

// Keeps a request that is pending as the running operation; false when it did not start.
bool Keep(int controller, uint32_t state, qvReference<qvRemoteTask> task) {
  // Stored before the check, so a caller that gets false still has to reset it.
  s_ops.op.task = task;
  // A task that has already ended counts as not started, whatever its result.
  if (!task || task->getStatus() != QV_TASK_PENDING) return false;
  task->setTimeout(CLAN_OP_TIMEOUT_SECONDS);
  s_ops.op.state = state;
  s_ops.op.controller = controller;
  // Keeps the updating menu up for a minimum time. With the default of 2000, a request started at
  // 10000 and done at 10300 is handled from 12000 on.
  s_ops.op.earliestCompletion =
      Now() + PublisherVariables_GetInt(CLAN_PV_MIN_OPERATION_TIME, CLAN_DEFAULT_MIN_OPERATION_TIME);
  return true;
}

// Keeps the started request, or shows the start-failure message.
void Start(int controller, uint32_t state, qvReference<qvRemoteTask> task) {
  if (Keep(controller, state, task)) {
    OpenMenu(controller, CLAN_MENU_UPDATING);
    return;
  }
  // Keep() leaves the rejected task in place, so it is released here.
  s_ops.op.task.reset();
  SetMessage(FailureKey(state, 0));
  OpenMenu(controller, CLAN_MENU_FINISHED);
  s_ops.op.state = CLAN_OP_IDLE;
}

uint64_t TeamId(int controller) {
  const ClanData* data = Clan_GetData(controller);
  return data ? data->membership.teamId : 0;
}

// The account of the member selected in the member list.
qvAccountId SelectedMember(int controller) {
  const uint64_t id = Clan_GetRecord(controller)->storedMember;
  if (const ClanData* data = Clan_GetData(controller)) {
    for (int i = 0; i < data->memberCount && i < CLAN_DATA_MAX_MEMBERS; i++) {
      // Prefers the account id held in the clan data, which is complete with its platform. Only an
      // id not found there is rebuilt below, with a fixed platform.
      if (data->members[i].accountId.id == id) return data->members[i].accountId;
    }
  }
  return qvAccountId(id, WAYFARER_VRX_PLATFORM);
}

const ClanProposalResult* Proposal(int controller, int index) {
  const ClanProposalList* list = Clan_GetProposalList(controller);
  // Covers a missing list and an index past the received proposals. The null result becomes a null
  // task, which Start reports as a failure.
  if (!list || index < 0 || index >= static_cast<int>(list->received)) return nullptr;
  return &list->proposals[index];
}

void CopyEditText(char* field, size_t size, const char* text) { I_strncpy(field, text ? text : "", static_cast<int>(size)); }

// The edited profile is stored: the record takes the edit, then the clan is renamed when the
// edit holds a name.
void ProfileStored(int controller) {
  ClanData* data = Clan_GetData(controller);
  const ClanProfileEdit& e = s_ops.edit;
  // The local profile changes only now, after the service has taken it. As when sending, an empty
  // text or a negative background means the field stays as it is.
  if (data) {
    if (e.tag[0]) I_strncpy(data->profile.tag, e.tag, sizeof(data->profile.tag));
    if (e.motto[0]) I_strncpy(data->profile.motto, e.motto, sizeof(data->profile.motto));
    if (e.background >= 0) data->profile.background = static_cast<uint32_t>(e.background);
  }
  // Both calls follow the writes above, so what they read from the clan data already includes the
  // edit.
  Clan_RenewProfileClanTag(controller);
  Clan_PublishRecord(controller);
  if (!e.name[0]) {
    FinishWith(controller, "CLANS_SUCCESS_UPDATING");
    return;
  }
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  // Uses Keep and not Start, so the updating menu is not opened again and a failed start is
  // reported with the profile message.
  if (!Keep(controller, CLAN_OP_RENAME,
            teams ? teams->setTeamName(TeamId(controller), e.name, qvAccountId()) : nullptr)) {
    s_ops.op.task.reset();
    FinishWith(controller, "CLANS_ERROR_UPDATING");
  }
}

}  // namespace

void Clan_SetMenuHooks(const ClanMenuHooks& hooks) { s_ops.hooks = hooks; }

// Drops the task without cancelling it and touches no menu, unlike Clan_CancelIfOffline.
void Clan_ResetOperation() {
  s_ops.op.task.reset();
  s_ops.op.state = CLAN_OP_IDLE;
  s_ops.op.controller = -1;
  s_ops.op.earliestCompletion = 0;
}

const ClanOperation* Clan_GetOperation() { return &s_ops.op; }

bool Clan_CancelIfOffline() {
  ClanOperation& op = s_ops.op;
  // With no operation the controller is -1, and controller 0 is checked in its place.
  const int controller = op.controller < 0 ? 0 : op.controller;
  if (Live_IsOnlineServiceConnected(controller) && Live_IsUserOnline(controller)) return false;
  // Only a pending task is cancelled; one that has ended is just released.
  if (op.task && op.task->getStatus() == QV_TASK_PENDING) op.task->setCancelled();
  op.task.reset();
  LeaveMenu(controller, CLAN_MENU_UPDATING);
  op.controller = -1;
  op.state = CLAN_OP_IDLE;
  op.earliestCompletion = 0;
  return true;
}

void Clan_OperationFrame(int controller) {
  ClanOperation& op = s_ops.op;
  // Handled before the task test below, because the task has already been released in this state
  // and that test would return early.
  if (op.state == CLAN_OP_FINISHING) {
    const ClanRefresh* r = Clan_GetRefresh(op.controller);
    if (r && r->stage == CLAN_STAGE_COMPLETE && controller == op.controller) {
      LeaveMenu(op.controller, CLAN_MENU_UPDATING);
      OpenMenu(op.controller, CLAN_MENU_FINISHED);
      op.state = CLAN_OP_IDLE;
      op.earliestCompletion = 0;
    }
    return;
  }
  if (op.state == CLAN_OP_IDLE || !op.task) return;
  // Comes before the status and controller checks, so a lost connection ends the operation in
  // whichever controller's frame notices it, without waiting for the minimum time.
  if (Clan_CancelIfOffline()) return;
  const uint32_t status = op.task->getStatus();
  // The result waits for three things: the task has ended, the minimum time is over and this is
  // the frame of the controller that asked.
  if (status == QV_TASK_PENDING || Now() < op.earliestCompletion || controller != op.controller) return;
  // State and error are copied out and the operation made idle before any follow-up. A next step
  // can then store its own task and state without having them wiped here.
  const uint32_t state = op.state;
  const uint32_t error = op.task->getErrorCode();
  op.task.reset();
  op.state = CLAN_OP_IDLE;
  op.earliestCompletion = 0;
  // A task that is done but carries an error code also counts as failed.
  if (status != QV_TASK_DONE || error != 0) {
    FinishWith(controller, FailureKey(state, error));
    return;
  }
  // The fetch has written into the clan data's profile, so the edit is now laid over what the
  // service holds.
  if (state == CLAN_OP_PROFILE_FETCH) {
    Clan_SendProfileUpdate(controller);
    return;
  }
  if (state == CLAN_OP_PROFILE_SEND) {
    ProfileStored(controller);
    return;
  }
  if (state == CLAN_OP_RENAME) {
    if (ClanData* data = Clan_GetData(controller))
      I_strncpy(data->membership.name, s_ops.edit.name, sizeof(data->membership.name));
    Clan_PublishRecord(controller);
    FinishWith(controller, "CLANS_SUCCESS_UPDATING");
    return;
  }
  // Declining leaves the memberships alone, so only the proposals onward are refreshed and the
  // updating menu closes at once. The other successes start from the memberships and keep that
  // menu open until the refresh completes.
  if (state == CLAN_OP_DECLINE) {
    LeaveMenu(controller, CLAN_MENU_UPDATING);
    SucceedWith(controller, SuccessKeyOf(state), CLAN_STAGE_PROPOSALS);
    return;
  }
  SucceedWith(controller, SuccessKeyOf(state), CLAN_STAGE_MEMBERSHIPS);
}

void Clan_StartCreate(int localClient, bool confirmed, const char* name) {
  if (!confirmed || !name || !PublisherVariables_GetInt(CLAN_DVAR_ENABLED, 0)) return;
  const int controller = localClient;
  // The name is checked before any task is created, so an offensive one shows an error and starts
  // no operation. Without the hook no name is refused here.
  if (s_ops.hooks.isOffensive && s_ops.hooks.isOffensive(name)) {
    if (s_ops.hooks.showPartyError) s_ops.hooks.showPartyError(controller, "MENU_OFFENSIVETEXT");
    return;
  }
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  Start(controller, CLAN_OP_CREATE, teams ? teams->createTeam(name, qvAccountId(), &s_ops.created) : nullptr);
}

void Clan_StartAcceptProposal(int controller, int proposal) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  const ClanProposalResult* p = Proposal(controller, proposal);
  // A missing service or an invalid index gives a null task, which Start turns into the failure
  // message.
  Start(controller, CLAN_OP_ACCEPT, teams && p ? teams->acceptProposal(p->teamId, qvAccountId()) : nullptr);
}

void Clan_StartDeclineProposal(int controller, int proposal) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  const ClanProposalResult* p = Proposal(controller, proposal);
  Start(controller, CLAN_OP_DECLINE, teams && p ? teams->declineProposal(p->teamId, qvAccountId()) : nullptr);
}

void Clan_StartKick(int controller) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  Start(controller, CLAN_OP_KICK, teams ? teams->kickMember(TeamId(controller), SelectedMember(controller)) : nullptr);
}

void Clan_StartChangeStatus(int controller, int coLeader) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  qvReference<qvRemoteTask> task;
  if (teams) {
    // Only the value 1 promotes; any other value demotes.
    task = coLeader == 1 ? teams->promoteMember(TeamId(controller), SelectedMember(controller))
                         : teams->demoteMember(TeamId(controller), SelectedMember(controller));
  }
  Start(controller, CLAN_OP_CHANGE_STATUS, task);
}

void Clan_StartLeave(int controller) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  Start(controller, CLAN_OP_LEAVE, teams ? teams->leaveTeam(TeamId(controller), qvAccountId()) : nullptr);
}

void Clan_StartTransferLeadership(int controller) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  Start(controller, CLAN_OP_TRANSFER,
        teams ? teams->transferOwnership(TeamId(controller), SelectedMember(controller)) : nullptr);
}

void Clan_StartProfileUpdate(int controller, const char* name, const char* tag, const char* motto, int background,
                             int) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  ClanData* data = Clan_GetData(controller);
  // The service writes the fetched profile straight into the clan data, which the later steps
  // read.
  Start(controller, CLAN_OP_PROFILE_FETCH,
        teams && data ? teams->getTeamProfiles(&data->membership.teamId, 1, &data->profile) : nullptr);
  // Copied because the caller's texts need not last until the later steps. Filling it after Start
  // is early enough, since the result is handled only in Clan_OperationFrame. Null texts become
  // empty, which means no change.
  ClanProfileEdit& e = s_ops.edit;
  CopyEditText(e.name, sizeof(e.name), name);
  CopyEditText(e.tag, sizeof(e.tag), tag);
  CopyEditText(e.motto, sizeof(e.motto), motto);
  e.background = background;
}

void Clan_SendProfileUpdate(int controller) {
  qvTeamsService* teams = zqLobbyService_GetTeamsService(controller);
  const ClanData* data = Clan_GetData(controller);
  const ClanProfileEdit& e = s_ops.edit;
  qvReference<qvRemoteTask> task;
  if (teams && data) {
    // The whole downloaded profile is copied and then overlaid: a new tag with an empty motto and
    // background -1 sends the new tag and the old motto and background. The clan data itself stays
    // unedited until ProfileStored, so a failed send leaves it as fetched.
    s_ops.sending = data->profile;
    if (e.tag[0]) I_strncpy(s_ops.sending.tag, e.tag, sizeof(s_ops.sending.tag));
    if (e.motto[0]) I_strncpy(s_ops.sending.motto, e.motto, sizeof(s_ops.sending.motto));
    if (e.background >= 0) s_ops.sending.background = static_cast<uint32_t>(e.background);
    task = teams->setTeamProfile(data->membership.teamId, &s_ops.sending);
  }
  Start(controller, CLAN_OP_PROFILE_SEND, task);
}

// The menus' requests.
void Clan_AcceptProposal(int controller, int proposal) {
  // Noted before the start, so the request is recorded even when there is no teams service to take
  // it. The other menu requests keep the same order.
  Clan_NoteRequestForTest(CLAN_OP_ACCEPT, controller, proposal);
  Clan_StartAcceptProposal(controller, proposal);
}
void Clan_DeclineProposal(int controller, int proposal) {
  Clan_NoteRequestForTest(CLAN_OP_DECLINE, controller, proposal);
  Clan_StartDeclineProposal(controller, proposal);
}
void Clan_KickStoredMember(int controller) {
  Clan_NoteRequestForTest(CLAN_OP_KICK, controller, 0);
  Clan_StartKick(controller);
}
void Clan_SetStoredMemberRole(int controller, int role) {
  Clan_NoteRequestForTest(CLAN_OP_CHANGE_STATUS, controller, role);
  // CLAN_ROLE_COLEADER becomes 1, a promotion, and any other role becomes 0, a demotion.
  Clan_StartChangeStatus(controller, role == CLAN_ROLE_COLEADER ? 1 : 0);
}
void Clan_Leave(int controller) {
  Clan_NoteRequestForTest(CLAN_OP_LEAVE, controller, 0);
  Clan_StartLeave(controller);
}
void Clan_TransferLeadership(int controller) {
  Clan_NoteRequestForTest(CLAN_OP_TRANSFER, controller, 0);
  Clan_StartTransferLeadership(controller);
}
void Clan_SaveProfile(int controller, const char* text, const char* tag, const char* motto, int background,
                      int emblem) {
  Clan_NoteProfileRequestForTest(controller, text, tag, motto, background, emblem);
  Clan_StartProfileUpdate(controller, text, tag, motto, background, emblem);
}
