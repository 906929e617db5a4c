#pragma once
// The timelines that widen a matchmaking search with the seconds searched (ping limits, ping
// disparity, skill steps), the aggregation of several members' pings into one, and the data
// centres a dedicated-server query may name.

#include <cstdint>

struct PartyData;

constexpr int MATCHMAKING_TIMELINE_STEPS = 10;
constexpr int MATCHMAKING_PING_TIMELINES = 3;
constexpr int32_t MATCHMAKING_TIMELINE_END = -1;
constexpr int MATCHMAKING_PING_LIST_SIZE = 18;
constexpr int MATCHMAKING_MAX_DATA_CENTERS = 64;

struct MatchmakingTimelineStep {
  int32_t time;  // seconds
  int32_t value;
};
struct MatchmakingTimeline {
  MatchmakingTimelineStep steps[MATCHMAKING_TIMELINE_STEPS];
  int32_t count;
};

struct PingList {
  uint8_t pings[MATCHMAKING_PING_LIST_SIZE];
  int16_t count;
  int8_t hostPosition;  // -1 when the host slot's ping is not in the list
};

struct DataCenterPing {
  uint16_t id;
  uint16_t ping;
};

enum MatchmakingPingType : int {
  MATCHMAKING_PING_WEIGHTED = 0,
  MATCHMAKING_PING_MEDIAN = 1,
  MATCHMAKING_PING_AVERAGE = 2,
  MATCHMAKING_PING_HOST = 3,
};

struct MatchmakingTimelineGlobals {
  MatchmakingTimeline ping[MATCHMAKING_PING_TIMELINES];
  MatchmakingTimeline pingDisparity;
  MatchmakingTimeline skill;
  uint8_t timelinesInvalid;
};
const MatchmakingTimelineGlobals* Matchmaking_GetTimelines();

// A timeline key: the timeline index in the high 32 bits, elapsed seconds in the low 32 bits.
inline uint64_t Matchmaking_TimelineKey(int32_t index, int32_t seconds) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(index)) << 32) | static_cast<uint32_t>(seconds);
}

void Matchmaking_RegisterTimelineSettings();
void Matchmaking_RegisterPingSettings();
void Matchmaking_ResetTimelines();
// All timeline settings parsed; any malformed text restores every default.
void Matchmaking_ParseTimelines();
// One timeline text into a timeline; false on a negative time or a value outside [min, max]
// other than -1. An empty text leaves the timeline as it was.
bool Matchmaking_ParseTimeline(const char* text, int32_t min, int32_t max, MatchmakingTimeline* out);

int32_t Matchmaking_IndexPingTimeline(uint64_t key);
bool Matchmaking_EndOfPingTimeline(uint64_t key);
int32_t Matchmaking_IndexPingDisparityTimeline(uint64_t key);
int32_t Matchmaking_IndexSkillTimeline(uint64_t key);
int32_t Matchmaking_GetSkillTimelineStep(int32_t n);
uint8_t Matchmaking_GetTimelineMaxPing(uint64_t key);
int32_t Matchmaking_GetPingTimelineStep(uint64_t key);
uint8_t Matchmaking_CurrentPingLimit();

uint8_t Matchmaking_AggregatePing(int type, const PingList* list);
// A member's ping to a data centre from its own list; 255 when the list has none for it.
uint8_t Matchmaking_MemberDataCenterPing(const struct PartyMemberInfo* info, uint32_t dataCenter);
int Matchmaking_BuildDataCenterList(const PartyData* party, DataCenterPing* out);
bool Matchmaking_AnyAvailableDataCenters(uint64_t key);
// The data centres a query may name for the key, best first.
int Matchmaking_GetDataCenters(uint64_t key, uint16_t* ids);
int Matchmaking_GetMaxDataCenters();
