/*
 * Keeps a player's connection and quit history in their DDL common data and derives host
 * suitability and quit rate from it. The data is reached through hooks, so OnlineStats_SetHooks
 * must run first; without them reads fail and changes do nothing. Bandwidth results go into a ring
 * of samples in the slot of the current network adapter, which OnlineStats_GetDeviceSlot finds or
 * claims once and then caches in s_stats. Quits are bit histories, shifted at game start and
 * corrected at game end. The last part places players in a telemetry cohort by hashing their id.
 */
#include "online/platform/online_stats.h"

#include <cmath>
#include <cstring>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "online/services/foundation/qv_hash.h"

namespace {
// Process-wide state shared by the functions below. A deviceSlot of ONLINESTATS_NO_SLOT means the
// lookup has not succeeded yet, and a negative pending rate means nothing is waiting.
struct OnlineStatsGlobals {
  OnlineStatsHooks hooks;
  uint8_t deviceSlot = ONLINESTATS_NO_SLOT;
  int32_t pendingDownload = -1;
  int32_t pendingUpload = -1;
  uint8_t sampled[ONLINESTATS_SAMPLED_USERS];  // the telemetry cohort flags
};
OnlineStatsGlobals s_stats;

// A controller's common data: the context and the root of its section.
struct CommonData {
  DDLContext context;
  DDLState root;
};

int PrimaryController() { return s_stats.hooks.primaryController ? s_stats.hooks.primaryController() : 0; }

// Rejects negative controllers only; an upper limit is left to the hook.
bool GetCommonData(int controller, CommonData* out) {
  return controller >= 0 && s_stats.hooks.commonData && s_stats.hooks.commonData(controller, &out->context, &out->root);
}

// A member by its path of names (an index for "[]" entries); false when it cannot be reached.
bool Member(const CommonData& data, DDLState* out, const char* group, const char* name) {
  // Works on a copy, so out is untouched when a step fails. A null name stops at the group itself.
  DDLState state = data.root;
  if (!DDL_StateMoveToName(&state, &state, group)) return false;
  if (name && !DDL_StateMoveToName(&state, &state, name)) return false;
  *out = state;
  return true;
}

// Walks deviceConnectionHistory[slot].name, then [index] for array members such as bandwidthUp.
// The default index of -1 stops at the member itself.
bool DeviceMember(const CommonData& data, DDLState* out, int slot, const char* name, int index = -1) {
  DDLState state = data.root;
  if (!DDL_StateMoveToName(&state, &state, "deviceConnectionHistory") || !DDL_StateMoveToIndex(&state, &state, slot) ||
      !DDL_StateMoveToName(&state, &state, name))
    return false;
  if (index >= 0 && !DDL_StateMoveToIndex(&state, &state, index)) return false;
  *out = state;
  return true;
}

bool ReadLeaf(const DDLState& state, const CommonData& data, uint32_t* out) {
  if (!DDL_StateIsLeaf(&state)) return false;
  *out = DDL_GetUInt(&state, &data.context);
  return true;
}

bool ReadDevice(CommonData& data, int slot, const char* name, uint32_t* out, int index = -1) {
  DDLState state;
  return DeviceMember(data, &state, slot, name, index) && ReadLeaf(state, data, out);
}

// A member that cannot be reached or is not a leaf is skipped silently, so callers get no sign of
// a lost write.
void WriteDevice(CommonData& data, int slot, const char* name, uint32_t value, int index = -1) {
  DDLState state;
  if (DeviceMember(data, &state, slot, name, index) && DDL_StateIsLeaf(&state)) DDL_SetUInt(&state, &data.context, value);
}

bool ReadHistory(CommonData& data, const char* name, uint32_t* out) {
  DDLState state;
  return Member(data, &state, "playerConnectionHistory", name) && ReadLeaf(state, data, out);
}

// Applies a change to one member of the game history of the controller.
void ChangeHistory(int controller, const char* name, uint32_t (*change)(uint32_t)) {
  // Read, change and write back in one step. The change is a plain function pointer, so the
  // lambdas passed in cannot capture anything.
  CommonData data;
  DDLState state;
  if (!GetCommonData(controller, &data) || !Member(data, &state, "playerConnectionHistory", name) ||
      !DDL_StateIsLeaf(&state))
    return;
  DDL_SetUInt(&state, &data.context, change(DDL_GetUInt(&state, &data.context)));
}

// Use adds 2 and disuse takes 1, held within 0 to 255: a used 100 becomes 102, an unused one 99, a
// used 254 becomes 255 and an unused 0 stays 0.
uint32_t AgedFrequency(uint32_t f, bool used) {
  if (used) return f < 253 ? f + 2 : 255;
  return f > 0 ? f - 1 : 0;
}

// The current device's suckedAsHost mask rewritten by change(mask); nothing without a slot.
void ChangeSuckedAsHost(uint32_t (*change)(uint32_t mask, uint32_t arg), uint32_t arg) {
  CommonData data;
  if (!GetCommonData(PrimaryController(), &data)) return;
  const uint8_t slot = OnlineStats_GetDeviceSlot();
  if (slot == ONLINESTATS_NO_SLOT) return;
  uint32_t mask = 0;
  if (!ReadDevice(data, slot, "suckedAsHost", &mask)) return;
  // Bit i belongs to bandwidth sample i; the stored mask is held to its low 16 bits.
  WriteDevice(data, slot, "suckedAsHost", change(mask, arg) & 0xFFFF);
}
}  // namespace

