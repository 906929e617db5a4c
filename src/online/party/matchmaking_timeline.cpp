/*
 * Turns the seconds searched into limits by looking them up in step tables, and picks data centres
 * by comparing members' combined pings with those limits. The tables start from built-in defaults
 * and can be replaced by text settings; both live in one static record that the lookups read. A
 * 64-bit key selects a ping table and a moment in it, while the disparity and skill tables answer
 * only for index 0. Settings have to be registered before a reset can put the script values back
 * or a parse can find any text.
 */
#include "online/party/matchmaking_timeline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"

namespace {

constexpr int32_t TIMELINE_PING_MAX = 255;
constexpr int32_t TIMELINE_SKILL_MAX = 0x7FFFFFFF;
constexpr int32_t TIMELINE_NO_PING = 255;
constexpr int TIMELINE_NUMBER_CHARS = 31;
constexpr uint32_t TIMELINE_PING_FLAGS = 256;
constexpr int DATA_CENTER_MISSING_PING = 255;

struct TimelineDefault {
  int count;
  MatchmakingTimelineStep steps[MATCHMAKING_TIMELINE_STEPS];
};
// Times rise within each table and -1 ends it. The first allows 50 from the start and 150 from 32
// seconds, then ends at 40; the third allows 255 until it ends at 30.
constexpr TimelineDefault PING_DEFAULTS[MATCHMAKING_PING_TIMELINES] = {
    {6, {{0, 50}, {8, 75}, {16, 100}, {24, 120}, {32, 150}, {40, -1}}},
    {5, {{0, 180}, {8, 210}, {16, 240}, {24, 254}, {30, -1}}},
    {2, {{0, 255}, {30, -1}}},
};
constexpr TimelineDefault DISPARITY_DEFAULT = {6, {{0, 20}, {8, 35}, {16, 50}, {24, 65}, {32, 80}, {40, 255}}};
constexpr TimelineDefault SKILL_DEFAULT = {6, {{0, 0}, {5, 1}, {10, 2}, {15, 3}, {20, 4}, {25, -1}}};

// Read only by the scripts; put back whenever the timelines are.
struct ScriptSetting {
  const char* name;
  int value;
};
constexpr ScriptSetting SCRIPT_SETTINGS[] = {
    {"mm_script_setting_2", 7},  {"mm_script_setting_3", 15},        {"mm_script_setting_4", 4},
    {"mm_script_setting_5", 15}, {"mm_script_setting_6", 6},         {"mm_server_acquire_interval", 4},
    {"mm_script_setting_8", 30},
};

MatchmakingTimelineGlobals s_timelines;

void SetDefault(MatchmakingTimeline* t, const TimelineDefault& d) {
  memset(t, 0, sizeof(*t));
  t->count = d.count;
  memcpy(t->steps, d.steps, sizeof(t->steps));
}

// Going through uint32_t brings a negative index back as negative, so PingTimeline can reject it.
// A key with 1 in the high half and 16 in the low half is index 1 at 16 seconds.
int32_t KeyIndex(uint64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key >> 32)); }
int32_t KeySeconds(uint64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

int StepCount(const MatchmakingTimeline& t) {
  return t.count < 0 ? 0 : (t.count > MATCHMAKING_TIMELINE_STEPS ? MATCHMAKING_TIMELINE_STEPS : t.count);
}

// The value of the last step (walking back from the end) whose time is not after the seconds.
bool Lookup(const MatchmakingTimeline& t, int32_t seconds, int32_t* value) {
  // Goes by position, so steps need rising times. In the first ping table 20 seconds passes over
  // 40, 32 and 24 and stops at 16, giving 100. With no steps, or a moment before the first one,
  // the result is false and value is untouched.
  for (int i = StepCount(t) - 1; i >= 0; i--) {
    if (t.steps[i].time <= seconds) {
      *value = t.steps[i].value;
      return true;
    }
  }
  return false;
}

const MatchmakingTimeline* PingTimeline(uint64_t key) {
  const int32_t index = KeyIndex(key);
  return index >= 0 && index < MATCHMAKING_PING_TIMELINES ? &s_timelines.ping[index] : nullptr;
}

const char* SkipSpaces(const char* p) {
  while (*p == ' ') p++;
  return p;
}

// Up to 31 digits or '-' as a decimal integer.
const char* ReadNumber(const char* p, int32_t* out) {
  char digits[TIMELINE_NUMBER_CHARS + 1];
  int n = 0;
  while (n < TIMELINE_NUMBER_CHARS && ((*p >= '0' && *p <= '9') || *p == '-')) digits[n++] = *p++;
  digits[n] = '\0';
  // No digits at all reads as 0. strtoll saturates on very long input, and the next statement
  // narrows the result to the 32-bit range.
  const long long v = strtoll(digits, nullptr, 10);
  *out = v > 0x7FFFFFFFLL ? 0x7FFFFFFF : (v < -0x7FFFFFFFLL - 1 ? -0x7FFFFFFF - 1 : static_cast<int32_t>(v));
  return p;
}

void PingTimelineName(int index, char* out, size_t size) { snprintf(out, size, "mm_ping_timeline_%d", index); }

// A setting that does not exist reads as empty text, which the parser takes as no change.
const char* SettingText(const char* name) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  return d ? Dvar_GetString(d) : "";
}

