// The card downloads: the pending ids read from the profile service a batch at a time, with a
// growing pause after each failure.
#include "core/config/cmd_buffer.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/playercard_profile.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_flow.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_remote_task.h"

namespace {

constexpr uint32_t PROFILE_ERROR_NONE_FOUND = 800;  // the players have no profile

// One per controller. The task is given the ids and results arrays and the results are read frames
// later, so both live here and not on the stack of Start.
struct PlayerCardDownload {
  PlayerCardDownloadState state = PLAYERCARD_DOWNLOAD_FETCH;
  // No request starts until the clock has passed this time.
  uint32_t nextTime;
  int retries;
  qvReference<qvRemoteTask> task;
  uint64_t ids[PLAYERCARD_QUEUE_SIZE];
  uint32_t count;
  PublicProfileInfo results[PLAYERCARD_QUEUE_SIZE];
};
PlayerCardDownload s_download[PLAYERCARD_CONTROLLERS];
bool s_commandsAdded;

PlayerCardDownload* Download(int controller) {
  return controller >= 0 && controller < PLAYERCARD_CONTROLLERS ? &s_download[controller] : nullptr;
}

// The retry is counted before the delay is worked out, so the first failure already waits twice
// the step, if the cap allows. The state goes back to fetching, and Start holds off until
// nextTime.
void BackOff(PlayerCardDownload& d) {
  d.retries++;
  const int delay = PlayerCard_BackOffDelay(
      d.retries, PublisherVariables_GetInt(PLAYERCARD_PV_DOWNLOAD_STEP, PLAYERCARD_DEFAULT_STEP),
      PublisherVariables_GetInt(PLAYERCARD_PV_DOWNLOAD_CAP, PLAYERCARD_DEFAULT_CAP));
  d.nextTime = PlayerCard_Now() + static_cast<uint32_t>(delay);
  d.state = PLAYERCARD_DOWNLOAD_FETCH;
}

void Start(int controller, PlayerCardDownload& d) {
  // Signed difference: the millisecond clock may wrap.
  if (static_cast<int32_t>(PlayerCard_Now() - d.nextTime) <= 0) return;
  // The ids are copied and stay queued, so a failed batch is asked for again.
  d.count = static_cast<uint32_t>(PlayerCard_GetPending(controller, d.ids, PLAYERCARD_QUEUE_SIZE));
  if (d.count == 0) {
    d.state = PLAYERCARD_DOWNLOAD_IDLE;
    return;
  }
  qvService8* service = zqLobbyService_GetService8(controller);
  // The state is unchanged and no retry is counted, so the next frame tries again.
  if (!service) return;
  // Ids left from an earlier batch could otherwise match in Finish.
  for (PublicProfileInfo& r : d.results) r = PublicProfileInfo();
  d.task = service->task1(d.ids, d.count, d.results);
  // A task that is missing or has already ended counts as a failure.
  if (d.task && d.task->getStatus() == QV_TASK_PENDING) d.state = PLAYERCARD_DOWNLOAD_FETCHING;
  else BackOff(d);
}

void Finish(int controller, PlayerCardDownload& d) {
  const uint32_t status = d.task->getStatus();
  if (status == QV_TASK_PENDING) return;
  const bool noneFound = d.task->getErrorCode() == PROFILE_ERROR_NONE_FOUND;
  // The none-found error is a valid empty answer; any other error keeps the queue and backs off.
  if (!(status == QV_TASK_DONE && d.task->getErrorCode() == 0) && !noneFound) {
    d.task.reset();
    BackOff(d);
    return;
  }
  uint32_t results = noneFound ? 0 : d.task->getNumResults();
  // Keeps the search below within the results asked for, whatever count the task reports.
  if (results > d.count) results = d.count;
  // Error code and result count must be read before this; the results array is not owned by the
  // task and stays readable.
  d.task.reset();
  // Profiles are matched by id, so their order does not matter and some may be missing.
  for (uint32_t i = 0; i < d.count; i++) {
    const PublicProfileInfo* match = nullptr;
    for (uint32_t r = 0; r < results && !match; r++) {
      if (d.results[r].userId == d.ids[i]) match = &d.results[r];
    }
    // Without a profile the id is stored cardless so it is not asked again within the lifetime.
    PlayerCard_Store(controller, d.ids[i], match ? &match->blob : nullptr);
  }
  PlayerCard_ClearPending(controller);
  // The next failure starts again from the shortest pause.
  d.retries = 0;
  d.state = PLAYERCARD_DOWNLOAD_IDLE;
}

// Once after the start the friends' cards are fetched before their page is first opened.
void Idle(int controller) {
  if (!PlayerCard_TakeStartupWatch(controller)) return;
  const int row = FriendsList_Find(controller, FriendsList_GetSelectedId(controller));
  PlayerCard_WatchPage(controller, PLAYERCARD_PAGE_FRIENDS, PlayerCard_FriendIdAt, FriendsList_GetCount(controller), row);
}

// "download_playercard": asks the pending cards again once the last read is done.
void Cmd_DownloadPlayerCard() {
  for (PlayerCardDownload& d : s_download) {
    // Only idle downloads are moved; one that is running or waiting after a failure keeps its
    // state.
    if (d.state == PLAYERCARD_DOWNLOAD_IDLE) d.state = PLAYERCARD_DOWNLOAD_FETCH;
  }
}

}  // namespace

// A row without an entry gives 0, which the queue refuses.
uint64_t PlayerCard_FriendIdAt(int controller, int row) {
  const FriendEntry* e = FriendsList_GetEntry(controller, row);
  return e ? e->playerId : 0;
}

void PlayerCard_Init() {
  if (!s_commandsAdded) {
    // Static because its address is handed to the command system and has to outlive this call.
    static CmdFunction downloadCommand;
    Cmd_AddCommand("download_playercard", Cmd_DownloadPlayerCard, &downloadCommand);
    s_commandsAdded = true;
  }
  PlayerCard_ResetDownloads();
  for (int c = 0; c < PLAYERCARD_CONTROLLERS; c++) PlayerCard_ArmStartupWatch(c);
}

// Runs one step per call, and only while the settings are ready and the user is online with a
// lobby connection; otherwise the state is frozen, a running task included.
void PlayerCard_Frame(int controller) {
  PlayerCardDownload* d = Download(controller);
  if (!d || !PublisherVariables_AreReady() || !Live_IsUserOnline(controller) || !Live_IsLobbyConnected(controller))
    return;
  // The idle step may queue the friends, and the next check then starts the fetch in the same
  // frame.
  if (d->state == PLAYERCARD_DOWNLOAD_IDLE) Idle(controller);
  if (d->state == PLAYERCARD_DOWNLOAD_IDLE && PlayerCard_IsPendingAny(controller)) d->state = PLAYERCARD_DOWNLOAD_FETCH;
  if (d->state == PLAYERCARD_DOWNLOAD_FETCH) Start(controller, *d);
  else if (d->state == PLAYERCARD_DOWNLOAD_FETCHING) Finish(controller, *d);
}

PlayerCardDownloadState PlayerCard_GetDownloadState(int controller) {
  const PlayerCardDownload* d = Download(controller);
  return d ? d->state : PLAYERCARD_DOWNLOAD_IDLE;
}

// Begins in the fetch state; Start turns it idle if the queue is empty.
void PlayerCard_ResetDownloads() {
  for (PlayerCardDownload& d : s_download) {
    d.task.reset();
    d.state = PLAYERCARD_DOWNLOAD_FETCH;
    d.nextTime = 0;
    d.retries = 0;
    d.count = 0;
  }
}
