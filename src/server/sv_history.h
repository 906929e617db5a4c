#pragma once
// The ring of position-history records kept for hit rewind.

#include <cstdint>

constexpr int SV_HISTORY_RECORDS = 9;
constexpr int SV_HISTORY_ENTITIES = 42;  // client slots 0 to 17, then the agents
constexpr int SV_HISTORY_CLIENTS = 18;
constexpr int SV_HISTORY_BONES = 51;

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