// The party record while it is in use and running, else the lobby (the real records).
const PartyData* ActiveRecord() {
  const PartyData* party = Party_GetPartyRecord();
  return party && party->inUse && party->running ? party : Party_GetLobbyParty();
}

// The fallbacks passed in equal the registered defaults, so results are the same before
// registration.
int IntSetting(const char* name, int fallback) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  return d ? Dvar_GetInt(d) : fallback;
}

}  // namespace

const MatchmakingTimelineGlobals* Matchmaking_GetTimelines() { return &s_timelines; }

void Matchmaking_RegisterTimelineSettings() {
  char name[32];
  for (int i = 0; i < MATCHMAKING_PING_TIMELINES; i++) {
    PingTimelineName(i, name, sizeof(name));
    Dvar_RegisterString(Dvar_HashName(name), name, "", TIMELINE_PING_FLAGS);
  }
  Dvar_RegisterString(Dvar_HashName("mm_ping_disparity_timeline"), "mm_ping_disparity_timeline", "", 0);
  Dvar_RegisterString(Dvar_HashName("mm_skill_factor_timeline"), "mm_skill_factor_timeline", "", 0);
  Dvar_RegisterInt(Dvar_HashName("mm_search_max_tier"), "mm_search_max_tier", 2, 0, 2, 0);
  for (const ScriptSetting& s : SCRIPT_SETTINGS) Dvar_RegisterInt(Dvar_HashName(s.name), s.name, s.value, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_skill_tiers_enabled"), "mm_skill_tiers_enabled", 1, 0, 1, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_skill_tiers_active"), "mm_skill_tiers_active", 0, 0, 1, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_skill_tier_queries"), "mm_skill_tier_queries", 0, 0, 1, 0);
  // Comes last because the reset finds the script settings by hash and skips those not yet
  // registered.
  Matchmaking_ResetTimelines();
}

void Matchmaking_RegisterPingSettings() {
  Dvar_RegisterInt(Dvar_HashName("mm_aggregate_ping_enabled"), "mm_aggregate_ping_enabled", 1, 0, 1, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_aggregate_ping_max_weight"), "mm_aggregate_ping_max_weight", 128, 0, 256, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_aggregate_ping_scale"), "mm_aggregate_ping_scale", 256, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(Dvar_HashName("mm_aggregate_ping_offset"), "mm_aggregate_ping_offset", 0, -0x7FFFFFFF - 1,
                   0x7FFFFFFF, 0);
}

void Matchmaking_ResetTimelines() {
  for (int i = 0; i < MATCHMAKING_PING_TIMELINES; i++) SetDefault(&s_timelines.ping[i], PING_DEFAULTS[i]);
  SetDefault(&s_timelines.pingDisparity, DISPARITY_DEFAULT);
  SetDefault(&s_timelines.skill, SKILL_DEFAULT);
  // The text settings are not changed here, so a later Matchmaking_ParseTimelines reads the same
  // texts again.
  s_timelines.timelinesInvalid = 0;
  for (const ScriptSetting& s : SCRIPT_SETTINGS) {
    if (Dvar* d = Dvar_FindByHash(Dvar_HashName(s.name))) Dvar_SetInt(d, s.value);
  }
}

