#pragma once
// The leaderboard-query calls (service 4) kept in online task slots. The slot's user data
// points at the caller's request record, which the calls read and the count poll writes.

#include <cstdint>

class qvStatsInfo;
class qvTaskResult;
struct OnlineTask;

struct zqLeaderboardRequest {
  const uint32_t* leaderboardIds;  // a lookup's leaderboards
  uint32_t leaderboardCount;
  qvTaskResult** lookups;          // leaderboardCount results per entity
  const char* const* columns;
  uint32_t columnCount;
  qvStatsInfo* rows;               // a page's or the entities' rows
  uint32_t resultCount;            // written by zqLeaderboardQuery_PollCounts
  uint32_t totalCount;
};

// The request record a slot points at, null without one.
zqLeaderboardRequest* zqLeaderboardQuery_Request(const OnlineTask* task);
void zqLeaderboardQuery_SetRequest(OnlineTask* task, zqLeaderboardRequest* request);

// Each keeps the call in the slot. A call that cannot start releases the slot and reports its
// lobby connection error (11: 7, 13 for one entity: 7, 13: 8, 14 and 1: 6); task 4 leaves the
// slot to the caller.
void zqLeaderboardQuery_StartTask11(OnlineTask* task, uint64_t entityId);
void zqLeaderboardQuery_StartTask4(OnlineTask* task, uint32_t leaderboardId, uint32_t maximum, uint64_t first);
void zqLeaderboardQuery_StartTask13One(OnlineTask* task, uint32_t leaderboardId, uint64_t entityId);
void zqLeaderboardQuery_StartTask13(OnlineTask* task, uint32_t leaderboardId, const uint64_t* entityIds,
                                    uint32_t count);
// A statistics blob handed over (cut there to its room).
void zqLeaderboardQuery_StartTask14(OnlineTask* task, const void* data, uint32_t size);
// Rows written.
void zqLeaderboardQuery_StartTask1(OnlineTask* task, qvStatsInfo* const* rows, uint32_t count);

// 2 without the slot's call or the controller's service 4. Poll and PollCounts leave an error
// to the caller (PollCounts writes the result counts into the request when done); the report
// polls release the slot on an error (1 raises "XBOXLIVE_TOOMANYTASKS").
int zqLeaderboardQuery_Poll(OnlineTask* task);
int zqLeaderboardQuery_PollCounts(OnlineTask* task);
int zqLeaderboardQuery_PollReport(OnlineTask* task);
int zqLeaderboardQuery_PollReport2(OnlineTask* task);
