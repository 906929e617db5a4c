/*
 * Formats moments and durations for the scripts and answers their questions about the current
 * date. A script row checks its arguments and hands the seconds and a format code to
 * LUI_FormatTime, which breaks them down both as local calendar time and as a duration and uses
 * the one the code asks for. The chosen numbers become short texts that are substituted into a
 * translated key, so word order and units come from the localization. Nothing is kept between
 * calls.
 */
#include "ui/lui/lui_time.h"

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/memory/mem_heap.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "playerdata/live_storage.h"
#include "ui/lui/lui_library.h"

namespace {

// The longest int32_t, -2147483648, takes 11 characters and the terminator, so a plain number
// fits.
constexpr int LUI_TIME_PARAM_SIZE = 16;
constexpr int LUI_TIME_PIECE_SIZE = 64;
constexpr int LUI_LANGUAGE_JAPANESE_PARTIAL = 9;

// The broken-down local time as Com_LocalTime fills it.
enum { TM_SEC, TM_MIN, TM_HOUR, TM_MDAY, TM_MON, TM_YEAR, TM_FIELD_COUNT = 9 };

struct Duration {
  int32_t days, hours, minutes, seconds;  // whole days, then the parts below each unit
};

// Each part is what remains after the next larger unit is taken out: 93784 seconds are 1563
// minutes, 26 hours and 1 day, which gives 1 day, 2 hours, 3 minutes and 4 seconds.
Duration SplitDuration(int32_t total) {
  // Truncating division: a negative duration has negative parts.
  const int32_t minutes = total / 60, hours = minutes / 60, days = hours / 24;
  return {days, hours - days * 24, minutes - hours * 60, total - minutes * 60};
}

// The numbers (and texts) put into a key's markers, each formatted into its own 16 bytes.
struct TimeParams {
  // Neither add method checks the count, so a caller may add five values at most; the date and
  // time format uses all five.
  char texts[5][LUI_TIME_PARAM_SIZE];
  int count = 0;
  // The format must consume exactly one int. Returning the object lets a call chain its values in
  // marker order.
  TimeParams& Add(int32_t value, const char* format = "%d") {
    snprintf(texts[count++], LUI_TIME_PARAM_SIZE, format, value);
    return *this;
  }
  TimeParams& AddText(const char* text) {
    I_strncpy(texts[count++], text, LUI_TIME_PARAM_SIZE);
    return *this;
  }
};

// The key's translation with the parameters in its markers.
void Substitute(const char* key, const TimeParams& p, char* output, int size) {
  char translated[LOC_TEXT_SIZE];
  I_strncpy(translated, Loc_TranslateOrCopy(key), sizeof(translated));
  LocParams params = {p.count, {}};
  // Only pointers are stored, so p must outlive the substitution. Temporaries passed by the
  // callers do, as they live to the end of the full expression.
  for (int i = 0; i < p.count; i++) params.texts[i] = p.texts[i];
  Loc_SubstituteParams(translated, &params, output, size);
}

// The text must be a buffer of LUI_TIME_PIECE_SIZE bytes, because that size is the limit given to
// the concatenation.
void AppendPiece(char* text, const char* key, int32_t value) {
  char piece[LUI_TIME_PIECE_SIZE];
  Substitute(key, TimeParams{}.Add(value), piece, sizeof(piece));
  I_strncat(text, LUI_TIME_PIECE_SIZE, piece);
}

// The space depends on what is already there, so a duration without days starts directly with its
// hours.
void AppendSpaced(char* text, const char* key, int32_t value) {
  if (text[0]) I_strncat(text, LUI_TIME_PIECE_SIZE, " ");
  AppendPiece(text, key, value);
}

void SpellDuration(const Duration& d, bool withSeconds, char* output, int size) {
  char text[LUI_TIME_PIECE_SIZE] = "";
  const char* const days = withSeconds ? "LUA_MENU_DAYS" : "LUA_MP_FRONTEND_DAYS";
  const char* const hours = withSeconds ? "LUA_MENU_HOURS" : "LUA_MP_FRONTEND_HOURS";
  const char* const minutes = withSeconds ? "LUA_MENU_MINUTES" : "LUA_MP_FRONTEND_MINUTES";
  if (d.days > 0) AppendPiece(text, days, d.days);
  if (d.hours > 0) AppendSpaced(text, hours, d.hours);
  if (d.minutes > 0) AppendSpaced(text, minutes, d.minutes);
  // Zero seconds are left out once a larger unit is written: 3600 gives the hours alone, while 0
  // still gives a seconds piece instead of an empty text. Without seconds, anything below a minute
  // stays empty.
  if (withSeconds && !(d.seconds < 1 && text[0])) AppendSpaced(text, "LUA_MENU_SECONDS", d.seconds);
  I_strncpy(output, text, size);
}

}  // namespace

