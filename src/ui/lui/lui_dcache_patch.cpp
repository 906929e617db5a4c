// The DCache rows (the disk cache's maintenance and start-up guard) and the Patch rows (the
// progress of the patch download for the current game mode).

extern "C" {
#include <lua.h>
}

#include "online/community/disk_cache.h"
#include "online/community/patch_streamer.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_vm.h"

namespace {

int ClearDCache(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int table = LUI_ToIntArg(L, 1);
  // The cache has two tables and indexes them with this number: any other is refused.
  if (table < 0 || table >= DISKCACHE_TABLE_COUNT) LUI_RaiseEmptyError(L);
  DiskCache_ResetToc(table);
  DiskCache_WriteToc(table);
  return 0;
}

int ClearStartupCount(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  DiskCache_ClearStartupCount(true);
  return 0;
}

int IsStartupDisabled(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, DiskCache_IsStartupDisabled());
}

// Sizes reach the script through its 32-bit float: above 2^24 bytes they arrive rounded.
int PushBytes(lua_State* L, uint64_t bytes) {
  LUI_PushFloat(L, static_cast<float>(bytes));
  return 1;
}

int PatchProgressPercent(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  LUI_PushFloat(L, PatchStreamer_GetProgress(PatchStreamer_Get()));
  return 1;
}

int PatchSize(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return PushBytes(L, PatchStreamer_GetSize(PatchStreamer_Get()));
}

int PatchDownloadedSize(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return PushBytes(L, PatchStreamer_GetDownloaded(PatchStreamer_Get()));
}

int PatchComplete(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, PatchStreamer_IsComplete(PatchStreamer_Get()));
}

int PatchFailed(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, PatchStreamer_HasFailed(PatchStreamer_Get()));
}

int PatchNeedsRestart(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, PatchStreamer_NeedsRestart(PatchStreamer_Get()));
}

constexpr LUILibraryRow kDCacheRows[] = {
    {"ClearDCache", ClearDCache},
    {"ClearStartupCount", ClearStartupCount},
    {"IsStartupDisabled", IsStartupDisabled},
    {nullptr, nullptr},
};

constexpr LUILibraryRow kPatchRows[] = {
    {"PatchProgressPercent", PatchProgressPercent},
    {"PatchSize", PatchSize},
    {"PatchDownloadedSize", PatchDownloadedSize},
    {"PatchComplete", PatchComplete},
    {"PatchFailed", PatchFailed},
    {"PatchNeedsRestart", PatchNeedsRestart},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetDCacheRows() { return kDCacheRows; }
const LUILibraryRow* LUI_GetPatchRows() { return kPatchRows; }
