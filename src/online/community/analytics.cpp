// Usage analytics: the queue of schema-encoded events, merged by record id, compressed and sent
// as data records on the send interval; the session and match events; the script events.

#include "online/community/analytics.h"

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/memory/small_heap.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "online/community/clan.h"
#include "online/community/proto_writer.h"
#include "online/community/wayfarer.h"
#include "online/party/party_host.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_user.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_data_records.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_location.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_lobby_service.h"
#include "platform/terminal.h"

namespace {

constexpr char kProject[] = "q7";
// Names the outer schema message and is also written as a record's "layout".
constexpr char kWrapper[] = "comscore";

// The one event being built between Analytics_BeginEvent and Analytics_SendEvent. The writer
// writes into buffer, so the structure must not move while active is set.
struct ScriptEvent {
  ProtoWriter writer;
  uint8_t buffer[COMSCORE_EVENT_SIZE];
  char name[64];
  int controller;
  bool active;
};

struct ComScoreGlobals {
  AnalyticsQueue queue;
  OnlineTaskSet tasks;
  SmallHeapArena arena;
  SmallHeap heap;
  // Aligned to 16 to suit the 16-byte alignment the queue asks of the heap.
  alignas(16) uint8_t arenaMemory[COMSCORE_HEAP_SIZE];
  uint64_t lastPlayerId;
  uint32_t sessionNumber;
  bool sessionPending;
  ScriptEvent script;
  ComScoreHooks hooks;
  ComScoreDrops drops;
  ComScoreEventForTest lastScriptEvent;
  bool heapReady;
  CmdFunction testCommand;
};

ComScoreGlobals s_cs;

int32_t NowMs() { return static_cast<int32_t>(Sys_GetTimeMs()); }

// The section is entered again by a thread that already holds it: ComScore_Frame keeps it while
// ComScore_Flush and ComScore_QueueEvent take it too. It therefore has to be recursive, and each
// early return needs its own Unlock.
void Lock() { Sys_EnterCriticalSection(CRITSECT_ANALYTICS); }
void Unlock() { Sys_LeaveCriticalSection(CRITSECT_ANALYTICS); }

// Runs once, because setting the arena up again would lose the events stored in it.
// ComScore_Enqueue calls it as well, so an event can be queued before ComScore_Init.
void EnsureHeap() {
  if (s_cs.heapReady) return;
  SmallHeap_InitArena(&s_cs.arena, s_cs.arenaMemory, sizeof(s_cs.arenaMemory));
  SmallHeap_Attach(&s_cs.heap, &s_cs.arena, SMALL_HEAP_UP);
  s_cs.heapReady = true;
}

// The event's row of the table: category, record id and whether it may wait.
struct EventRow {
  bool found;       // a row with its category column
  uint32_t category;
  uint32_t recordId;
  bool mayWait;
};

// Finds the event by column 1. Without a row the record id is 0 and mayWait is false, so unlisted
// events share one id and ask for a prompt send. An empty category leaves found false, yet the id
// and the wait flag are still read.
EventRow RowOf(const char* name) {
  EventRow row = {false, 0, 0, false};
  const StringTable* table = nullptr;
  StringTable_GetAsset(COMSCORE_TABLE, &table);
  if (!table || !name) return row;
  const int r = StringTable_LookupRowNum(table, 1, name);
  if (r < 0) return row;
  const int columns = StringTable_GetColumnCount(table);
  const char* category = StringTable_GetColumnValueForRow(table, r, 0);
  row.found = category && category[0];
  row.category = row.found ? static_cast<uint32_t>(strtoul(category, nullptr, 10)) : 0;
  if (columns > 2) {
    const char* id = StringTable_GetColumnValueForRow(table, r, 2);
    row.recordId = id ? static_cast<uint32_t>(strtoul(id, nullptr, 10)) : 0;
  }
  if (columns > 3) {
    const char* wait = StringTable_GetColumnValueForRow(table, r, 3);
    row.mayWait = wait && strcmp(wait, "1") == 0;
  }
  return row;
}

// An event without a usable table row counts as suppressed too. Each refusal raises a drop
// counter, so a repeated call for the same event is counted again.
bool IsSuppressed(const char* name) {
  const EventRow row = RowOf(name);
  if (!row.found) {
    s_cs.drops.noRow++;
    return true;
  }
  const uint32_t bits = Dvar_FindByHash(COMSCORE_DVAR_SUPPRESS)
                            ? static_cast<uint32_t>(Dvar_GetIntByHash(COMSCORE_DVAR_SUPPRESS))
                            : 0u;
  // One bit stands for each category modulo 32, which keeps the shift in range: category 35 is
  // switched off by bit 3, the same bit as category 3.
  if (bits & (1u << (row.category % 32))) {
    s_cs.drops.suppressed++;
    return true;
  }
  return false;
}

const ProtoMessage* Message(const char* name) {
  return Proto_FindMessage(Proto_FindAsset(COMSCORE_SCHEMA), name);
}

// The writer's wrap buffer is let go; the bytes stay in the caller's memory.
void EndWriter(ProtoWriter* writer) {
  writer->encoder.attach(qvReference<qvByteBuffer>(), 0);
  writer->buffer.reset();
}

// The event bytes in a "comscore" message's "protobuf" field: its size, 0 without the message
// or when it does not fit.
int Wrap(const uint8_t* event, int size, uint8_t* out, int outSize) {
  const ProtoMessage* wrapper = Message(kWrapper);
  if (!wrapper) return 0;
  ProtoWriter w = {};
  ProtoWriter_Init(&w, wrapper, out, static_cast<uint32_t>(outSize));
  const bool ok = ProtoWriter_WriteBytes(&w, "protobuf", event, static_cast<uint32_t>(size));
  const int written = ok ? ProtoWriter_GetSize(&w) : 0;
  EndWriter(&w);
  return written;
}

// Clearing the pointer makes a second call on the same record harmless.
void FreeData(qvDataRecord& record) {
  if (record.data) SmallHeap_Free(&s_cs.heap, record.data);
  record.data = nullptr;
  record.size = 0;
}

// The queued event at index gives way to the last one.
void RemoveAt(uint32_t index) {
  // Order is not kept: with five events, removing index 1 moves event 4 there and leaves four.
  // Indexes held by a caller are no longer valid afterwards.
  AnalyticsQueue& q = s_cs.queue;
  FreeData(q.records[index]);
  const uint32_t last = q.count - 1;
  if (index != last) {
    q.records[index] = q.records[last];
    memcpy(q.names[index], q.names[last], COMSCORE_NAME_SIZE);
    q.queueTimes[index] = q.queueTimes[last];
    // The memory now belongs to the record at index; a pointer left here could free it a second
    // time.
    q.records[last].data = nullptr;
  }
  q.count--;
}

void WriteValue(ProtoWriter* w, const char* name, const ComScoreValue& v) {
  switch (v.kind) {
    case COMSCORE_VALUE_BOOL: ProtoWriter_WriteBool(w, name, v.boolean); break;
    case COMSCORE_VALUE_NUMBER: {
      // Truncated toward zero; out-of-range numbers end at the ends of the 64-bit range.
      const double t = std::trunc(v.number);
      // NaN becomes 0. The limits lie a little inside the 64-bit range because converting a double
      // beyond it is undefined. As an example, -2.7 is truncated to -2 and written as the unsigned
      // word with the same bits.
      const int64_t i = !(t == t) ? 0 : t >= 9.2e18 ? INT64_MAX : t <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(t);
      ProtoWriter_WriteUInt64(w, name, static_cast<uint64_t>(i));
      break;
    }
    case COMSCORE_VALUE_STRING: ProtoWriter_WriteString(w, name, v.text ? v.text : ""); break;
    default: break;
  }
}

const char* NatText(uint32_t nat) {
  static const char* const kNat[] = {"unknown", "open", "moderate", "strict"};
  // Values from 4 up read as "unknown".
  return nat < 4 ? kNat[nat] : kNat[0];
}

// "q7." and the schema's name without its extension, lower-cased, path separators as dots.
void RecordIdentifier(const char* schemaName, char* out, size_t size) {
  char base[128];
  snprintf(base, sizeof(base), "%s", schemaName ? schemaName : "");
  // The extension goes before the separators turn into dots; the other way round, a name such as
  // "a/b" would be cut at its folder. "a/B.ext" ends as "q7.a.b".
  if (char* dot = strrchr(base, '.')) *dot = 0;
  for (char* c = base; *c; c++) {
    if (*c == '/' || *c == '\\') *c = '.';
    *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  }
  snprintf(out, size, "%s.%s", kProject, base);
}

// outSize brings in the capacity of out and takes back the number of bytes written. Level 1 is
// zlib's fastest.
bool Deflate(const uint8_t* in, int size, uint8_t* out, uLongf* outSize) {
  z_stream z = {};
  if (deflateInit(&z, 1) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(*outSize);
  // The whole input is finished in one call, so Z_STREAM_END also means the result fitted. With
  // too little room another code comes back and the function reports false, after the stream's own
  // memory has been released.
  const int result = deflate(&z, Z_FINISH);
  *outSize = z.total_out;
  deflateEnd(&z);
  return result == Z_STREAM_END && *outSize > 0;
}

// The lobby is up and the record service knows which ids are switched off: before that list
// has arrived every id counts as off, and a send would lose the records unsent.
bool RecordsReady() {
  if (!Live_IsLobbyConnected(0)) return false;
  qvLobbyService* lobby = zqLobbyService_Get(0);
  const qvDataRecordService* records =
      lobby && lobby->getStatus() == QV_LOBBY_CONNECTED ? zqLobbyService_GetDataRecordService(lobby) : nullptr;
  return records && records->isReady();
}

// Releases finished sign-in and send tasks whether they succeeded or failed; nothing here acts on
// the outcome.
void ReleaseFinishedTasks() {
  for (OnlineTask& task : s_cs.tasks.tasks) {
    if (!task.active || (task.taskType != COMSCORE_TASK_SIGN_IN && task.taskType != COMSCORE_TASK_SEND)) continue;
    if (zqDataRecords_PollAnyState(&task) != ONLINE_TASK_IN_PROGRESS) TaskManager_ReleaseTask(&task);
  }
}

// The text is held by pointer and must live until the table is encoded. The caller leaves room in
// fields; the test command adds at most four per row.
void SetText(ComScoreScriptTable& t, const char* name, const char* text) {
  t.fields[t.fieldCount++] = {name, {COMSCORE_VALUE_STRING, false, 0, text}, nullptr, 0};
}
void SetNumber(ComScoreScriptTable& t, const char* name, double number) {
  t.fields[t.fieldCount++] = {name, {COMSCORE_VALUE_NUMBER, false, number, nullptr}, nullptr, 0};
}

// The schema's message of that name, filled, wrapped and queued: false without the message.
template <class Fill>
bool QueueMessage(int controller, const char* name, Fill fill) {
  const ProtoMessage* message = Message(name);
  if (!message) {
    s_cs.drops.noSchema++;
    return false;
  }
  uint8_t event[COMSCORE_EVENT_SIZE];
  ProtoWriter w = {};
  ProtoWriter_Init(&w, message, event, sizeof(event));
  fill(&w);
  // The size has to be read before EndWriter detaches the buffer.
  const int eventSize = ProtoWriter_GetSize(&w);
  EndWriter(&w);
  uint8_t out[COMSCORE_EVENT_SIZE];
  const int size = Wrap(event, eventSize, out, sizeof(out));
  if (size <= 0) return false;
  ComScore_QueueEvent(controller, name, out, size);
  return true;
}

// Sends fixed tables through the same encoding and queueing as script events, including a row
// without a screen and one with a list.
void ComScoreTest_f() {
  if (!Analytics_IsEnabled() || IsSuppressed("test")) return;
  struct Row {
    const char* screen;
    int duration;
    const char* optional;
    bool array;
  };
  const Row rows[] = {
      {"playonline_lobby", 13, nullptr, true}, {"private_match", 7, "optional_data", false},
      {"create_a_class", 8, nullptr, false},   {nullptr, 0, "more_optional_data", false},
      {"customize_operator", 2, nullptr, false},
  };
  static const ComScoreValue kArray[] = {
      {COMSCORE_VALUE_NUMBER, false, 1, nullptr},
      {COMSCORE_VALUE_NUMBER, false, 2, nullptr},
      {COMSCORE_VALUE_NUMBER, false, 3, nullptr},
  };
  for (const Row& row : rows) {
    static ComScoreScriptTable t;
    // The table is static and carries over from the previous row, so its counts are reset first.
    t.fieldCount = t.valueCount = 0;
    SetText(t, "action_type", "screen_view");
    if (row.screen) {
      SetText(t, "screen_id", row.screen);
      SetNumber(t, "screen_duration", row.duration);
    }
    if (row.optional) SetText(t, "optional", row.optional);
    // The kind COMSCORE_VALUE_NONE is what makes the encoder look at the list instead of the
    // value.
    if (row.array) t.fields[t.fieldCount++] = {"array", {COMSCORE_VALUE_NONE, false, 0, nullptr}, kArray, 3};
    uint8_t out[COMSCORE_EVENT_SIZE];
    const int size = ComScore_EncodeEventFromScript(&t, "test", out, sizeof(out));
    if (size > 0) ComScore_QueueEvent(0, "test", out, size);
  }
}

}  // namespace

void Analytics_RecordText(const char* text, int) {
  if (!text || !text[0]) return;
  Sys_Print(text);
  // The early return for empty text keeps this index from falling before the string.
  if (text[std::strlen(text) - 1] != '\n') Sys_Print("\n");
}

// A dvar that is not registered counts as switched off.
bool Analytics_IsEnabled() {
  return Dvar_FindByHash(COMSCORE_DVAR_ENABLED) && Dvar_GetIntByHash(COMSCORE_DVAR_ENABLED) != 0;
}

void ComScore_SetHooks(const ComScoreHooks& hooks) { s_cs.hooks = hooks; }
const ComScoreDrops* ComScore_GetDrops() { return &s_cs.drops; }
const AnalyticsQueue* ComScore_GetQueue() { return &s_cs.queue; }
OnlineTaskSet* ComScore_GetTaskSet() { return &s_cs.tasks; }
const ComScoreEventForTest* ComScore_GetLastEventForTest() { return &s_cs.lastScriptEvent; }

void ComScore_Init() {
  // With 0 as the last player, the first signed-in player with another id counts as a change and
  // starts a session.
  s_cs.lastPlayerId = 0;
  s_cs.sessionNumber = 0;
  s_cs.sessionPending = false;
  Cmd_AddCommand("comscore_test", ComScoreTest_f, &s_cs.testCommand);
  // The three components are the x, y and z of ComScore_GetSendInterval. The defaults 0, 0 and
  // 240000 give a constant interval of four minutes.
  Dvar_RegisterVec3(COMSCORE_DVAR_INTERVAL, "comscore_interval", 0, 0, 240000, -1e9f, 1e9f, 0);
  Dvar_RegisterInt(COMSCORE_DVAR_SUPPRESS, "comscore_suppress", 0, 0, 0x7fffffff, 0);
  // A set number means the task set already exists, so a second call does not construct it again.
  if (!s_cs.tasks.setNumber) TaskManager_ConstructTaskSet(&s_cs.tasks, "ComScore_Init");
  EnsureHeap();
}

// The session is checked first so that a session_start queued now can leave with the same flush.
// Finished tasks are released even with analytics off, since they may have been started before it
// was disabled.
void ComScore_Frame() {
  Lock();
  if (Analytics_IsEnabled()) {
    ComScore_CheckSession(0);
    ComScore_Flush(false);
  }
  ReleaseFinishedTasks();
  Unlock();
}

void ComScore_OnSignIn(int controller) {
  // Before ComScore_Init has built the task set there is nothing to allocate from.
  if (!s_cs.tasks.setNumber) return;
  OnlineTask* task = TaskManager_AllocTask(&s_cs.tasks, static_cast<uint8_t>(controller), COMSCORE_TASK_SIGN_IN);
  if (task) zqDataRecords_StartTask6(task);
}

// Encodes the fields into a local buffer with the event's own message, then wraps those bytes into
// out. Returns 0 when a message or the table is missing or the wrapped event does not fit.
int ComScore_EncodeEventFromScript(const ComScoreScriptTable* table, const char* eventName, uint8_t* out, int size) {
  const ProtoMessage* message = Message(eventName);
  if (!message || !Message(kWrapper) || !table) {
    s_cs.drops.noSchema++;
    return 0;
  }
  uint8_t event[COMSCORE_EVENT_SIZE];
  ProtoWriter w = {};
  ProtoWriter_Init(&w, message, event, sizeof(event));
  const int fields = table->fieldCount < COMSCORE_SCRIPT_FIELDS_MAX ? table->fieldCount : COMSCORE_SCRIPT_FIELDS_MAX;
  for (int i = 0; i < fields; i++) {
    const ComScoreScriptField& f = table->fields[i];
    if (!f.name) continue;
    // A field with a value of its own ignores its list.
    if (f.value.kind != COMSCORE_VALUE_NONE) {
      WriteValue(&w, f.name, f.value);
      continue;
    }
    // A list is written as one entry per element under the same name, the form of a repeated
    // protobuf field: 1, 2, 3 gives three entries.
    for (int k = 0; f.list && k < f.listCount; k++) WriteValue(&w, f.name, f.list[k]);
  }
  const int eventSize = ProtoWriter_GetSize(&w);
  EndWriter(&w);
  return Wrap(event, eventSize, out, size);
}

void ComScore_RecordEvent(const ComScoreScriptTable* table, int controller, const char* eventName) {
  // The enabled test comes first so that events refused while analytics is off do not raise the
  // drop counters.
  if (!Analytics_IsEnabled() || !eventName || IsSuppressed(eventName)) return;
  uint8_t out[COMSCORE_EVENT_SIZE];
  const int size = ComScore_EncodeEventFromScript(table, eventName, out, sizeof(out));
  if (size > 0) ComScore_QueueEvent(controller, eventName, out, size);
}

void ComScore_RecordScriptEvent(lua_State* L, int tableIndex, int controller, const char* eventName) {
  // Noted before the checks below, so a test sees the call even when analytics is off or no hook
  // is set.
  snprintf(s_cs.lastScriptEvent.name, sizeof(s_cs.lastScriptEvent.name), "%s", eventName ? eventName : "");
  s_cs.lastScriptEvent.controller = controller;
  s_cs.lastScriptEvent.tableIndex = tableIndex;
  if (!Analytics_IsEnabled() || !s_cs.hooks.readTable) return;
  static ComScoreScriptTable table;
  table.fieldCount = table.valueCount = 0;
  if (!s_cs.hooks.readTable(L, tableIndex, &table)) return;
  ComScore_RecordEvent(&table, controller, eventName);
}

// Tries to join the event to a queued one with the same record id and otherwise queues it alone.
// Joining works because concatenated protobuf encodings of one message decode as a single merged
// message.
void ComScore_QueueEvent(int controller, const char* eventName, const uint8_t* data, int size) {
  if (!data || size <= 0 || size > COMSCORE_EVENT_SIZE) return;
  Lock();
  AnalyticsQueue& q = s_cs.queue;
  const uint32_t recordId = RowOf(eventName).recordId;
  int candidate = -1;
  for (uint32_t i = 0; i < q.count; i++) {
    if (q.records[i].recordId != recordId) continue;
    // The smallest match leaves the most room: with 900 and 400 bytes queued, a new event of 300
    // goes to the 400 and makes 700. Of equal sizes the first is taken.
    if (candidate < 0 || q.records[i].size < q.records[candidate].size) candidate = static_cast<int>(i);
  }
  bool merged = false;
  if (candidate >= 0 && static_cast<int>(q.records[candidate].size) + size < COMSCORE_EVENT_SIZE) {
    // These buffers are static, so they may be used only while the lock is held.
    static uint8_t joined[COMSCORE_EVENT_SIZE];
    static uint8_t record[COMSCORE_RECORD_SIZE];
    const int first = static_cast<int>(q.records[candidate].size);
    memcpy(joined, q.records[candidate].data, static_cast<size_t>(first));
    memcpy(joined + first, data, static_cast<size_t>(size));
    // A trial run: the full record is built and compressed just to learn whether it fits. The
    // queue goes on holding the raw joined bytes, which a later event can still be appended to.
    const int recordSize = ComScore_EncodeRecord(joined, first + size, eventName, controller, record, sizeof(record));
    if (recordSize > 0 && ComScore_FitsCompressed(record, recordSize)) {
      // The old event leaves first, which frees its slot and heap memory for the joined one; its
      // bytes are already in joined. The joined event takes the new event's name and time.
      RemoveAt(static_cast<uint32_t>(candidate));
      ComScore_Enqueue(controller, eventName, joined, first + size);
      merged = true;
    }
  }
  if (!merged) ComScore_Enqueue(controller, eventName, data, size);
  Unlock();
}

// Expects the caller to hold the lock, as ComScore_QueueEvent does. The data is copied, so the
// caller keeps its buffer.
bool ComScore_Enqueue(int, const char* eventName, const uint8_t* data, int size) {
  if (!Analytics_IsEnabled() || !data || size <= 0) return false;
  EnsureHeap();
  AnalyticsQueue& q = s_cs.queue;
  const EventRow row = RowOf(eventName);
  const int32_t now = NowMs();
  int slot;
  if (q.count == 0) {
    // Starts the clock ComScore_Flush measures from. This also happens when a merge has just taken
    // out the only queued event.
    q.firstEventTime = now;
    slot = 0;
  } else if (q.count >= COMSCORE_QUEUE_MAX) {
    // In a full queue the oldest event with the same record id is replaced. Without such an event
    // the new one is dropped and counted.
    slot = -1;
    for (uint32_t i = 0; i < q.count; i++) {
      if (q.records[i].recordId != row.recordId) continue;
      if (slot < 0 || q.queueTimes[i] < q.queueTimes[slot]) slot = static_cast<int>(i);
    }
    if (slot < 0) {
      s_cs.drops.queueFull++;
      Plat_ErrorPrintf("analytics: queue full (%d events), \"%s\" dropped\n", COMSCORE_QUEUE_MAX, eventName);
      return false;
    }
  } else {
    slot = static_cast<int>(q.count);
  }
  // Allocated before the old event in the slot is freed, so a failed allocation leaves that event
  // in place.
  void* copy = SmallHeap_Alloc(&s_cs.heap, static_cast<uint64_t>(size), 16, 0);
  if (!copy) {
    s_cs.drops.heapFull++;
    Plat_ErrorPrintf("analytics: no room for a %d-byte \"%s\" event, dropped\n", size, eventName);
    return false;
  }
  memcpy(copy, data, static_cast<size_t>(size));
  qvDataRecord& record = q.records[slot];
  // A slot below count holds an event being replaced, whose memory has to be freed; a slot equal
  // to count is new.
  if (slot < static_cast<int>(q.count)) FreeData(record);
  record.kind = true;
  record.recordId = row.recordId;
  record.size = static_cast<uint32_t>(size);
  record.data = copy;
  snprintf(q.names[slot], COMSCORE_NAME_SIZE, "%s", eventName ? eventName : "");
  q.queueTimes[slot] = now;
  if (slot == static_cast<int>(q.count)) q.count++;
  // One event that may not wait shortens the interval for the whole queue until the next flush.
  if (!row.mayWait) q.flushSoon = 1;
  return true;
}

// The interval is max(0, sends + y) squared, times x, plus z, where sends is the number of sends
// still inside the window. With x 1000, y -2, z 60000 and five sends this is 9 * 1000 + 60000 =
// 69000 ms. Expired send times are removed along the way, so the caller must hold the lock.
int ComScore_GetSendInterval() {
  AnalyticsQueue& q = s_cs.queue;
  if (q.flushSoon) return COMSCORE_PROMPT_MS;
  const int32_t now = NowMs();
  uint32_t kept = 0;
  // Compacts in place: kept does not pass i, so no unread entry is overwritten.
  for (uint32_t i = 0; i < q.sendTimeCount && i < COMSCORE_SEND_TIMES_MAX; i++)
    if (now - q.sendTimes[i] <= COMSCORE_SEND_WINDOW_MS) q.sendTimes[kept++] = q.sendTimes[i];
  q.sendTimeCount = kept;
  const Dvar* d = Dvar_FindByHash(COMSCORE_DVAR_INTERVAL);
  const double x = d ? d->current.vector[0] : 0.0, y = d ? d->current.vector[1] : 0.0;
  const double z = d ? d->current.vector[2] : 240000.0;
  // The clamp comes before the squaring; otherwise a negative sum would lengthen the interval
  // instead of counting as zero.
  const double base = std::fmax(0.0, static_cast<double>(kept) + y);
  const double interval = base * base * x + z;
  // Converting a double outside the int range is undefined, hence the limits.
  return interval >= 2147483647.0 ? INT32_MAX : interval <= -2147483648.0 ? INT32_MIN : static_cast<int>(interval);
}

// Sends the whole queue as one upload when it is forced, was marked pending, or the interval has
// passed since the first event. Otherwise the queue is left for a later call.
void ComScore_Flush(bool force) {
  Lock();
  AnalyticsQueue& q = s_cs.queue;
  if (q.count == 0) {
    Unlock();
    return;
  }
  const int32_t elapsed = NowMs() - q.firstEventTime;
  const int interval = ComScore_GetSendInterval();
  if (!RecordsReady()) {
    // The events stay queued while the service is not ready. The mark records that a send is due,
    // so the first call that finds the service ready need not wait for the interval.
    q.sendPending = !force && elapsed <= interval ? 0 : 1;
    Unlock();
    return;
  }
  if (!force && !q.sendPending && elapsed <= interval) {
    Unlock();
    return;
  }
  q.sendPending = 0;
  // Replaces raw events with compressed records in place. The queue is emptied before the lock is
  // released, so ComScore_QueueEvent cannot append to bytes that are already compressed.
  for (uint32_t i = 0; i < q.count; i++) ComScore_CompressEvent(0, static_cast<int>(i));
  if (Analytics_IsEnabled()) {
    OnlineTask* task = TaskManager_AllocTask(&s_cs.tasks, 0, COMSCORE_TASK_SEND);
    // The call copies the records into its request; the events are freed all the same.
    if (!task) Plat_ErrorPrintf("analytics: no task for the send, %u events dropped\n", q.count);
    else if (!zqDataRecords_StartUploadList(task, q.records, q.count))
      Plat_ErrorPrintf("analytics: send not started, %u events dropped\n", q.count);
  }
  for (uint32_t i = 0; i < q.count; i++) FreeData(q.records[i]);
  q.count = 0;
  q.flushSoon = 0;
  // Feeds the send count of ComScore_GetSendInterval. A full list takes no further times until old
  // ones expire.
  if (q.sendTimeCount < COMSCORE_SEND_TIMES_MAX) q.sendTimes[q.sendTimeCount++] = NowMs();
  Unlock();
}

// Writes the fields that describe the build, the machine's settings and the player. The player's
// fields are written only when a non-zero id is known. Returns 0 when the schema has no "metadata"
// message.
int ComScore_BuildMetadata(int controller, const char* actionType, uint8_t* out, int outSize) {
  const ProtoMessage* message = Message("metadata");
  if (!message) return 0;
  ProtoWriter w = {};
  ProtoWriter_Init(&w, message, out, static_cast<uint32_t>(outSize));
  ProtoWriter_WriteString(&w, "action_type", actionType ? actionType : "");
  ProtoWriter_WriteString(&w, "platform", "pc");
  const char* language = Loc_GetCurrentLocale();
  ProtoWriter_WriteString(&w, "language", language ? language : "");
  const char* version = s_cs.hooks.buildVersion ? s_cs.hooks.buildVersion() : "";
  ProtoWriter_WriteString(&w, "game_version", version ? version : "");
  ProtoWriter_WriteBool(&w, "split_screen_flag", Live_IsSplitscreen());
  ProtoWriter_WriteString(&w, "nat_type", NatText(Live_GetNatType()));
  const char* country = zqLocation_GetCountryText();
  ProtoWriter_WriteString(&w, "country", country ? country : "");
  uint64_t playerId = 0;
  if (zqUser_GetId(controller, &playerId) && playerId) {
    ProtoWriter_WriteUInt64(&w, "visitorid", playerId);
    if (const uint64_t linked = Wayfarer_GetLinkedAccountId(controller)) {
      // A 64-bit number has at most 20 decimal digits, so 24 bytes are enough.
      char text[24];
      snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(linked));
      ProtoWriter_WriteString(&w, "vrxid", text);
    }
    ProtoWriter_WriteUInt64(&w, "clan_id", Clan_GetClanId(controller));
    uint64_t userId = 0;
    if (zqLobbyService_GetUserId(controller, &userId)) {
      char session[32];
      // Three words of eight hex digits, 24 characters in all: session 0x05f5e100 and user
      // 0x100000002 give "05f5e1000000000100000002".
      snprintf(session, sizeof(session), "%08x%08x%08x", s_cs.sessionNumber, static_cast<uint32_t>(userId >> 32),
               static_cast<uint32_t>(userId));
      ProtoWriter_WriteString(&w, "session_id", session);
    }
  }
  const int size = ProtoWriter_GetSize(&w);
  EndWriter(&w);
  return size;
}

