// The linked friends who also play: downloaded a page of 100 at a time once the link is made,
// refreshed now and then, sorted for the "page_facebook" list and its feeder.
#include <algorithm>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/clan_queries.h"
#include "online/community/clan_refresh.h"
#include "online/community/community_list.h"
#include "online/community/presence.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/social_link.h"
#include "online/community/social_link_local.h"
#include "online/platform/zq_lobby_service.h"

namespace {

constexpr uint8_t FETCH_KIND = 1;  // the page of friends who play this title
constexpr int FEEDER_NAME_MAX = 1023;

// One controller's download. A started fetch goes to FETCHING, and from there to DONE, RETRY or
// REFUSED. SocialFriends_Frame acts only on FETCHING and RETRY; the other states wait for a call
// to SocialFriends_Fetch.
struct SocialFetch {
  qvReference<qvRemoteTask> task;
  SocialFetchState state;
  // In milliseconds on the clock of Now(), like earliestCompletion, while nextRefreshTime counts
  // seconds on another clock. The two kinds must not be compared.
  int32_t nextRetryTime;
  uint32_t retryCount;
  uint32_t nextRefreshTime;  // seconds since 2010
  int32_t earliestCompletion;
};

struct SocialFriendsGlobals {
  SocialFriendsList lists[SOCIAL_CONTROLLERS];
  SocialFetch fetches[SOCIAL_CONTROLLERS];
  // One buffer for all controllers and rows: a name returned from it lasts until the next name is
  // asked for.
  char feederText[FEEDER_NAME_MAX + 1];
};
SocialFriendsGlobals s_friends;

SocialFriendsList* List(int controller) {
  return controller >= 0 && controller < SOCIAL_CONTROLLERS ? &s_friends.lists[controller] : nullptr;
}
SocialFetch* Fetch(int controller) {
  return controller >= 0 && controller < SOCIAL_CONTROLLERS ? &s_friends.fetches[controller] : nullptr;
}

// Signed, so that callers can subtract two times and read from the sign which comes first.
int32_t Now() { return static_cast<int32_t>(SocialLink_Now()); }

void SetReceived(uint32_t count) {
  if (Dvar* dvar = Dvar_FindByHash(SOCIAL_DVAR_FRIEND_COUNT))
    Dvar_SetIntWithSource(dvar, static_cast<int>(count), DVAR_SOURCE_INTERNAL);
}

void BackOff(SocialFetch& f) {
  // Raised before the delay is worked out, so the first failure asks for the delay of attempt 1.
  // Success sets it back to 0.
  f.retryCount++;
  f.nextRetryTime = Now() + Clan_BackOffDelayMs(f.retryCount, SOCIAL_PV_FETCH_STEP, SOCIAL_PV_FETCH_CAP);
  f.state = SOCIAL_FETCH_RETRY;
}

void ClearEntries(SocialFriendsList& l) {
  for (SocialFriend& e : l.entries) e = SocialFriend();
}

// Turns an ended task into list counts and the next state. The entries need no copying, since
// SocialFriends_Fetch handed the list's own array to the service.
void Finish(int controller, SocialFetch& f) {
  SocialFriendsList& l = s_friends.lists[controller];
  // The results are read out first, because the reset below gives up the task they come from.
  const uint32_t status = f.task->getStatus();
  const uint32_t error = f.task->getErrorCode();
  const uint32_t results = f.task->getNumResults();
  const uint32_t total = f.task->getTotalNumResults();
  f.task.reset();
  if (status == QV_TASK_DONE && error == 0) {
    // The count never passes the page the array holds, and the total never falls below the count:
    // 40 results with a reported total of 0 give a total of 40.
    l.count = std::min(results, SOCIAL_FRIENDS_PAGE);
    l.total = std::max(total, l.count);
    // A shorter page pulls the selection back to its last row: row 7 of a page that now has 5
    // becomes row 4. An empty page gives 0.
    if (l.selected >= l.count) l.selected = l.count ? l.count - 1 : 0;
    SetReceived(l.count);
    f.state = SOCIAL_FETCH_DONE;
    f.retryCount = 0;
    f.nextRefreshTime = Sys_SecondsSince2010() + static_cast<uint32_t>(PublisherVariables_GetInt(SOCIAL_PV_REFRESH_S, 660));
    l.sortNeeded = 1;
    return;
  }
  // These three errors end the timed retries. Any other failure backs off and is tried again.
  if (error == SOCIAL_ERROR_REFUSED || error == SOCIAL_ERROR_UNAVAILABLE || error == SOCIAL_ERROR_DISABLED) {
    f.state = SOCIAL_FETCH_REFUSED;
    return;
  }
  BackOff(f);
}

// Both page moves start over on a fresh page.
void TurnPage(int controller, SocialFriendsList& l) {
  SocialFriends_Fetch(controller);
  l.sortNeeded = 1;
  // With a count of 0, SocialFriends_IdAt and SocialFriends_RowOf no longer find rows of the old
  // page while the new one loads.
  l.count = 0;
  l.total = 0;
  l.selectedId = 0;
  for (SocialFriend& e : l.entries) {
    e.firstId = 0;
    e.firstName[0] = '\0';
  }
  SetReceived(0);
  l.selected = 0;
}

// A name worth showing has at least one character other than spaces, underscores and dots.
bool HasVisibleCharacter(const char* text) {
  // Read as unsigned bytes, so those above 0x7f, such as the parts of UTF-8 letters, count as
  // visible. A name like "_. _" does not.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
    if (*c > ' ' && *c != '_' && *c != '.' && *c != 0x7f) return true;
  }
  return false;
}

