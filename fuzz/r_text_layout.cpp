// A text from outside (a player's name or chat, a script's string) laid out by the back end's
// text drawing with every flag the writers can set: escapes are never read past the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_text.h"
#include "render/resources/r_font.h"

static int FuzzClock() { return 1250; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    R_InitCodeState(&R_GetBackEndState()->codeState, R_GetDefaultCodeStateTemplate(), false);
    R_SetTextRealTimeForTest(FuzzClock);
    ready = true;
  }
  if (size < 12) return 0;
  static const FontHandle font = {"fonts/fuzz", 24};
  uint32_t flags;
  int32_t perChar, fade;
  memcpy(&flags, data, 4);
  memcpy(&perChar, data + 4, 4);
  memcpy(&fade, data + 8, 4);
  data += 12;
  size -= 12;
  if (size > 4096) size = 4096;

  // The command as the writers lay it out: the text and its zero inside the command's size.
  std::vector<uint8_t> bytes((GFX_CMD_TEXT_FIXED_SIZE + size + 1 + 3) & ~size_t{3}, 0);
  auto* cmd = reinterpret_cast<GfxCmdDrawText*>(bytes.data());
  cmd->header = {static_cast<uint16_t>(bytes.size()), RC_DRAW_TEXT, 0};
  cmd->font = &font;
  cmd->pixelHeight = 24;
  cmd->xScale = cmd->yScale = 1;
  cmd->maxChars = static_cast<int32_t>(flags >> 16);
  cmd->flags = flags & (GFX_TEXT_FLAG_MONOSPACE | GFX_TEXT_FLAG_CURSOR | GFX_TEXT_FLAG_GLITCH_SHADOW_2 |
                        GFX_TEXT_FLAG_DECODE | GFX_TEXT_FLAG_EXTRA_SPACING | GFX_TEXT_FLAG_GLOW |
                        GFX_TEXT_FLAG_SHEAR);
  cmd->cursorPos = static_cast<int32_t>(flags >> 20);
  cmd->revealStart = 1000;
  cmd->revealPerChar = perChar;
  cmd->revealDuration = fade & 0xFFF;
  cmd->revealFade = fade >> 12;
  memset(cmd->color, 0xFF, 4);
  memcpy(cmd->text, data, size);

  // The batch takes the glyphs in draws of its own size; start each input empty.
  R_ResetTess2D();
  const GfxCmdHeader* cursor = &cmd->header;
  R_CmdDrawText(&cursor);
  if (reinterpret_cast<const uint8_t*>(cursor) != bytes.data() + bytes.size()) __builtin_trap();
  if (R_GetTess2D()->vertexCount > TESS2D_MAX_VERTS) __builtin_trap();
  R_ResetTess2D();
  return 0;
}
