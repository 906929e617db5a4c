/*
 * Builds one matchmaking record in a static buffer whose layout comes from a loaded DDL
 * definition. The public calls pass through Bound, which starts a record when the definition
 * appears or changes, and then write fields by path through Move and the typed setters. Row counts
 * live in the record itself and are read back to find the next free or latest row. A query with an
 * id from 1 to 13 opens the record; until then, calls that need an open one, such as events,
 * members and migrations, are ignored. Flush discards an open record and begins another.
 */
#include "online/party/matchmaking_log.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"

namespace {

constexpr const char* MATCHMAKING_LOG_DDL = "mp/matchmaking.ddl";
// Longest text SetString handles, terminator included.
constexpr int MATCHMAKING_LOG_TEXT = 256;
constexpr int MATCHMAKING_LOG_MEMBER_PINGS = 10;
constexpr int MATCHMAKING_LOG_XUID_SLOTS = 18;
// Steps beyond this are dropped by Path without notice, so a deeper path needs a larger value.
constexpr int MATCHMAKING_LOG_PATH_STEPS = 4;

struct MatchmakingLogGlobals {
  // Null means there is no usable record.
  const DDLDef* def;  // the definition the record was begun with
  DDLContext context;
  // Set by a query, cleared by Begin. State records may be added before it is set.
  uint8_t recordOpen;
  // Result row of the last join attempt. The "no result" value has to be at least
  // MATCHMAKING_LOG_MAX_RESULTS, since SetJoinResponse tests for that.
  int32_t triedIndex;
  uint32_t triedIp;
  uint8_t stateRecordCount;
  uint8_t buffer[MATCHMAKING_LOG_SIZE];
};
MatchmakingLogGlobals s_log;

// Keeps 0 to 254 and turns everything else into 255: 40 stays 40, while -1 and 300 both become
// 255.
uint8_t Byte255(int64_t v) { return static_cast<uint8_t>(v < 0 || v > 254 ? 255 : v); }

// A record over the loaded definition, begun once the definition is there.
bool Bound() {
  const DDLDef* def = DDL_GetLatestDefByName(MATCHMAKING_LOG_DDL);
  if (!def) {
    // Forgetting the old definition makes the next one start a fresh record.
    s_log.def = nullptr;
    return false;
  }
  // A changed definition means a changed layout, so what was logged under the old one is
  // discarded.
  if (s_log.def != def) MatchmakingLog_Begin(0);
  // Begin leaves the definition null when the buffer could not be created.
  return s_log.def != nullptr;
}

// The member at a path of names and indices ("list", index, "field", ...); index -1 skips.
struct Step {
  const char* name;
  int index;
};
// A path held by value, so that it may be built once and handed on.
struct Path {
  Step steps[MATCHMAKING_LOG_PATH_STEPS];
  int count = 0;
  Path(std::initializer_list<Step> list) {
    for (const Step& s : list) {
      if (count < MATCHMAKING_LOG_PATH_STEPS) steps[count++] = s;
    }
  }
};
// Walks from the root of the definition, taking each name and then its index. For {"partyMembers",
// 2}, {"xuid", -1} it enters the list, picks element 2 and then the field. The output is written
// only when the whole path exists.
bool Move(const Path& path, DDLState* out) {
  DDLState state;
  DDL_StateInit(&state, s_log.context.def);
  for (int i = 0; i < path.count; i++) {
    const Step& s = path.steps[i];
    if (!DDL_MoveToName(&state, &state, s.name)) return false;
    if (s.index >= 0 && !DDL_MoveToIndex(&state, &state, s.index)) return false;
  }
  *out = state;
  return true;
}

// Like the setters below, it silently skips a field that the definition lacks or an index it
// refuses.
void SetByte(const Path& path, uint8_t v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetByte(&s, &s_log.context, v);
}
void SetShort(const Path& path, int16_t v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetShort(&s, &s_log.context, v);
}
void SetUInt(const Path& path, uint32_t v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetUInt(&s, &s_log.context, v);
}
void SetInt(const Path& path, int32_t v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetInt(&s, &s_log.context, v);
}
void SetUInt64(const Path& path, uint64_t v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetUInt64(&s, &s_log.context, v);
}
void SetFloat(const Path& path, float v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetFloat(&s, &s_log.context, v);
}
void SetBool(const Path& path, bool v) {
  DDLState s;
  if (Move(path, &s)) DDL_SetBool(&s, &s_log.context, v);
}
// Cut to the field (its last byte ends the text) rather than refused.
void SetString(const Path& path, const char* text) {
  DDLState s;
  if (!Move(path, &s)) return;
  char cut[MATCHMAKING_LOG_TEXT];
  // A field of 256 bits is 32 bytes, which leaves 31 characters and the terminator.
  int room = DDL_StateGetBitSize(&s) / 8 - 1;
  if (room > MATCHMAKING_LOG_TEXT - 1) room = MATCHMAKING_LOG_TEXT - 1;
  if (room < 0) room = 0;
  strncpy(cut, text ? text : "", static_cast<size_t>(room));
  // strncpy does not end the text when it fills the room.
  cut[room] = '\0';
  DDL_SetString(&s, &s_log.context, cut);
}
// Counters are read as bytes, and a missing one reads as 0.
int Count(const char* name) {
  DDLState s;
  return Move({{name, -1}}, &s) ? DDL_GetByte(&s, &s_log.context) : 0;
}
uint64_t ReadUInt64(const Path& path) {
  DDLState s;
  return Move(path, &s) ? DDL_GetUInt64(&s, &s_log.context) : 0;
}

// Entering a state also ends the one before it, whose exit time is stamped here. Once the list is
// full, further states are dropped and the last one gets no exit time.
void AddStateRecord(int state, int space) {
  if (s_log.stateRecordCount >= MATCHMAKING_LOG_MAX_STATES) return;
  const uint32_t now = Sys_GetUnixTime();
  const int n = s_log.stateRecordCount;
  if (n > 0) SetUInt({{"stateMachineRecords", n - 1}, {"exitTimeUTC", -1}}, now);
  SetByte({{"stateMachineRecords", n}, {"state", -1}}, static_cast<uint8_t>(state));
  SetByte({{"stateMachineRecords", n}, {"space", -1}}, static_cast<uint8_t>(space));
  s_log.stateRecordCount++;
  SetByte({{"numStateMachineRecords", -1}}, s_log.stateRecordCount);
}

// Gives -1 while no query is logged, which callers must check before using it as an index.
int LastQuery() { return Count("numQueries") - 1; }

}  // namespace

