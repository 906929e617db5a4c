#pragma once
// Times in seconds turned into the localized texts the UI shows: dates and clock times of a
// moment, and durations in days, hours, minutes and seconds.

#include <cstdint>

struct LUILibraryRow;

enum LUITimeFormat {
  LUI_TIME_DATE_TIME = 0,
  LUI_TIME_DATE_TIME_EVENT = 1,
  LUI_TIME_DATE = 2,
  LUI_TIME_HOURS_MINUTES_SECONDS = 3,
  LUI_TIME_DAYS_HOURS_MINUTES_SECONDS = 4,
  LUI_TIME_SPELLED = 5,
  LUI_TIME_SPELLED_NO_SECONDS = 6,
  LUI_TIME_CLOCK_12 = 7,
  LUI_TIME_CLOCK_24 = 8,
};

constexpr int LUI_TIME_TEXT_SIZE = 1024;

// Codes 0-2, 7 and 8 read seconds as a moment (0: now), 3-6 as a signed duration; any other
// code writes the empty text. The server-clock flag moves a moment by the online services'
// offset when their clock is known. The output is always terminated, cut to size.
void LUI_FormatTime(uint32_t seconds, int code, char* output, int size, bool serverClock);

// The Engine rows of the clock and the date and time texts.
const LUILibraryRow* LUI_GetEngineTimeRows();