void OnlineStats_SetHooks(const OnlineStatsHooks& hooks) { s_stats.hooks = hooks; }

void Live_MarkStatsChangedAndUpload(int controller) {
  if (s_stats.hooks.markChangedAndUpload) s_stats.hooks.markChangedAndUpload(controller);
}

// The answer is fixed, so OnlineStats_GetDeviceSlot matches only slots stored with onWifi 0 and
// claims new ones as such.
bool Live_IsOnWifi() { return false; }

void OnlineStats_SetPendingRates(int32_t download, int32_t upload) {
  s_stats.pendingDownload = download;
  s_stats.pendingUpload = upload;
}

void OnlineStats_FlushPendingRates() {
  // Both rates must be waiting; 0 counts as a real rate.
  if (s_stats.pendingDownload < 0 || s_stats.pendingUpload < 0) return;
  // When recording is refused, for instance because the stack is not running yet, the rates stay
  // pending and a later flush tries again.
  if (!OnlineStats_RecordBandwidth(s_stats.pendingDownload, s_stats.pendingUpload)) return;
  s_stats.pendingDownload = -1;
  s_stats.pendingUpload = -1;
}

// Finds the slot whose stored adapter id and wifi flag match this machine, or takes over the least
// used one. Each full pass ages the use frequencies, so the cached answer also keeps a device from
// being counted again on every call. A failed lookup is not cached and will be retried.
uint8_t OnlineStats_GetDeviceSlot() {
  if (s_stats.deviceSlot != ONLINESTATS_NO_SLOT) return s_stats.deviceSlot;
  if (!Online_IsNetStackReady()) return ONLINESTATS_NO_SLOT;
  uint64_t adapterId = 0;
  CommonData data;
  if (!Live_GetAdapterIdRaw(&adapterId) || !GetCommonData(PrimaryController(), &data)) return ONLINESTATS_NO_SLOT;
  const bool wireless = Live_IsOnWifi();
  uint8_t found = ONLINESTATS_NO_SLOT;
  uint8_t candidate = ONLINESTATS_NO_SLOT;
  uint32_t least = 255;
  for (uint8_t slot = 0; slot < ONLINESTATS_DEVICE_SLOTS; slot++) {
    uint32_t high = 0, low = 0, onWifi = 0;
    // All three fields must be readable and agree. The id is stored in two halves: high 1 and low
    // 2 stand for 0x100000002.
    if (ReadDevice(data, slot, "onWifi", &onWifi) && ReadDevice(data, slot, "device_id_high", &high) &&
        ReadDevice(data, slot, "device_id_low", &low) && (onWifi != 0) == wireless &&
        ((uint64_t{high} << 32) | low) == adapterId)
      found = slot;
    uint32_t f = 0;
    if (!ReadDevice(data, slot, "deviceUseFrequency", &f)) continue;
    // Compares the frequency as stored, before ageing. Starting from 255 with <= lets even a slot
    // at 255 qualify; frequencies 3, 1, 1 choose slot 2.
    if (f <= least) {  // ties go to the later slot
      least = f;
      candidate = slot;
    }
    WriteDevice(data, slot, "deviceUseFrequency", AgedFrequency(f, found == slot));
  }
  if (found == ONLINESTATS_NO_SLOT && candidate != ONLINESTATS_NO_SLOT) {
    // The reset zeroes the test count, which keeps the previous device's samples out of the
    // suitability figure although they stay stored. It must come before the new identity counts as
    // this device's.
    OnlineStats_ResetDeviceSlot(candidate);
    found = candidate;
    WriteDevice(data, found, "device_id_high", static_cast<uint32_t>(adapterId >> 32));
    WriteDevice(data, found, "device_id_low", static_cast<uint32_t>(adapterId));
    WriteDevice(data, found, "onWifi", wireless ? 1 : 0);
  }
  s_stats.deviceSlot = found;
  return found;
}

