// The platform's language: the platform client's game language when it reports one, else the
// system locale's; a name the language table lacks gives 0; the first answer is kept.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/platform/sys_language.h"

namespace {

TEST(SysLanguageTest, ALocaleTextNamesItsLanguageInEnglish) {
  const struct {
    const char* locale;
    const char* name;  // null: none
  } cases[] = {
      {"de_DE.UTF-8", "German"}, {"fr_CA", "French"},   {"pt_BR.UTF-8@euro", "Portuguese"},
      {"ru", "Russian"},         {"zh_TW.UTF-8", "Chinese"}, {"C", nullptr},
      {"POSIX", nullptr},        {"C.UTF-8", nullptr},  {"", nullptr},
      {"xx_XX", nullptr},        {"e", nullptr},        {"english", nullptr},
  };
  for (const auto& c : cases) {
    const char* name = Sys_LocaleLanguageName(c.locale);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.locale;
    } else {
      EXPECT_EQ(name, nullptr) << c.locale;
    }
  }
  EXPECT_EQ(Sys_LocaleLanguageName(nullptr), nullptr);
}

// The answer is cached for the process, so each case runs in a fresh one and exits with the index.
const char* s_platformName;
const char* PlatformName() { return s_platformName; }

[[noreturn]] void ExitWithLanguage(const char* platformName, const char* lcAll, const char* lang) {
  s_platformName = platformName;
  Sys_SetPlatformLanguageQuery(PlatformName);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  if (lcAll) setenv("LC_ALL", lcAll, 1);
  if (lang) setenv("LANG", lang, 1);
  const int first = Sys_GetPlatformLanguage();
  // Later changes are not seen: the first answer stays.
  s_platformName = "french";
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  exit(Sys_GetPlatformLanguage() == first ? first : 100);
}

TEST(SysLanguageTest, ThePlatformsLanguageComesBeforeTheLocalesAndIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* platformName;
    const char* lcAll;
    const char* lang;
    int index;
  } cases[] = {
      {"german", "fr_FR.UTF-8", nullptr, 2},     // the platform client's name first
      {"koreana", nullptr, nullptr, 15},         // a platform name that differs from the table
      {"brazilian", nullptr, nullptr, 7},
      {"klingon", "de_DE", nullptr, 0},          // a name the table lacks
      {"", "de_DE.UTF-8", "ru_RU", 2},           // no platform name: the locale, LC_ALL first
      {nullptr, nullptr, "ru_RU.UTF-8", 5},
      {nullptr, nullptr, "ja_JP.UTF-8", 0},      // "Japanese" is no row of the table
      {nullptr, "C", nullptr, 0},
      {nullptr, nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(ExitWithLanguage(c.platformName, c.lcAll, c.lang), ::testing::ExitedWithCode(c.index), "")
        << (c.platformName ? c.platformName : "(none)") << " / " << (c.lcAll ? c.lcAll : "") << " / "
        << (c.lang ? c.lang : "");
  }
}

}  // namespace
