#include "script/scr_canonical.h"

#include <string>
#include <vector>

// Not built yet: ids in order of first use, kept for the life of the process.
uint32_t Scr_GetCanonicalId(const char* text) {
  static std::vector<std::string> names;
  for (size_t i = 0; i < names.size(); i++) {
    if (names[i] == text) return SCR_FIRST_CANONICAL_ID + static_cast<uint32_t>(i);
  }
  names.emplace_back(text);
  return SCR_FIRST_CANONICAL_ID + static_cast<uint32_t>(names.size() - 1);
}
