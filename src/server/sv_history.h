#pragma once
// Where every client and agent was a moment ago, for judging shots as the shooter saw them:
// a ring of 9 records written after every tick's snapshots, or, when the setting says so,
// the snapshot archive.

#include <cstdint>

constexpr int SV_HISTORY_RECORDS = 9;
constexpr int SV_HISTORY_ENTITIES = 42;  // client slots 0 to 17, then the agents
constexpr int SV_HISTORY_CLIENTS = 18;
constexpr int SV_HISTORY_BONES = 51;
constexpr int SV_HISTORY_ARCHIVE_STEP = 50;  // ms between archived frames

struct PositionHistoryBone {
  uint8_t pose[32];
};

struct PositionHistoryRecord {
  int32_t time;
  uint8_t recorded[SV_HISTORY_ENTITIES];
  float origins[SV_HISTORY_ENTITIES][3];
  float angles[SV_HISTORY_ENTITIES][3];
  uint8_t bonesRecorded[SV_HISTORY_CLIENTS];
  PositionHistoryBone bones[SV_HISTORY_CLIENTS][SV_HISTORY_BONES];
};

struct PositionHistoryRing {
  PositionHistoryRecord records[SV_HISTORY_RECORDS];
  int32_t next;
};

extern PositionHistoryRing g_svHistory;

// The positions of one archived frame, as the archive reader hands them over.
struct SvArchivedEntityPositions {
  int32_t serverTime;
  uint8_t recorded[SV_HISTORY_ENTITIES];
  float origins[SV_HISTORY_ENTITIES][3];  // the position trajectory at the frame's time
  float yaw[SV_HISTORY_ENTITIES];         // the angle trajectory base's yaw
};

// Once per tick after the snapshots are sent.
void SV_RecordPositionHistory();
bool SV_ShouldRecordHistory(int entityNum);
// The records around time t: after alone when t is outside the ring, else before and after
// with before's time < t <= after's time. False when neither exists.
bool SV_FindHistoryRecords(int t, const PositionHistoryRecord** before, const PositionHistoryRecord** after);
// Every recorded client and agent at time t (flags, origins and angles by entity number).
bool SV_GetEntityPositionsAtTime(int t, float (*origins)[3], float (*angles)[3], uint8_t* flags);
// The archive variant's mix of the two frames around t (either may be missing).
void SV_MixArchivedEntityPositions(const SvArchivedEntityPositions* older, const SvArchivedEntityPositions* newer,
                                   int t, float (*origins)[3], float (*angles)[3], uint8_t* flags);
void SV_SetRewindTime(int t);
// Client k's 51 bone poses at the rewind time.
bool SV_GetHistoryBoneMatrices(int clientNum, PositionHistoryBone* out);
// The positions of the archived frame for an archive time (ms back from the server time),
// newer frames taken when one cannot be decoded; false when none (the snapshot archive).
bool SV_GetArchivedEntityPositions(int archiveTime, SvArchivedEntityPositions* out);
