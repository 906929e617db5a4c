// The patch streamer's progress as the menus read it, from the current game mode's record.

#include "core/config/dvar.h"
#include "online/community/patch_streamer.h"

const PatchProgress* PatchStreamer_GetCurrentProgress(const Online_PatchStreamer* streamer) {
  const Dvar* mode = Dvar_FindByHash(PATCH_DVAR_GAME_MODE);
  const int m = mode ? Dvar_GetInt(mode) : PATCH_GAME_MODE_DEFAULT;
  return m >= 0 && m < PATCH_GAME_MODE_COUNT ? &streamer->progress[m] : nullptr;
}

uint64_t PatchStreamer_GetDownloaded(const Online_PatchStreamer* streamer) {
  const PatchProgress* p = PatchStreamer_GetCurrentProgress(streamer);
  // Summed wide: two counters near the u32 limit must not wrap to a small number.
  return p && p->active ? uint64_t{p->doneBytes} + p->inFlightBytes : 0;
}

uint32_t PatchStreamer_GetSize(const Online_PatchStreamer* streamer) {
  const PatchProgress* p = PatchStreamer_GetCurrentProgress(streamer);
  return p && p->active ? p->totalBytes : 0;
}

float PatchStreamer_GetProgress(const Online_PatchStreamer* streamer) {
  const PatchProgress* p = PatchStreamer_GetCurrentProgress(streamer);
  if (!p || !p->active) return 0.0f;
  if (p->filesLeft < 1 || p->totalBytes < 1) return 1.0f;  // nothing to download counts as done
  const float f = static_cast<float>(PatchStreamer_GetDownloaded(streamer)) / static_cast<float>(p->totalBytes);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

bool PatchStreamer_IsComplete(const Online_PatchStreamer* streamer) { return streamer->state != PATCH_STATE_PENDING; }
bool PatchStreamer_HasFailed(const Online_PatchStreamer* streamer) { return streamer->state == PATCH_STATE_FAILED; }
bool PatchStreamer_NeedsRestart(const Online_PatchStreamer* streamer) { return streamer->state == PATCH_STATE_NEEDS_RESTART; }
