#pragma once
// Marketing messages: fetched from the marketing service for the signed-in player in the
// player's language, grouped into slots by the menu location that shows them, refreshed on an
// interval, handed to the menus as one JSON object each, their views reported back.

#include <cstdint>

#include "online/platform/online_task.h"
#include "online/services/qv_common_records.h"

constexpr int MARKETING_MAX_MESSAGES = 25;
constexpr const char* MARKETING_TABLE = "mp/marketingcomms.csv";
constexpr uint32_t MARKETING_DVAR_ENABLED = 0xB3B3D704;
constexpr uint32_t MARKETING_DVAR_REFRESH_S = 0x6106F1D7;
constexpr uint32_t MARKETING_TASK_FETCH = 1;
constexpr uint32_t MARKETING_TASK_REPORT = 2;
// Failed fetches wait min(2^attempts, this) seconds.
constexpr uint32_t MARKETING_BACKOFF_CAP_S = 60;
// The JSON object of one message fits this (the content and properties texts and the ids).
constexpr int MARKETING_OUTPUT_SIZE = QV_MARKETING_BODY_SIZE + QV_MARKETING_EXTRA_SIZE + 256;

struct MarketingState {
  uint64_t playerId;
  qvMarketingMessage messages[MARKETING_MAX_MESSAGES];
  uint8_t viewReported[MARKETING_MAX_MESSAGES];
  uint32_t valid;
  uint32_t fetchAttempts;
  int32_t lastFetchTime;
  uint8_t initialized;
  uint8_t fetchDone;
  int slotCount;
  OnlineTaskSet tasks;
};

void Marketing_Init();
void Marketing_Frame(int controller);
bool Marketing_IsFetchDone(int controller);
void Marketing_CancelTasks(int controller);
void Marketing_ResetMessages();
void Marketing_Fetch(int controller);
// 0 pending, 1 done, 2 failed; a finished task is released.
int Marketing_OnFetched(OnlineTask* task);

// The slot of the location's index-th message, or -1.
int Marketing_GetSlot(int location, int index);
// One JSON object: "messageID", "messageViewReported", then the message's properties.
bool Marketing_GetMessage(int controller, int location, int index, char* output, int size);
// The object of one message; false when a text was cut or is no JSON, or the output is full.
bool Marketing_WriteMessageJson(const qvMarketingMessage& message, bool viewReported, char* output, int size);
void Marketing_ReportMessageViewed(int controller, int location, int index);
void Marketing_ClearMessage(int controller, int location, int index);
void Marketing_ClearLocation(int controller, int location);

// Tests: the record, and a fresh module with the clock in ms (null: the system's).
MarketingState* Marketing_GetStateForTest();
void Marketing_ResetForTest(int32_t (*clock)());
