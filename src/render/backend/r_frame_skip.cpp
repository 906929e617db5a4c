#include "render/backend/r_frame_skip.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_window.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_capture.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_init.h"
#include "render/backend/r_screen_tiling.h"
#include "render/backend/r_shader_binding.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_material_types.h"

// What the back buffer holds: the commands of the frame drawn last and what they drew on.
struct FrameSkipGlobals {
  uint8_t lastCommands[GFX_CMD_LIST_CAPACITY];
  uint32_t lastSize;
  bool haveLast;
  uint32_t settingChanges;
  uint32_t windowDamage;
  uint32_t displayWidth, displayHeight;
  const void* backBuffer;
  std::atomic<bool> forceDraw;
  bool presentSkipped;  // the frame judged last is not presented either
  std::atomic<uint32_t> skipped;
  std::atomic<bool> lastSkipped;  // the frame judged last was skipped
};
static FrameSkipGlobals s_skip;

void R_ForceFrameDraw() { s_skip.forceDraw = true; }
uint32_t R_GetSkippedFrameCount() { return s_skip.skipped; }

// A code constant that moves by itself (the clocks) or a code texture (scene targets, movie
// frames, copies of the frame) changes the picture with no command changing.
static bool R_ArgumentChangesAlone(const MaterialShaderArgument& arg) {
  if (arg.kind == R_ARG_CODE_TEXTURE) return true;
  if (arg.kind != R_ARG_CODE_CONST) return false;
  const uint32_t word = static_cast<uint32_t>(arg.value);
  const uint32_t first = word & 0xFFFF;
  const uint32_t rows = (word >> 24) ? (word >> 24) : 1;
  return first <= CONST_SRC_CODE_SYSTEMTIME && first + rows > CONST_SRC_CODE_GAMETIME;
}

static bool R_MaterialChangesAlone(const Material* material) {
  if (!material || !material->techniqueSet) return false;
  for (const MaterialTechnique* technique : material->techniqueSet->techniques) {
    if (!technique) continue;
    for (uint32_t p = 0; p < technique->passCount; p++) {
      const MaterialPass& pass = technique->passes[p];
      if (!pass.arguments) continue;
      const uint32_t count = pass.argumentCounts[0] + pass.argumentCounts[1] + pass.argumentCounts[2];
      for (uint32_t a = 0; a < count; a++) {
        if (R_ArgumentChangesAlone(pass.arguments[a])) return true;
      }
    }
  }
  return false;
}

// The material a picture or quad command names (null: none). Every such record keeps it at
// the same place, after the header and a pad word.
constexpr int R_FULL_SCREEN_PIC_ID = 18;
static const Material* R_CommandMaterial(const GfxCmdHeader* cmd) {
  const bool drawsMaterial = (cmd->id >= RC_DRAW_PIC && cmd->id <= RC_DRAW_ROTATED_PIC_EX) ||
                             (cmd->id >= RC_DRAW_QUAD && cmd->id <= R_FULL_SCREEN_PIC_ID);
  if (!drawsMaterial || cmd->size < offsetof(GfxCmdDrawPic, material) + sizeof(const Material*)) return nullptr;
  const Material* material;
  memcpy(&material, reinterpret_cast<const uint8_t*>(cmd) + offsetof(GfxCmdDrawPic, material), sizeof(material));
  return material;
}

constexpr int R_TEXT_3D_ID = 20;

// Whether the command's picture depends on its bytes alone: a copy of the frame, a fade, a
// blinking cursor, a text being revealed or a 3-D window's commands draw differently later.
static bool R_CommandDrawsAlike(const GfxCmdHeader* cmd) {
  if (cmd->tag & (GFX_CMD_TAG_UI3D | GFX_CMD_TAG_LATE)) return false;
  switch (cmd->id) {
    case RC_FRAME_COPY:
    case RC_FRAME_COPY_RECT:
    case RC_DRAW_FRAME_COPY_FADE:
    case RC_DRAW_FRAME_COPY_BLEND:
    case R_TEXT_3D_ID:
      return false;
    case RC_DRAW_TEXT: {
      if (cmd->size < GFX_CMD_TEXT_FIXED_SIZE) return false;
      GfxCmdDrawText text;
      memcpy(&text, cmd, GFX_CMD_TEXT_FIXED_SIZE);
      return !(text.flags & GFX_TEXT_FLAG_CURSOR) && text.revealPerChar == 0 && text.revealDuration == 0;
    }
    default: {
      const Material* material = R_CommandMaterial(cmd);
      return !material || !R_MaterialChangesAlone(material);
    }
  }
}

