#include "online/platform/data_centre_ping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "online/platform/zq_lobby_connection.h"

namespace {

constexpr int DSPING_ADDRESS_SHUFFLES = 64;
constexpr int DSPING_ADDRESS_TEXT_SIZE = 64;

struct DataCentrePingGlobals {
  uint32_t runState;
  int32_t dataCentreCount;
  uint32_t nonce;
  int32_t probesThisFrame;
  uint32_t lastActivity;
  int32_t repingCount;
  int32_t idleFrames;
  bool interceptorInstalled;
  DataCentre records[DSPING_MAX_DATA_CENTRES];
  DataCentrePing table[DSPING_MAX_DATA_CENTRES];
  int32_t tableCount;
  DataCentrePingHooks hooks;
  uint32_t (*clock)();
  qvUDPSocket* testSocket;
};
DataCentrePingGlobals s_ping;
// Lives as long as the process: the stack keeps it once installed, and no allocation can fail.
PingInterceptor s_interceptor;

uint32_t Now() { return s_ping.clock ? s_ping.clock() : Sys_GetTimeMs(); }

int Setting(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? dvar->current.integer : fallback;
}

void RegisterInt(uint32_t hash, const char* name, int value, int min, int max) {
  Dvar_RegisterInt(hash, name, value, min, max, 0);
}

void RegisterDataCentreSettings() {
  char name[32];
  for (int i = 0; i < DSPING_MAX_DATA_CENTRES; i++) {
    snprintf(name, sizeof(name), "dsping_dc_%d", i);
    const uint32_t hash = Dvar_HashName(name);
    Dvar_RegisterString(hash, name, "", 0);
  }
}

// The effective forced value: the first setting unless it is unset, then the second, else -1.
int EffectiveForced() {
  const int forced = Setting(DSPING_DVAR_FORCED, DSPING_FORCED_NOT_SET);
  if (forced != DSPING_FORCED_NOT_SET) return forced;
  const int alt = Setting(DSPING_DVAR_FORCED_ALT, 0);
  if (alt != DSPING_FORCED_NOT_SET) return alt;
  return -1;
}

bool NetReady() {
  return s_ping.hooks.onlineContentReady && s_ping.hooks.onlineContentReady() && Online_IsNetStackReady() &&
         Online_GetConnectionManager() != nullptr && Live_IsLobbyConnected(0);
}

qvUDPSocket* ProbeSocket() {
  if (s_ping.testSocket) return s_ping.testSocket;
  qvStandInConnectionManager* cm = Online_GetConnectionManager();
  return cm ? cm->socket() : nullptr;
}

int CompareByPing(const void* a, const void* b) {
  return static_cast<int>(static_cast<const DataCentrePing*>(a)->ping) -
         static_cast<int>(static_cast<const DataCentrePing*>(b)->ping);
}

DataCentrePing* FindEntry(int id) {
  for (int i = 0; i < s_ping.tableCount; i++) {
    if (s_ping.table[i].id == id) return &s_ping.table[i];
  }
  return nullptr;
}

void ResetRecordCounters(DataCentre* record) {
  record->done = 0;
  record->sent = 0;
  record->received = 0;
  std::memset(record->samples, 0, sizeof(record->samples));
  record->addressIndex = 0;
  record->lastProbe = 0;
  record->replied = 0;
  record->interval = Setting(DSPING_DVAR_INTERVAL, 250);
  record->bestPing = DSPING_NO_RESULT;
}

// The next comma-separated token (runs of commas count as one); false at the end.
bool NextToken(const char*& p, char* out, int size, int* length) {
  while (*p == ',') p++;
  if (!*p) return false;
  const char* start = p;
  while (*p && *p != ',') p++;
  *length = static_cast<int>(p - start);
  const int n = *length < size - 1 ? *length : size - 1;
  std::memcpy(out, start, static_cast<size_t>(n));
  out[n] = 0;
  return true;
}

bool ParseId(const char* text, int length, int* id) {
  if (length <= 0 || length > 9) return false;
  int value = 0;
  for (int i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  *id = value;
  return value >= 1;
}

void ShuffleAddresses(DataCentre* record) {
  for (int i = 0; i < DSPING_ADDRESS_SHUFFLES; i++) {
    const int a = rand() % record->addressCount;
    const int b = rand() % record->addressCount;
    const qvSocketAddress t = record->addresses[a];
    record->addresses[a] = record->addresses[b];
    record->addresses[b] = t;
  }
}

void SendProbe(DataCentre* record, int index) {
  uint8_t probe[DSPING_PROBE_SIZE] = {};
  probe[0] = DSPING_FIRST_BYTE;
  const uint32_t magic = DSPING_PROBE_MAGIC;
  const uint32_t now = Now();
  std::memcpy(probe + 1, &magic, 4);
  std::memcpy(probe + 5, &s_ping.nonce, 4);
  std::memcpy(probe + 9, &now, 4);
  probe[13] = static_cast<uint8_t>(index);
  probe[14] = static_cast<uint8_t>(record->addressIndex);
  if (qvUDPSocket* socket = ProbeSocket()) socket->sendTo(record->addresses[record->addressIndex], probe, sizeof(probe));
}

}  // namespace

bool PingInterceptor::intercept(qvUDPSocket*, qvSocketAddress from, const uint8_t* data, uint32_t length,
                                uint8_t firstByte) {
  if (length != DSPING_PROBE_SIZE || firstByte != DSPING_FIRST_BYTE || !data) return false;
  DataCentrePing_OnReply(from, data + 1);
  return true;
}

void DataCentrePing_SetHooks(const DataCentrePingHooks& hooks) { s_ping.hooks = hooks; }

void DataCentrePing_Startup() {
  const bool installed = s_ping.interceptorInstalled;
  const DataCentrePingHooks hooks = s_ping.hooks;
  uint32_t (*clock)() = s_ping.clock;
  qvUDPSocket* socket = s_ping.testSocket;
  s_ping = {};
  // The interceptor stays registered with the stack once installed.
  s_ping.interceptorInstalled = installed;
  s_ping.hooks = hooks;
  s_ping.clock = clock;
  s_ping.testSocket = socket;
  DataCentrePing_Init();
}

void DataCentrePing_Init() {
  RegisterInt(DSPING_DVAR_MAX_SAMPLES, "dsping_maxSamples", 8, 0, DSPING_MAX_SAMPLES);
  RegisterInt(DSPING_DVAR_WANTED_REPLIES, "dsping_wantedReplies", 3, 0, 256);
  RegisterInt(DSPING_DVAR_INTERVAL, "dsping_interval", 250, 0, 65535);
  RegisterInt(DSPING_DVAR_MAX_INTERVAL, "dsping_maxInterval", 1000, 0, 65535);
  RegisterInt(DSPING_DVAR_MAX_LOST, "dsping_maxLost", 8, 0, 16);
  RegisterInt(DSPING_DVAR_PROBES_PER_FRAME, "dsping_probesPerFrame", 5, 0, 65535);
  RegisterInt(DSPING_DVAR_FORCED, "dsping_forcedDataCentre", DSPING_FORCED_NOT_SET, -2, 65535);
  RegisterInt(DSPING_DVAR_FORCED_ALT, "dsping_forcedDataCentreAlt", 0, -1, 65535);
  RegisterInt(DSPING_DVAR_REQUIRED, "dsping_required", 1, 0, 1);
  RegisterInt(DSPING_DVAR_REPING_DELAY, "dsping_repingDelay", 120000, 0, 0x7fffffff);
  RegisterInt(DSPING_DVAR_MAX_REPINGS, "dsping_maxRepings", 3, 0, 0x7fffffff);
  RegisterInt(DSPING_DVAR_REPING_THRESHOLD, "dsping_repingThreshold", 40, 0, 0x7fffffff);
  RegisterInt(DSPING_DVAR_UNUSED, "", 1500, 0, 0x7fffffff);
  RegisterInt(DSPING_DVAR_IDLE_FRAMES, "dsping_idleFrames", 120, 0, 0x7fffffff);
  RegisterDataCentreSettings();
}

bool DataCentrePing_ParseDataCentre(const char* value) {
  if (!value || strlen(value) > static_cast<size_t>(DSPING_MAX_VALUE_LENGTH)) return false;
  if (s_ping.dataCentreCount >= DSPING_MAX_DATA_CENTRES) return false;
  const char* p = value;
  char token[DSPING_MAX_VALUE_LENGTH + 1];
  int length = 0;
  int id = 0;
  if (!NextToken(p, token, sizeof(token), &length) || !ParseId(token, length, &id)) return false;
  for (int i = 0; i < s_ping.dataCentreCount; i++) {
    if (s_ping.records[i].id == id) return false;
  }
  char name[DSPING_MAX_VALUE_LENGTH + 1];
  if (!NextToken(p, name, sizeof(name), &length) || length >= DSPING_NAME_SIZE) return false;
  DataCentre record = {};
  record.id = id;
  std::memcpy(record.name, name, static_cast<size_t>(length) + 1);
  char address[DSPING_ADDRESS_TEXT_SIZE];
  while (NextToken(p, address, sizeof(address), &length)) {
    if (record.addressCount >= DSPING_MAX_ADDRESSES) return false;
    record.addresses[record.addressCount++] = qvSocketAddress(address);
  }
  if (record.addressCount == 0) return false;
  ShuffleAddresses(&record);
  s_ping.records[s_ping.dataCentreCount++] = record;
  return true;
}

void DataCentrePing_StartRun() {
  s_ping.runState = Pinging;
  s_ping.nonce = static_cast<uint32_t>(rand());
  s_ping.dataCentreCount = 0;
  for (DataCentre& record : s_ping.records) record = {};
  char name[32];
  for (int i = 0; i < DSPING_MAX_DATA_CENTRES; i++) {
    snprintf(name, sizeof(name), "dsping_dc_%d", i);
    const Dvar* dvar = Dvar_FindByHash(Dvar_HashName(name));
    if (dvar && dvar->current.string && dvar->current.string[0]) DataCentrePing_ParseDataCentre(dvar->current.string);
  }
  for (int i = 0; i < s_ping.dataCentreCount; i++) ResetRecordCounters(&s_ping.records[i]);
  s_ping.lastActivity = Now();
}

void DataCentrePing_Finish(DataCentre* record) {
  const int lost = record->sent - record->received;
  int best = DSPING_UNREACHABLE;
  if (lost <= Setting(DSPING_DVAR_MAX_LOST, 8) && record->received >= 1) {
    const int stored = record->received < DSPING_MAX_SAMPLES ? record->received : DSPING_MAX_SAMPLES;
    best = record->samples[0];
    for (int i = 1; i < stored; i++) {
      if (record->samples[i] < best) best = record->samples[i];
    }
  }
  record->bestPing = best;
  record->done = 1;
  if (DataCentrePing* entry = FindEntry(record->id)) {
    if (!entry->measured || best < entry->ping) entry->ping = static_cast<uint16_t>(best);
    entry->measured = 1;
    entry->lost += static_cast<uint32_t>(lost);
  } else if (s_ping.tableCount < DSPING_MAX_DATA_CENTRES) {
    DataCentrePing& added = s_ping.table[s_ping.tableCount++];
    added = {};
    added.id = static_cast<uint16_t>(record->id);
    added.ping = static_cast<uint16_t>(best);
    added.measured = 1;
    added.lost = static_cast<uint32_t>(lost);
  }
  qsort(s_ping.table, static_cast<size_t>(s_ping.tableCount), sizeof(s_ping.table[0]), CompareByPing);
}

void DataCentrePing_Step(DataCentre* record) {
  if (record->received >= Setting(DSPING_DVAR_WANTED_REPLIES, 3)) {
    DataCentrePing_Finish(record);
    return;
  }
  const uint32_t now = Now();
  if (now - record->lastProbe < static_cast<uint32_t>(record->interval) && !record->replied) return;
  if (record->sent >= Setting(DSPING_DVAR_MAX_SAMPLES, 8)) {
    DataCentrePing_Finish(record);
    return;
  }
  if (s_ping.probesThisFrame >= Setting(DSPING_DVAR_PROBES_PER_FRAME, 5)) return;
  if (Live_IsBandwidthTestRunning()) return;
  if (record->replied) {
    record->replied = 0;
    record->interval = Setting(DSPING_DVAR_INTERVAL, 250);
  } else if (record->sent > 0) {
    record->addressIndex = (record->addressIndex + 1) % record->addressCount;
    const int doubled = record->interval * 2;
    const int cap = Setting(DSPING_DVAR_MAX_INTERVAL, 1000);
    record->interval = doubled < cap ? doubled : cap;
  }
  SendProbe(record, static_cast<int>(record - s_ping.records));
  record->sent++;
  record->lastProbe = now;
  s_ping.probesThisFrame++;
  s_ping.lastActivity = now;
}

void DataCentrePing_OnReply(const qvSocketAddress& from, const uint8_t* reply) {
  if (s_ping.runState != Pinging || !reply) return;
  uint32_t nonce;
  uint32_t sentAt;
  std::memcpy(&nonce, reply + 4, 4);
  std::memcpy(&sentAt, reply + 8, 4);
  const int index = reply[12];
  const int address = reply[13];
  if (nonce != s_ping.nonce || index >= s_ping.dataCentreCount) return;
  DataCentre& record = s_ping.records[index];
  if (address >= record.addressCount || !(record.addresses[address] == from)) return;
  const uint32_t rtt = Now() - sentAt;
  const int maxSamples = Setting(DSPING_DVAR_MAX_SAMPLES, 8);
  if (record.received < maxSamples && record.received < DSPING_MAX_SAMPLES) {
    record.samples[record.received] = rtt >= static_cast<uint32_t>(DSPING_NO_RESULT + 1) ? DSPING_UNREACHABLE
                                                                                          : static_cast<int>(rtt);
    record.received++;
  }
  record.replied = 1;
}

void DataCentrePing_CheckReping() {
  const int maxRepings = Setting(DSPING_DVAR_MAX_REPINGS, 3);
  if (s_ping.repingCount >= maxRepings) return;
  if (Now() - s_ping.lastActivity < static_cast<uint32_t>(Setting(DSPING_DVAR_REPING_DELAY, 120000))) return;
  if (s_ping.hooks.matchmakingActive && s_ping.hooks.matchmakingActive()) return;
  if (s_ping.hooks.menusIdle && s_ping.hooks.menusIdle()) {
    s_ping.idleFrames++;
  } else {
    s_ping.idleFrames = 0;
  }
  if (s_ping.idleFrames < Setting(DSPING_DVAR_IDLE_FRAMES, 120)) return;
  const int threshold = Setting(DSPING_DVAR_REPING_THRESHOLD, 40);
  bool any = false;
  for (int i = 0; i < s_ping.dataCentreCount; i++) {
    DataCentre& record = s_ping.records[i];
    if (record.bestPing < threshold) continue;
    ResetRecordCounters(&record);
    any = true;
  }
  if (!any) {
    s_ping.repingCount = maxRepings;
    return;
  }
  s_ping.repingCount++;
  s_ping.lastActivity = Now();
  s_ping.runState = Pinging;
}

void DataCentrePing_Frame() {
  switch (s_ping.runState) {
    case WaitingForOnline:
      if (NetReady()) s_ping.runState = Starting;
      break;
    case Starting:
      if (!s_ping.interceptorInstalled) {
        qvStandInConnectionManager* cm = Online_GetConnectionManager();
        if (!cm) {
          s_ping.runState = Unavailable;
          break;
        }
        cm->addInterceptor(&s_interceptor);
        s_ping.interceptorInstalled = true;
      }
      DataCentrePing_StartRun();
      break;
    case Pinging: {
      s_ping.probesThisFrame = 0;
      if (s_ping.dataCentreCount == 0) {
        s_ping.runState = Done;
        break;
      }
      bool allDone = true;
      for (int i = 0; i < s_ping.dataCentreCount; i++) {
        if (s_ping.records[i].done) continue;
        allDone = false;
        DataCentrePing_Step(&s_ping.records[i]);
      }
      if (allDone) s_ping.runState = Done;
      break;
    }
    case Done:
      DataCentrePing_CheckReping();
      break;
    default:
      break;
  }
}

uint32_t DataCentrePing_GetTable(int* count, DataCentrePing* out, int maxPing, bool ignoreForced) {
  if (!count) return s_ping.runState;
  const int wanted = *count;
  *count = 0;
  if (!ignoreForced) {
    const int forced = EffectiveForced();
    if (forced >= 0) {
      if ((forced & 0xFFFF) != 0 && wanted > 0 && out) {
        out[0] = {};
        out[0].id = static_cast<uint16_t>(forced);
        out[0].ping = 1;
        out[0].measured = 1;
        *count = 1;
      }
      return Done;
    }
  }
  for (int i = 0; i < s_ping.tableCount && *count < wanted && out; i++) {
    if (s_ping.table[i].ping <= maxPing) out[(*count)++] = s_ping.table[i];
  }
  return s_ping.runState;
}

int DataCentrePing_GetForcedId() {
  const int forced = EffectiveForced();
  return forced >= 0 ? (forced & 0xFFFF) : -1;
}

bool DataCentrePing_IsNone(int id) { return id == 0; }
bool DataCentrePing_IsForced() { return EffectiveForced() >= 0; }
uint32_t DataCentrePing_GetState() { return s_ping.runState; }

bool DataCentrePing_IsSatisfied() {
  return Setting(DSPING_DVAR_REQUIRED, 1) == 0 || s_ping.repingCount > 0 || s_ping.runState == Done ||
         s_ping.runState == Unavailable;
}

void DataCentrePing_SetFlag(int id, int bit, bool value) {
  DataCentrePing* entry = FindEntry(id);
  if (!entry || bit < 0 || bit > 7) return;
  const auto mask = static_cast<uint8_t>(1u << bit);
  entry->flags = static_cast<uint8_t>(value ? entry->flags | mask : entry->flags & ~mask);
}

int DataCentrePing_GetDataCentreCount() { return s_ping.dataCentreCount; }
DataCentre* DataCentrePing_GetDataCentre(int index) {
  return index >= 0 && index < s_ping.dataCentreCount ? &s_ping.records[index] : nullptr;
}
uint32_t DataCentrePing_GetNonce() { return s_ping.nonce; }
void DataCentrePing_SetClockForTest(uint32_t (*clock)()) { s_ping.clock = clock; }
void DataCentrePing_SetSocketForTest(qvUDPSocket* socket) { s_ping.testSocket = socket; }
PingInterceptor* DataCentrePing_GetInterceptor() { return &s_interceptor; }
void DataCentrePing_SetTableForTest(const DataCentrePing* entries, int count) {
  s_ping.tableCount = 0;
  for (int i = 0; i < count && i < DSPING_MAX_DATA_CENTRES; i++) s_ping.table[s_ping.tableCount++] = entries[i];
}