void OnlineStats_ResetDeviceSlot(int slot) {
  CommonData data;
  if (slot < 0 || slot >= ONLINESTATS_DEVICE_SLOTS || !GetCommonData(PrimaryController(), &data)) return;
  WriteDevice(data, slot, "deviceUseFrequency", 0);
  WriteDevice(data, slot, "bandwidthTestCount", 0);
}

// Adds one test result to the current device's ring. False means nothing was stored, which
// OnlineStats_FlushPendingRates uses to keep its rates.
bool OnlineStats_RecordBandwidth(int32_t download, int32_t upload) {
  const int controller = PrimaryController();
  CommonData data;
  if (!s_stats.hooks.canModifyStats || !s_stats.hooks.canModifyStats(controller) || !GetCommonData(controller, &data) ||
      !Online_IsNetStackReady())
    return false;
  const uint8_t slot = OnlineStats_GetDeviceSlot();
  if (slot == ONLINESTATS_NO_SLOT) return false;
  uint32_t count = 0;
  // The count keeps growing and its remainder picks the place, so once the ring is full the oldest
  // sample is overwritten. An unreadable count starts at place 0.
  const int index = ReadDevice(data, slot, "bandwidthTestCount", &count) ? static_cast<int>(count % ONLINESTATS_SAMPLES) : 0;
  WriteDevice(data, slot, "bandwidthTestCount", count + 1);
  // Clamps to 0 through ONLINESTATS_MAX_RATE, then stores whole units: a rate of 2.5 units is kept
  // as 2. OnlineStats_GetHostSuitability multiplies by the same unit, so both must change
  // together.
  auto sample = [](int32_t rate) {
    const int32_t clamped = rate < 0 ? 0 : rate < ONLINESTATS_MAX_RATE ? rate : ONLINESTATS_MAX_RATE;
    return static_cast<uint32_t>(clamped / ONLINESTATS_RATE_UNIT);
  };
  WriteDevice(data, slot, "bandwidthUp", sample(upload), index);
  WriteDevice(data, slot, "bandwidthDown", sample(download), index);
  // The mark at this place described the sample just replaced and would otherwise zero the new
  // one.
  OnlineStats_ClearSuckedAsHost(index);
  return true;
}

void OnlineStats_SetSuckedAsHost() {
  CommonData data;
  if (!GetCommonData(PrimaryController(), &data)) return;
  const uint8_t slot = OnlineStats_GetDeviceSlot();
  uint32_t count = 0;
  if (slot == ONLINESTATS_NO_SLOT || !ReadDevice(data, slot, "bandwidthTestCount", &count) || count == 0) return;
  // The count is already past the latest test, so count - 1 names its sample: after the first test
  // that is bit 0, and after ONLINESTATS_SAMPLES + 1 tests it is bit 0 again.
  ChangeSuckedAsHost([](uint32_t mask, uint32_t bit) { return mask | (1u << bit); }, (count - 1) % ONLINESTATS_SAMPLES);
}

void OnlineStats_ClearSuckedAsHost(int index) {
  if (index < 0 || index >= ONLINESTATS_SAMPLES) return;
  ChangeSuckedAsHost([](uint32_t mask, uint32_t bit) { return mask & ~(1u << bit); }, static_cast<uint32_t>(index));
}

