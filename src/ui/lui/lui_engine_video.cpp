// The Engine library's video-option rows: the renderer's display lists, the render-resolution
// choices as texts, video-memory figures with the low-memory warning, and the front end's control
// of the shader pre-upload.

#include <cmath>
#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "render/backend/r_display.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_window.h"
#include "render/frontend/r_support.h"
#include "render/resources/r_shader_upload.h"
#include "ui/lui/lui_engine_media.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Lua bindings that show renderer state to the video options menu and pass its shader upload
// requests back. List rows return Lua arrays counted from 1, and memory figures are kept in bytes
// until they are pushed as whole megabytes. The low-memory warning compares
// LUI_EstimateVideoMemory with a share of the adapter's memory, and both use the same share
// function. Shader upload is started and stopped by request, so scripts poll the progress and stop
// rows for the outcome.
constexpr uint32_t LUI_DVAR_NATIVE_RESOLUTION_ONLY = 0x2A70F30B;
constexpr uint32_t LUI_DVAR_RENDER_MEGAPIXELS = 0x4675958A;
constexpr uint32_t LUI_DVAR_FULLSCREEN = 0x72C6D8D9;
constexpr uint32_t LUI_DVAR_BORDERLESS = 0x6613E175;
constexpr uint32_t LUI_DVAR_FRAME_BUFFERING = 0x7B0FAEDC;
constexpr uint32_t LUI_DVAR_MEMORY_TARGET = 0x2F6F0B0F;
constexpr uint32_t LUI_DVAR_MEMORY_SHARE = 0xFD7E2506;
constexpr uint64_t LUI_STREAMING_MEMORY_ESTIMATE = 0x16500000;
constexpr int LUI_NAT_PORT = 3074;
constexpr char LUI_LOCALIZED_BEGIN = 0x1F;
constexpr char LUI_LOCALIZED_END = 0x1E;
constexpr int LUI_OPTION_TEXT_SIZE = 256;

// A dvar that isn't registered reads as false.
bool BoolByHash(uint32_t hash) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar && Dvar_GetBool(dvar);
}

// The fallback is used only when the dvar isn't registered, not when its value is zero.
float FloatByHash(uint32_t hash, float fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetFloat(dvar) : fallback;
}

// The output the client draws to, never 0 by 0.
void OutputSize(uint32_t* width, uint32_t* height) {
  *width = g_clRuntime.screenWidth > 0 ? static_cast<uint32_t>(g_clRuntime.screenWidth) : 1;
  *height = g_clRuntime.screenHeight > 0 ? static_cast<uint32_t>(g_clRuntime.screenHeight) : 1;
}

// The adapter's memory as the renderer measured it at its start.
uint64_t AvailableVideoMemory() { return videoDedicatedMemory; }

// The part of the adapter's memory given by the share dvar: 8 GiB with a share of 0.75 gives 6
// GiB. An unregistered dvar counts as a share of 0.
uint64_t ShareOfAvailable() {
  const double share = static_cast<double>(AvailableVideoMemory()) * FloatByHash(LUI_DVAR_MEMORY_SHARE, 0.0f);
  // Converting a negative double to an unsigned type is undefined in C++, so anything not above
  // zero becomes 0 bytes.
  return share > 0.0 ? static_cast<uint64_t>(share) : 0;
}

// A translated option text with the numbers as parameters, marked as localized.
void PushOptionText(lua_State* L, const char* key, const int* numbers, int count) {
  // Three numbers at most, and 16 bytes hold any 32-bit integer with its sign and terminator. The
  // params point into these arrays, so both must last until the translation is done.
  char fields[3][16];
  const char* params[3];
  for (int i = 0; i < count && i < 3; i++) {
    snprintf(fields[i], sizeof(fields[i]), "%d", numbers[i]);
    params[i] = fields[i];
  }
  char text[LUI_OPTION_TEXT_SIZE];
  text[0] = LUI_LOCALIZED_BEGIN;
  // Writes after the begin mark and is given 254 of the 256 bytes, which leaves room for that mark
  // and the end mark.
  LUI_TranslateWithParams(key, params, count, text + 1, sizeof(text) - 2);
  size_t length = 0;
  while (text[length]) length++;
  // Replaces the terminator, so the text is no longer a C string and has to be pushed with its
  // length. An empty translation leaves just the two marks.
  text[length] = LUI_LOCALIZED_END;
  lua_pushlstring(L, text, length + 1);
}