int ComScore_EncodeRecord(const uint8_t* event, int size, const char* eventName, int controller, uint8_t* out,
                          int outSize) {
  const ProtoAsset* schema = Proto_FindAsset(COMSCORE_SCHEMA);
  const ProtoMessage* wrapper = Message(kWrapper);
  const ProtoMessage* recordMessage = Message("record");
  if (!schema || !wrapper || !recordMessage) return 0;
  // Static buffers: calls must not overlap, which the lock held by the queue functions ensures for
  // theirs.
  static uint8_t metadata[COMSCORE_EVENT_SIZE];
  static uint8_t body[COMSCORE_RECORD_SIZE];
  const int metadataSize = ComScore_BuildMetadata(controller, eventName, metadata, sizeof(metadata));
  ProtoWriter w = {};
  ProtoWriter_Init(&w, wrapper, body, sizeof(body));
  ProtoWriter_WriteString(&w, "message", eventName ? eventName : "");
  ProtoWriter_WriteMessage(&w, "metadata", metadata, static_cast<uint32_t>(metadataSize));
  // The event is a "comscore" encoding itself: appended, the two merge into one message.
  const bool whole = ProtoWriter_WriteRaw(&w, event, static_cast<uint32_t>(size));
  const int bodySize = ProtoWriter_GetSize(&w);
  char identifier[160];
  RecordIdentifier(schema->name, identifier, sizeof(identifier));
  // The writer moves on to the outer record; the finished body stays in its own buffer and goes
  // into the "data" field below.
  ProtoWriter_Init(&w, recordMessage, out, static_cast<uint32_t>(outSize));
  // The first failed write stops the chain and makes the result 0, so a record cut short is not
  // returned.
  bool ok = whole && ProtoWriter_WriteString(&w, "identifier", identifier);
  ok = ok && ProtoWriter_WriteString(&w, "layout", kWrapper);
  ok = ok && ProtoWriter_WriteString(&w, "project", kProject);
  ok = ok && ProtoWriter_WriteBytes(&w, "data", body, static_cast<uint32_t>(bodySize));
  ok = ok && ProtoWriter_WriteString(&w, "checksum", schema->checksum ? schema->checksum : "");
  const int recordSize = ok ? ProtoWriter_GetSize(&w) : 0;
  EndWriter(&w);
  return recordSize;
}