void MatchmakingLog_Begin(int controller) {
  const DDLDef* def = DDL_GetLatestDefByName(MATCHMAKING_LOG_DDL);
  // Cleared first so that a failure below leaves no record instead of a half-made one.
  s_log.def = nullptr;
  s_log.recordOpen = 0;
  s_log.triedIndex = MATCHMAKING_LOG_NO_RESULT;
  s_log.triedIp = 0;
  s_log.stateRecordCount = 0;
  if (!def || !DDL_CreateBuffer(s_log.buffer, MATCHMAKING_LOG_SIZE, def, &s_log.context, nullptr, nullptr)) return;
  s_log.def = def;
  SetUInt({{"startTimeUTC", -1}}, Sys_GetUnixTime());
  SetUInt({{"localConsoleConstants", -1}, {"natType", -1}}, Live_GetNatType());
  SetUInt({{"localConsoleConstants", -1}, {"skill", -1}}, static_cast<uint32_t>(Matchmaking_GetPlayerSkill(controller)));
  SetBool({{"localConsoleConstants", -1}, {"isSplitScreen", -1}}, Live_IsSplitscreen());
  // Holds until SetDataCenterId writes an id.
  SetByte({{"matchInfo", -1}, {"dataCenterId", -1}}, 255);
}

void MatchmakingLog_Flush(int controller) {
  // A record no query has opened is kept, along with any states already logged in it.
  if (!s_log.def || !s_log.recordOpen) return;
  // No data-record upload is built yet: the finished record is dropped.
  MatchmakingLog_Begin(controller);
}