// The sortable fields of an entry, copied out so the page can be reordered as plain values.
struct SortRow {
  // Higher classes sort first.
  int onlineClass;
  // Holds the entry's firstId, the last tie-breaker; platformId below holds its secondId.
  uint64_t order;
  uint64_t platformId;
  char firstName[QV_LINKED_NAME_SIZE];
  char secondName[QV_LINKED_SECOND_NAME_SIZE];
  uint8_t data[QV_LINKED_DATA_SIZE];
  uint32_t dataLength;
};

// Orders by online class, then first name, second name and id. The names are compared without
// regard to case, so "anna" and "Anna" tie and the next field decides.
bool Before(const SortRow& a, const SortRow& b) {
  if (a.onlineClass != b.onlineClass) return a.onlineClass > b.onlineClass;
  if (int c = I_stricmp(a.firstName, b.firstName)) return c < 0;
  if (int c = I_stricmp(a.secondName, b.secondName)) return c < 0;
  return a.order < b.order;
}

}  // namespace

void SocialFriends_Init() {
  // Registered only when missing, so a second initialisation keeps the existing dvar.
  if (!Dvar_FindByHash(SOCIAL_DVAR_FRIEND_COUNT))
    Dvar_RegisterInt(SOCIAL_DVAR_FRIEND_COUNT, "facebook_friends_count", 0, 0, 100, 8192);
  for (int c = 0; c < SOCIAL_CONTROLLERS; c++) {
    s_friends.fetches[c].task.reset();
    s_friends.fetches[c].state = SOCIAL_FETCH_NEVER;
    s_friends.fetches[c].retryCount = 0;
    s_friends.fetches[c].nextRetryTime = 0;
    s_friends.fetches[c].nextRefreshTime = 0;
    s_friends.fetches[c].earliestCompletion = 0;
    SocialFriends_ResetList(c);
  }
}

void SocialFriends_Shutdown() {
  for (SocialFetch& f : s_friends.fetches) f.task.reset();
}

// Goes back to the first page with nothing selected. The fetch state is left alone, so a reset
// does not stop or start a download.
void SocialFriends_ResetList(int controller) {
  SocialFriendsList* l = List(controller);
  if (!l) return;
  ClearEntries(*l);
  l->count = 0;
  l->total = 0;
  l->offset = 0;
  l->top = 0;
  l->selected = 0;
  l->sortNeeded = 0;
  l->selectedId = 0;
}