// The compressed bytes are thrown away; the answer is whether they stay within
// COMSCORE_COMPRESSED_MAX.
bool ComScore_FitsCompressed(const uint8_t* record, int size) {
  static uint8_t out[COMSCORE_COMPRESSED_MAX];
  uLongf outSize = sizeof(out);
  return record && size > 0 && Deflate(record, size, out, &outSize);
}

// Turns the raw event at index into its finished, compressed record. On failure the queued event
// is unchanged. It must run once per event, since it takes the stored bytes for a raw encoding.
bool ComScore_CompressEvent(int controller, int index) {
  AnalyticsQueue& q = s_cs.queue;
  if (index < 0 || static_cast<uint32_t>(index) >= q.count) return false;
  qvDataRecord& r = q.records[index];
  static uint8_t record[COMSCORE_RECORD_SIZE];
  static uint8_t packed[COMSCORE_COMPRESSED_MAX];
  const int recordSize = ComScore_EncodeRecord(static_cast<const uint8_t*>(r.data), static_cast<int>(r.size),
                                               q.names[index], controller, record, sizeof(record));
  uLongf packedSize = sizeof(packed);
  if (recordSize <= 0 || !Deflate(record, recordSize, packed, &packedSize)) return false;
  // The heap has to hold the raw and the packed copy together for a moment, because the raw one is
  // freed only after this succeeds.
  void* copy = SmallHeap_Alloc(&s_cs.heap, packedSize, 16, 0);
  if (!copy) return false;
  memcpy(copy, packed, packedSize);
  FreeData(r);
  r.data = copy;
  r.size = static_cast<uint32_t>(packedSize);
  return true;
}

