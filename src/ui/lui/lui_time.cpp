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

constexpr int LUI_TIME_PARAM_SIZE = 16;
constexpr int LUI_TIME_PIECE_SIZE = 64;
constexpr int LUI_LANGUAGE_JAPANESE_PARTIAL = 9;

// The broken-down local time as Com_LocalTime fills it.
enum { TM_SEC, TM_MIN, TM_HOUR, TM_MDAY, TM_MON, TM_YEAR, TM_FIELD_COUNT = 9 };

struct Duration {
  int32_t days, hours, minutes, seconds;  // whole days, then the parts below each unit
};

Duration SplitDuration(int32_t total) {
  // Truncating division: a negative duration has negative parts.
  const int32_t minutes = total / 60, hours = minutes / 60, days = hours / 24;
  return {days, hours - days * 24, minutes - hours * 60, total - minutes * 60};
}

// The key's translation with the parameters in its markers.
void Substitute(const char* key, const char (*texts)[LUI_TIME_PARAM_SIZE], int count, char* output, int size) {
  char translated[LOC_TEXT_SIZE];
  I_strncpy(translated, Loc_TranslateOrCopy(key), sizeof(translated));
  LocParams params = {count, {}};
  for (int i = 0; i < count; i++) params.texts[i] = texts[i];
  Loc_SubstituteParams(translated, &params, output, size);
}

void AppendPiece(char* text, const char* key, int32_t value) {
  char number[1][LUI_TIME_PARAM_SIZE];
  snprintf(number[0], sizeof(number[0]), "%d", value);
  char piece[LUI_TIME_PIECE_SIZE];
  Substitute(key, number, 1, piece, sizeof(piece));
  I_strncat(text, LUI_TIME_PIECE_SIZE, piece);
}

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
  if (withSeconds && !(d.seconds < 1 && text[0])) AppendSpaced(text, "LUA_MENU_SECONDS", d.seconds);
  I_strncpy(output, text, size);
}

}  // namespace

void LUI_FormatTime(uint32_t seconds, int code, char* output, int size, bool serverClock) {
  if (size <= 0) return;
  output[0] = 0;
  int64_t moment = seconds;
  if (serverClock && LiveStorage_IsServerTimeKnown()) moment += LiveStorage_GetServerTimeOffset();
  int32_t tm[TM_FIELD_COUNT] = {};
  Com_LocalTime(moment, tm);
  const Duration d = SplitDuration(static_cast<int32_t>(seconds));

  char p[5][LUI_TIME_PARAM_SIZE];
  switch (code) {
    case LUI_TIME_DATE_TIME:
    case LUI_TIME_DATE_TIME_EVENT:
    case LUI_TIME_DATE:
      snprintf(p[0], sizeof(p[0]), "%d", tm[TM_MON] + 1);
      snprintf(p[1], sizeof(p[1]), "%d", tm[TM_MDAY]);
      snprintf(p[2], sizeof(p[2]), "%d", tm[TM_YEAR] + 1900);
      snprintf(p[3], sizeof(p[3]), "%d", tm[TM_HOUR]);
      snprintf(p[4], sizeof(p[4]), "%02d", tm[TM_MIN]);
      Substitute(code == LUI_TIME_DATE ? "LUA_MENU_DATE"
                 : code == LUI_TIME_DATE_TIME ? "LUA_MENU_DATE_TIME"
                                              : "LUA_MENU_DATE_TIME_EVENT",
                 p, code == LUI_TIME_DATE ? 3 : 5, output, size);
      return;
    case LUI_TIME_HOURS_MINUTES_SECONDS:
      snprintf(p[0], sizeof(p[0]), "%d", d.hours);
      snprintf(p[1], sizeof(p[1]), "%d", d.minutes);
      snprintf(p[2], sizeof(p[2]), "%d", d.seconds);
      Substitute("LUA_MENU_HOURS_MINUTES_SECONDS", p, 3, output, size);
      return;
    case LUI_TIME_DAYS_HOURS_MINUTES_SECONDS:
      snprintf(p[0], sizeof(p[0]), "%d", d.days);
      snprintf(p[1], sizeof(p[1]), "%d", d.hours);
      snprintf(p[2], sizeof(p[2]), "%d", d.minutes);
      snprintf(p[3], sizeof(p[3]), "%d", d.seconds);
      Substitute("LUA_MENU_DAYS_HOURS_MINUTES_SECONDS", p, 4, output, size);
      return;
    case LUI_TIME_SPELLED:
    case LUI_TIME_SPELLED_NO_SECONDS:
      SpellDuration(d, code == LUI_TIME_SPELLED, output, size);
      return;
    case LUI_TIME_CLOCK_12: {
      const int32_t hour = tm[TM_HOUR];
      const bool am = hour < 12;
      const int32_t shown = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
      snprintf(p[0], sizeof(p[0]), "%2.2d", shown);
      snprintf(p[1], sizeof(p[1]), "%2.2d", tm[TM_MIN]);
      I_strncpy(p[2], Loc_TranslateOrCopy(am ? "LUA_MENU_AM_CAPS" : "LUA_MENU_PM_CAPS"), sizeof(p[2]));
      Substitute("LUA_MENU_TIMEAMPM", p, 3, output, size);
      return;
    }
    case LUI_TIME_CLOCK_24:
      snprintf(p[0], sizeof(p[0]), "%2.2d", tm[TM_HOUR]);
      snprintf(p[1], sizeof(p[1]), "%2.2d", tm[TM_MIN]);
      snprintf(p[2], sizeof(p[2]), "%2.2d", tm[TM_SEC]);
      Substitute("LUA_MENU_TIMEHMS", p, 3, output, size);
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

void CurrentDate(int32_t tm[TM_FIELD_COUNT]) { Com_LocalTime(0, tm); }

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
