/*
 * Drives patching from the manifest to the finished files. PatchStreamer_StartManifestCheck queues
 * the manifest, OnManifestDone verifies it and reconciles it into a work list, and
 * PatchStreamer_Frame queues the current mode's downloads one at a time. The file callbacks keep
 * the counts from which Evaluate chooses between pending, complete and needing a restart. Frame
 * calls and callbacks share the one record in s_ps without a lock, so they must not overlap. New
 * downloads start only while the state is pending and none is in flight; in other frames the
 * periodic manifest check may run.
 */
#include "online/community/patch_streamer.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "online/community/cached_content.h"
#include "online/community/publisher_file_streamer.h"
#include "playerdata/live_storage_cs.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"

namespace {

constexpr const char* MENU_DOWNLOADING = "ccs_is_downloading";
constexpr const char* MENU_NEED_RESTART = "ccs_need_restart";
constexpr const char* NOTICE_NEW_PATCH = "MENU_CCS_NEW_PATCH_NOTICE";

void OpenLuiMenu(const char* menu) { LUI_OpenMenu(0, menu, false, false, 0, nullptr); }
void LeaveLuiMenu(const char* menu) { LUI_LeaveNamedMenu(0, menu, false, nullptr); }
void RaiseDrop(const char* text) { Com_Error(ERR_DROP, "%s", text); }
const PatchStreamerUi k_lui = {OpenLuiMenu, LeaveLuiMenu, LUI_IsFrontend, RaiseDrop};

struct PatchStreamerGlobals {
  Online_PatchStreamer streamer;
  PatchManifestRecord record;  // scratch of the manifest being reconciled
  const PatchStreamerUi* ui;
  uint32_t (*clock)();
};
PatchStreamerGlobals s_ps;

const PatchStreamerUi& Ui() { return s_ps.ui ? *s_ps.ui : k_lui; }
uint32_t Now() { return s_ps.clock ? s_ps.clock() : Sys_GetTimeMs(); }
Online_PatchStreamer& St() { return s_ps.streamer; }
bool PatchingOff() { return Dvar_GetBoolByHash(PATCH_DVAR_DISABLED); }

// The result is used as an index into progress, so a mode outside the range falls back to the
// default.
int CurrentMode() {
  const Dvar* mode = Dvar_FindByHash(PATCH_DVAR_GAME_MODE);
  const int m = mode ? Dvar_GetInt(mode) : PATCH_GAME_MODE_DEFAULT;
  return m >= 0 && m < PATCH_GAME_MODE_COUNT ? m : PATCH_GAME_MODE_DEFAULT;
}

void LeaveDownloadingMenu() {
  if (!St().downloadingMenuShown) return;
  St().downloadingMenuShown = 0;
  Ui().leaveMenu(MENU_DOWNLOADING);
}

void Fail() {
  Online_PatchStreamer& st = St();
  // Acts once until PatchStreamer_Reset clears the flag, however many callbacks report a failure.
  if (st.failureReported) return;
  st.failureReported = 1;
  st.state = PATCH_STATE_FAILED;
  // A failure also settles the check, so a caller polling PatchStreamer_IsSettled does not wait
  // on.
  st.settled = 1;
  LeaveDownloadingMenu();
}

void Evaluate(int m) {
  Online_PatchStreamer& st = St();
  if (PatchingOff()) {
    st.state = PATCH_STATE_COMPLETE;
    return;
  }
  if (st.state == PATCH_STATE_FAILED || !st.progress[m].active || !st.manifestReady) return;
  // filesLeft still includes the file in flight, as it drops only in OnFileDone. The state
  // therefore cannot turn complete while the last file is arriving.
  if (st.progress[m].filesLeft > 0) {
    st.state = PATCH_STATE_PENDING;
    if (!st.downloadingMenuShown) {
      st.downloadingMenuShown = 1;
      Ui().openMenu(MENU_DOWNLOADING);
    }
    return;
  }
  LeaveDownloadingMenu();
  if (!st.restartNeeded && !(st.pendingActions & PATCH_ACTIONS_NEED_RESTART)) {
    st.state = PATCH_STATE_COMPLETE;
  } else if (st.state != PATCH_STATE_NEEDS_RESTART) {
    st.state = PATCH_STATE_NEEDS_RESTART;
    Ui().openMenu(MENU_NEED_RESTART);
  }
}

void OnFileProgress(int, uint64_t, uint32_t, uint32_t bytes, uint32_t, uint32_t) {
  Online_PatchStreamer& st = St();
  if (!st.downloading || st.downloadMode >= PATCH_GAME_MODE_COUNT) {
    st.state = PATCH_STATE_FAILED;
    return;
  }
  // Added up, so bytes counts as the amount since the last report and not as a running total.
  st.progress[st.downloadMode].inFlightBytes += bytes;
}

void OnFileDone(int, uint64_t, uint32_t, uint32_t, uint8_t) {
  Online_PatchStreamer& st = St();
  // Frees the single download slot; the next pending frame can then queue another file.
  st.downloading = 0;
  if (st.downloadMode < PATCH_GAME_MODE_COUNT) {
    PatchProgress& p = st.progress[st.downloadMode];
    // Bytes move from in flight to done without changing their sum: 500 done and 200 in flight
    // become 700 and 0.
    p.doneBytes += p.inFlightBytes;
    p.inFlightBytes = 0;
    if (p.filesLeft > 0) p.filesLeft--;
  }
  st.downloadMode = PATCH_DOWNLOAD_MODE_NONE;
}

void OnFileFailed(uint32_t) { Fail(); }

void RemoveWork(int index) {
  Online_PatchStreamer& st = St();
  // The ranges overlap, hence memmove, and the order of the rest is kept. Removing index 1 of 5
  // moves 3 items; removing the last moves none.
  memmove(&st.work[index], &st.work[index + 1], sizeof(PatchWorkItem) * static_cast<size_t>(st.workCount - index - 1));
  st.workCount--;
}

// Recount starts the mode's progress over, which also happens on the first call for a mode; start
// allows a download to be queued. The manifest callback only counts, and the frame starts.
void CountDownloads(int m, bool recount, bool start) {
  Online_PatchStreamer& st = St();
  PatchProgress& p = st.progress[m];
  bool cleared = false;
  if (recount || !p.active) {
    p = {};
    p.active = 1;
    cleared = true;
  }
  const uint32_t wanted = PatchStreamer_WantedMask(m);
  bool anyDownload = false;
  for (int i = 0; i < st.workCount; ++i) anyDownload |= st.work[i].action == PATCH_ACTION_DOWNLOAD;
  if (anyDownload && (st.downloadModes & wanted)) {
    // Counted only after a clear, because a queued item leaves the work list while its file is
    // still outstanding. Of 3 files, filesLeft stays 3 after the first is queued and becomes 2
    // when it is done.
    if (cleared) {
      for (int i = 0; i < st.workCount; ++i) {
        const PatchWorkItem& w = st.work[i];
        if (w.action != PATCH_ACTION_DOWNLOAD || !(w.modeMask & wanted)) continue;
        p.totalBytes += w.entry.size;
        p.filesLeft++;
        // One wanted file for this cache is enough to make the final state a restart instead of
        // complete.
        if (w.cache == DISKCACHE_GENERAL) st.restartNeeded = 1;
      }
    }
    // The index advances only past items that are not wanted. A queued file sets downloading and a
    // refused one sets the failed state, and either ends the loop, so at most one file is queued
    // per call.
    for (int i = 0; start && i < st.workCount && !st.downloading && st.state != PATCH_STATE_FAILED;) {
      const PatchWorkItem& w = st.work[i];
      if (w.action != PATCH_ACTION_DOWNLOAD || !(w.modeMask & wanted)) {
        ++i;
        continue;
      }
      if (PublisherFiles_Enqueue(st.controller, static_cast<int>(w.cache), w.entry.kind, w.entry.name,
                                 static_cast<uint32_t>(w.entry.tag), true, OnFileDone, OnFileFailed, OnFileProgress)) {
        st.downloading = 1;
        st.downloadMode = static_cast<uint32_t>(m);
        // Must stay last in this branch: w refers to work[i], which the removal overwrites with
        // the next item.
        RemoveWork(i);
      } else {
        st.state = PATCH_STATE_FAILED;
      }
    }
  }
  Evaluate(m);
}

void FetchManifest(bool retry);

void OnManifestDone(int cache, uint64_t id, uint32_t, uint32_t, uint8_t fromCache) {
  Online_PatchStreamer& st = St();
  st.settled = 1;
  st.retryAllowed = 0;
  if (!PatchManifest_CheckStored(&st, &st.status)) return;
  const int m = CurrentMode();
  // Once the state is no longer pending, a manifest already in the cache only needs its counts
  // refreshed.
  if (fromCache && st.state != PATCH_STATE_PENDING) {
    CountDownloads(m, true, false);
    return;
  }
  // A freshly downloaded manifest after that point is not applied here; the flag makes the next
  // frame reset the streamer and raise the notice.
  if (!fromCache && st.state != PATCH_STATE_PENDING) {
    st.newPatchNotice = 1;
    return;
  }
  if (!PatchManifest_Load(cache, id, &s_ps.record) || !PatchStreamer_Reconcile(&st, &s_ps.record, false)) {
    st.state = PATCH_STATE_FAILED;
    return;
  }
  // The second pass runs only when the first left downloads pending and the manifest asks for a
  // purge.
  if ((st.pendingActions & PATCH_ACTION_DOWNLOAD) && s_ps.record.purgeCache &&
      !PatchStreamer_Reconcile(&st, &s_ps.record, true)) {
    return;
  }
  CountDownloads(m, true, false);
}

void OnManifestFailed(uint32_t code) {
  // A failed listing is reported again when its request times out; that second report counts.
  if (code == PUBLISHERFILES_FAIL_LISTING) return;
  // FetchManifest(false) clears retryAllowed when its request is queued, so a failure of that
  // second request ends in Fail.
  if (St().retryAllowed) {
    FetchManifest(false);
    return;
  }
  Fail();
}

void FetchManifest(bool retry) {
  Online_PatchStreamer& st = St();
  if (PatchingOff()) return;
  // The controller is -1 from a reset until PatchStreamer_StartManifestCheck sets it.
  if (st.controller < 0) {
    st.state = PATCH_STATE_FAILED;
    return;
  }
  char name[PATCH_MANIFEST_NAME_SIZE];
  PatchManifest_GetName(name);
  const int setting = Dvar_GetIntByHash(PATCH_DVAR_MANIFEST_CATEGORY);
  // A nonzero setting is used for both tries. With 0, the first try (retry true) asks for category
  // 2 and the one after a failure for category 1.
  const uint32_t category = setting ? static_cast<uint32_t>(setting) : 1u + (retry ? 1u : 0u);
  // A refused request leaves requested and nextCheckMs as they were, so a later call can try
  // again.
  if (PublisherFiles_Enqueue(st.controller, DISKCACHE_PATCH, DCKIND_MANIFEST, name, category, true, OnManifestDone,
                             OnManifestFailed, nullptr)) {
    st.requested = 1;
    st.retryAllowed = retry ? 1 : 0;
    // The setting is in minutes: 30 puts the next check 1800000 ms ahead.
    st.nextCheckMs = Now() + static_cast<uint32_t>(Dvar_GetIntByHash(PATCH_DVAR_CHECK_MINUTES)) * 60000u;
  }
}

void PeriodicCheck() {
  if (PatchingOff() || Dvar_GetBoolByHash(PATCH_DVAR_NO_PERIODIC_CHECK) || !Ui().isFrontEnd()) return;
  // Signed: the time may pass the next check by wrapping.
  if (static_cast<int32_t>(Now() - St().nextCheckMs) < 0) return;
  FetchManifest(true);
}

bool ManifestStored() {
  char name[PATCH_MANIFEST_NAME_SIZE];
  PatchManifest_GetName(name);
  return DiskCache_FindIdByName(name, DISKCACHE_PATCH, DCKIND_MANIFEST) != 0;
}

}  // namespace