// A new player id or a long pause takes a new session number from the current time. Only the new
// player also asks for a session_start event.
void ComScore_CheckSession(int controller) {
  if (Live_IsUserSignedIn(controller)) {
    uint64_t playerId = 0;
    zqUser_GetId(controller, &playerId);
    // Without the hook the last input counts as now, so the pause stays near zero and does not end
    // a session.
    const uint32_t last = s_cs.hooks.lastInputTime ? s_cs.hooks.lastInputTime(controller) : Sys_GetTimeMs();
    const uint32_t idle = Sys_GetTimeMs() - last;
    bool changed = false;
    if (playerId != s_cs.lastPlayerId) {
      s_cs.sessionPending = true;
      changed = true;
    } else if (idle > static_cast<uint32_t>(COMSCORE_IDLE_SESSION_MS)) {
      s_cs.sessionPending = false;
      changed = true;
    }
    if (changed) {
      s_cs.lastPlayerId = playerId;
      s_cs.sessionNumber = Sys_GetUnixTime();
    }
  }
  // The request stays pending until the event has been handed to the queue, so a failed attempt is
  // repeated on a later call.
  if (s_cs.sessionPending && Analytics_IsEnabled() && !IsSuppressed("session_start") &&
      ComScore_SendSessionStart(controller))
    s_cs.sessionPending = false;
}

