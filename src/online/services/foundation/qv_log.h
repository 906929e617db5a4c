#pragma once
// The middleware's diagnostics. Every failed check, refused input and protocol error calls
// qvLogMessage; the program itself forms no text from them and keeps nothing.

#include <cstdint>

void qvLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One subscriber of the diagnostics' texts (tests); null again keeps nothing. Texts are formatted
// only while one is set.
using qvLogSubscriber = void (*)(const char* text);
void qvLogSetSubscriber(qvLogSubscriber subscriber);

// Formats and hands a message to the log subscribers whose channel matches; the program
// registers none, so it returns before formatting anything.
void qvLogPrint(int level, const char* channelPrefix, const char* channelSuffix, const char* file,
                const char* function, int line, const char* format, ...) __attribute__((format(printf, 7, 8)));