bool Matchmaking_ParseTimeline(const char* text, int32_t min, int32_t max, MatchmakingTimeline* out) {
  // Steps gather in a local copy, so a failure halfway leaves the caller's timeline whole.
  MatchmakingTimeline read{};
  const char* p = SkipSpaces(text ? text : "");
  int count = 0;
  // The form is "(0 50)(8 75)", with spaces optional between groups. Reading stops without failure
  // at ten steps or at anything other than an opening bracket.
  while (count < MATCHMAKING_TIMELINE_STEPS && *p == '(') {
    int32_t time = 0, value = 0;
    p = ReadNumber(SkipSpaces(p + 1), &time);
    if (time < 0) return false;
    p = ReadNumber(SkipSpaces(p), &value);
    // With a range of 0 to 255, 300 fails the whole text while -1 passes as the end mark.
    if (value != MATCHMAKING_TIMELINE_END && (value < min || value > max)) return false;
    p = SkipSpaces(p);
    if (*p == ')') p++;
    p = SkipSpaces(p);
    read.steps[count++] = {time, value};
  }
  if (count > 0) {
    read.count = count;
    *out = read;
  }
  return true;
}

void Matchmaking_ParseTimelines() {
  char name[32];
  bool ok = true;
  for (int i = 0; i < MATCHMAKING_PING_TIMELINES && ok; i++) {
    PingTimelineName(i, name, sizeof(name));
    // Parsed straight into the live table. If a later text fails, the reset below also undoes the
    // timelines already replaced.
    ok = Matchmaking_ParseTimeline(SettingText(name), 0, TIMELINE_PING_MAX, &s_timelines.ping[i]);
  }
  ok = ok && Matchmaking_ParseTimeline(SettingText("mm_ping_disparity_timeline"), 0, TIMELINE_PING_MAX,
                                       &s_timelines.pingDisparity);
  ok = ok && Matchmaking_ParseTimeline(SettingText("mm_skill_factor_timeline"), 0, TIMELINE_SKILL_MAX,
                                       &s_timelines.skill);
  if (ok) return;
  Matchmaking_ResetTimelines();
  // Set after the reset, which clears this flag.
  s_timelines.timelinesInvalid = 1;
}

int32_t Matchmaking_IndexPingTimeline(uint64_t key) {
  const MatchmakingTimeline* t = PingTimeline(key);
  int32_t value = TIMELINE_NO_PING;
  // Once the end step is reached this returns its -1, not 255; 255 stands for a bad index or no
  // matching step.
  return t && Lookup(*t, KeySeconds(key), &value) ? value : TIMELINE_NO_PING;
}

bool Matchmaking_EndOfPingTimeline(uint64_t key) {
  const MatchmakingTimeline* t = PingTimeline(key);
  int32_t value = 0;
  // A bad index, or a moment no step covers, also counts as the end.
  return !t || !Lookup(*t, KeySeconds(key), &value) || value == MATCHMAKING_TIMELINE_END;
}

int32_t Matchmaking_IndexPingDisparityTimeline(uint64_t key) {
  int32_t value = TIMELINE_NO_PING;
  return KeyIndex(key) == 0 && Lookup(s_timelines.pingDisparity, KeySeconds(key), &value) ? value : TIMELINE_NO_PING;
}

int32_t Matchmaking_IndexSkillTimeline(uint64_t key) {
  int32_t value = -1;
  return KeyIndex(key) == 0 && Lookup(s_timelines.skill, KeySeconds(key), &value) ? value : -1;
}

int32_t Matchmaking_GetSkillTimelineStep(int32_t n) {
  if (n < 0 || n >= MATCHMAKING_TIMELINE_STEPS) return -1;
  const MatchmakingTimeline& t = s_timelines.skill;
  // Walks back from step n, or from the last step if n is beyond it, to a value other than 0. By
  // default n = 2 gives 2, while n = 0 finds only a 0 and gives -1.
  for (int i = n < StepCount(t) ? n : StepCount(t) - 1; i >= 0; i--) {
    if (t.steps[i].value != 0) return t.steps[i].value;
  }
  return -1;
}