bool ComScore_SendSessionStart(int controller) {
  return QueueMessage(controller, "session_start", [&](ProtoWriter* w) {
    uint64_t userId = 0;
    const uint32_t up = Live_GetUploadBandwidth();
    // The event goes out even without this field; the bandwidth is added only when the lobby
    // service knows the user and a value above zero is there.
    if (zqLobbyService_GetUserId(controller, &userId) && up > 0) ProtoWriter_WriteUInt64(w, "bandwidth_up", up);
  });
}

bool ComScore_SendStartMatch(int controller) {
  return QueueMessage(controller, "start_match", [&](ProtoWriter* w) {
    const bool local = Live_IsSystemLink() || !Live_IsOnlineGame();
    const bool privateMatch = Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH) && Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
    // Local play is tested first, so a private match over system link is reported as "mp_local".
    ProtoWriter_WriteString(w, "game_variant", local ? "mp_local" : privateMatch ? "mp_private" : "mp_public");
    ProtoWriter_WriteString(w, "game_mode", Party_GetGameType());
    ProtoWriter_WriteString(w, "game_map", Party_GetMapName());
    // Only a public match has a playlist. Other matches send -1 and an empty playlist name.
    const int playlist = !local && !privateMatch ? Playlist_GetCurrentIndex(controller) : -1;
    ProtoWriter_WriteInt(w, "game_playlist_id", playlist);
    const PlaylistRecord* record = playlist >= 0 ? Playlist_GetRecord(controller, playlist) : nullptr;
    const char* name = record ? Playlist_GetRecordName(record) : nullptr;
    ProtoWriter_WriteString(w, "game_playlist_name", name ? name : "");
  });
}

