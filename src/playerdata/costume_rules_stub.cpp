// Not built yet: no customization tables are loaded, so every id is allowed and there is no
// environment list.
#include "playerdata/costume_rules.h"

#include <cstring>

void Customization_ValidateCostume(uint32_t*) {}

int Customization_FindCategory(const char* name) {
  static const char* const kNames[COSTUME_ID_COUNT] = {"gender", "shirt", "head", "gloves"};
  for (int i = 0; i < COSTUME_ID_COUNT; i++) {
    if (!std::strcmp(name, kNames[i])) return i;
  }
  return COSTUME_ID_COUNT;
}