// The list's bytes up to its end, or 0 when a command may draw differently with equal bytes.
static uint32_t R_StaticCommandBytes(const GfxCmdList* list) {
  const uint8_t* base = list->base;
  uint32_t at = 0;
  for (;;) {
    if (at + sizeof(GfxCmdHeader) > GFX_CMD_LIST_CAPACITY) return 0;
    const GfxCmdHeader* cmd = reinterpret_cast<const GfxCmdHeader*>(base + at);
    if (cmd->id == RC_END_OF_LIST || cmd->size == 0) return at + sizeof(GfxCmdHeader);
    if (at + cmd->size > GFX_CMD_LIST_CAPACITY || !R_CommandDrawsAlike(cmd)) return 0;
    at += cmd->size;
  }
}

// Whatever the frame's commands say, something outside them may change the picture.
static bool R_IsOutsideUnchanged(const GfxBackEndData* data, const GfxVidConfig* vid, const void* backBuffer) {
  if (data->viewCount || data->ui3d.totalCommands) return false;
  if (R_GetScreenTiling()->enabled || R_HasCaptureStaging()) return false;
  if (R_Cinematic_IsActive() || Sys_IsDatabaseLoading()) return false;
  return s_skip.settingChanges == Dvar_GetChangeCount() && s_skip.windowDamage == Sys_GetWindowDamageCount() &&
         s_skip.displayWidth == (vid ? vid->displayWidth : 0) &&
         s_skip.displayHeight == (vid ? vid->displayHeight : 0) && s_skip.backBuffer == backBuffer;
}

static const void* R_CurrentBackBuffer() {
  const GfxWindowTarget* window = R_GetWindowTargetCount() ? R_GetWindowTarget(0) : nullptr;
  return window && window->swapChain ? Gpu_GetSwapChainBuffer(window->swapChain, 0) : nullptr;
}

// The bytes of the frame's commands that can be compared (0: none can).
static uint32_t R_FrameStaticBytes(const GfxBackEndData* data) {
  return data->commandList && data->commandList->base ? R_StaticCommandBytes(data->commandList) : 0;
}

// Whether the frame, of `size` static command bytes, draws what the last drawn frame drew.
static bool R_FrameEqualsLastDrawn(const GfxBackEndData* data, uint32_t size, const GfxVidConfig* vid,
                                   const void* backBuffer) {
  return s_skip.haveLast && size && size == s_skip.lastSize && R_IsOutsideUnchanged(data, vid, backBuffer) &&
         memcmp(s_skip.lastCommands, data->commandList->base, size) == 0;
}

bool R_IsFrameUnchanged(const GfxBackEndData* data) {
  const GfxVidConfig* vid = R_GetVidConfig();
  const void* backBuffer = R_CurrentBackBuffer();
  const bool forced = s_skip.forceDraw.exchange(false);
  const uint32_t size = R_FrameStaticBytes(data);
  if (!forced && R_FrameEqualsLastDrawn(data, size, vid, backBuffer)) {
    s_skip.skipped++;
    s_skip.presentSkipped = true;
    s_skip.lastSkipped = true;
    return true;
  }
  s_skip.presentSkipped = false;
  s_skip.lastSkipped = false;
  s_skip.haveLast = size != 0;
  s_skip.lastSize = size;
  if (size) memcpy(s_skip.lastCommands, data->commandList->base, size);
  s_skip.settingChanges = Dvar_GetChangeCount();
  s_skip.windowDamage = Sys_GetWindowDamageCount();
  s_skip.displayWidth = vid ? vid->displayWidth : 0;
  s_skip.displayHeight = vid ? vid->displayHeight : 0;
  s_skip.backBuffer = backBuffer;
  return false;
}

bool R_WasLastFrameSkipped() { return s_skip.lastSkipped; }

// Only while the back end rests after a skipped frame: it then writes none of what is read here,
// and its present of that frame touched no device. Whatever the back end alone does with a
// frame (a movie to hand over, streamed levels to copy, a forced draw) sends the frame to it.
bool R_SkipFrameBeforeHandOff(const GfxBackEndData* data) {
  if (!s_skip.lastSkipped || s_skip.forceDraw || !R_StreamIsQueueEmpty() || R_Cinematic_HasPendingFrame()) {
    return false;
  }
  if (!R_FrameEqualsLastDrawn(data, R_FrameStaticBytes(data), R_GetVidConfig(), R_CurrentBackBuffer())) return false;
  s_skip.skipped++;
  return true;
}

bool R_TakePresentSkip() {
  const bool skipped = s_skip.presentSkipped;
  s_skip.presentSkipped = false;
  return skipped;
}