bool ComScore_OnMatchStart(int controller) {
  if (!Analytics_IsEnabled() || IsSuppressed("start_match")) return false;
  return ComScore_SendStartMatch(controller);
}

// An event begun but not sent is discarded. active stays false until the writer is ready, so after
// a refused name the add and send calls do nothing.
void Analytics_BeginEvent(const char* name) {
  ScriptEvent& e = s_cs.script;
  if (e.active) EndWriter(&e.writer);
  e.active = false;
  if (!name || IsSuppressed(name)) return;
  const ProtoMessage* message = Message(name);
  if (!message) {
    s_cs.drops.noSchema++;
    return;
  }
  // The name is copied because Analytics_SendEvent needs it after the caller's string may be gone.
  snprintf(e.name, sizeof(e.name), "%s", name);
  e.controller = 0;
  ProtoWriter_Init(&e.writer, message, e.buffer, sizeof(e.buffer));
  e.active = true;
}

void Analytics_AddString(const char* name, const char* value) {
  if (s_cs.script.active) ProtoWriter_WriteString(&s_cs.script.writer, name, value ? value : "");
}

void Analytics_AddFloat(const char* name, float value) {
  if (s_cs.script.active) ProtoWriter_WriteFloat(&s_cs.script.writer, name, value);
}