// Estimates the chance that the upload rate reaches the threshold, treating the stored samples as
// normally distributed. Without common data, a slot or a single test the answer is 0.
float OnlineStats_GetHostSuitability(float threshold) {
  CommonData data;
  if (!GetCommonData(PrimaryController(), &data)) return 0.0f;
  const uint8_t slot = OnlineStats_GetDeviceSlot();
  uint32_t count = 0;
  DDLState up;
  if (slot == ONLINESTATS_NO_SLOT || !ReadDevice(data, slot, "bandwidthTestCount", &count) || count < 1 ||
      !DeviceMember(data, &up, slot, "bandwidthUp"))
    return 0.0f;
  // Until the ring has filled, places from count on hold nothing recorded for this device and must
  // not be read.
  const int m = count < ONLINESTATS_SAMPLES ? static_cast<int>(count) : ONLINESTATS_SAMPLES;
  uint32_t mask = 0;
  if (!ReadDevice(data, slot, "suckedAsHost", &mask)) mask = 0;
  float samples[ONLINESTATS_SAMPLES];
  for (int i = 0; i < m; i++) {
    uint32_t value = 0;
    // A sample marked in suckedAsHost counts as a rate of 0, which lowers the mean and widens the
    // spread.
    if ((mask >> i) & 1 || !ReadDevice(data, slot, "bandwidthUp", &value, i)) value = 0;
    samples[i] = static_cast<float>(value) * static_cast<float>(ONLINESTATS_RATE_UNIT);
  }
  float mean = 0.0f, deviation = 0.0f;
  OnlineStats_MeanAndDeviation(samples, m, &mean, &deviation);
  // Equal samples, or a single one, have no spread to divide by, so the answer becomes a plain yes
  // or no.
  if (deviation == 0.0f) return mean >= threshold ? 1.0f : 0.0f;
  // With mean 10, deviation 2 and threshold 8 the argument is -1, its CDF about 0.16, and the
  // suitability about 0.84.
  return 1.0f - OnlineStats_NormalCdf((threshold - mean) / deviation);
}

float OnlineStats_GetQuitRate(int controller) {
  CommonData data;
  // Missing data gives the worst rate rather than a clean record.
  if (!GetCommonData(controller, &data)) return 1.0f;
  uint32_t quits = 0, unclean = 0;
  if (!ReadHistory(data, "migrateableQuits", &quits)) quits = 0;
  if (!ReadHistory(data, "nonMigrateableQuits", &unclean)) unclean = 0;
  // Bit i stands for the same game in both histories, so the OR counts a game once even if both
  // mark it: 0b0110 and 0b0011 give 3 quits.
  return static_cast<float>(__builtin_popcount(quits | unclean)) / static_cast<float>(ONLINESTATS_GAMES);
}

void OnlineStats_CountGame(int controller) {
  ChangeHistory(controller, "gameCount", [](uint32_t v) { return v + 1; });
}
// Opens a new game's bit already set, so a game that never reaches its end call stays counted as a
// quit. OnlineStats_EndNonMigrateableQuit clears it.
void OnlineStats_BeginNonMigrateableQuit(int controller) {
  ChangeHistory(controller, "nonMigrateableQuits", [](uint32_t v) { return (v << 1) | 1u; });
}
void OnlineStats_ShiftMigrateableQuits(int controller) {
  ChangeHistory(controller, "migrateableQuits", [](uint32_t v) { return v << 1; });
}
void OnlineStats_EndNonMigrateableQuit(int controller) {
  ChangeHistory(controller, "nonMigrateableQuits", [](uint32_t v) { return v & ~1u; });
}
// Sets the newest game's bit, so it relies on the shift at game start having opened one; otherwise
// it would mark the previous game.
void OnlineStats_RecordMigrateableQuit(int controller) {
  ChangeHistory(controller, "migrateableQuits", [](uint32_t v) { return v | 1u; });
}

// Both histories must shift once for the same game, or their bits stop lining up in
// OnlineStats_GetQuitRate. The upload request comes last so that it covers the quit bit set in
// advance.
void OnlineStats_OnClientGameStart(int controller) {
  if (!Live_IsOnlineNonPrivateNonSystemLink()) return;
  OnlineStats_CountGame(controller);
  OnlineStats_BeginNonMigrateableQuit(controller);
  OnlineStats_ShiftMigrateableQuits(controller);
  Live_MarkStatsChangedAndUpload(controller);
}

// Clears the bit set at game start. When either condition returns early the bit stays set and the
// game keeps counting as a quit.
void OnlineStats_OnClientGameEnd(int controller, bool loneLobbyHost) {
  if (!Live_IsOnlineNonPrivateNonSystemLink() || loneLobbyHost) return;
  OnlineStats_EndNonMigrateableQuit(controller);
}