uint8_t Matchmaking_GetTimelineMaxPing(uint64_t key) {
  const MatchmakingTimeline* t = PingTimeline(key);
  if (!t) return 0;
  // Keeps the last value before the end mark, whatever the seconds: 150, 254 and 255 for the
  // default tables.
  int32_t last = 0;
  for (int i = 0; i < StepCount(*t); i++) {
    const int32_t v = t->steps[i].value;
    if (v == MATCHMAKING_TIMELINE_END || v == 0x7FFFFFFF) break;
    last = v;
  }
  return static_cast<uint8_t>(last);
}

int32_t Matchmaking_GetPingTimelineStep(uint64_t key) {
  const MatchmakingTimeline* t = PingTimeline(key);
  if (!t) return -1;
  // At 20 seconds in the first table the limit is 100, and the first step reaching it is number 2.
  const int32_t limit = Matchmaking_IndexPingTimeline(key);
  for (int i = 0; i < StepCount(*t); i++) {
    const int32_t v = t->steps[i].value;
    if (v == MATCHMAKING_TIMELINE_END || v >= limit) return i;
  }
  return -1;
}

// The cast turns the end mark -1 into 255, so a finished timeline reads as the widest limit.
uint8_t Matchmaking_CurrentPingLimit() { return static_cast<uint8_t>(Matchmaking_IndexPingTimeline(Matchmaking_GetTimeline())); }

// The result lies in 1 to 255, with 255 also standing for an empty list or an unknown type.
uint8_t Matchmaking_AggregatePing(int type, const PingList* list) {
  const int count = list->count < 0 ? 0 : (list->count > MATCHMAKING_PING_LIST_SIZE ? MATCHMAKING_PING_LIST_SIZE : list->count);
  if (count == 0) return 255;
  int32_t sum = 0, highest = 0;
  for (int i = 0; i < count; i++) {
    sum += list->pings[i];
    if (list->pings[i] > highest) highest = list->pings[i];
  }
  const int32_t average = sum / count;
  int32_t result = 255;
  switch (type) {
    case MATCHMAKING_PING_AVERAGE:
      result = average;
      break;
    case MATCHMAKING_PING_WEIGHTED: {
      // The setting is the share, out of 256, given to the worst ping. At 128, an average of 60
      // and a highest of 100 mix to 80, which the default scale and offset leave unchanged.
      const int32_t w = IntSetting("mm_aggregate_ping_max_weight", 128);
      const int32_t scale = IntSetting("mm_aggregate_ping_scale", 256);
      const int32_t offset = IntSetting("mm_aggregate_ping_offset", 0);
      // 64-bit in the middle so that a large scale setting cannot overflow.
      const int64_t mixed = (static_cast<int64_t>(average) * (256 - w) + static_cast<int64_t>(w) * highest) / 256;
      const int64_t scaled = mixed * scale / 256 + offset;
      result = scaled > 255 ? 255 : (scaled < 1 ? 1 : static_cast<int32_t>(scaled));
      break;
    }
    case MATCHMAKING_PING_MEDIAN: {
      if (count <= 2) {
        result = average;
        break;
      }
      uint8_t sorted[MATCHMAKING_PING_LIST_SIZE];
      // Sorted in a copy, because hostPosition refers to the order of the caller's list.
      memcpy(sorted, list->pings, static_cast<size_t>(count));
      for (int i = 1; i < count; i++) {
        const uint8_t v = sorted[i];
        int j = i;
        for (; j > 0 && sorted[j - 1] > v; j--) sorted[j] = sorted[j - 1];
        sorted[j] = v;
      }
      // An even count takes the upper middle value: 20, 40, 60, 80 gives 60.
      result = sorted[count / 2];
      break;
    }
    case MATCHMAKING_PING_HOST:
      result = list->hostPosition >= 0 && list->hostPosition < count ? list->pings[list->hostPosition] : 255;
      break;
    default:
      return 255;
  }
  return static_cast<uint8_t>(result < 1 ? 1 : (result > 255 ? 255 : result));
}

uint8_t Matchmaking_MemberDataCenterPing(const PartyMemberInfo* info, uint32_t dataCenter) {
  const int n = info->pingCount > PARTY_MAX_PINGS ? PARTY_MAX_PINGS : info->pingCount;
  for (int k = 0; k < n; k++) {
    if (info->pingIds[k] == dataCenter) return info->pings[k];
  }
  return DATA_CENTER_MISSING_PING;
}

