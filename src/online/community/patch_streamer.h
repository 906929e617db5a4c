#pragma once
// The patch streamer: the download of the patch files for each game mode, its progress and its
// overall state, and its status as the content version stamp reads it.

#include <cstdint>

constexpr uint32_t PATCH_STATUS_PATCHING_OFF = 32764;
constexpr int PATCH_GAME_MODE_COUNT = 4;  // one record per value of the game-mode setting
constexpr uint32_t PATCH_DVAR_GAME_MODE = 0xD2AC219E;
constexpr int PATCH_GAME_MODE_DEFAULT = 3;  // "mp"

// The overall state: 0 not finished; any other value finished, 2 with a restart needed, 3 failed.
enum PatchState : uint8_t {
  PATCH_STATE_NOT_FINISHED = 0,
  PATCH_STATE_RESTART = 2,
  PATCH_STATE_FAILED = 3,
  PATCH_STATE_NOTHING_PENDING = 4,
};

struct PatchProgress {
  uint8_t active;
  int32_t fileCount;
  uint32_t totalBytes;
  uint32_t doneBytes, inFlightBytes;
};

struct Online_PatchStreamer {
  PatchProgress progress[PATCH_GAME_MODE_COUNT];
  uint8_t state;
};

// Not built yet: the manifest status word (patching off).
uint32_t PatchStreamer_GetStatusWord();
// Not built yet: the patch number of the build version text (patching off).
int PatchStreamer_GetPatchNumber();
// Not built yet: the patch streamer's state (4: done, nothing pending).
int PatchStreamer_GetState();
// Not built yet: the one streamer (nothing to stream: no record active, state 4).
Online_PatchStreamer* PatchStreamer_Get();

// The current game mode's record (the game-mode setting; "mp" when it is not registered), null
// for a value outside the records.
const PatchProgress* PatchStreamer_GetCurrentProgress(const Online_PatchStreamer* streamer);
// Downloaded over total as a fraction 0 .. 1 in 32-bit floating point: 0 when the record is not
// active, 1 when there is nothing to download.
float PatchStreamer_GetProgress(const Online_PatchStreamer* streamer);
// Total bytes, and the two downloaded-byte counters' sum; 0 when not active.
uint32_t PatchStreamer_GetSize(const Online_PatchStreamer* streamer);
uint64_t PatchStreamer_GetDownloaded(const Online_PatchStreamer* streamer);
bool PatchStreamer_IsComplete(const Online_PatchStreamer* streamer);
bool PatchStreamer_HasFailed(const Online_PatchStreamer* streamer);
bool PatchStreamer_NeedsRestart(const Online_PatchStreamer* streamer);
