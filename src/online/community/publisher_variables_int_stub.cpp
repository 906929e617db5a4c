#include "online/community/publisher_variables_int.h"

#include "online/community/publisher_variables.h"

namespace {
constexpr int PUBLISHER_INTS_FOR_TEST = 16;
struct PublisherIntsStandIn {
  int count;
  uint32_t hashes[PUBLISHER_INTS_FOR_TEST];
  int values[PUBLISHER_INTS_FOR_TEST];
};
PublisherIntsStandIn s_ints;
}  // namespace

// Not built yet: the publisher's files never arrive, so every variable is its default unless a
// test gives it.
int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue) {
  if (!PublisherVariables_AreReady()) return defaultValue;
  for (int i = 0; i < s_ints.count; i++) {
    if (s_ints.hashes[i] == nameHash) return s_ints.values[i];
  }
  return defaultValue;
}
void PublisherVariables_SetIntForTest(uint32_t nameHash, int value) {
  for (int i = 0; i < s_ints.count; i++) {
    if (s_ints.hashes[i] == nameHash) {
      s_ints.values[i] = value;
      return;
    }
  }
  if (s_ints.count == PUBLISHER_INTS_FOR_TEST) return;
  s_ints.hashes[s_ints.count] = nameHash;
  s_ints.values[s_ints.count++] = value;
}
void PublisherVariables_ResetIntsForTest() { s_ints = {}; }