// Shared by the four display lists: the callback sets the list pointer and returns the count. A
// null list gives an empty table, whatever the count.
int PushNameList(lua_State* L, uint32_t (*names)(const char* const**)) {
  LUI_CheckArgCount(L, 0);
  const char* const* list = nullptr;
  const uint32_t count = names(&list);
  lua_createtable(L, static_cast<int>(count), 0);
  for (uint32_t i = 0; list && i < count; i++) {
    LUI_PushString(L, list[i]);
    // Lua arrays start at 1, so entry 0 goes to index 1. The call pops the name and leaves the
    // table on top.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

int GetAdapterList(lua_State* L) { return PushNameList(L, R_GetAdapterNames); }
int GetMonitorList(lua_State* L) { return PushNameList(L, R_GetMonitorNames); }
int GetModeList(lua_State* L) { return PushNameList(L, R_GetResolutionNames); }
int GetRefreshRateList(lua_State* L) { return PushNameList(L, R_GetRefreshRateNames); }

int GetVSyncControlDisable(lua_State* L) {
  // The control is usable only with fullscreen on and borderless off. If the fullscreen dvar isn't
  // registered it counts as off, so the control is disabled.
  LUI_PushBool(L, !BoolByHash(LUI_DVAR_FULLSCREEN) || BoolByHash(LUI_DVAR_BORDERLESS));
  return 1;
}

// A list with a single entry, the output's own size.
int GetUIImageQualityOptions(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  uint32_t width, height;
  OutputSize(&width, &height);
  const int numbers[2] = {static_cast<int>(width), static_cast<int>(height)};
  lua_createtable(L, 1, 0);
  PushOptionText(L, "PLATFORM_UI_IMAGE_QUALITY_NATIVE", numbers, 2);
  lua_rawseti(L, -2, 1);
  return 1;
}

// Leaves one table with "text" and "value" on the stack. A megapixels value of 0 stands for the
// native size. The width and height must not be 0, as both the aspect ratio and the percentage
// divide by them; OutputSize sees to that.
void PushResolutionOption(lua_State* L, float megapixels, uint32_t width, uint32_t height) {
  lua_createtable(L, 0, 2);
  const double outputMegapixels = static_cast<double>(width) * height / 1e6;
  if (megapixels != 0.0f) {
    uint32_t w, h;
    R_MegapixelsToSize(megapixels, static_cast<float>(width) / static_cast<float>(height), &w, &h);
    // The percentage is per side, hence the square root of the area ratio, and 0.5 rounds it. With
    // a 1920 by 1080 output, 2.0736 megapixels, an option of 0.5184 has a quarter of the area and
    // shows 50; its value is 518400.
    const int percent = static_cast<int>(std::sqrt(megapixels / outputMegapixels) * 100.0 + 0.5);
    const int numbers[3] = {percent, static_cast<int>(w), static_cast<int>(h)};
    PushOptionText(L, "PLATFORM_UI_RENDER_RESOLUTION_OPTION", numbers, 3);
  } else {
    const int numbers[2] = {static_cast<int>(width), static_cast<int>(height)};
    PushOptionText(L, "PLATFORM_UI_NATIVE_RENDER_RESOLUTION_OPTION", numbers, 2);
    megapixels = FloatByHash(LUI_DVAR_RENDER_MEGAPIXELS, 0.0f);
  }
  lua_setfield(L, -2, "text");
  // Rounded, not truncated: the float of 0.331776 truncates to a pixel fewer, which the
  // renderer would take as a smaller size when the value is set back.
  LUI_PushInt(L, static_cast<int32_t>(std::llround(static_cast<double>(megapixels) * 1e6)));
  lua_setfield(L, -2, "value");
}

int GetRenderResolutionOptions(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  uint32_t width, height;
  OutputSize(&width, &height);
  // Zero-filled on purpose: if only the native resolution is allowed, count stays 1 and values[0]
  // is 0, which PushResolutionOption shows as the native option.
  float values[R_RENDER_RESOLUTION_OPTION_MAX] = {};
  int count = 1;
  if (!BoolByHash(LUI_DVAR_NATIVE_RESOLUTION_ONLY)) count = R_GetRenderResolutionOptions(width, height, values);
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; i++) {
    PushResolutionOption(L, values[i], width, height);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int PushMegabytes(lua_State* L, uint64_t bytes) {
  // Shifting by 20 divides by 1048576 and drops the rest: 8 GiB gives 8192, and one byte less
  // gives 8191.
  LUI_PushInt(L, static_cast<int32_t>(bytes >> 20));
  return 1;
}

int GetAvailableTextureMemMB(lua_State* L) { return PushMegabytes(L, AvailableVideoMemory()); }

int HasNoDedicatedVRAM(lua_State* L) {
  LUI_PushBool(L, AvailableVideoMemory() == 0);
  return 1;
}

int GetEstimatedVRAMUsageFromUISettingsMB(lua_State* L) { return PushMegabytes(L, LUI_EstimateVideoMemory()); }

int ShouldWarnLowVRAM(lua_State* L) {
  // An adapter with no measured memory gives no warning, as there is nothing to compare with. The
  // estimate must exceed the share by more than one byte. An estimate that was only raised to the
  // share therefore doesn't warn.
  LUI_PushBool(L, AvailableVideoMemory() != 0 && LUI_EstimateVideoMemory() > ShareOfAvailable() + 1);
  return 1;
}

// Reports the constant; no socket or setting is asked.
int GetNATPort(lua_State* L) {
  LUI_PushInt(L, LUI_NAT_PORT);
  return 1;
}

int ShaderUploadFrontendShouldShowDialog(lua_State* L) {
  LUI_PushBool(L, R_ShaderPreUpload_ShouldUpload());
  return 1;
}

int ShaderUploadFrontendStart(lua_State*) {
  R_ShaderPreUpload_Start();
  return 0;
}

// Only asks for a stop. The upload may still be running on return, so scripts wait for
// ShaderUploadFrontendGetStopComplete.
int ShaderUploadFrontendStop(lua_State*) {
  R_ShaderPreUpload_RequestStop();
  return 0;
}

// Returns two results in this order: whether the upload is done, then the progress, where 1.0 or
// more counts as done.
int ShaderUploadFrontendGetProgress(lua_State* L) {
  const float progress = R_ShaderPreUpload_GetProgress();
  LUI_PushBool(L, progress >= 1.0f);
  LUI_PushFloat(L, progress);
  return 2;
}

int ShaderUploadFrontendGetStopComplete(lua_State* L) {
  LUI_PushBool(L, R_ShaderPreUpload_GetStopComplete());
  return 1;
}

// The null row ends the table, as only its address is returned. The restart and options rows have
// no handler of their own and go to a shared stub.
const LUILibraryRow kVideoRows[] = {
    {"GetAdapterList", GetAdapterList},
    {"GetMonitorList", GetMonitorList},
    {"GetModeList", GetModeList},
    {"GetRefreshRateList", GetRefreshRateList},
    {"GetVSyncControlDisable", GetVSyncControlDisable},
    {"GetUIImageQualityOptions", GetUIImageQualityOptions},
    {"GetRenderResolutionOptions", GetRenderResolutionOptions},
    {"GetAvailableTextureMemMB", GetAvailableTextureMemMB},
    {"HasNoDedicatedVRAM", HasNoDedicatedVRAM},
    {"GetEstimatedVRAMUsageFromUISettingsMB", GetEstimatedVRAMUsageFromUISettingsMB},
    {"ShouldWarnLowVRAM", ShouldWarnLowVRAM},
    {"GetNATPort", GetNATPort},
    {"ShaderUploadFrontendShouldShowDialog", ShaderUploadFrontendShouldShowDialog},
    {"ShaderUploadFrontendStart", ShaderUploadFrontendStart},
    {"ShaderUploadFrontendStop", ShaderUploadFrontendStop},
    {"ShaderUploadFrontendGetProgress", ShaderUploadFrontendGetProgress},
    {"ShaderUploadFrontendGetStopComplete", ShaderUploadFrontendGetStopComplete},
    {"ShaderUploadFrontendRequestRestart", LUI_Stub_PushFalse},
    {"ShaderUploadFrontendForceRestart", LUI_Stub_PushFalse},
    {"ShaderUploadFrontendOptionsAreAvailable", LUI_Stub_PushFalse},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineVideoRows() { return kVideoRows; }

// Sums, in bytes, the render targets, the streaming estimate of 357 MiB, a fixed part, the vertex
// buffers of each buffered frame and the image budget.
uint64_t LUI_EstimateVideoMemory() {
  // A frame-buffering setting other than zero counts three frames of vertex buffers; zero counts
  // two.
  const uint64_t frames = Dvar_GetIntByHash(LUI_DVAR_FRAME_BUFFERING) != 0 ? 3 : 2;
  uint64_t estimate = R_EstimateRenderTargetMemory() + LUI_STREAMING_MEMORY_ESTIMATE + R_FIXED_VIDEO_MEMORY_ESTIMATE +
                      frames * R_FRAME_VERTEX_BUFFER_BYTES + R_GetImageMemoryBudget();
  // With the memory target on, the share is a lower bound, never a cap: at a share of 6 GiB a sum
  // of 4 GiB becomes 6, while a sum of 7 GiB stays and can still trigger the warning.
  if (BoolByHash(LUI_DVAR_MEMORY_TARGET) && estimate < ShareOfAvailable()) estimate = ShareOfAvailable();
  return estimate;
}