void LUI_FormatTime(uint32_t seconds, int code, char* output, int size, bool serverClock) {
  if (size <= 0) return;
  // An unknown code falls through to the default case and leaves this empty text.
  output[0] = 0;
  int64_t moment = seconds;
  // The sum is made in 64 bits, so the offset cannot wrap a moment near the 32-bit limit.
  if (serverClock && LiveStorage_IsServerTimeKnown()) moment += LiveStorage_GetServerTimeOffset();
  int32_t tm[TM_FIELD_COUNT] = {};
  Com_LocalTime(moment, tm);
  // Taken from the argument and not from the shifted moment, so the server clock has no effect on
  // durations. The cast makes 0xFFFFFFFF a duration of -1.
  const Duration d = SplitDuration(static_cast<int32_t>(seconds));

  switch (code) {
    case LUI_TIME_DATE_TIME:
    case LUI_TIME_DATE_TIME_EVENT: {
      TimeParams p;
      // The month counts from 0 and the year from 1900, so 0 and 124 are shown as 1 and 2024.
      p.Add(tm[TM_MON] + 1).Add(tm[TM_MDAY]).Add(tm[TM_YEAR] + 1900).Add(tm[TM_HOUR]).Add(tm[TM_MIN], "%02d");
      Substitute(code == LUI_TIME_DATE_TIME ? "LUA_MENU_DATE_TIME" : "LUA_MENU_DATE_TIME_EVENT", p, output, size);
      return;
    }
    case LUI_TIME_DATE:
      Substitute("LUA_MENU_DATE", TimeParams{}.Add(tm[TM_MON] + 1).Add(tm[TM_MDAY]).Add(tm[TM_YEAR] + 1900), output,
                 size);
      return;
    case LUI_TIME_HOURS_MINUTES_SECONDS:
      // The hours are those below a whole day: 90000 seconds give 1, 0 and 0.
      Substitute("LUA_MENU_HOURS_MINUTES_SECONDS", TimeParams{}.Add(d.hours).Add(d.minutes).Add(d.seconds), output,
                 size);
      return;
    case LUI_TIME_DAYS_HOURS_MINUTES_SECONDS:
      Substitute("LUA_MENU_DAYS_HOURS_MINUTES_SECONDS",
                 TimeParams{}.Add(d.days).Add(d.hours).Add(d.minutes).Add(d.seconds), output, size);
      return;
    case LUI_TIME_SPELLED:
    case LUI_TIME_SPELLED_NO_SECONDS:
      SpellDuration(d, code == LUI_TIME_SPELLED, output, size);
      return;
    case LUI_TIME_CLOCK_12: {
      const int32_t hour = tm[TM_HOUR];
      const bool am = hour < 12;
      // Midnight and noon both show 12, told apart by the AM or PM text: hour 0 is 12 AM, 12 is 12
      // PM and 13 is 1 PM.
      const int32_t shown = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
      TimeParams p;
      p.Add(shown, "%2.2d").Add(tm[TM_MIN], "%2.2d").AddText(Loc_TranslateOrCopy(am ? "LUA_MENU_AM_CAPS" : "LUA_MENU_PM_CAPS"));
      Substitute("LUA_MENU_TIMEAMPM", p, output, size);
      return;
    }
    case LUI_TIME_CLOCK_24:
      Substitute("LUA_MENU_TIMEHMS",
                 TimeParams{}.Add(tm[TM_HOUR], "%2.2d").Add(tm[TM_MIN], "%2.2d").Add(tm[TM_SEC], "%2.2d"), output, size);
      return;
    default:
      return;
  }
}

