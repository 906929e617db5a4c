#include "online/community/publisher_variables.h"

namespace {
constexpr int PUBLISHER_VARIABLES_FOR_TEST = 16;
struct PublisherVariablesStandIn {
  bool ready;
  int count;
  uint32_t hashes[PUBLISHER_VARIABLES_FOR_TEST];
  int values[PUBLISHER_VARIABLES_FOR_TEST];
};
PublisherVariablesStandIn s_vars;
}  // namespace

// Not built yet: the publisher's files never arrive unless a test says so.
bool PublisherVariables_AreReady() { return s_vars.ready; }
int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue) {
  if (!s_vars.ready) return defaultValue;
  for (int i = 0; i < s_vars.count; i++) {
    if (s_vars.hashes[i] == nameHash) return s_vars.values[i];
  }
  return defaultValue;
}
void PublisherVariables_SetReadyForTest(bool ready) { s_vars.ready = ready; }
void PublisherVariables_SetIntForTest(uint32_t nameHash, int value) {
  for (int i = 0; i < s_vars.count; i++) {
    if (s_vars.hashes[i] == nameHash) {
      s_vars.values[i] = value;
      return;
    }
  }
  if (s_vars.count == PUBLISHER_VARIABLES_FOR_TEST) return;
  s_vars.hashes[s_vars.count] = nameHash;
  s_vars.values[s_vars.count++] = value;
}
void PublisherVariables_ResetForTest() { s_vars = {}; }