Online_PatchStreamer* PatchStreamer_Get() { return &s_ps.streamer; }

// Clearing settled and requested lets PatchStreamer_StartManifestCheck run again, which it must,
// since the controller is forgotten too.
void PatchStreamer_Reset() {
  Online_PatchStreamer& st = St();
  st.settled = st.requested = st.retryAllowed = st.failureReported = 0;
  st.downloadingMenuShown = st.newPatchNotice = 0;
  st.controller = -1;
  st.manifestReady = st.pendingActions = st.downloadModes = 0;
  st.workCount = 0;
  st.status = PATCH_MANIFEST_STATUS_NONE;
  st.restartNeeded = st.downloading = 0;
  st.downloadMode = 0;
  st.nextCheckMs = PATCH_NEXT_CHECK_NEVER;
  st.state = PATCH_STATE_PENDING;
  for (PatchProgress& p : st.progress) p = {};
}

void PatchStreamer_ReInit() {
  CachedContentCrypto_Get()->Init();
  PatchStreamer_Reset();
}

void PatchStreamer_StartManifestCheck(int controller) {
  Online_PatchStreamer& st = St();
  // One check per reset: a request already made or an outcome already known stops another.
  if (st.settled || st.requested || PatchingOff() || !PublisherFiles_ContentServer().isReady(controller)) return;
  st.controller = controller;
  FetchManifest(true);
}