// Starts downloading the page at the list's offset. While a fetch runs, or without the service or
// its switch, it returns with the state unchanged; a fetch in RETRY is therefore tried again on
// later frames until it can start.
void SocialFriends_Fetch(int controller) {
  SocialFetch* f = Fetch(controller);
  if (!f || f->state == SOCIAL_FETCH_FETCHING) return;
  qvAccountLinkingService* service = zqLobbyService_GetAccountLinkingService(controller);
  if (!service || !PublisherVariables_GetInt(SOCIAL_PV_FRIENDS_ENABLED, 0)) return;
  SocialFriendsList& l = s_friends.lists[controller];
  // The service writes straight into the list's entries, so that array has to stay in place while
  // the task runs.
  f->task = service->task8(true, l.offset, SOCIAL_FRIENDS_PAGE, FETCH_KIND, l.entries);
  if (f->task && f->task->getStatus() == QV_TASK_PENDING) {
    f->state = SOCIAL_FETCH_FETCHING;
    // The earliest time the answer is taken up, even if the task ends sooner. The fallback is 1000
    // ms.
    f->earliestCompletion = Now() + PublisherVariables_GetInt(SOCIAL_PV_MIN_FETCH_MS, 1000);
    return;
  }
  // A task that is missing or not pending right after the start counts as a failure and is retried
  // after a delay.
  f->task.reset();
  BackOff(*f);
}

void SocialFriends_Frame(int controller) {
  SocialFetch* f = Fetch(controller);
  if (!f) return;
  if (f->state == SOCIAL_FETCH_RETRY) {
    // While the client game runs the state stays RETRY, so the overdue retry goes out on the first
    // frame after it ends.
    if (Now() - f->nextRetryTime > 0 && !SocialLink_IsCGameRunning()) SocialFriends_Fetch(controller);
  } else if (f->state == SOCIAL_FETCH_FETCHING) {
    // Without a task nothing would ever end this state, so it becomes a retry.
    if (!f->task) return BackOff(*f);
    // An ended task still waits for its earliest time: at 4800 with a limit of 5000 the difference
    // is -200 and the frame leaves it alone.
    if (f->task->getStatus() == QV_TASK_PENDING || Now() - f->earliestCompletion < 0) return;
    Finish(controller, *f);
  }
}

void SocialFriends_RefreshCommand() {
  SocialFetch& f = s_friends.fetches[0];
  // Only a finished download is refreshed, and only once its time has come, so calling this often
  // costs no extra requests. It serves controller 0 alone.
  if (f.state == SOCIAL_FETCH_DONE && Sys_SecondsSince2010() >= f.nextRefreshTime) SocialFriends_Fetch(0);
}

const SocialFriendsList* SocialFriends_GetList(int controller) { return List(controller); }

SocialFetchState SocialFriends_GetFetchState(int controller) {
  const SocialFetch* f = Fetch(controller);
  return f ? f->state : SOCIAL_FETCH_NEVER;
}

uint32_t SocialFriends_GetCount(int controller) {
  const SocialFriendsList* l = List(controller);
  return l ? l->count : 0;
}

// A friend is known to callers by secondId. Rows past the count give 0, though the array may still
// hold old data there.
uint64_t SocialFriends_IdAt(int controller, int row) {
  const SocialFriendsList* l = List(controller);
  return l && row >= 0 && static_cast<uint32_t>(row) < l->count ? l->entries[row].secondId : 0;
}

int SocialFriends_RowOf(int controller, uint64_t playerId) {
  const SocialFriendsList* l = List(controller);
  if (!l) return -1;
  for (uint32_t i = 0; i < l->count; i++) {
    if (l->entries[i].secondId == playerId) return static_cast<int>(i);
  }
  return -1;
}

void SocialFriends_SetSelectedRow(int controller, int row) {
  SocialFriendsList* l = List(controller);
  if (l && row >= 0) l->selected = static_cast<uint32_t>(row);
}

