// The matchmaking telemetry record: the UI script's state transitions and logged events, kept in
// a buffer laid out by "mp/matchmaking.ddl".

#include <cstring>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_search.h"
#include "online/platform/live_joinable.h"

namespace {

constexpr const char* MATCHMAKING_TELEMETRY_DDL = "mp/matchmaking.ddl";
// Has to hold the definition's header and body together; Bind refuses a definition that needs
// more.
constexpr int MATCHMAKING_TELEMETRY_SIZE = 8192;
constexpr int MATCHMAKING_MESSAGE_CHARS = 256;

struct TelemetryGlobals {
  bool bound;
  DDLContext context;
  uint8_t buffer[MATCHMAKING_TELEMETRY_SIZE];
};
TelemetryGlobals s_telemetry;

// The buffer over the loaded definition; false when it is missing or does not fit.
bool Bind() {
  // Binding happens on the first log call that needs it. A failure is not remembered, so a
  // definition that loads later is picked up by the next call.
  if (s_telemetry.bound) return true;
  const DDLDef* def = DDL_GetLatestDefByName(MATCHMAKING_TELEMETRY_DDL);
  if (!def || def->byteSize + DDL_GetHeaderByteSize(def) > MATCHMAKING_TELEMETRY_SIZE) return false;
  if (!DDL_CreateBuffer(s_telemetry.buffer, MATCHMAKING_TELEMETRY_SIZE, def, &s_telemetry.context, nullptr, nullptr)) {
    return false;
  }
  s_telemetry.bound = true;
  return true;
}

// Reads the definition out of the context, so Bind must have succeeded before this or a helper
// built on it is used.
bool Move(const char* name, DDLState* out) {
  DDLState root;
  DDL_StateInit(&root, s_telemetry.context.def);
  return DDL_MoveToName(&root, out, name);
}

// Walks list, index, then field, stopping at the first step that fails. The setters then write
// nothing, so a definition lacking a field loses only that value.
bool Element(const char* list, int index, const char* field, DDLState* out) {
  DDLState state;
  return Move(list, &state) && DDL_MoveToIndex(&state, &state, index) && DDL_MoveToName(&state, out, field);
}

int Count(const char* name) {
  DDLState state;
  return Move(name, &state) ? DDL_GetByte(&state, &s_telemetry.context) : 0;
}

// Counts are stored in one byte, so the record limits must not exceed 255.
void SetCount(const char* name, int count) {
  DDLState state;
  if (Move(name, &state)) DDL_SetByte(&state, &s_telemetry.context, static_cast<uint8_t>(count));
}

void SetUInt(const char* list, int index, const char* field, uint32_t value) {
  DDLState state;
  if (Element(list, index, field, &state)) DDL_SetUInt(&state, &s_telemetry.context, value);
}

void SetInt(const char* list, int index, const char* field, int32_t value) {
  DDLState state;
  if (Element(list, index, field, &state)) DDL_SetInt(&state, &s_telemetry.context, value);
}

}  // namespace

void Matchmaking_LogStateTransition(int state, int space) {
  if (!Bind()) return;
  const int count = Count("numStateMachineRecords");
  if (count >= MATCHMAKING_MAX_STATE_RECORDS) return;
  const uint32_t now = Sys_GetUnixTime();
  // One timestamp closes the previous record and opens the new one, leaving no gap. With calls at
  // 100 and 160, record 0 runs from 100 to 160 and record 1 enters at 160.
  if (count > 0) SetUInt("stateMachineRecords", count - 1, "exitTimeUTC", now);
  SetInt("stateMachineRecords", count, "state", state);
  SetInt("stateMachineRecords", count, "space", space);
  SetUInt("stateMachineRecords", count, "enterTimeUTC", now);
  SetCount("numStateMachineRecords", count + 1);
}

void Matchmaking_LogEvent(int eventId, const char* message) {
  // Permission is tested first, so a refused event does not bind the buffer either.
  if (!Live_IsTelemetryAllowed() || !Bind()) return;
  const int count = Count("numMatchmakingEvents");
  if (count >= MATCHMAKING_MAX_EVENTS) return;
  SetInt("matchmakingEvents", count, "eventID", eventId);
  SetUInt("matchmakingEvents", count, "timeStampUTC", Sys_GetUnixTime());
  DDLState text;
  if (Element("matchmakingEvents", count, "message", &text)) {
    // Cut to the field (its last byte ends the text) rather than refused.
    char cut[MATCHMAKING_MESSAGE_CHARS];
    // A 512-bit field is 64 bytes, leaving room for 63 characters; the local array caps this at
    // 255.
    int room = DDL_StateGetBitSize(&text) / 8 - 1;
    if (room > MATCHMAKING_MESSAGE_CHARS - 1) room = MATCHMAKING_MESSAGE_CHARS - 1;
    if (room < 0) room = 0;
    strncpy(cut, message ? message : "", static_cast<size_t>(room));
    // strncpy adds no terminator when the message fills the room, so it is set by hand.
    cut[room] = '\0';
    DDL_SetString(&text, &s_telemetry.context, cut);
  }
  // Raised last, since every write above uses the old count as the new entry's index.
  SetCount("numMatchmakingEvents", count + 1);
}

// Null until a log call has bound the buffer. The pointer is to the static record, which
// Matchmaking_ResetTelemetry zeroes in place.
const DDLContext* Matchmaking_GetTelemetry() { return s_telemetry.bound ? &s_telemetry.context : nullptr; }

void Matchmaking_ResetTelemetry() { memset(&s_telemetry, 0, sizeof(s_telemetry)); }
