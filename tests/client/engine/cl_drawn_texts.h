#pragma once
// The texts of a command list handed to the back end, read up to its end-of-list command (the
// list's own count is already reset for the next frame when the back end sees it).

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "render/backend/r_cmd_list.h"

namespace q7test {

inline std::set<std::string> DrawnTexts(const GfxCmdList* list) {
  std::set<std::string> out;
  if (!list) return out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= GFX_CMD_LIST_CAPACITY;) {
    GfxCmdHeader h;
    memcpy(&h, list->base + at, sizeof(h));
    if (h.id == 0 || h.size < sizeof(h) || at + h.size > GFX_CMD_LIST_CAPACITY) break;
    if (h.id == RC_DRAW_TEXT && h.size > offsetof(GfxCmdDrawText, text)) {
      const char* text = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
      out.insert(std::string(text, strnlen(text, h.size - offsetof(GfxCmdDrawText, text))));
    }
    at += h.size;
  }
  return out;
}

}  // namespace q7test
