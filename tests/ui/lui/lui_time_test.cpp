// Times turned into the UI's texts: durations split into days, hours, minutes and seconds,
// clock times and dates of local moments, each through the current language's wording.

#include <ctime>
#include <map>
#include <string>

#include "core/config/localize.h"
#include "lui_test_support.h"
#include "ui/lui/lui_time.h"

namespace {

// Checks time texts by two routes: LUI_FormatTime called directly with a format code, and the
// Engine functions called from Lua script. Both end in Lookup, which the fixture installs as
// translation source and which picks a fixed table by the current language, so the expected
// wording comes from the tables here. Moments are built and read back in local time, which keeps
// the expected clock texts independent of the machine's time zone. SetUp installs the source
// before the runtime starts, and TearDown removes it before the base class shuts down.
const std::map<std::string, std::string> kEnglish = {
    {"LUA_MENU_DAYS_HOURS_MINUTES_SECONDS", "&&1d &&2h &&3m &&4s"},
    {"LUA_MENU_HOURS_MINUTES_SECONDS", "&&1:&&2:&&3"},
    {"LUA_MENU_DAYS", "&&1 days"},
    {"LUA_MENU_HOURS", "&&1 hr"},
    {"LUA_MENU_MINUTES", "&&1 min"},
    {"LUA_MENU_SECONDS", "&&1 sec"},
    {"LUA_MP_FRONTEND_DAYS", "&&1D"},
    {"LUA_MP_FRONTEND_HOURS", "&&1H"},
    {"LUA_MP_FRONTEND_MINUTES", "&&1M"},
    {"LUA_MENU_TIMEAMPM", "&&1:&&2 &&3"},
    {"LUA_MENU_AM_CAPS", "AM"},
    {"LUA_MENU_PM_CAPS", "PM"},
    {"LUA_MENU_TIMEHMS", "&&1:&&2:&&3"},
    {"LUA_MENU_DATE", "&&1/&&2/&&3"},
    {"LUA_MENU_DATE_TIME", "&&1/&&2/&&3 &&4:&&5"},
    {"LUA_MENU_DATE_TIME_EVENT", "&&1/&&2/&&3 at &&4:&&5"},
};
// Deliberately partial: LUA_MENU_HOURS has no entry, so a one-hour duration in this language shows
// what happens when a translation is absent.
const std::map<std::string, std::string> kFrench = {
    {"LUA_MENU_DAYS", "&&1 jours"},
    {"LUA_MENU_SECONDS", "&&1 s"},
    {"LUA_MENU_TIMEHMS", "&&1 h &&2 min &&3 s"},
    {"LUA_MENU_DATE", "&&2.&&1.&&3"},
};

// Language 1 reads the French table and any other value the English one. The returned pointer
// stays valid because both maps are constant and live as long as the program; nullptr reports a
// key without translation.
const char* Lookup(const char* key) {
  const auto& table = Loc_GetCurrentLanguage() == 1 ? kFrench : kEnglish;
  const auto it = table.find(key);
  return it == table.end() ? nullptr : it->second.c_str();
}

// A local moment of 15 January 2026 at the given time.
uint32_t LocalMoment(int hour, int minute, int second) {
  std::tm tm = {};
  // Years count from 1900, so 126 is 2026, and the month left at 0 is January.
  tm.tm_year = 126;
  tm.tm_mday = 15;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out for itself whether daylight saving applies, so the hour
  // comes back as given.
  tm.tm_isdst = -1;
  return static_cast<uint32_t>(std::mktime(&tm));
}

// The buffer is read as a C string, so LUI_FormatTime has to terminate it even for a code it
// doesn't know.
std::string Format(uint32_t seconds, int code) {
  char text[LUI_TIME_TEXT_SIZE];
  LUI_FormatTime(seconds, code, text, sizeof(text), false);
  return text;
}

class LuiTimeTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Lookup);
    AddStartFiles();
    Start(true);
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    LuiTest::TearDown();
  }
  static void SetLanguage(int language) { Dvar_SetIntByHash(LOC_DVAR_LANGUAGE, "loc_language", language); }
};

// 90061 is 86400 + 3600 + 60 + 1, one of each unit. The Tight forms leave out zero and negative
// parts, but the one with seconds falls back to them when nothing else was written: 0 gives "0
// sec" and -61 gives "-1 sec". The form ending in minutes has no such fallback, so 59 gives an
// empty text.
TEST_F(LuiTimeTest, DurationsSplitByCode) {
  const struct {
    const char* row;
    int seconds;
    const char* text;
  } cases[] = {
      {"FormatTimeDaysHoursMinutesSeconds", 90061, "1d 1h 1m 1s"},
      {"FormatTimeHoursMinutesSeconds", 90061, "1:1:1"},  // the day is dropped
      {"FormatTimeHoursMinutesSeconds", -3661, "-1:-1:-1"},  // truncated toward zero
      {"FormatTimeDaysHoursMinutesSecondsTight", 3600, "1 hr"},
      {"FormatTimeDaysHoursMinutesSecondsTight", 0, "0 sec"},
      {"FormatTimeDaysHoursMinutesSecondsTight", 61, "1 min 1 sec"},
      {"FormatTimeDaysHoursMinutesSecondsTight", 86401, "1 days 1 sec"},
      {"FormatTimeDaysHoursMinutesSecondsTight", 90061, "1 days 1 hr 1 min 1 sec"},
      {"FormatTimeDaysHoursMinutesSecondsTight", -61, "-1 sec"},
      {"FormatTimeDaysHoursMinutesTight", 59, ""},
      {"FormatTimeDaysHoursMinutesTight", 90061, "1D 1H 1M"},
      {"FormatTimeDaysHoursMinutesTight", -3600, ""},
  };
  for (const auto& c : cases) {
    const std::string call = std::string("Engine.") + c.row + "(" + std::to_string(c.seconds) + ")";
    EXPECT_EQ(Global(call.c_str()), c.text) << call;
  }
}

