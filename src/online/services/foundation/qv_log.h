#pragma once
// The middleware's diagnostics. Every failed check, refused input and protocol error calls
// qvLogMessage; this program forms no text from them and keeps nothing.

#include <cstdint>

void qvLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats and hands a message to the log subscribers whose channel matches; the program
// registers none, so it returns before formatting anything.
void qvLogPrint(int level, const char* channelPrefix, const char* channelSuffix, const char* file,
                const char* function, int line, const char* format, ...) __attribute__((format(printf, 7, 8)));