void SocialFriends_StoreSelected(int controller) {
  SocialFriendsList* l = List(controller);
  if (!l) return;
  // The id is stored rather than the row, because sorting moves rows. The row is checked against
  // the page size, the bound of the array.
  l->selectedId = l->selected < SOCIAL_FRIENDS_PAGE ? l->entries[l->selected].secondId : 0;
}

uint64_t SocialFriends_GetSelectedId(int controller) {
  const SocialFriendsList* l = List(controller);
  return l ? l->selectedId : 0;
}

// Finds the row again from the stored id, so a sort in between cannot hand back another friend.
// Null when nothing is stored or the friend is not on this page.
const SocialFriend* SocialFriends_GetSelected(int controller) {
  const SocialFriendsList* l = List(controller);
  const int row = l && l->selectedId ? SocialFriends_RowOf(controller, l->selectedId) : -1;
  return row >= 0 ? &l->entries[row] : nullptr;
}

bool SocialFriends_IsRowSelected(int controller, int offset) {
  const SocialFriendsList* l = List(controller);
  // The offset counts from the top visible row. Widened to signed 64 bits, a selection above the
  // view gives a negative number: row 3 with top 5 is -2, where unsigned values would wrap.
  return l && l->count != 0 && static_cast<int64_t>(l->selected) - l->top == offset;
}

bool SocialFriends_HasNextPage(int controller) {
  const SocialFriendsList* l = List(controller);
  if (!l || l->total <= SOCIAL_FRIENDS_PAGE) return false;
  // With more than one page in total, the first page has a next one whatever its count. Later
  // pages compare their end: offset 200 plus 50 rows of 250 is the last page.
  return l->offset == 0 || static_cast<uint64_t>(l->offset) + l->count < l->total;
}

bool SocialFriends_HasPreviousPage(int controller) {
  const SocialFriendsList* l = List(controller);
  return l && l->total > SOCIAL_FRIENDS_PAGE && l->offset != 0;
}

void SocialFriends_PreviousPage(int controller) {
  SocialFriendsList* l = List(controller);
  // Pages turn only after a finished fetch, so the offset does not move under a running one.
  if (!l || SocialFriends_GetFetchState(controller) != SOCIAL_FETCH_DONE || l->offset == 0) return;
  // Subtracting at most the offset itself keeps the unsigned value from wrapping below 0.
  l->offset -= std::min(l->offset, SOCIAL_FRIENDS_PAGE);
  TurnPage(controller, *l);
}

void SocialFriends_NextPage(int controller) {
  SocialFriendsList* l = List(controller);
  if (!l || SocialFriends_GetFetchState(controller) != SOCIAL_FETCH_DONE) return;
  // With a total of 250, offset 100 and 100 rows end at 200, so the page may turn; offset 200 and
  // 50 rows end at 250 and stop it. The second test keeps the addition below from overflowing.
  if (static_cast<uint64_t>(l->count) + l->offset >= l->total || l->offset > UINT32_MAX - SOCIAL_FRIENDS_PAGE) return;
  l->offset += SOCIAL_FRIENDS_PAGE;
  TurnPage(controller, *l);
}

void SocialFriends_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  SocialFriendsList* l = List(controller);
  if (!l || !cursor || !top) return;
  // No stored row is passed (-1), so the cursor the caller holds decides the position.
  const int row = CommunityList_Scroll(static_cast<int>(l->count), -1, visibleRows, cursor, top);
  if (row < 0) return;
  l->selected = static_cast<uint32_t>(*cursor);
  l->top = static_cast<uint32_t>(*top);
  // Keeps the stored id in step with the row, so a later sort can follow this friend.
  SocialFriends_StoreSelected(controller);
}