void MatchmakingLog_AddQuery(const MatchmakingQueryLog* query, int queryId) {
  if (!Bound() || !query) return;
  // The new row's index. The counter is raised only at the end, so LastQuery does not point at
  // this row while it is being filled.
  const int q = Count("numQueries");
  if (q >= MATCHMAKING_LOG_MAX_QUERIES) return;
  // Ids 1 to 13 fall into exactly one of three groups. Id 1 logs the search constants with the asn
  // fields, id 2 logs them without asn but with data centers, and id 3 logs data centers alone.
  // Any other id still takes a row, but only the lobby's players are written to it.
  const bool asn = queryId == 1 || queryId == 4 || queryId == 5 || queryId == 7 || queryId == 8 || queryId == 10 ||
                   queryId == 11 || queryId == 13;
  const bool dedicated = queryId == 2 || queryId == 6 || queryId == 9 || queryId == 12;
  const bool findServer = queryId == 3;
  const auto at = [q](const char* field) { return Path{{"matchmakingQueries", q}, {field, -1}}; };
  if (queryId >= 1 && queryId <= 13) {
    // Must precede the member loop below, because AddPartyMember ignores a record that is not
    // open.
    s_log.recordOpen = 1;
    SetByte(at("queryId"), Byte255(queryId));
    SetUInt(at("timeStampUTC"), Sys_GetUnixTime());
    SetInt(at("mapPackFlags"), query->mapPackFlags);
    if (!findServer) {
      // These constants exist once per record, so a later query overwrites them.
      SetInt({{"matchmakingConstants", -1}, {"playlistId", -1}}, query->playlistId);
      SetInt({{"matchmakingConstants", -1}, {"playlistVersion", -1}}, query->playlistVersion);
      SetInt({{"matchmakingConstants", -1}, {"netCodeVersion", -1}}, query->netCodeVersion);
      SetUInt({{"matchmakingConstants", -1}, {"countryCode", -1}}, query->countryCode);
      SetFloat({{"matchmakingConstants", -1}, {"countryCodeWeight", -1}}, query->countryCodeWeight);
      SetFloat({{"matchmakingConstants", -1}, {"latitude", -1}}, query->latitude);
      SetFloat({{"matchmakingConstants", -1}, {"longitude", -1}}, query->longitude);
      SetFloat({{"matchmakingConstants", -1}, {"latLongWeight", -1}}, query->latLongWeight);
      if (asn) {
        SetUInt({{"matchmakingConstants", -1}, {"asn", -1}}, query->asn);
        SetFloat({{"matchmakingConstants", -1}, {"asnWeight", -1}}, query->asnWeight);
      }
      SetByte(at("slotsNeeded"), Byte255(query->slotsNeeded));
      SetShort(at("skillMin"), static_cast<int16_t>(query->skillMin));
      SetShort(at("skillMax"), static_cast<int16_t>(query->skillMax));
      for (int i = 0; i < 4; i++) SetUInt({{"matchmakingQueries", q}, {"skillBuckets", i}}, query->skillBuckets[i]);
    }
    if (dedicated || findServer) {
      for (int i = 0; i < MATCHMAKING_LOG_QUERY_DATA_CENTERS; i++) {
        SetByte({{"matchmakingQueries", q}, {"dataCenters", i}}, Byte255(query->dataCenters[i]));
      }
    }
  }
  const PartyData* lobby = Party_GetLobbyParty();
  for (int slot = 0; slot < MATCHMAKING_LOG_XUID_SLOTS; slot++) {
    const PartyMember& m = lobby->members[slot];
    if (m.status != PARTY_STATUS_PRESENT) continue;
    // Indexed by lobby slot, so absent members leave gaps in the list.
    SetUInt64({{"matchmakingQueries", q}, {"partyMemberXuids", slot}}, m.xuid);
    // Players already listed are skipped there, so repeated queries add no duplicates.
    MatchmakingLog_AddPartyMember(m.xuid);
  }
  SetByte({{"numQueries", -1}}, static_cast<uint8_t>(q + 1));
}