namespace {

int PushFormatted(lua_State* L, uint32_t seconds, int code, bool serverClock) {
  char text[LUI_TIME_TEXT_SIZE];
  LUI_FormatTime(seconds, code, text, sizeof(text), serverClock);
  LUI_PushString(L, text);
  return 1;
}

// The seconds argument: a moment or a duration, as the code reads it.
uint32_t SecondsArg(lua_State* L) { return static_cast<uint32_t>(LUI_ToIntArg(L, 1)); }

// The code is a template argument because a row holds a plain function that receives only the Lua
// state; each instance is a separate function with its format built in.
template <int code>
int FormatSecondsRow(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return PushFormatted(L, SecondsArg(L), code, false);
}

int GetFormattedDateTime(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckBoolArg(L, 2);
  return PushFormatted(L, SecondsArg(L), LUI_TIME_DATE_TIME, LUI_ToBoolArg(L, 2));
}

int GetFormattedTime(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int language = Loc_GetCurrentLanguage();
  // These two languages get the 12-hour clock, all others the 24-hour one.
  const bool twelveHours = language == LOC_LANGUAGE_ENGLISH || language == LUI_LANGUAGE_JAPANESE_PARTIAL;
  return PushFormatted(L, SecondsArg(L), twelveHours ? LUI_TIME_CLOCK_12 : LUI_TIME_CLOCK_24, false);
}

int GetCurrentFormattedDateTime(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return PushFormatted(L, Sys_GetUnixTime(), LUI_TIME_DATE_TIME, false);
}

int GetMilliseconds(lua_State* L) {
  LUI_PushUnsigned(L, Sys_GetTimeMs());
  return 1;
}

// A moment of 0 asks Com_LocalTime for the current time.
void CurrentDate(int32_t tm[TM_FIELD_COUNT]) { Com_LocalTime(0, tm); }

// Gives the script three results in the order day, month, year.
int GetCurrentDayMonthYear(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  int32_t tm[TM_FIELD_COUNT] = {};
  CurrentDate(tm);
  LUI_PushInt(L, tm[TM_MDAY]);
  LUI_PushInt(L, tm[TM_MON] + 1);
  LUI_PushInt(L, tm[TM_YEAR] + 1900);
  return 3;
}

int GetCurrentYear(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  int32_t tm[TM_FIELD_COUNT] = {};
  CurrentDate(tm);
  LUI_PushInt(L, tm[TM_YEAR] + 1900);
  return 1;
}

// The null row marks the end of the table and must stay last.
const LUILibraryRow kTimeRows[] = {
    {"GetMilliseconds", GetMilliseconds},
    {"GetCurrentDayMonthYear", GetCurrentDayMonthYear},
    {"GetCurrentYear", GetCurrentYear},
    {"GetFormattedDate", FormatSecondsRow<LUI_TIME_DATE>},
    {"GetFormattedDateTime", GetFormattedDateTime},
    {"GetFormattedDateTimeForEvent", FormatSecondsRow<LUI_TIME_DATE_TIME_EVENT>},
    {"GetFormattedTime", GetFormattedTime},
    {"GetCurrentFormattedDateTime", GetCurrentFormattedDateTime},
    {"FormatTimeHoursMinutesSeconds", FormatSecondsRow<LUI_TIME_HOURS_MINUTES_SECONDS>},
    {"FormatTimeDaysHoursMinutesSeconds", FormatSecondsRow<LUI_TIME_DAYS_HOURS_MINUTES_SECONDS>},
    {"FormatTimeDaysHoursMinutesSecondsTight", FormatSecondsRow<LUI_TIME_SPELLED>},
    {"FormatTimeDaysHoursMinutesTight", FormatSecondsRow<LUI_TIME_SPELLED_NO_SECONDS>},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineTimeRows() { return kTimeRows; }
