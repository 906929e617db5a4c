/*
 * Fetches marketing messages for the signed-in player, hands them out as JSON by location and
 * index, and reports which were viewed. A string table lays out one shared array of slots: each
 * row claims a run of slots for its location. Marketing_Init must run first, as Marketing_Frame
 * does nothing before it. The frame call then starts fetches, polls tasks and marks the messages
 * valid or stale, while the message getter only reads that state. A change of player or an expired
 * refresh interval wipes the slots and fetches again.
 */
#include "online/community/marketing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "core/text/json.h"
#include "database/db_stringtable.h"
#include "online/community/ffotd.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"

namespace {

constexpr int MARKETING_JSON_TOKENS = 32;
constexpr int MARKETING_STRING_SIZE = 4096;

MarketingState s_marketing;
// Null selects the system clock; a test can put its own millisecond clock here.
int32_t (*s_clock)();

int32_t Now() { return s_clock ? s_clock() : static_cast<int32_t>(Sys_GetTimeMs()); }
bool Enabled() { return Dvar_GetIntByHash(MARKETING_DVAR_ENABLED) != 0; }

// Null (no rows) until a zone has loaded it.
const StringTable* Table() { return StringTable_GetIfLoaded(MARKETING_TABLE); }

// A negative count or text that is no number gives 0, so such a row claims no slots and does not
// shift the rows after it.
int SlotsOfRow(const StringTable* table, int row) {
  const int count = atoi(StringTable_GetColumnValueForRow(table, row, 2));
  return count > 0 ? count : 0;
}

// The first slot and the slot count of the location's row; false without a row.
bool LocationSlots(int location, int* first, int* count) {
  // A row's first slot is the sum of the counts before it: with counts 3, 2 and 4 the third row
  // starts at slot 5. If a location appears twice, the first row wins. The count is not cut to the
  // array's size, so callers check that limit themselves.
  const StringTable* table = Table();
  int before = 0;
  for (int row = 0; row < StringTable_GetRowCount(table); row++) {
    const int slots = SlotsOfRow(table, row);
    if (atoi(StringTable_GetColumnValueForRow(table, row, 0)) == location) {
      *first = before;
      *count = slots;
      return true;
    }
    before += slots;
    // Rows from here on would start past the array, so their locations count as not found.
    if (before >= MARKETING_MAX_MESSAGES) break;
  }
  return false;
}

bool HasMessage(int slot) {
  // The id is tested as a signed number, so 0 and ids with the top bit set mean an empty slot. The
  // first test lets callers pass the -1 of Marketing_GetSlot without indexing the array.
  return slot >= 0 && static_cast<int64_t>(s_marketing.messages[slot].messageId) > 0;
}

// A message's text as a terminated copy; false when it was cut on arrival.
bool CopyText(const uint8_t* text, uint32_t length, uint32_t room, char* out) {
  // A length above the room means that the text did not fit when it arrived. The out buffer needs
  // room + 1 bytes for the terminator.
  if (length > room) return false;
  memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

bool ParseObject(char* text, JsonReader* reader, JsonToken* tokens, JsonToken** root) {
  Json_ReaderInit(reader, text, static_cast<uint32_t>(strlen(text)), tokens, MARKETING_JSON_TOKENS);
  return Json_Parse(reader, root) >= 0 && *root;
}

// The lobby service is there but not connected: tasks wait for it to come back.
bool LobbyReconnecting(int controller) { return zqLobbyService_Peek() && !Live_IsLobbyConnected(controller); }

// Copies one scalar member under its own key. Nested objects, arrays and nulls are left out,
// strings are cut at 4095 characters and integers are narrowed to 32 bits.
void WriteProperty(JsonWriter* writer, const JsonReader* reader, const JsonToken* member) {
  const char* key = Json_GetKey(reader, member);
  if (!key) return;
  switch (Json_GetType(member)) {
    case JSON_STRING: {
      char text[MARKETING_STRING_SIZE];
      snprintf(text, sizeof(text), "%s", Json_GetString(reader, member));
      Json_WriteString(writer, key, text);
      break;
    }
    case JSON_FLOAT:
      Json_WriteFloat(writer, key, Json_GetNumber(reader, member));
      break;
    case JSON_INTEGER:
      Json_WriteInt(writer, key, static_cast<int32_t>(Json_GetInt64(reader, member)));
      break;
    case JSON_TRUE:
    case JSON_FALSE:
      Json_WriteBool(writer, key, Json_IsTrue(member));
      break;
    default:
      break;
  }
}

}  // namespace

MarketingState* Marketing_GetStateForTest() { return &s_marketing; }

void Marketing_ResetForTest(int32_t (*clock)()) {
  if (s_marketing.initialized) {
    for (OnlineTask& task : s_marketing.tasks.tasks) {
      if (task.active) TaskManager_ReleaseTask(&task);
    }
  }
  s_clock = clock;
  // A set number of 0 means that the task set was never built, and only then is the full init run;
  // otherwise the existing set is kept.
  const uint32_t set = s_marketing.tasks.setNumber;
  s_marketing.valid = 0;
  s_marketing.fetchAttempts = 0;
  s_marketing.lastFetchTime = 0;
  s_marketing.fetchDone = 0;
  Marketing_ResetMessages();
  if (!set) Marketing_Init();
}

void Marketing_Init() {
  s_marketing.valid = 0;
  s_marketing.fetchAttempts = 0;
  s_marketing.lastFetchTime = 0;
  s_marketing.fetchDone = 0;
  Marketing_ResetMessages();
  // The task set is built once, so calling this again resets the state without disturbing tasks
  // under way.
  if (!s_marketing.tasks.setNumber) TaskManager_ConstructTaskSet(&s_marketing.tasks, "Marketing_Init");
  s_marketing.initialized = 1;
}

// Empties every slot and stamps those the table claims with their location. This comes before a
// fetch, because the read is handed this same array. It also forgets the player, so a caller that
// knows the player must set playerId afterwards.
void Marketing_ResetMessages() {
  s_marketing.playerId = 0;
  s_marketing.valid = 0;
  const StringTable* table = Table();
  int slot = 0;
  for (int row = 0; row < StringTable_GetRowCount(table) && slot < MARKETING_MAX_MESSAGES; row++) {
    const uint32_t location = static_cast<uint32_t>(atoi(StringTable_GetColumnValueForRow(table, row, 0)));
    for (int i = 0; i < SlotsOfRow(table, row) && slot < MARKETING_MAX_MESSAGES; i++, slot++) {
      s_marketing.messages[slot].reset();
      s_marketing.messages[slot].messageId = 0;
      s_marketing.messages[slot].category = location;
      s_marketing.viewReported[slot] = 0;
    }
  }
  // Slots the table does not claim are emptied too, or they would keep messages from an earlier
  // layout.
  for (int i = slot; i < MARKETING_MAX_MESSAGES; i++) {
    s_marketing.messages[i].reset();
    s_marketing.messages[i].messageId = 0;
    s_marketing.viewReported[i] = 0;
  }
  s_marketing.slotCount = slot;
}

// A disabled feature counts as done, and so does a failed fetch, so code waiting on this is not
// held up by either.
bool Marketing_IsFetchDone(int) { return !Enabled() || s_marketing.fetchDone; }

void Marketing_CancelTasks(int controller) {
  if (!s_marketing.initialized) return;
  const uint8_t c = static_cast<uint8_t>(controller);
  TaskManager_CancelTasksOfTypeForController(&s_marketing.tasks, MARKETING_TASK_FETCH, c);
  TaskManager_CancelTasksOfTypeForController(&s_marketing.tasks, MARKETING_TASK_REPORT, c);
}

void Marketing_Fetch(int controller) {
  if (!Live_IsUserOnline(controller) || !Live_IsLobbyConnected(controller)) return;
  if (s_marketing.fetchAttempts > 0) {
    // Whole seconds since the last attempt: 4500 ms count as 4. The unsigned cast comes before the
    // division, so a clock that wrapped still gives the right distance.
    const uint32_t waited = static_cast<uint32_t>(Now() - s_marketing.lastFetchTime) / 1000;
    if (!Live_BackoffReached(waited, s_marketing.fetchAttempts, MARKETING_BACKOFF_CAP_S)) return;
  }
  OnlineTask* task = TaskManager_AllocTask(&s_marketing.tasks, static_cast<uint8_t>(controller), MARKETING_TASK_FETCH);
  if (!task) return;
  // Counted before the start is tried, so a start that fails also has to wait out the backoff.
  s_marketing.fetchAttempts++;
  s_marketing.lastFetchTime = Now();
  if (!OnlineTask_StartMarketingRead(task, Loc_GetCurrentLocale(), s_marketing.messages, MARKETING_MAX_MESSAGES)) {
    TaskManager_ReleaseTask(task);
  }
}

int Marketing_OnFetched(OnlineTask* task) {
  // The task is not polled while the lobby reconnects, so a short loss of connection does not end
  // the fetch.
  if (LobbyReconnecting(task->controller)) return ONLINE_TASK_IN_PROGRESS;
  const int result = OnlineTask_PollMarketing(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  if (result == ONLINE_TASK_SUCCEEDED) {
    s_marketing.valid = 1;
    s_marketing.fetchAttempts = 0;
    // The slots now hold newly fetched messages, so the old view marks no longer belong to them.
    memset(s_marketing.viewReported, 0, sizeof(s_marketing.viewReported));
  }
  s_marketing.fetchDone = 1;
  TaskManager_ReleaseTask(task);
  return result;
}

void Marketing_Frame(int controller) {
  if (!s_marketing.initialized || !Enabled()) return;
  if (!FFOTD_IsReady()) return;
  uint64_t player = 0;
  const bool signedIn = Live_IsUserSignedIn(controller) && zqUser_GetId(controller, &player);
  if (!signedIn || TaskManager_IsTaskActiveForController(&s_marketing.tasks, MARKETING_TASK_FETCH,
                                                          static_cast<uint8_t>(controller))) {
    // During a fetch the slots are being refilled, so nothing may be read from them until
    // Marketing_OnFetched sets valid again.
    s_marketing.valid = 0;
  } else {
    const int64_t interval = Dvar_GetIntByHash(MARKETING_DVAR_REFRESH_S);
    // Measured from the start of the last fetch. The product is 64 bits wide because an interval
    // of 3,000,000 seconds is 3,000,000,000 ms, more than an int32_t holds.
    if (s_marketing.valid && static_cast<int64_t>(Now() - s_marketing.lastFetchTime) > interval * 1000) {
      s_marketing.valid = 0;
    }
    const bool changed = player != s_marketing.playerId;
    if (changed) {
      // A new player does not inherit the backoff of the previous one, so the fetch below can
      // start at once.
      s_marketing.fetchAttempts = 0;
      s_marketing.lastFetchTime = 0;
      s_marketing.fetchDone = 0;
    }
    if (Live_IsLobbyConnected(controller) && (!s_marketing.valid || changed)) {
      Marketing_ResetMessages();
      // Must follow the reset, which sets the id to 0. Otherwise the player would look changed on
      // each frame and the backoff would be cleared every time.
      s_marketing.playerId = player;
      Marketing_Fetch(controller);
    }
  }
  // Runs when signed out as well, so tasks already started still end and free their slots.
  for (OnlineTask& task : s_marketing.tasks.tasks) {
    if (!task.active) continue;
    if (task.taskType == MARKETING_TASK_FETCH) {
      Marketing_OnFetched(&task);
    } else if (task.taskType == MARKETING_TASK_REPORT && !LobbyReconnecting(task.controller) &&
               OnlineTask_PollMarketing(&task) != ONLINE_TASK_IN_PROGRESS) {
      TaskManager_ReleaseTask(&task);
    }
  }
}

// With row counts 3, 2 and 4, index 1 of the third location is slot 6. An unknown location, an
// index outside its row or a slot past the array gives -1.
int Marketing_GetSlot(int location, int index) {
  int first = 0;
  int count = 0;
  if (!LocationSlots(location, &first, &count) || index < 0 || index >= count) return -1;
  const int slot = first + index;
  return slot < MARKETING_MAX_MESSAGES ? slot : -1;
}

bool Marketing_WriteMessageJson(const qvMarketingMessage& message, bool viewReported, char* output, int size) {
  if (!output || size <= 0) return false;
  // Cleared first so that a message refused below leaves an empty string and not old text.
  memset(output, 0, static_cast<size_t>(size));
  char content[QV_MARKETING_BODY_SIZE + 1];
  char properties[QV_MARKETING_EXTRA_SIZE + 1];
  if (!CopyText(message.body, message.bodyLength, QV_MARKETING_BODY_SIZE, content) ||
      !CopyText(message.extra, message.extraLength, QV_MARKETING_EXTRA_SIZE, properties)) {
    return false;
  }
  JsonToken contentTokens[MARKETING_JSON_TOKENS];
  JsonToken propertyTokens[MARKETING_JSON_TOKENS];
  JsonReader contentReader;
  JsonReader propertyReader;
  JsonToken* contentRoot = nullptr;
  JsonToken* propertyRoot = nullptr;
  // The body only has to parse; none of it reaches the output, which takes its further members
  // from extra.
  if (!ParseObject(content, &contentReader, contentTokens, &contentRoot)) return false;
  if (!ParseObject(properties, &propertyReader, propertyTokens, &propertyRoot)) return false;
  JsonWriter writer;
  Json_WriterInit(&writer, output, static_cast<uint32_t>(size));
  Json_BeginObject(&writer, nullptr);
  // The largest 64-bit id has 20 digits, so it fits with its terminator. It is written as a string
  // because many JSON readers keep numbers as doubles, which are exact only up to 2^53.
  char id[24];
  snprintf(id, sizeof(id), "%llu", static_cast<unsigned long long>(message.messageId));
  Json_WriteString(&writer, "messageID", id);
  Json_WriteBool(&writer, "messageViewReported", viewReported);
  // Extra text that parses to something other than an object adds nothing, and the output then
  // holds just the id and the view flag.
  if (Json_GetType(propertyRoot) == JSON_OBJECT) {
    for (const JsonToken* m = Json_GetValue(&propertyReader, propertyRoot); m; m = Json_NextSibling(&propertyReader, m)) {
      WriteProperty(&writer, &propertyReader, m);
    }
  }
  Json_EndObject(&writer);
  return Json_Finish(&writer) >= 0;
}

bool Marketing_GetMessage(int, int location, int index, char* output, int size) {
  const int slot = Marketing_GetSlot(location, index);
  if (!Enabled() || !s_marketing.valid || !HasMessage(slot)) return false;
  return Marketing_WriteMessageJson(s_marketing.messages[slot], s_marketing.viewReported[slot] != 0, output, size);
}

void Marketing_ReportMessageViewed(int controller, int location, int index) {
  const int slot = Marketing_GetSlot(location, index);
  if (!Enabled() || slot < 0) return;
  // Without the lobby the report has nowhere to go; the view is still marked.
  OnlineTask* task = Live_IsLobbyConnected(controller) ? TaskManager_AllocTask(&s_marketing.tasks, static_cast<uint8_t>(controller), MARKETING_TASK_REPORT) : nullptr;
  if (task && !OnlineTask_StartMarketingReport(task, &s_marketing.messages[slot])) TaskManager_ReleaseTask(task);
  // Set even when the report could not start, and kept until the slots are reset or a fetch
  // succeeds.
  s_marketing.viewReported[slot] = 1;
}

void Marketing_ClearMessage(int, int location, int index) {
  const int slot = Marketing_GetSlot(location, index);
  // Only the id is zeroed, which is enough for HasMessage to treat the slot as empty; its location
  // stays for the layout.
  if (Enabled() && slot >= 0) s_marketing.messages[slot].messageId = 0;
}

void Marketing_ClearLocation(int, int location) {
  int first = 0;
  int count = 0;
  if (!Enabled() || !LocationSlots(location, &first, &count)) return;
  // The second limit is needed because the table may claim more slots for a location than the
  // array has left.
  for (int slot = first; slot < first + count && slot < MARKETING_MAX_MESSAGES; slot++) {
    s_marketing.messages[slot].messageId = 0;
  }
}
