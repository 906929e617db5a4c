#include "script/scr_stringlist.h"

#include <cstring>
#include <string>
#include <deque>

// Not built yet: a plain growing table; ids are 1-based indices, texts never freed.
// A deque keeps the texts in place as it grows, so handed-out pointers stay valid.
static std::deque<std::string> s_slStub;

uint32_t SL_GetString(const char* text, uint32_t userMask) {
  (void)userMask;
  for (size_t i = 0; i < s_slStub.size(); i++) {
    if (s_slStub[i] == text) {
      return static_cast<uint32_t>(i + 1);
    }
  }
  s_slStub.emplace_back(text);
  return static_cast<uint32_t>(s_slStub.size());
}

const char* SL_ConvertToString(uint32_t id) {
  if (id == 0 || id > s_slStub.size()) {
    return nullptr;
  }
  return s_slStub[id - 1].c_str();
}

void SL_RemoveRefToString(uint32_t id) { (void)id; }