bool PatchStreamer_IsSettled() {
  if (PatchingOff()) {
    // This query also writes the state, so that switched-off patching reads as complete.
    St().state = PATCH_STATE_COMPLETE;
    return true;
  }
  return St().settled != 0;
}

void PatchStreamer_Frame() {
  Online_PatchStreamer& st = St();
  // The disk cache holds the setting as of the last frame, so a switch is seen exactly once. It
  // must be read before it is updated below.
  const bool wasOff = DiskCache_GetPatchingDisabled();
  const bool off = PatchingOff();
  if (off != wasOff) {
    DiskCache_SetPatchingDisabled(off);
    if (off && ManifestStored()) Ui().openMenu(MENU_NEED_RESTART);
    if (!off) PatchStreamer_Reset();
  }
  // Tests the old value: the frame that switches patching on only resets, and work begins with the
  // next one.
  if (wasOff) return;
  if (st.downloading && st.state != PATCH_STATE_PENDING) {
    PeriodicCheck();
  } else if (!st.downloading && st.state == PATCH_STATE_PENDING) {
    CountDownloads(CurrentMode(), false, true);
  } else {
    PeriodicCheck();
  }
  if (st.newPatchNotice) {
    // Reset comes first because the default notice raises ERR_DROP. The flag is then already
    // clear, and the notice does not repeat on the next frame even if that call does not return.
    PatchStreamer_Reset();
    Ui().raiseNotice(NOTICE_NEW_PATCH);
  }
}

int PatchStreamer_GetState() { return St().state; }

uint32_t PatchStreamer_GetStatusWord() { return PatchingOff() ? PATCH_STATUS_PATCHING_OFF : St().status; }

int PatchStreamer_GetPatchNumber() { return static_cast<int>(PatchStreamer_GetStatusWord()); }

// The ui pointer is kept, not copied, so it must outlive its use. Null brings back the LUI calls
// or the system clock.
void PatchStreamer_SetUiForTest(const PatchStreamerUi* ui, uint32_t (*clock)()) {
  s_ps.ui = ui;
  s_ps.clock = clock;
}
