#include "render/frontend/r_warnings.h"

#include <atomic>

// Not built yet: nothing is printed; each report is only counted.
static std::atomic<int> s_warningCounts[R_WARNING_COUNT];

void R_WarnRateLimited(int id, ...) {
  if (id >= 0 && id < R_WARNING_COUNT) s_warningCounts[id].fetch_add(1);
}

int R_GetWarningCount(int id) {
  return id >= 0 && id < R_WARNING_COUNT ? s_warningCounts[id].load() : 0;
}