void MatchmakingLog_SetSessionsReturned(int count) {
  if (!Bound() || LastQuery() < 0) return;
  SetByte({{"matchmakingQueries", LastQuery()}, {"numSessionsReturned", -1}}, Byte255(count));
}

void MatchmakingLog_SetQosResults(const PartyData*, int joinable, int joinableAfterFilter) {
  if (!Bound() || LastQuery() < 0) return;
  const int q = LastQuery();
  SetByte({{"matchmakingQueries", q}, {"numSessionsPotentiallyJoinable", -1}}, Byte255(joinable));
  SetByte({{"matchmakingQueries", q}, {"numSessionsPotentiallyJoinableAfterFilter", -1}}, Byte255(joinableAfterFilter));
  for (int r = 0; r < MATCHMAKING_LOG_MAX_RESULTS; r++) {
    const MatchmakingSearchRecord* rec = Matchmaking_GetRecord(r);
    // The search has no more records, and the remaining rows stay as they are.
    if (!rec) break;
    const auto at = [q, r](const char* field) {
      return Path{{"matchmakingQueries", q}, {"matchmakingResults", r}, {field, -1}};
    };
    SetByte(at("numPublicSlots"), Byte255(rec->publicTotal));
    // Widened before subtracting, so 14 used of 12 gives -2 and is stored as 255.
    SetByte(at("availablePublicSlots"), Byte255(static_cast<int64_t>(rec->publicTotal) - rec->publicUsed));
    SetByte(at("averagePing"), rec->averagePing);
    SetByte(at("medianPing"), rec->medianPing);
    SetByte(at("aggregatePing"), rec->aggregatePing);
    SetByte(at("ourPing"), rec->ourPing);
    SetByte(at("lobbyPing"), rec->lobbyPing);
    SetByte(at("dataCenter"), Byte255(rec->dataCenterId));
    SetByte(at("pingRating"), Byte255(rec->pingRating));
    // Capped because 40000 would turn negative in a signed 16-bit field.
    SetShort(at("skillRating"), static_cast<int16_t>(rec->skillRating > 32767 ? 32767 : rec->skillRating));
    SetByte(at("ratingResult"), static_cast<uint8_t>(rec->ratingResult));
  }
}

void MatchmakingLog_SetTriedToJoin(uint32_t hostIp) {
  if (!Bound() || Count("numQueries") == MATCHMAKING_LOG_MAX_QUERIES || LastQuery() < 0) return;
  // Dropping the earlier match keeps a later answer from landing on the wrong row when this
  // address is not found.
  s_log.triedIndex = MATCHMAKING_LOG_NO_RESULT;
  s_log.triedIp = hostIp;
  const int q = LastQuery();
  for (int r = 0; r < MATCHMAKING_LOG_MAX_RESULTS; r++) {
    DDLState s;
    // A path that cannot be reached means the definition has no further rows.
    if (!Move({{"matchmakingQueries", q}, {"matchmakingResults", r}, {"externalIP", -1}}, &s)) break;
    if (DDL_GetUInt(&s, &s_log.context) != hostIp) continue;
    SetByte({{"matchmakingQueries", q}, {"matchmakingResults", r}, {"triedToJoin", -1}}, 1);
    s_log.triedIndex = r;
    break;
  }
}