// Hours 0 and 12 both read as 12 on the twelve-hour clock, which pads the hour and drops the
// seconds: 13:00:09 becomes "01:00 PM".
TEST_F(LuiTimeTest, ClockTimesOfLocalMoments) {
  const struct {
    int hour, minute, second;
    const char* twelve;
    const char* twentyFour;
  } cases[] = {
      {0, 5, 0, "12:05 AM", "00:05:00"},
      {11, 59, 59, "11:59 AM", "11:59:59"},
      {12, 30, 0, "12:30 PM", "12:30:00"},
      {13, 0, 9, "01:00 PM", "13:00:09"},
  };
  for (const auto& c : cases) {
    const uint32_t moment = LocalMoment(c.hour, c.minute, c.second);
    EXPECT_EQ(Format(moment, LUI_TIME_CLOCK_12), c.twelve) << c.hour;
    EXPECT_EQ(Format(moment, LUI_TIME_CLOCK_24), c.twentyFour) << c.hour;
  }
  const uint32_t moment = LocalMoment(9, 7, 0);
  EXPECT_EQ(Format(moment, LUI_TIME_DATE), "1/15/2026") << "the month from 1, the year in full";
  // Here the hour isn't padded but the minute is, giving 9:07 rather than 09:07.
  EXPECT_EQ(Format(moment, LUI_TIME_DATE_TIME), "1/15/2026 9:07");
  EXPECT_EQ(Format(moment, LUI_TIME_DATE_TIME_EVENT), "1/15/2026 at 9:07");
  EXPECT_EQ(Format(moment, 9), "");
  EXPECT_EQ(Format(moment, -1), "");
  // Room for five characters and the terminator, while the full date needs nine and the
  // terminator.
  char small[6];
  LUI_FormatTime(moment, LUI_TIME_DATE, small, sizeof(small), false);
  EXPECT_STREQ(small, "1/15/") << "cut and terminated";
}

TEST_F(LuiTimeTest, TheLanguageChoosesTheWordingAndTheClock) {
  // A moment a Lua number holds exactly.
  const uint32_t moment = LocalMoment(15, 4, 0) & ~0xFFFu;
  std::time_t t = moment;
  std::tm local = {};
  localtime_r(&t, &local);
  char twelve[32], twentyFour[32];
  snprintf(twelve, sizeof(twelve), "%02d:%02d %s", local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12, local.tm_min,
           local.tm_hour < 12 ? "AM" : "PM");
  snprintf(twentyFour, sizeof(twentyFour), "%02d h %02d min %02d s", local.tm_hour, local.tm_min, local.tm_sec);
  const std::string call = "Engine.GetFormattedTime(" + std::to_string(moment) + ")";
  SetLanguage(0);
  EXPECT_EQ(Global(call.c_str()), twelve);
  EXPECT_EQ(Global("Engine.FormatTimeDaysHoursMinutesSecondsTight(86401)"), "1 days 1 sec");
  // The switch takes effect without restarting the runtime: the same call now gives a 24-hour
  // text.
  SetLanguage(1);
  EXPECT_EQ(Global(call.c_str()), twentyFour);
  EXPECT_EQ(Global("Engine.FormatTimeDaysHoursMinutesSecondsTight(86401)"), "1 jours 1 s");
  EXPECT_EQ(Global("Engine.FormatTimeDaysHoursMinutesSecondsTight(3600)"), "LUA_MENU_HOURS")
      << "a key without translation stands for itself";
}

TEST_F(LuiTimeTest, TheCurrentDate) {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  const std::string expected = std::to_string(local.tm_mday) + " " + std::to_string(local.tm_mon + 1) + " " +
                               std::to_string(local.tm_year + 1900);
  // The function returns three values, so a wrapper joins them into the one result that Global
  // compares.
  EXPECT_EQ(Global("(function() local d, m, y = Engine.GetCurrentDayMonthYear() return d .. ' ' .. m .. ' ' .. y end)()"),
            expected);
  EXPECT_EQ(Global("Engine.GetCurrentYear()"), std::to_string(local.tm_year + 1900));
  // The values change from call to call, so just their types are checked.
  EXPECT_EQ(Global("type(Engine.GetCurrentFormattedDateTime())"), "string");
  EXPECT_EQ(Global("type(Engine.GetMilliseconds())"), "number");
}

TEST_F(LuiTimeTest, WrongArgumentsRaiseTheEmptyError) {
  const char* const refused[] = {
      "Engine.GetCurrentYear(1)",
      "Engine.GetCurrentDayMonthYear(nil)",
      "Engine.GetCurrentFormattedDateTime(0)",
      "Engine.GetFormattedDate()",
      "Engine.GetFormattedDate('soon')",
      "Engine.GetFormattedDateTime(0)",
      "Engine.GetFormattedDateTime(0, 1)",
      "Engine.FormatTimeDaysHoursMinutesTight(1, 2)",
  };
  // "(empty)" stands for an error raised with an empty message. The list covers surplus arguments,
  // an explicit nil counted as an argument, missing ones and wrong types.
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  // With a boolean as second argument the function refused above succeeds.
  EXPECT_EQ(Global("type(Engine.GetFormattedDateTime(0, true))"), "string");
}

}  // namespace
