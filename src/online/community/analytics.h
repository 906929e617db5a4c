#pragma once
// Usage analytics: events of the "mp/comscore.proto" schema named by "mp/comscore.csv", queued
// in memory, merged by record id while the merged record stays small, and sent compressed as
// data records. Everything is off unless the analytics setting is on.

#include <cstdint>

#include "online/services/qv_data_records.h"

constexpr uint32_t COMSCORE_DVAR_ENABLED = 0x0AF6AEC1;   // a publisher variable
constexpr uint32_t COMSCORE_DVAR_INTERVAL = 0x73D9E589;  // (x, y, z) of the send interval curve, ms
constexpr uint32_t COMSCORE_DVAR_SUPPRESS = 0x61F7AAD3;  // suppressed category bits
constexpr char COMSCORE_TABLE[] = "mp/comscore.csv";
constexpr char COMSCORE_SCHEMA[] = "mp/comscore.proto";
constexpr int COMSCORE_QUEUE_MAX = 64;
constexpr int COMSCORE_NAME_SIZE = 32;
constexpr int COMSCORE_SEND_TIMES_MAX = 32;
constexpr int COMSCORE_EVENT_SIZE = 4096;
constexpr int COMSCORE_RECORD_SIZE = 5120;
constexpr int COMSCORE_COMPRESSED_MAX = 2048;
constexpr int COMSCORE_HEAP_SIZE = 64 * 1024;
constexpr int COMSCORE_PROMPT_MS = 100;
constexpr int COMSCORE_SEND_WINDOW_MS = 60000;
constexpr int COMSCORE_IDLE_SESSION_MS = 1800000;
constexpr uint32_t COMSCORE_TASK_SIGN_IN = 1;
constexpr uint32_t COMSCORE_TASK_SEND = 2;

// The one queue (controller 0's: events of other controllers join it).
struct AnalyticsQueue {
  qvDataRecord records[COMSCORE_QUEUE_MAX];
  char names[COMSCORE_QUEUE_MAX][COMSCORE_NAME_SIZE];
  int32_t queueTimes[COMSCORE_QUEUE_MAX];
  uint32_t count;
  uint8_t sendPending;  // a send fell due while the lobby was down
  int32_t firstEventTime;
  int32_t sendTimes[COMSCORE_SEND_TIMES_MAX];
  uint32_t sendTimeCount;
  uint8_t flushSoon;
};

// Start-up: the settings, "comscore_test", the task set "ComScore_Init" and the event heap.
void ComScore_Init();
// The online frame: the session check and the flush while on, then finished tasks released.
void ComScore_Frame();
// Lobby connected: the service's disabled record ids are asked for (task type 1).
void ComScore_OnSignIn(int controller);
// A match starts: "start_match" queued; true when it was.
bool ComScore_OnMatchStart(int controller);
bool ComScore_SendStartMatch(int controller);
void ComScore_CheckSession(int controller);
bool ComScore_SendSessionStart(int controller);

// A script's event table, read by the UI layer that owns the script state: fields with one
// value, or a list of values written as a repeated field.
enum ComScoreValueKind : uint8_t {
  COMSCORE_VALUE_NONE = 0,
  COMSCORE_VALUE_BOOL = 1,
  COMSCORE_VALUE_NUMBER = 2,
  COMSCORE_VALUE_STRING = 3,
};
struct ComScoreValue {
  ComScoreValueKind kind;
  bool boolean;
  double number;
  const char* text;
};
struct ComScoreScriptField {
  const char* name;
  ComScoreValue value;        // kind NONE with listCount > 0: a list
  const ComScoreValue* list;
  int listCount;
};
constexpr int COMSCORE_SCRIPT_FIELDS_MAX = 64;
constexpr int COMSCORE_SCRIPT_VALUES_MAX = 256;
struct ComScoreScriptTable {
  ComScoreScriptField fields[COMSCORE_SCRIPT_FIELDS_MAX];
  int fieldCount;
  ComScoreValue values[COMSCORE_SCRIPT_VALUES_MAX];  // the lists' elements
  int valueCount;
};

// The event encoded from the table and wrapped in "comscore": its size, 0 when the schema has
// no such message or no "comscore" message.
int ComScore_EncodeEventFromScript(const ComScoreScriptTable* table, const char* eventName, uint8_t* out, int size);

struct lua_State;
// What the UI layer hands in: the script table reader, the build text and the controller's last
// input time. Without them script events are not read, the version is empty and no player is
// ever idle.
struct ComScoreHooks {
  bool (*readTable)(lua_State* L, int tableIndex, ComScoreScriptTable* table);
  const char* (*buildVersion)();
  uint32_t (*lastInputTime)(int controller);
};
void ComScore_SetHooks(const ComScoreHooks& hooks);
// Engine.ComScoreRecordEvent: the table at that stack index as an event, when on and accepted.
void ComScore_RecordScriptEvent(lua_State* L, int tableIndex, int controller, const char* eventName);
// The same from a table already read.
void ComScore_RecordEvent(const ComScoreScriptTable* table, int controller, const char* eventName);

// Under the lock: merged into a queued event of the same record id when the merged record
// still compresses into COMSCORE_COMPRESSED_MAX bytes, else queued alone.
void ComScore_QueueEvent(int controller, const char* eventName, const uint8_t* data, int size);
bool ComScore_Enqueue(int controller, const char* eventName, const uint8_t* data, int size);
int ComScore_GetSendInterval();
void ComScore_Flush(bool force);
int ComScore_EncodeRecord(const uint8_t* event, int size, const char* eventName, int controller, uint8_t* out,
                          int outSize);
int ComScore_BuildMetadata(int controller, const char* actionType, uint8_t* out, int outSize);
bool ComScore_FitsCompressed(const uint8_t* record, int size);
bool ComScore_CompressEvent(int controller, int index);

// A line for the online service's log under its category (16 the team balance report, 13 the
// host migration telemetry). No service takes it here: it goes to the console.
void Analytics_RecordText(const char* text, int category);

// The game scripts' event (builtins 764-766), used by the server thread alone.
bool Analytics_IsEnabled();
void Analytics_BeginEvent(const char* name);
void Analytics_AddString(const char* name, const char* value);
void Analytics_AddFloat(const char* name, float value);
void Analytics_AddInt(const char* name, int32_t value);
void Analytics_SendEvent();

// Why events were not queued, counted since start-up.
struct ComScoreDrops {
  uint32_t noRow, suppressed, noSchema, queueFull, heapFull;
};
const ComScoreDrops* ComScore_GetDrops();
const AnalyticsQueue* ComScore_GetQueue();
struct OnlineTaskSet;
OnlineTaskSet* ComScore_GetTaskSet();
// Tests: the queue emptied, the session state and the counts cleared.
void ComScore_ResetForTest();

// Tests: the last script event handed in, whether or not it was queued.
struct ComScoreEventForTest {
  char name[64];
  int controller;
  int tableIndex;
};
const ComScoreEventForTest* ComScore_GetLastEventForTest();