// Writes to the remembered row of the latest query, so the answer must be logged before another
// query is added. Without a matched row nothing is written, not even the address.
void MatchmakingLog_SetJoinResponse(int answer) {
  if (!Bound() || s_log.triedIndex >= MATCHMAKING_LOG_MAX_RESULTS || !Live_IsOnlineGame() || LastQuery() < 0) return;
  SetByte({{"matchmakingQueries", LastQuery()}, {"matchmakingResults", s_log.triedIndex}, {"joinResponse", -1}},
          static_cast<uint8_t>(answer));
  if (answer == 1) SetUInt({{"matchInfo", -1}, {"externalIP", -1}}, s_log.triedIp);
}

void MatchmakingLog_MatchStarting(const PartyData* party) {
  if (!Bound() || !s_log.recordOpen) return;
  const struct {
    const char* setting;
    const char* field;
  } names[] = {{"ui_mapvote_entrya_mapname", "primaryMapName"}, {"ui_mapvote_entrya_gametype", "primaryGameMode"},
               {"ui_mapvote_entryb_mapname", "altMapName"}, {"ui_mapvote_entryb_gametype", "altGameMode"}};
  for (const auto& n : names) {
    const Dvar* d = Dvar_FindByHash(Dvar_HashName(n.setting));
    // A setting that does not exist is logged as empty text.
    SetString({{"matchInfo", -1}, {n.field, -1}}, d ? Dvar_GetString(d) : "");
  }
  // Only the host closes the record's result here; for others just the map vote names are stored.
  if (party && party->hosting) {
    SetByte({{"finalResultType", -1}}, 2);
    // Adding this state stamps the exit time of the one before it, as in the other two endings.
    AddStateRecord(0, 0);
  }
}

void MatchmakingLog_PartyStopped(int controller) {
  if (!Bound() || !s_log.recordOpen) return;
  SetByte({{"finalResultType", -1}}, 1);
  AddStateRecord(0, 0);
  // Has to be last, since it starts a new record and wipes the fields just written.
  MatchmakingLog_Flush(controller);
}

// Leaves the record open, so further attempts go into the same one and a later ending replaces
// this result.
void MatchmakingLog_JoinFailed() {
  if (!Bound() || !s_log.recordOpen) return;
  SetByte({{"finalResultType", -1}}, 3);
  AddStateRecord(0, 0);
}

void MatchmakingLog_AddPartyMember(uint64_t playerId) {
  if (!Bound() || !s_log.recordOpen || playerId == 0) return;
  const int n = Count("numPartyMembers");
  for (int i = 0; i < n && i < MATCHMAKING_LOG_MAX_MEMBERS; i++) {
    // One row per player, even if that row already has an exit time.
    if (ReadUInt64({{"partyMembers", i}, {"xuid", -1}}) == playerId) return;
  }
  if (n >= MATCHMAKING_LOG_MAX_MEMBERS) return;
  const auto at = [n](const char* field) { return Path{{"partyMembers", n}, {field, -1}}; };
  SetUInt64(at("xuid"), playerId);
  SetUInt(at("timeJoinedUTC"), Sys_GetUnixTime());
  const PartyData* lobby = Party_GetLobbyParty();
  const int slot = Party_FindUsedMemberByXuid(lobby, playerId);
  // A player not found in the lobby keeps a row with just the id and the join time.
  if (slot >= 0 && slot < PARTY_MEMBER_SLOTS) {
    const PartyMemberInfo& info = lobby->members[slot].info;
    SetInt(at("availableMapPacks"), static_cast<int32_t>(info.contentFlags));
    SetShort(at("skill"), info.skill);
    // Limited to the ten entries this log writes for each member.
    const int pings = info.pingCount < MATCHMAKING_LOG_MEMBER_PINGS ? info.pingCount : MATCHMAKING_LOG_MEMBER_PINGS;
    for (int i = 0; i < pings; i++) {
      SetByte({{"partyMembers", n}, {"dataCenterQoS", i}, {"id", -1}}, static_cast<uint8_t>(info.pingIds[i] > 255 ? 255 : info.pingIds[i]));
      SetByte({{"partyMembers", n}, {"dataCenterQoS", i}, {"ping", -1}}, info.pings[i]);
    }
  }
  SetByte({{"numPartyMembers", -1}}, static_cast<uint8_t>(n + 1));
}

