#pragma once
// The patch streamer: keeps the patch files of the two disk caches in step with the signed patch
// manifest. Online it fetches the manifest, works out what each cache lacks and downloads the
// missing files one after the other; at the next start it applies what was staged (removals,
// sleeping and waking, copies, decryption and decompression), checking every result.

#include <cstdint>

#include "online/community/disk_cache.h"
#include "online/community/patch_manifest.h"

constexpr uint32_t PATCH_STATUS_PATCHING_OFF = 32764;
constexpr int PATCH_GAME_MODE_COUNT = 4;  // one record per value of the game-mode setting
constexpr uint32_t PATCH_DVAR_GAME_MODE = 0xD2AC219E;
constexpr int PATCH_GAME_MODE_DEFAULT = 3;  // "mp"
constexpr uint32_t PATCH_DVAR_DISABLED = 0x44E674C0;
constexpr uint32_t PATCH_DVAR_MANIFEST_CATEGORY = 0xA8B875E4;
constexpr uint32_t PATCH_DVAR_CHECK_MINUTES = 0xCE35BE20;
constexpr uint32_t PATCH_DVAR_NO_PERIODIC_CHECK = 0xBFAB372B;
constexpr int PATCH_WORK_POOL_SIZE = 1536;  // the manifest's entries and each cache's
constexpr uint32_t PATCH_DOWNLOAD_MODE_NONE = 4;
constexpr uint32_t PATCH_NEXT_CHECK_NEVER = 0x7FFFFFFF;
// Kinds of the patch files in the caches.
constexpr uint32_t PATCH_KIND_MASK = DCKIND_LIVE | DCKIND_DORMANT | DCKIND_ENCRYPTED | DCKIND_COMPRESSED |
                                     DCKIND_DECRYPTED_ARCHIVE;

enum PatchState : uint8_t {
  PATCH_STATE_PENDING = 0,
  PATCH_STATE_COMPLETE = 1,
  PATCH_STATE_NEEDS_RESTART = 2,
  PATCH_STATE_FAILED = 3,
};

enum PatchAction : uint32_t {
  PATCH_ACTION_NONE = 0,
  PATCH_ACTION_REMOVE = 1,
  PATCH_ACTION_SLEEP = 2,
  PATCH_ACTION_WAKE = 4,
  PATCH_ACTION_WAKE_ENCRYPTED = 8,
  PATCH_ACTION_DOWNLOAD = 16,
  PATCH_ACTION_PROMOTE = 64,
  PATCH_ACTION_DECRYPT = 128,
  PATCH_ACTION_DECOMPRESS = 256,
  PATCH_ACTION_DECRYPT_DECOMPRESS = 512,
};
// Actions whose effect needs a restart.
constexpr uint32_t PATCH_ACTIONS_NEED_RESTART =
    PATCH_ACTION_REMOVE | PATCH_ACTION_SLEEP | PATCH_ACTION_WAKE | PATCH_ACTION_WAKE_ENCRYPTED;

struct PatchProgress {
  uint8_t active;
  int32_t filesLeft;
  uint32_t totalBytes;
  uint32_t doneBytes, inFlightBytes;
};

struct PatchWorkItem {
  DiskCacheEntry entry;  // for a download: name, kind, size and tag = the manifest's version
  uint32_t cache;
  uint32_t action;  // PatchAction
  uint32_t modeMask;
  PatchManifestEntry manifestEntry;
};

class Online_PatchStreamer {
 public:
  virtual ~Online_PatchStreamer() = default;

  uint8_t settled;
  uint8_t requested;
  uint8_t retryAllowed;
  uint8_t failureReported;
  uint8_t downloadingMenuShown;
  uint8_t newPatchNotice;
  int32_t controller;
  uint32_t manifestReady;
  uint32_t pendingActions;
  uint32_t downloadModes;
  // The work list in order; removal keeps the order of the rest.
  PatchWorkItem work[PATCH_WORK_POOL_SIZE];
  int workCount;
  PatchProgress progress[PATCH_GAME_MODE_COUNT];
  uint8_t state;
  uint8_t restartNeeded;
  uint8_t downloading;
  uint32_t downloadMode;
  uint32_t nextCheckMs;
  uint16_t status;
};

Online_PatchStreamer* PatchStreamer_Get();
void PatchStreamer_ApplyAtStartup();
void PatchStreamer_Reset();
void PatchStreamer_ReInit();
void PatchStreamer_StartManifestCheck(int controller);
bool PatchStreamer_IsSettled();
void PatchStreamer_Frame();
int PatchStreamer_GetState();
// 32764 when patching is off, else the manifest status word.
uint32_t PatchStreamer_GetStatusWord();
// The patch number of the build version text.
int PatchStreamer_GetPatchNumber();

// The game mode a manifest entry's mode is for, and the modes the game-mode setting wants.
uint32_t PatchStreamer_ModeMask(uint32_t mode);
uint32_t PatchStreamer_WantedMask(int gameMode);
// Builds the work list from a manifest (cache 1 left out with purge); false with the state failed.
bool PatchStreamer_Reconcile(Online_PatchStreamer* streamer, const PatchManifestRecord* record, bool purge);

// The menus and the notice the streamer raises; tests watch them (null: the real UI).
struct PatchStreamerUi {
  void (*openMenu)(const char* menu);
  void (*leaveMenu)(const char* menu);
  bool (*isFrontEnd)();
  void (*raiseNotice)(const char* text);
};
void PatchStreamer_SetUiForTest(const PatchStreamerUi* ui, uint32_t (*clock)());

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