// Negative numbers are sign-extended to 64 bits, as protobuf expects: -1 is written as
// 0xFFFFFFFFFFFFFFFF.
void Analytics_AddInt(const char* name, int32_t value) {
  if (s_cs.script.active)
    ProtoWriter_WriteUInt64(&s_cs.script.writer, name, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

void Analytics_SendEvent() {
  ScriptEvent& e = s_cs.script;
  if (!e.active) return;
  const int eventSize = ProtoWriter_GetSize(&e.writer);
  // Detaching the writer leaves the bytes in e.buffer, where Wrap reads them. Clearing active
  // makes a second send without a new event do nothing.
  EndWriter(&e.writer);
  e.active = false;
  uint8_t out[COMSCORE_EVENT_SIZE];
  const int size = Wrap(e.buffer, eventSize, out, sizeof(out));
  if (size > 0) ComScore_QueueEvent(e.controller, e.name, out, size);
}

// Empties the queue and clears the session, script event and counters. The heap, task set, hooks
// and last script event are kept.
void ComScore_ResetForTest() {
  Lock();
  AnalyticsQueue& q = s_cs.queue;
  for (uint32_t i = 0; i < q.count; i++) FreeData(q.records[i]);
  q.count = 0;
  q.sendPending = q.flushSoon = 0;
  q.sendTimeCount = 0;
  q.firstEventTime = 0;
  if (s_cs.script.active) EndWriter(&s_cs.script.writer);
  s_cs.script.active = false;
  s_cs.lastPlayerId = 0;
  s_cs.sessionNumber = 0;
  s_cs.sessionPending = false;
  s_cs.drops = {};
  Unlock();
}