// Only stamps the exit time. The row stays and the count is not lowered, so the indices of other
// members do not move.
void MatchmakingLog_RemovePartyMember(uint64_t playerId) {
  if (!Bound() || !s_log.recordOpen || playerId == 0) return;
  const int n = Count("numPartyMembers");
  for (int i = 0; i < n && i < MATCHMAKING_LOG_MAX_MEMBERS; i++) {
    if (ReadUInt64({{"partyMembers", i}, {"xuid", -1}}) == playerId) {
      SetUInt({{"partyMembers", i}, {"timeExitedUTC", -1}}, Sys_GetUnixTime());
      return;
    }
  }
}

void MatchmakingLog_HostMigrated(uint64_t newHostId) {
  if (!Bound() || !s_log.recordOpen) return;
  const int n = Count("numMigrations");
  // Migrations beyond the limit are dropped and the earlier ones kept.
  if (n >= MATCHMAKING_LOG_MAX_MIGRATIONS) return;
  SetUInt({{"migrations", n}, {"timeStampUTC", -1}}, Sys_GetUnixTime());
  SetUInt64({{"migrations", n}, {"newHostXUID", -1}}, newHostId);
  SetByte({{"numMigrations", -1}}, static_cast<uint8_t>(n + 1));
}

// Needs no open record, so states passed through before the first query are kept too.
void MatchmakingLog_StateTransition(int state, int space) {
  if (Bound()) AddStateRecord(state, space);
}

void MatchmakingLog_Event(int eventId, const char* message) {
  if (!Bound() || !s_log.recordOpen || !Live_IsOnlineGame()) return;
  const int n = Count("numMatchmakingEvents");
  if (n >= MATCHMAKING_LOG_MAX_EVENTS) return;
  SetByte({{"matchmakingEvents", n}, {"eventID", -1}}, static_cast<uint8_t>(eventId));
  SetUInt({{"matchmakingEvents", n}, {"timeStampUTC", -1}}, Sys_GetUnixTime());
  // A message longer than the field is cut, not rejected.
  SetString({{"matchmakingEvents", n}, {"message", -1}}, message);
  SetByte({{"numMatchmakingEvents", -1}}, static_cast<uint8_t>(n + 1));
}

void MatchmakingLog_SetServerAcquireError(int error) {
  if (!Bound()) return;
  const int queries = Count("numQueries");
  if (queries < 1 || queries > 63) return;
  // The error is not tied to one result, so each row of the latest query receives it.
  for (int r = 0; r < MATCHMAKING_LOG_MAX_RESULTS; r++) {
    SetByte({{"matchmakingQueries", queries - 1}, {"matchmakingResults", r}, {"serverAcquireError", -1}},
            static_cast<uint8_t>(error));
  }
}

void MatchmakingLog_SetDataCenterId(uint32_t id) {
  // Ids above 255 are stored as 255, the same value Begin writes.
  if (Bound()) SetByte({{"matchInfo", -1}, {"dataCenterId", -1}}, static_cast<uint8_t>(id > 255 ? 255 : id));
}

// Points into the static record, so later log calls change what the caller sees. Asking for it can
// itself begin a record.
const DDLContext* MatchmakingLog_GetRecord() { return Bound() ? &s_log.context : nullptr; }
bool MatchmakingLog_IsRecordOpen() { return s_log.recordOpen != 0; }
void MatchmakingLog_ResetForTest() {
  // A null definition makes the next Bound call run Begin, which also resets the join attempt and
  // recreates the buffer.
  s_log.def = nullptr;
  s_log.recordOpen = 0;
  s_log.stateRecordCount = 0;
}
