#include "online/services/foundation/qv_log.h"

void qvLogMessage(const char*, ...) {}

void qvLogPrint(int, const char*, const char*, const char*, const char*, int, const char*, ...) {
  // No subscriber is ever registered: nothing to format for.
}
