#include "playerdata/costume.h"

#include <cstdio>

// Not built yet: the text form alone, without the costume tables.
void Costume_ToText(const uint32_t* costume, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "%d|%d|%d|%d|", static_cast<int>(costume[0]),
           static_cast<int>(costume[1]), static_cast<int>(costume[2]),
           static_cast<int>(costume[3]));
}
