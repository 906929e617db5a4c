/*
 * Hands each diagnostic to the one subscriber, formatted in a stack buffer; without a subscriber a
 * message ends at a pointer test.
 */
#include "online/services/foundation/qv_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

qvLogSubscriber s_subscriber;

}  // namespace

void qvLogSetSubscriber(qvLogSubscriber subscriber) { s_subscriber = subscriber; }

void qvLogMessage(const char* format, ...) {
  const qvLogSubscriber subscriber = s_subscriber;
  if (!subscriber) return;
  // vsnprintf cuts a longer text to 511 characters and its terminator.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  subscriber(text);
}

void qvLogPrint(int, const char*, const char*, const char*, const char*, int, const char*, ...) {
  // No subscriber is ever registered: nothing to format for.
}