// Population deviation, dividing by count rather than count - 1: samples 2 and 4 give mean 3 and
// deviation 1. An empty set gives 0 for both instead of dividing by zero.
void OnlineStats_MeanAndDeviation(const float* samples, int count, float* mean, float* deviation) {
  if (count <= 0) {
    *mean = 0.0f;
    *deviation = 0.0f;
    return;
  }
  float sum = 0.0f;
  for (int i = 0; i < count; i++) sum += samples[i];
  const float m = sum / static_cast<float>(count);
  float squares = 0.0f;
  for (int i = 0; i < count; i++) squares += (samples[i] - m) * (samples[i] - m);
  *mean = m;
  *deviation = std::sqrt(squares / static_cast<float>(count));
}

// Uses the identity 0.5 * (1 + erf(x / sqrt 2)) with a polynomial approximation of erf. That
// approximation holds for arguments from 0 up, so it works on |x| and restores the sign at the
// end, erf being odd.
float OnlineStats_NormalCdf(float x) {
  const float z = std::fabs(x) / std::sqrt(2.0f);
  const float t = 1.0f / (1.0f + 0.3275911f * z);
  const float poly = t * (0.2548296f + t * (-0.28449672f + t * (1.4214138f + t * (-1.4531521f + t * 1.0614054f))));
  const float e = 1.0f - poly * std::exp(-z * z);
  return 0.5f * (1.0f + (x < 0.0f ? -e : e));
}

// The hooks stay installed; a test that needs others must set them itself.
void OnlineStats_ResetForTest() {
  s_stats.deviceSlot = ONLINESTATS_NO_SLOT;
  s_stats.pendingDownload = -1;
  s_stats.pendingUpload = -1;
  memset(s_stats.sampled, 0, sizeof(s_stats.sampled));
}
int32_t OnlineStats_GetPendingDownloadForTest() { return s_stats.pendingDownload; }

bool Live_IsInTelemetryCohort(int controller, float fraction) {
  // Written as a negation so that a NaN fraction, for which both comparisons are false, is refused
  // too.
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return false;
  // The fixed text, then the player's id in its 8 little-endian bytes.
  static const char kCohortText[] = "quarrylights";
  // The 13 includes the terminator, which the copy of 12 bytes leaves out of the hashed input.
  static_assert(sizeof(kCohortText) == 13, "a 12-character text");
  uint8_t bytes[12 + 8];
  memcpy(bytes, kCohortText, 12);
  const uint64_t id = Live_GetXuid(controller);
  // Shifting byte by byte gives the same input, and so the same cohort, whatever the machine's
  // byte order.
  for (int i = 0; i < 8; i++) bytes[12 + i] = static_cast<uint8_t>(id >> (8 * i));
  qvHashSHA1 sha1;
  uint8_t digest[QV_SHA1_SIZE];
  uint32_t length = sizeof(digest);
  if (!sha1.hash(bytes, sizeof(bytes), digest, length) || length < 8) return false;
  uint64_t first = 0;
  for (int i = 0; i < 8; i++) first |= static_cast<uint64_t>(digest[i]) << (8 * i);
  // The first 8 digest bytes modulo 100 give the player a fixed bucket from 0 to 99. At fraction
  // 0.25 bucket 20 is in and bucket 60 is out; raising the fraction never drops a player already
  // in.
  return fraction * 100.0f >= static_cast<float>(first % 100);
}

void Live_UpdateTelemetryCohort(int controller, float fraction) {
  if (controller < 0 || controller >= ONLINESTATS_SAMPLED_USERS) return;
  const bool inCohort = Live_IsInTelemetryCohort(controller, fraction);
  // Set before the common data is touched, so Live_GetTelemetryCohort reflects the result even
  // when the data cannot be reached.
  s_stats.sampled[controller] = inCohort ? 1 : 0;
  CommonData data;
  DDLState cohort;
  if (!GetCommonData(controller, &data) || !DDL_StateMoveToName(&data.root, &cohort, "telemetryCohort") ||
      DDL_GetMemberType(&cohort) != DDL_STRING_TYPE) {
    return;
  }
  const char* want = inCohort ? "base" : "";
  // Matching text ends here, so repeated updates cause no further stats writes.
  if (strcmp(DDL_GetString(&cohort, &data.context), want) == 0) return;
  DDL_SetString(&cohort, &data.context, want);
  if (s_stats.hooks.writeStats) s_stats.hooks.writeStats(controller);
}

// A controller outside the range reads as 0, the same as one not in the cohort.
uint8_t Live_GetTelemetryCohort(int controller) {
  return controller >= 0 && controller < ONLINESTATS_SAMPLED_USERS ? s_stats.sampled[controller] : 0;
}
