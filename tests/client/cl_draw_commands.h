#pragma once
// Reading back what the client's drawing wrote into the current render command list.

#include <cstring>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"

namespace cltest {

// A 1920 x 1080 screen of square pixels (the 4:3 area 1440 wide from x = 240, 2.25 pixels per
// virtual unit) with its mappings, and fresh command lists: the list the drawing writes to.
inline GfxCmdList* StartScreen1080() {
  CL_InitScreenPlacement();
  g_clRuntime.screenWidth = 1920;
  g_clRuntime.screenHeight = 1080;
  g_clRuntime.aspectFactor = 1.0f;
  CL_RebuildScreenMappings();
  R_InitCommandLists();
  R_SetCurrentUI3DWindowForTest(-1);
  return R_GetCurrentCommandList();
}

struct TextCommand {
  float x, y, xScale, yScale;
  int pixelHeight;
  uint8_t alpha;
  uint8_t colour[4];
  uint32_t flags;
  int cursorPos;
  char cursorChar;
  int revealStart;
  std::string text;
};

// The ids of the commands in order.
inline std::vector<int> CommandIds(const GfxCmdList* list) {
  std::vector<int> ids;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader h;
    memcpy(&h, list->base + at, sizeof(h));
    if (h.size == 0) break;
    ids.push_back(h.id);
    at += h.size;
  }
  return ids;
}

inline std::vector<TextCommand> TextCommands(const GfxCmdList* list) {
  std::vector<TextCommand> out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader h;
    memcpy(&h, list->base + at, sizeof(h));
    if (h.size == 0) break;
    if (h.id == RC_DRAW_TEXT) {
      GfxCmdDrawText t;
      memcpy(&t, list->base + at, sizeof(t));
      const char* chars = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
      out.push_back({t.x, t.y, t.xScale, t.yScale, t.pixelHeight, t.color[3], {t.color[0], t.color[1], t.color[2], t.color[3]}, t.flags, t.cursorPos,
                     static_cast<char>(t.cursorChar), t.revealStart,
                     std::string(chars, strnlen(chars, h.size - offsetof(GfxCmdDrawText, text)))});
    }
    at += h.size;
  }
  return out;
}

}  // namespace cltest
