#include "core/config/loc_message.h"

// Not built yet: no translation table is loaded, so every text stands for itself.
const char* Loc_LocalizeTextMessage(const char* text, const char* messageType, int mode) {
  (void)messageType;
  return mode == 0 ? text : nullptr;
}
