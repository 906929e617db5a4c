/*
 * Keeps a fixed table of message records indexed by controller, location and message, and serves
 * text reads, view marks and clears from it. Marketing_GetForTest does the bounds check for the
 * others, so an index outside the table reads as no message and marks nothing. A clear only sets a
 * flag that hides the text; the record stays until Marketing_ResetForTest.
 */
#include <cstring>

#include "online/community/marketing.h"

namespace {
MarketingMessageForTest s_messages[MARKETING_CONTROLLERS][MARKETING_LOCATIONS][MARKETING_MESSAGES];
}  // namespace

// Not built yet: no message is downloaded; the messages are what a test set.
MarketingMessageForTest* Marketing_GetForTest(int controller, int location, int message) {
  if (controller < 0 || controller >= MARKETING_CONTROLLERS || location < 0 || location >= MARKETING_LOCATIONS ||
      message < 0 || message >= MARKETING_MESSAGES) {
    return nullptr;
  }
  return &s_messages[controller][location][message];
}
void Marketing_ResetForTest() { memset(s_messages, 0, sizeof(s_messages)); }
bool Marketing_GetMessageText(int controller, int location, int message, char* out, int size) {
  const MarketingMessageForTest* m = Marketing_GetForTest(controller, location, message);
  if (!m || !m->text || m->cleared || size <= 0) return false;
  // strncpy writes no terminator when the text fills the space, so the next line sets one: with
  // size 4, "hello" becomes "hel".
  strncpy(out, m->text, size - 1);
  out[size - 1] = '\0';
  return true;
}
void Marketing_ReportViewed(int controller, int location, int message) {
  if (MarketingMessageForTest* m = Marketing_GetForTest(controller, location, message)) m->viewed = true;
}
void Marketing_ClearMessage(int controller, int location, int message) {
  if (MarketingMessageForTest* m = Marketing_GetForTest(controller, location, message)) m->cleared = true;
}
void Marketing_ClearLocation(int controller, int location) {
  for (int i = 0; i < MARKETING_MESSAGES; i++) Marketing_ClearMessage(controller, location, i);
}