void SocialFriends_Sort(int controller) {
  SocialFriendsList* l = List(controller);
  // A list longer than one page is left in the service's order, since sorting a single page would
  // not order the whole.
  if (!l || l->count == 0 || l->total > SOCIAL_FRIENDS_PAGE) return;
  const uint64_t keep = l->selectedId;
  // Static and therefore shared by every call, so two sorts must not run at once.
  static SortRow rows[SOCIAL_FRIENDS_PAGE];
  for (uint32_t i = 0; i < l->count; i++) {
    const SocialFriend& e = l->entries[i];
    SortRow& r = rows[i];
    // Asked once per row before sorting, so a friend's class cannot change between two comparisons
    // and upset the order.
    r.onlineClass = Clan_MemberOnlineClass(controller, e.secondId);
    r.order = e.firstId;
    r.platformId = e.secondId;
    memcpy(r.firstName, e.firstName, sizeof(r.firstName));
    memcpy(r.secondName, e.secondName, sizeof(r.secondName));
    memcpy(r.data, e.data, sizeof(r.data));
    r.dataLength = e.dataLength;
  }
  std::stable_sort(rows, rows + l->count, Before);
  for (uint32_t i = 0; i < l->count; i++) {
    SocialFriend& e = l->entries[i];
    const SortRow& r = rows[i];
    e.firstId = r.order;
    e.secondId = r.platformId;
    memcpy(e.firstName, r.firstName, sizeof(e.firstName));
    memcpy(e.secondName, r.secondName, sizeof(e.secondName));
    memcpy(e.data, r.data, sizeof(e.data));
    e.dataLength = r.dataLength;
  }
  // The first sort after new data keeps the selected row number. Later sorts move the selection
  // along with its friend instead.
  if (l->sortNeeded) {
    l->sortNeeded = 0;
    return;
  }
  const int row = keep ? SocialFriends_RowOf(controller, keep) : -1;
  if (row >= 0) l->selected = static_cast<uint32_t>(row);
}

void SocialFriends_GetPresence(int controller, int offset, char* out, int size) {
  if (!out || size <= 0) return;
  // Emptied before the checks, so the caller gets a valid string even when the row does not exist.
  out[0] = '\0';
  const SocialFriendsList* l = List(controller);
  if (!l) return;
  const int64_t row = static_cast<int64_t>(l->top) + offset;
  if (offset < 0 || row >= l->count) return;
  Presence_GetFriendText(controller, l->entries[row].secondId, out, size);
}

// Column 0 gives an image name, 2 the first name and 3 the second name; any other column is empty.
// The image flag is set before the row check, so it is valid for missing rows too.
const char* SocialFriends_FeederText(int controller, int row, int column, bool* isImage) {
  if (isImage) *isImage = column == 0;
  const SocialFriendsList* l = List(controller);
  if (!l || row < 0 || static_cast<uint32_t>(row) >= l->count) return "";
  const SocialFriend& e = l->entries[row];
  if (column == 0) return "facebook";
  if (column == 2) {
    I_strncpy(s_friends.feederText, e.firstName, sizeof(s_friends.feederText));
    // A name with nothing visible is returned as an empty string.
    if (!HasVisibleCharacter(s_friends.feederText)) s_friends.feederText[0] = '\0';
    return s_friends.feederText;
  }
  if (column == 3) return e.secondName;
  return "";
}

// Only the ids and names are copied; the data fields stay cleared by the reset.
void SocialFriends_SetForTest(int controller, const SocialFriend* entries, uint32_t count, uint32_t total) {
  SocialFriendsList* l = List(controller);
  if (!l) return;
  SocialFriends_ResetList(controller);
  l->count = entries ? std::min(count, SOCIAL_FRIENDS_PAGE) : 0;
  for (uint32_t i = 0; i < l->count; i++) {
    SocialFriend& e = l->entries[i];
    e.firstId = entries[i].firstId;
    e.secondId = entries[i].secondId;
    memcpy(e.firstName, entries[i].firstName, sizeof(e.firstName));
    memcpy(e.secondName, entries[i].secondName, sizeof(e.secondName));
  }
  l->total = std::max(total, l->count);
  l->sortNeeded = 1;
  // Marked as done because the page moves refuse to act in any other state.
  s_friends.fetches[controller].state = SOCIAL_FETCH_DONE;
}
