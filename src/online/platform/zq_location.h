#pragma once
// Where the player is, asked of the online services once per lobby connection with a doubling
// retry delay: country, position and network number for matchmaking.

#include <cstdint>

enum zqLocationState : uint32_t {
  ZQ_LOCATION_IDLE = 0,
  ZQ_LOCATION_WAITING = 1,
  ZQ_LOCATION_RUNNING = 3,
  ZQ_LOCATION_ANSWERED = 4,
  ZQ_LOCATION_FAILED = 5,
};

constexpr uint32_t ZQ_LOCATION_FIRST_DELAY_MS = 50;
constexpr uint32_t ZQ_LOCATION_MAX_DELAY_MS = 60000;
constexpr uint32_t ZQ_LOCATION_DEFAULT_COUNTRY = 21333;  // "US"
constexpr float ZQ_LOCATION_STANDARD_PARALLEL = 45.0f;

struct OnlineTask;

void zqLocation_Reset();
// Called once the location answer is in (the country, or "-" for none, readable).
void zqLocation_SetAnsweredHook(void (*onCountryKnown)(int controller));
void zqLocation_Frame(int controller);
bool zqLocation_Start(int controller, OnlineTask* task);
// 0 in progress, 1 succeeded, 2 failed.
int zqLocation_Poll(OnlineTask* task);
bool zqLocation_GetNetworkNumber(uint32_t* out);
// Gall-Peters: x = longitude (radians) x cos 45 degrees, y = sin(latitude) / cos 45 degrees.
bool zqLocation_GetProjected(float* y, float* x);
// Second character x 256 + first (signed bytes); 21333 and false without an answer or for "-".
bool zqLocation_GetCountryCode(uint32_t* out);
const char* zqLocation_GetCountryText();
bool zqLocation_IsPending();
// "zq_locationGraceMs" (30000, 0 to 120000).
void zqLocation_RegisterSettings();

uint32_t zqLocation_GetState();
uint32_t zqLocation_GetRetryDelay();
// Tests: the clock (null: Sys_GetTimeMs) and a fresh record (state 0, delay 50).
void zqLocation_SetClockForTest(uint32_t (*now)());
void zqLocation_ResetForTest();
