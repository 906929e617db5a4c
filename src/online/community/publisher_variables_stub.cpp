#include "online/community/publisher_variables.h"

namespace {
bool s_ready = false;
}  // namespace

// Not built yet: no publisher file arrives, unless a test says so.
bool PublisherVariables_AreReady() { return s_ready; }
void PublisherVariables_SetReadyForTest(bool ready) { s_ready = ready; }

// Not built yet: no file is marked for a new download.
void PublisherFiles_OnFileChanged(const char*, uint16_t, uint16_t) {}