// Gathers every distinct non-zero id the present members list, up to 64, and sorts by weighted
// ping, lowest first. The out array needs room for MATCHMAKING_MAX_DATA_CENTERS entries.
int Matchmaking_BuildDataCenterList(const PartyData* party, DataCenterPing* out) {
  int count = 0;
  if (!party) return 0;
  for (const PartyMember& m : party->members) {
    if (m.status != PARTY_STATUS_PRESENT) continue;
    const int pings = m.info.pingCount > PARTY_MAX_PINGS ? PARTY_MAX_PINGS : m.info.pingCount;
    for (int p = 0; p < pings && count < MATCHMAKING_MAX_DATA_CENTERS; p++) {
      const uint16_t id = m.info.pingIds[p];
      bool listed = id == 0;
      for (int i = 0; i < count && !listed; i++) listed = out[i].id == id;
      if (listed) continue;
      PingList list{};
      list.hostPosition = -1;
      for (const PartyMember& o : party->members) {
        if (o.status != PARTY_STATUS_PRESENT || list.count >= MATCHMAKING_PING_LIST_SIZE) continue;
        // A member without this centre adds 255, which pushes it down the list. By default 40 and
        // a missing ping average 147 with a highest of 255, giving 201.
        list.pings[list.count++] = Matchmaking_MemberDataCenterPing(&o.info, id);
      }
      out[count++] = {id, Matchmaking_AggregatePing(MATCHMAKING_PING_WEIGHTED, &list)};
    }
  }
  for (int i = 1; i < count; i++) {
    const DataCenterPing v = out[i];
    int j = i;
    for (; j > 0 && out[j - 1].ping > v.ping; j--) out[j] = out[j - 1];
    out[j] = v;
  }
  return count;
}

bool Matchmaking_AnyAvailableDataCenters(uint64_t key) {
  uint16_t forced = 0;
  // A forced centre settles the question without any pings; a forced id of 0 means none is
  // available.
  if (Matchmaking_GetForcedDataCenter(&forced)) return forced != 0;
  DataCenterPing list[MATCHMAKING_MAX_DATA_CENTERS];
  const int count = Matchmaking_BuildDataCenterList(ActiveRecord(), list);
  // The list is sorted, so its first entry decides for all of them.
  return count > 0 && list[0].ping <= Matchmaking_GetTimelineMaxPing(key);
}

// Writes up to MATCHMAKING_MAX_DATA_CENTERS ids; the setting cuts only the returned count, so the
// array must hold the full number.
int Matchmaking_GetDataCenters(uint64_t key, uint16_t* ids) {
  int count = 0;
  uint16_t forced = 0;
  if (Matchmaking_GetForcedDataCenter(&forced)) {
    if (forced != 0) ids[count++] = forced;
  } else {
    DataCenterPing list[MATCHMAKING_MAX_DATA_CENTERS];
    const int listed = Matchmaking_BuildDataCenterList(ActiveRecord(), list);
    const MatchmakingTimeline* t = PingTimeline(key);
    int32_t stepValue = MATCHMAKING_TIMELINE_END;
    for (int i = 0; t && listed > 0 && i < StepCount(*t); i++) {
      const int32_t v = t->steps[i].value;
      // Finds the first step wide enough for the best centre. With a best ping of 90 the first
      // table stops at 100; with 160 it meets the end mark first and no centre is named.
      if (v == MATCHMAKING_TIMELINE_END || v >= list[0].ping) {
        stepValue = v;
        break;
      }
    }
    if (stepValue != MATCHMAKING_TIMELINE_END) {
      const int32_t now = Matchmaking_IndexPingTimeline(key);
      // Taking the larger value lets the best centre in from the start, before the clock reaches
      // its step. For a best ping of 90 the threshold is 100 at 0 seconds and 150 at 32.
      const int32_t threshold = stepValue > now ? stepValue : now;
      for (int i = 0; i < listed; i++) {
        if (list[i].ping <= threshold) ids[count++] = list[i].id;
      }
    }
  }
  const int most = Matchmaking_GetMaxDataCenters();
  return count > most ? most : count;
}

int Matchmaking_GetMaxDataCenters() { return IntSetting("mm_datacenter_count_max", 5); }
