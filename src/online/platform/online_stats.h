#pragma once
// This machine's connection history in the player's common data: the last 32 games (started,
// quit, ended uncleanly) and, for up to three network devices, the last 16 bandwidth samples
// and which of their periods went badly while hosting. Host migration weighs the two numbers
// made of it: host suitability and quit rate.

#include <cstdint>

struct DDLContext;
struct DDLState;

constexpr int ONLINESTATS_DEVICE_SLOTS = 3;
constexpr int ONLINESTATS_SAMPLES = 16;
constexpr int ONLINESTATS_GAMES = 32;
constexpr uint8_t ONLINESTATS_NO_SLOT = 255;
// A sample is the rate in units of 16384, at most 255 of them.
constexpr int32_t ONLINESTATS_RATE_UNIT = 16384;
constexpr int32_t ONLINESTATS_MAX_RATE = 255 * ONLINESTATS_RATE_UNIT;

// What the player-data layer gives: the common data of a controller (its context and the
// section's root state; false when it has none), whether the controller's stats may be written
// now, the primary controller (local client 0's), and marking the data changed with its
// upload. Installed by the start-up; unset entries mean no data.
struct OnlineStatsHooks {
  bool (*commonData)(int controller, DDLContext* context, DDLState* root);
  bool (*canModifyStats)(int controller);
  int (*primaryController)();
  void (*markChangedAndUpload)(int controller);
  void (*writeStats)(int controller);
};
void OnlineStats_SetHooks(const OnlineStatsHooks& hooks);

// A measurement waiting to be stored (-1: none); the newest replaces an older one.
void OnlineStats_SetPendingRates(int32_t download, int32_t upload);
// Run while the lobby connection is up: stores the pending pair when it can.
void OnlineStats_FlushPendingRates();
bool OnlineStats_RecordBandwidth(int32_t download, int32_t upload);
// The common-data slot of this machine's network device (255 while unknown). Found once per
// run; finding it ages the other slots' use counters.
uint8_t OnlineStats_GetDeviceSlot();
void OnlineStats_ResetDeviceSlot(int slot);
// Marks the latest sample's period as hosted badly; clears a sample's mark.
void OnlineStats_SetSuckedAsHost();
void OnlineStats_ClearSuckedAsHost(int index);
// The chance (0..1) that the upload rate reaches the threshold, from the recorded samples.
float OnlineStats_GetHostSuitability(float threshold);
// Games quit or ended uncleanly among the last 32; 1.0 without player data.
float OnlineStats_GetQuitRate(int controller);
// The game's life: counted and marked unclean at its start, marked clean at its end; a quit
// through the quit command marks the latest game quit.
void OnlineStats_CountGame(int controller);
void OnlineStats_BeginNonMigrateableQuit(int controller);
void OnlineStats_ShiftMigrateableQuits(int controller);
void OnlineStats_EndNonMigrateableQuit(int controller);
void OnlineStats_RecordMigrateableQuit(int controller);
// The client game's start and end in a public online match.
void OnlineStats_OnClientGameStart(int controller);
void OnlineStats_OnClientGameEnd(int controller, bool loneLobbyHost);

// Population mean and deviation of count samples (count above 0), single precision.
void OnlineStats_MeanAndDeviation(const float* samples, int count, float* mean, float* deviation);
// The standard normal distribution function (error-function approximation, error below 1e-6).
float OnlineStats_NormalCdf(float x);
// False on this platform.
bool Live_IsOnWifi();

// Tests: the device slot and the pending rates back to unknown.
void OnlineStats_ResetForTest();
int32_t OnlineStats_GetPendingDownloadForTest();

constexpr int ONLINESTATS_SAMPLED_USERS = 4;
// The telemetry cohort: a stable draw from the player id (a bucket 0-99 from its SHA-1 digest),
// in the cohort when the fraction lies in 0..1 and fraction x 100 reaches the bucket.
bool Live_IsInTelemetryCohort(int controller, float fraction);
// Keeps the controller's flag and sets the common data's "telemetryCohort" to "base" or ""
// (the player data written when it changed).
void Live_UpdateTelemetryCohort(int controller, float fraction);
uint8_t Live_GetTelemetryCohort(int controller);
