#pragma once
// The texts and pictures of a command list handed to the back end, read up to its end-of-list
// command (the list's own count is already reset for the next frame when the back end sees it),
// and what a test read of the last frame, kept for the main thread.

#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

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

// Each stretched picture of the list, in order.
template <typename Visit>
void ForEachDrawnPic(const GfxCmdList* list, Visit visit) {
  if (!list) return;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= GFX_CMD_LIST_CAPACITY;) {
    GfxCmdHeader h;
    memcpy(&h, list->base + at, sizeof(h));
    if (h.id == 0 || h.size < sizeof(h) || at + h.size > GFX_CMD_LIST_CAPACITY) break;
    if (h.id == RC_DRAW_PIC) {
      GfxCmdDrawPic p;
      memcpy(&p, list->base + at, sizeof(p));
      visit(p);
    }
    at += h.size;
  }
}

// Written on the render thread as each frame begins, read on the main thread.
template <typename T>
class LastFrameReading {
 public:
  void Set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }
  T Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace q7test
