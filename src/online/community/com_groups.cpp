/*
 * Keeps, per controller, a bit mask of the live groups the player is in, reports it to the groups
 * service and fetches how many players each group has. Texts such as "playlist/5" are parsed into
 * a category and a bit; Change edits the mask and counts edits in changeCount, which tells Upload
 * that there is something to send. ComGroups_Frame runs Upload, FetchCounts and Completions in
 * turn, and the task set carries the requests from one frame to a later one. ComGroups_Init must
 * come first, since it sizes the group range and builds the task set.
 */
#include "online/community/com_groups.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"
#include "online/platform/live_status.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_content_results.h"

namespace {

// Both parse results are negative so that they cannot be mistaken for a bit; callers test bit >= 0
// before using one.
constexpr int kNotParsed = -2;
constexpr int kWholeCategory = -1;
constexpr int kMaxValueLength = 15;
constexpr int kLatencyLimitMs = 16383;
constexpr int kDataCentreIdBase = 100;

// Each row gives name, exclusive, group count, first bit and value names. Bit ranges must not
// overlap, though gaps are allowed: "sv_dcid" has bits 264 to 327 and "nods_dcid" starts at 328.
// An exclusive category holds one group at a time, while the latency rows are not exclusive
// because a player has a group there for each data centre. Row order matters to
// ComGroups_ParseText, where the first match wins.
constexpr ComGroupCategory kCategories[] = {
    {"playlist", true, 64, 0, {}},
    {"playlist_sp", true, 32, 64, {}},
    {"online", true, 2, 100, {"mp", "sp"}},
    {"matchtype", true, 4, 102, {"online", "private", "splitscreen", "systemlink"}},
    {"localplayers", true, 4, 106, {}},
    {"party", false, 1, 110, {}},
    {"cl_dcid", true, 64, 200, {}},
    {"sv_dcid", true, 64, 264, {}},
    {"nods_dcid", false, 64, 328, {}},
    {"50ms_dcid", false, 64, 392, {}},
    {"75ms_dcid", false, 64, 456, {}},
    {"100ms_dcid", false, 64, 520, {}},
    {"150ms_dcid", false, 64, 584, {}},
    {"maxms_dcid", false, 64, 648, {}},
    {"failed_qos_dcid", false, 64, 712, {}},
};
constexpr int kCategoryCount = static_cast<int>(sizeof(kCategories) / sizeof(kCategories[0]));

// Latency buckets, in order; the last takes everything above the others.
struct LatencyBucket {
  const char* name;
  int limitMs;
};
constexpr LatencyBucket kBuckets[] = {
    {"50ms_dcid", 50}, {"75ms_dcid", 75}, {"100ms_dcid", 100}, {"150ms_dcid", 150}, {"maxms_dcid", 0x7fffffff},
};
constexpr int kBucketCount = static_cast<int>(sizeof(kBuckets) / sizeof(kBuckets[0]));
constexpr char kFailedQos[] = "failed_qos_dcid";

// Remembers which groups LatencyGroups last joined for a data centre, so that a later pass leaves
// the old bucket and touches the mask only when something moved.
struct DataCentreSlot {
  uint16_t id;
  uint32_t bucketBase;  // 0: none yet
  uint8_t qosOk;
};

struct ComGroupsGlobals {
  ComGroupMembership members[COMGROUPS_CONTROLLERS];
  uint32_t counts[COMGROUPS_MAX_GROUPS];
  uint8_t countsWanted;
  uint32_t lastCountsTime;
  DataCentreSlot slots[COMGROUPS_MAX_DATA_CENTRES];
  int slotCount;
  int totalGroups;
  int categoryCount;
  OnlineTaskSet tasks;
  CmdFunction joinCmd, leaveCmd;
  bool commandsAdded;
  uint32_t (*clock)();
  // What the tasks send and receive; one upload and one fetch run at a time.
  uint32_t uploadBits[COMGROUPS_MAX_GROUPS];
  uint32_t fetchBits[COMGROUPS_MAX_GROUPS];
  qvLiveGroupCount results[COMGROUPS_MAX_GROUPS];
};
ComGroupsGlobals s_groups;

uint32_t NowSeconds() { return s_groups.clock ? s_groups.clock() : static_cast<uint32_t>(time(nullptr)); }

// Null for a controller out of range; Change, Upload and Completions rely on this test instead of
// checking the index themselves.
ComGroupMembership* Member(int controller) {
  return controller >= 0 && controller < COMGROUPS_CONTROLLERS ? &s_groups.members[controller] : nullptr;
}

// Categories with named values take their size from the names, the rest from groupCount.
int GroupCount(const ComGroupCategory& c) {
  if (!c.valueNames[0]) return c.groupCount;
  int n = 0;
  while (n < COMGROUPS_MAX_VALUE_NAMES && c.valueNames[n]) n++;
  return n;
}

bool TestBit(const uint32_t* mask, int bit) { return (mask[bit / 32] >> (bit % 32)) & 1u; }
void SetBit(uint32_t* mask, int bit, bool on) {
  if (on) mask[bit / 32] |= 1u << (bit % 32);
  else mask[bit / 32] &= ~(1u << (bit % 32));
}
void ClearCategory(uint32_t* mask, const ComGroupCategory& c) {
  for (int i = 0; i < GroupCount(c); i++) SetBit(mask, c.base + i, false);
}

// A decimal number with nothing else; -1 for anything else.
int ParseNumber(const char* text) {
  // At most nine digits keep the value below 1000000000, so the int cannot overflow. Empty text
  // and a minus sign also give -1, while leading zeros pass: "007" is 7.
  if (!text[0] || strlen(text) > 9) return -1;
  int value = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

// Join or leave: the changed mask stored and counted.
int Change(int controller, const char* text, bool join) {
  ComGroupMembership* m = Member(controller);
  int index = 0;
  const int bit = ComGroups_ParseText(text, &index);
  if (!m || bit == kNotParsed) return 0;
  const ComGroupCategory& c = kCategories[index];
  uint32_t mask[COMGROUPS_MASK_WORDS];
  // The edit is made on a copy so that the comparison below can tell a real change from a repeated
  // join.
  memcpy(mask, m->groups, sizeof(mask));
  if (join) {
    // An exclusive category is emptied before the new bit is set, so "matchtype/private" replaces
    // "matchtype/online". Joining such a category without a value just empties it; joining a
    // non-exclusive one without a value changes nothing.
    if (c.exclusive) ClearCategory(mask, c);
    if (bit >= 0) SetBit(mask, bit, true);
  } else if (bit >= 0) {
    SetBit(mask, bit, false);
  } else {
    ClearCategory(mask, c);
  }
  // ComGroups_UpdateMatchKeys joins the same groups again before each upload. Without this test
  // every interval would count as changed and send an identical mask.
  if (memcmp(mask, m->groups, sizeof(mask)) == 0) return 0;
  memcpy(m->groups, mask, sizeof(mask));
  m->changeCount++;
  return 1;
}

// "name/n".
int ChangeNumbered(int controller, bool join, const char* name, int n) {
  char text[64];
  snprintf(text, sizeof(text), "%s/%d", name, n);
  return Change(controller, text, join);
}

void Command(bool join) {
  // A missing argument becomes an empty text, which parses to nothing, so the command then has no
  // effect.
  const char* text = Cmd_Argc() > 1 ? Cmd_GetArg(1) : "";
  Change(Cmd_ControllerIndex(), text ? text : "", join);
}
void JoinCommand() { Command(true); }
void LeaveCommand() { Command(false); }

bool ServiceReady(int controller) {
  return Live_IsUserOnline(controller) && Live_IsOnlineServiceConnected(controller) &&
         (Live_GetOnlineStatusFlags(controller) & LIVE_ONLINE_PREREQUISITE_MASK) == 0 &&
         zqLobbyService_GetContentListingService(controller) != nullptr;
}

bool Elapsed(uint32_t now, uint32_t since, uint32_t dvar) {
  const int interval = Dvar_GetIntByHash(dvar);
  // Strictly greater: with an interval of 300 the 301st second is the first to pass. The unsigned
  // difference stays right when the clock wraps, and a negative setting counts as 0 instead of
  // turning into a huge interval.
  return now - since > static_cast<uint32_t>(interval < 0 ? 0 : interval);
}

// Frame step 1.
void Upload(int controller) {
  ComGroupMembership* m = Member(controller);
  const uint32_t now = NowSeconds();
  if (!m || !ServiceReady(controller) || !Elapsed(now, m->lastUploadTime, COMGROUPS_DVAR_UPLOAD_INTERVAL) ||
      TaskManager_IsTaskActiveForController(&s_groups.tasks, COMGROUPS_TASK_UPLOAD, static_cast<uint8_t>(controller)))
    return;
  // The match groups are brought up to date before changeCount is read, so that their changes go
  // out with this upload.
  ComGroups_UpdateMatchKeys(controller);
  if (m->changeCount == 0) return;
  OnlineTask* task = TaskManager_AllocTask(&s_groups.tasks, static_cast<uint8_t>(controller), COMGROUPS_TASK_UPLOAD);
  if (!task) return;
  m->lastUploadTime = now;
  // Folds all changes so far into one, which Completions takes off on success. A change made while
  // the request runs lifts the count to 2, so 1 remains and another upload follows. After a
  // failure the 1 stays and the next interval sends again.
  m->changeCount = 1;
  uint32_t count = 0;
  for (int bit = 0; bit < s_groups.totalGroups; bit++)
    if (TestBit(m->groups, bit)) s_groups.uploadBits[count++] = static_cast<uint32_t>(bit);
  qvLiveGroupsService* service = zqLobbyService_GetContentListingService(controller);
  qvReference<qvRemoteTask> remote = service->reportGroups(s_groups.uploadBits, count);
  // The task entry is given back at once when the remote task cannot be held. The time is already
  // stamped, so the next try still waits for the interval.
  if (!zqTask_Hold(task, remote.get())) TaskManager_ReleaseTask(task);
}

// Frame step 2.
void FetchCounts(int controller) {
  const uint32_t now = NowSeconds();
  if (!ServiceReady(controller) || Live_IsGameSessionActive() || !s_groups.countsWanted ||
      !Elapsed(now, s_groups.lastCountsTime, COMGROUPS_DVAR_COUNTS_INTERVAL) ||
      TaskManager_IsTaskActive(&s_groups.tasks, COMGROUPS_TASK_COUNTS))
    return;
  OnlineTask* task = TaskManager_AllocTask(&s_groups.tasks, static_cast<uint8_t>(controller), COMGROUPS_TASK_COUNTS);
  if (!task) return;
  s_groups.lastCountsTime = now;
  // Cleared when the request starts, not when it succeeds: after a failed fetch nothing is asked
  // again until someone calls ComGroups_GetCount.
  s_groups.countsWanted = 0;
  uint32_t count = 0;
  // Only bits that belong to a category are asked for, 683 of the 776, since the table has gaps at
  // 96 to 99 and 111 to 199.
  for (const ComGroupCategory& c : kCategories)
    for (int i = 0; i < GroupCount(c); i++) s_groups.fetchBits[count++] = static_cast<uint32_t>(c.base + i);
  qvLiveGroupsService* service = zqLobbyService_GetContentListingService(controller);
  qvReference<qvRemoteTask> remote = service->getGroupCounts(s_groups.fetchBits, count, s_groups.results, count);
  if (!zqTask_Hold(task, remote.get())) TaskManager_ReleaseTask(task);
}

void TakeCounts(const OnlineTask& task) {
  // Groups the answer leaves out read as 0 and do not keep their former count.
  memset(s_groups.counts, 0, sizeof(s_groups.counts));
  uint32_t n = task.remoteTask->getNumResults();
  if (n > COMGROUPS_MAX_GROUPS) n = COMGROUPS_MAX_GROUPS;
  for (uint32_t i = 0; i < n; i++) {
    const qvLiveGroupCount& r = s_groups.results[i];
    // The id comes from the service and is used as an index, so ids past the table are dropped.
    if (r.groupId < COMGROUPS_MAX_GROUPS) s_groups.counts[r.groupId] = r.count;
  }
}

// Frame step 3. A remote task that timed out or was cancelled is released like a failed one,
// so that the next interval may try again.
void Completions() {
  for (OnlineTask& task : s_groups.tasks.tasks) {
    if (!task.active) continue;
    // An active entry without a remote task counts as failed, so that it is released and does not
    // block later requests of its type.
    const uint32_t status = task.remoteTask ? task.remoteTask->getStatus() : QV_TASK_FAILED;
    if (status == QV_TASK_PENDING || status == QV_TASK_UNINITIALISED) continue;
    if (status == QV_TASK_DONE && task.remoteTask->getErrorCode() == 0) {
      if (task.taskType == COMGROUPS_TASK_UPLOAD) {
        if (ComGroupMembership* m = Member(task.controller); m && m->changeCount) m->changeCount--;
      } else if (task.taskType == COMGROUPS_TASK_COUNTS) {
        TakeCounts(task);
      }
    }
    TaskManager_ReleaseTask(&task);
  }
}

int SlotOf(uint16_t id, bool* fresh) {
  *fresh = false;
  for (int i = 0; i < s_groups.slotCount; i++)
    if (s_groups.slots[i].id == id) return i;
  *fresh = true;
  // All taken: the last slot is reused.
  const int slot = s_groups.slotCount < COMGROUPS_MAX_DATA_CENTRES ? s_groups.slotCount++ : COMGROUPS_MAX_DATA_CENTRES - 1;
  s_groups.slots[slot] = DataCentreSlot{id, 0, 0};
  return slot;
}

const ComGroupCategory* CategoryAtBase(uint32_t base) {
  for (const ComGroupCategory& c : kCategories)
    if (static_cast<uint32_t>(c.base) == base) return &c;
  return nullptr;
}

void LatencyGroups(int controller) {
  DataCentrePing table[COMGROUPS_MAX_DATA_CENTRES];
  int count = COMGROUPS_MAX_DATA_CENTRES;
  DataCentrePing_GetTable(&count, table, kLatencyLimitMs, true);
  if (count > COMGROUPS_MAX_DATA_CENTRES) count = COMGROUPS_MAX_DATA_CENTRES;
  for (int r = 0; r < count; r++) {
    const DataCentrePing& rec = table[r];
    bool fresh = false;
    DataCentreSlot& slot = s_groups.slots[SlotOf(rec.id, &fresh)];
    // Ids from 163 up share group 63. An id below 100 gives a negative number, which the parser
    // rejects, so no group changes for it.
    int n = rec.id - kDataCentreIdBase;
    if (n > 63) n = 63;
    // Limits are inclusive and the last bucket needs no test. Id 112 with a ping of 80 passes 50
    // and 75 and stops at "100ms_dcid": n is 12, so the bit is 520 + 12 = 532.
    int b = 0;
    while (b < kBucketCount - 1 && rec.ping > kBuckets[b].limitMs) b++;
    int index = 0;
    ComGroups_ParseText(kBuckets[b].name, &index);
    const ComGroupCategory* bucket = &kCategories[index];
    // The bucket categories are not exclusive, so joining the new one does not drop the old; it
    // has to be left by name first.
    if (fresh || slot.bucketBase != static_cast<uint32_t>(bucket->base)) {
      if (const ComGroupCategory* old = slot.bucketBase ? CategoryAtBase(slot.bucketBase) : nullptr)
        ChangeNumbered(controller, false, old->name, n);
      ChangeNumbered(controller, true, bucket->name, n);
      slot.bucketBase = static_cast<uint32_t>(bucket->base);
    }
    const bool failed = !rec.measured || (rec.flags & 1u);
    const uint8_t ok = b != kBucketCount - 1 && !failed ? 1 : 0;
    // A new slot has joined no failure group, so it only needs a join when the check failed. A
    // known slot changes only when the result flips: joined on failure, left on recovery.
    if (fresh ? !ok : ok != slot.qosOk) ChangeNumbered(controller, !ok, kFailedQos, n);
    slot.qosOk = ok;
    DataCentrePing_SetFlag(rec.id, 0, false);
  }
}

void DataCentreGroups(int controller, int client, int server) {
  ChangeNumbered(controller, true, "cl_dcid", client);
  ChangeNumbered(controller, true, "sv_dcid", server);
  LatencyGroups(controller);
}

}  // namespace

const ComGroupCategory* ComGroups_GetCategories(int* count) {
  if (count) *count = kCategoryCount;
  return kCategories;
}

int ComGroups_GetTotalGroupCount() { return s_groups.totalGroups; }

int ComGroups_ParseText(const char* text, int* category) {
  if (!text) return kNotParsed;
  const char* slash = strchr(text, '/');
  const int length = static_cast<int>(slash ? slash - text : strlen(text));
  // An empty name would match the first category: it names none.
  if (length == 0) return kNotParsed;
  int found = -1;
  // The name may be shortened: "match/private" finds "matchtype". "playlist" finds its own row
  // because that precedes "playlist_sp", and "playlist_sp/5" skips the shorter name and gives 64 +
  // 5 = 69.
  for (int i = 0; i < kCategoryCount && found < 0; i++)
    if (static_cast<int>(strlen(kCategories[i].name)) >= length && I_strnicmp(kCategories[i].name, text, length) == 0)
      found = i;
  if (found < 0) return kNotParsed;
  // Set as soon as the name matches, even if the value then fails; with an unknown name the
  // caller's index is left alone.
  if (category) *category = found;
  if (!slash) return kWholeCategory;
  const ComGroupCategory& c = kCategories[found];
  const char* value = slash + 1;
  if (strlen(value) > kMaxValueLength) return kNotParsed;
  if (c.valueNames[0]) {
    for (int i = 0; i < GroupCount(c); i++)
      if (I_stricmp(c.valueNames[i], value) == 0) return c.base + i;
    return kNotParsed;
  }
  const int index = ParseNumber(value);
  return index >= 0 && index < c.groupCount ? c.base + index : kNotParsed;
}

void ComGroups_Init() {
  for (ComGroupMembership& m : s_groups.members) m = ComGroupMembership{};
  memset(s_groups.counts, 0, sizeof(s_groups.counts));
  s_groups.countsWanted = 0;
  s_groups.lastCountsTime = 0;
  for (DataCentreSlot& s : s_groups.slots) s = DataCentreSlot{};
  s_groups.slotCount = 0;
  s_groups.categoryCount = kCategoryCount;
  s_groups.totalGroups = 0;
  // The highest end of any category, 712 + 64 = 776, not the sum of the sizes; Upload scans the
  // mask up to here.
  for (const ComGroupCategory& c : kCategories)
    if (c.base + GroupCount(c) > s_groups.totalGroups) s_groups.totalGroups = c.base + GroupCount(c);
  static_assert(COMGROUPS_MAX_GROUPS >= 776, "the categories end at bit 776");
  // The task set and the commands are set up once and survive a repeated call, while memberships,
  // counts and slots start afresh.
  if (!s_groups.tasks.setNumber) TaskManager_ConstructTaskSet(&s_groups.tasks, "ComGroups_Init");
  if (!s_groups.commandsAdded) {
    Cmd_AddCommand("joinLiveGroup", JoinCommand, &s_groups.joinCmd);
    Cmd_AddCommand("leaveLiveGroup", LeaveCommand, &s_groups.leaveCmd);
    s_groups.commandsAdded = true;
  }
  Dvar_RegisterInt(COMGROUPS_DVAR_UPLOAD_INTERVAL, "", 300, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(COMGROUPS_DVAR_COUNTS_INTERVAL, "", 900, 0, 0x7fffffff, 0);
}

int ComGroups_Join(int controller, const char* text) { return Change(controller, text, true); }
int ComGroups_Leave(int controller, const char* text) { return Change(controller, text, false); }

void ComGroups_ResetForController(int controller) {
  ComGroupMembership* m = Member(controller);
  if (!m) return;
  memset(m->groups, 0, sizeof(m->groups));
  // The mask was just emptied, so this join is sure to be a change; it raises changeCount and
  // thereby gets the reset uploaded.
  ComGroups_Join(controller, "online/mp");
}

int ComGroups_GetCount(const char* text) {
  // Reading a count is what requests a fetch. The value returned comes from the last finished
  // fetch, 0 before the first, so callers should ask again later.
  s_groups.countsWanted = 1;
  int index = 0;
  const int bit = ComGroups_ParseText(text, &index);
  if (bit == kNotParsed) return 0;
  if (bit >= 0) return static_cast<int>(s_groups.counts[bit]);
  const ComGroupCategory& c = kCategories[index];
  // Summed in 64 bits and capped at the largest int, so a whole category cannot wrap. "matchtype"
  // adds bits 102 to 105.
  uint64_t sum = 0;
  for (int i = 0; i < GroupCount(c); i++) sum += s_groups.counts[c.base + i];
  return sum > 0x7fffffff ? 0x7fffffff : static_cast<int>(sum);
}

void ComGroups_Frame(int controller) {
  if (!Member(controller)) return;
  Upload(controller);
  FetchCounts(controller);
  Completions();
}

void ComGroups_UpdateMatchKeys(int controller) {
  if (Live_IsOnlineGame()) {
    if (Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) {
      ComGroups_Join(controller, "matchtype/private");
      DataCentreGroups(controller, 1, 1);
      return;
    }
    ComGroups_Join(controller, "matchtype/online");
    PartyData* lobby = Party_GetLobbyParty();
    if (lobby && Party_LobbyIsActive() && Live_IsPublicOnlineMatch()) {
      // Same numbering as in LatencyGroups: data centre 112 gives 12, so "cl_dcid" is bit 212. A
      // host joins "sv_dcid" with the same number, bit 276; other players join number 1, bit 265.
      int d = Party_GetServerDataCentre(lobby) - kDataCentreIdBase;
      if (d > 63) d = 63;
      DataCentreGroups(controller, d, Party_IsHosting(lobby) ? d : 1);
      return;
    }
  } else if (!Live_IsSystemLink()) {
    // Neither online nor system link: all match types are left, while the data centre groups below
    // are still joined with number 1.
    for (const char* kind : {"matchtype/online", "matchtype/private", "matchtype/splitscreen", "matchtype/systemlink"})
      ComGroups_Leave(controller, kind);
  } else {
    ComGroups_Join(controller, "matchtype/systemlink");
  }
  DataCentreGroups(controller, 1, 1);
}

const ComGroupMembership* ComGroups_GetMembership(int controller) { return Member(controller); }
const OnlineTaskSet* ComGroups_GetTaskSet() { return &s_groups.tasks; }

void ComGroups_SetClockForTest(uint32_t (*seconds)()) { s_groups.clock = seconds; }
