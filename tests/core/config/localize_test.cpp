/*
 * Checks how the game picks its language and turns keys and composite messages into text.
 * LocalizeTest resets the global language state and answers lookups from an in-memory map,
 * LocalizeZonesTest adds a scratch install folder on disk, and LocalizeAssetTest takes its
 * translations from registered assets. A test normally calls Register first, because the getters
 * and the on/off switch work through the registered variables. In the zone tests the files are
 * installed before the scan or Loc_InitLanguage looks for them. The remaining tests cover result
 * buffers, parameters, blinking glyphs, character decoding and number formatting.
 */
#include "core/config/localize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "config_test_fixture.h"
#include "database/db_assettypes.h"
#include "database/db_test_support.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The lookup is handed over as a plain function pointer and can't carry state, so the map is
// shared by the whole program and SetUp has to empty it.
std::map<std::string, std::string>& Translations() {
  static std::map<std::string, std::string> table;
  return table;
}

// Null means that the key has no translation, while an empty string is a translation to nothing.
// The pointer leads into the map and stays good until that entry is changed or removed.
const char* LookupTranslation(const char* key) {
  auto found = Translations().find(key);
  return found == Translations().end() ? nullptr : found->second.c_str();
}

class LocalizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Loc_ResetForTest();
    Translations().clear();
    Loc_SetTranslationSourceForTest(LookupTranslation);
  }
  // The translation source, zone root and clock are global hooks. Left in place, they would reach
  // into later tests, and the zone root would point at the text of a destroyed fixture.
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    Loc_SetZoneRootForTest(nullptr);
    Sys_SetTimeSourceForTest(nullptr, 0);
    Dvar_Shutdown();
  }
  // The start language comes first because registration takes the variable's initial value from
  // it.
  static void Register(int startLanguage) {
    Loc_SetStartLanguage(startLanguage);
    Loc_RegisterDvars();
  }
  // Needs Register first, since the variable is found by its hash.
  static void SetLocalizationOn(bool on) {
    Dvar_SetBool(Dvar_FindByHash(LOC_DVAR_ENABLED), on);
  }
};

TEST_F(LocalizeTest, LanguageTableRows) {
  struct Row {
    const char* name;
    const char* code;
    const char* locale;
  };
  // The position in this list is the language number stored in the variable, so a moved row
  // changes what a stored number means.
  const Row rows[LOC_LANGUAGE_COUNT] = {
      {"english", "eng", "en-US"},          {"french", "fra", "fr"},
      {"german", "deu", "de"},              {"italian", "ita", "it"},
      {"spanish", "spa", "es"},             {"russian", "rus", "ru"},
      {"polish", "pol", "pl"},              {"portuguese", "por", "pt-BR"},
      {"japanese_full", "jpf", "ja"},       {"japanese_partial", "jpp", "ja"},
      {"traditional_chinese", "tch", "zh-Hant"}, {"simplified_chinese", "sch", "zh-Hans"},
      {"arabic", "ara", "ar"},              {"czech", "cze", "cs"},
      {"spanishna", "sna", "es-MX"},        {"korean", "kor", "ko"},
      {"english_safe", "ens", "en-US"},
  };
  Register(0);
  for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
    // The language is changed through the variable alone, without registering again, so the
    // getters must read its current value.
    Dvar_SetInt(Dvar_FindByHash(LOC_DVAR_LANGUAGE), i);
    EXPECT_EQ(Loc_GetCurrentLanguage(), i);
    EXPECT_STREQ(Loc_GetCurrentLanguageName(), rows[i].name) << i;
    EXPECT_STREQ(Loc_GetCurrentLanguageCode(), rows[i].code) << i;
    EXPECT_STREQ(Loc_GetCurrentLocale(), rows[i].locale) << i;
    EXPECT_STREQ(Loc_GetLanguageName(i), rows[i].name) << i;
  }
  // 17 is one past the last row; numbers outside the table on either side read row 0.
  EXPECT_STREQ(Loc_GetLanguageName(17), "english");
  EXPECT_STREQ(Loc_GetLanguageName(-1), "english");
}

TEST_F(LocalizeTest, AValueAbove16ReadsRowZero) {
  // The variable's own domain stops at 16; one registered wider first shows the getters' guard.
  Dvar_RegisterInt(LOC_DVAR_LANGUAGE, "", 17, 0, 100, 0);
  EXPECT_STREQ(Loc_GetCurrentLanguageName(), "english");
  EXPECT_STREQ(Loc_GetCurrentLanguageCode(), "eng");
  EXPECT_STREQ(Loc_GetCurrentLocale(), "en-US");
}

TEST_F(LocalizeTest, LanguagesFromTableAndPlatformNames) {
  // The two lookups share some names but not their meaning: the platform's "arabic" gives 16, the
  // english_safe row, while the table's own "arabic" gives 12. "koreana" is known only as a
  // platform name. Both lookups ignore case.
  struct Case {
    const char* name;
    bool platform;
    bool found;
    int index;
  };
  const Case cases[] = {
      {"english", false, true, 0},       {"FRENCH", false, true, 1},
      {"English_Safe", false, true, 16}, {"klingon", false, false, 0},
      {"", false, false, 0},             {"koreana", false, false, 0},
      {"koreana", true, true, 15},       {"arabic", true, true, 16},
      {"arabic", false, true, 12},       {"brazilian", true, true, 7},
      {"japanese", true, true, 9},       {"schinese", true, true, 11},
      {"TCHINESE", true, true, 10},      {"german", true, true, 2},
      {"klingon", true, false, 0},
  };
  for (const Case& c : cases) {
    // -5 is no language number, so an expected 0 after a failed lookup proves that the function
    // wrote it.
    int index = -5;
    bool found = c.platform ? Loc_LanguageFromPlatformName(c.name, &index)
                            : Loc_LanguageFromName(c.name, &index);
    EXPECT_EQ(found, c.found) << c.name << " platform " << c.platform;
    EXPECT_EQ(index, c.index) << c.name << " platform " << c.platform;
  }
}

TEST_F(LocalizeTest, RegistrationSetsTheVariablesAndTheFlags) {
  for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
    // Removing the variable first lets the next registration start from language i instead of
    // meeting the one from the previous round.
    Dvar_Shutdown();
    Register(i);
    bool asian = i == 8 || i == 9 || i == 10 || i == 11 || i == 15;
    EXPECT_EQ(Loc_GetCurrentLanguage(), i);
    EXPECT_EQ(Loc_IsAsianLanguage(), asian) << i;
    EXPECT_EQ(Loc_IsRightToLeft(), i == 12) << i;
  }
  const Dvar* language = Dvar_FindByHash(LOC_DVAR_LANGUAGE);
  ASSERT_NE(language, nullptr);
  // The mask covers two flag bits. Comparing with the full mask demands both, where a test for
  // nonzero would accept one.
  EXPECT_EQ(language->flags & 0x6000u, 0x6000u);
  EXPECT_EQ(language->domain.integer.min, 0);
  EXPECT_EQ(language->domain.integer.max, 16);
  EXPECT_TRUE(Dvar_GetBoolByHash(LOC_DVAR_ENABLED));
  EXPECT_NE(Dvar_FindByHash(LOC_DVAR_LOW_VIOLENCE), nullptr);
  // Without a platform client the game language is not arabic.
  ASSERT_NE(Dvar_FindByHash(LOC_DVAR_ARABIC_GAME), nullptr);
  EXPECT_FALSE(Dvar_GetBoolByHash(LOC_DVAR_ARABIC_GAME));
  EXPECT_FALSE(Loc_ShouldPromptForLanguage());
  EXPECT_TRUE(Loc_ShouldShowSubtitlesOption());
}

// Install folders with localized code zones.
class LocalizeZonesTest : public LocalizeTest {
 protected:
  void SetUp() override {
    LocalizeTest::SetUp();
    root_ = TestScratchDir("q7_localize_");
    fs::remove_all(root_);
    fs::create_directories(root_);
    savedCwd_ = fs::current_path();
    // Loc_InitLanguage picks its base folders by whether the current directory has a zone folder,
    // so the test has to run from inside the scratch root.
    fs::current_path(root_);
    // Kept in a member because the pointer passed on the next line has to stay valid until
    // TearDown clears it.
    rootText_ = root_.string();
    Loc_SetZoneRootForTest(rootText_.c_str());
  }
  void TearDown() override {
    // The order matters: the process must leave the folder before it is deleted, since some
    // systems refuse to remove the current directory and others leave the process without a valid
    // one.
    fs::current_path(savedCwd_);
    fs::remove_all(root_);
    LocalizeTest::TearDown();
  }
  // With a zone folder the code zone lies in zone/<language>/, else in <language>/.
  void Install(const std::string& language, const std::string& code, bool zoneFolder = true) {
    fs::path folder = zoneFolder ? root_ / "zone" / language : root_ / language;
    fs::create_directories(folder);
    // The one-byte content is no real zone; the file only has to exist under the right name. The
    // temporary stream closes at the end of the statement, so the file is complete before a scan
    // looks for it.
    std::ofstream(folder / (code + "_code_post_gfx_mp.ff")) << "x";
  }
  std::vector<int> Available() {
    std::vector<int> list;
    for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
      if (Loc_IsLanguageAvailable(i)) list.push_back(i);
    }
    return list;
  }
  fs::path root_;
  fs::path savedCwd_;
  std::string rootText_;
};

TEST_F(LocalizeZonesTest, AvailabilityFollowsTheInstalledCodeZones) {
  Install("french", "fra");
  Install("english_safe", "ens");
  // A zone of the wrong code in a language's folder does not make it available.
  Install("german", "fra");
  Register(1);
  Loc_ScanAvailableLanguages();
  EXPECT_EQ(Available(), (std::vector<int>{1, 16}));
  EXPECT_EQ(Loc_CountAvailableLanguages(), 2);
  EXPECT_EQ(Loc_GetCurrentLanguage(), 1) << "the scan restores the language";
  // One of the installed languages must be arabic for the choice to be offered; two other
  // languages are not enough.
  EXPECT_FALSE(Loc_IsLanguageChoiceAllowed()) << "arabic is not installed";
}

TEST_F(LocalizeZonesTest, StartLanguageInstalledStays) {
  Install("german", "deu");
  Install("english", "eng");
  // Filled beforehand so that the empty text expected below shows that Loc_InitLanguage cleared
  // it.
  Sys_SetBaseFolder(LOC_CLEARED_BASE_FOLDER, "leftover");
  Register(2);
  Loc_InitLanguage();
  EXPECT_EQ(Loc_GetCurrentLanguage(), 2);
  EXPECT_STREQ(Sys_GetBaseFolder(1), "zone/german/");
  EXPECT_STREQ(Sys_GetBaseFolder(3), "raw/german/video/");
  EXPECT_STREQ(Sys_GetBaseFolder(LOC_CLEARED_BASE_FOLDER), "");
  EXPECT_EQ(Available(), (std::vector<int>{0, 2}));
}

TEST_F(LocalizeZonesTest, MissingStartLanguageFallsBackToTheFirstInstalled) {
  Install("polish", "pol");
  Install("korean", "kor");
  Register(0);
  Loc_InitLanguage();
  // English (0) is not installed, so the lowest installed number wins: 6 before 15. The start
  // language moves along with it.
  EXPECT_EQ(Loc_GetCurrentLanguage(), 6);
  EXPECT_EQ(Loc_GetStartLanguage(), 6);
  EXPECT_STREQ(Sys_GetBaseFolder(1), "zone/polish/");
  // Korean is installed too and would give true, so the flag has to follow the chosen language and
  // not the list of installed ones.
  EXPECT_FALSE(Loc_IsAsianLanguage());
  EXPECT_EQ(Available(), (std::vector<int>{6, 15}));
}

TEST_F(LocalizeZonesTest, SpanishFallsBackToLatinAmericanSpanish) {
  Install("spanishna", "sna");
  Install("english", "eng");
  Register(4);
  Loc_InitLanguage();
  // English has the lower number and is installed, so the general rule would give 0. Start
  // language 4 tries 14 before that rule applies.
  EXPECT_EQ(Loc_GetCurrentLanguage(), 14);
  EXPECT_STREQ(Sys_GetBaseFolder(1), "zone/spanishna/");
}

TEST_F(LocalizeZonesTest, NothingInstalledGivesEnglish) {
  Register(12);
  Loc_InitLanguage();
  EXPECT_EQ(Loc_GetCurrentLanguage(), 0);
  EXPECT_EQ(Loc_GetStartLanguage(), 0);
  // Language 12 had set this flag at registration, so the fallback to English must work the flags
  // out again.
  EXPECT_FALSE(Loc_IsRightToLeft());
  EXPECT_FALSE(Loc_IsAsianLanguage());
  EXPECT_EQ(Loc_CountAvailableLanguages(), 0);
  EXPECT_STREQ(Sys_GetBaseFolder(1), "english/") << "no zone folder in the current directory";
}

TEST_F(LocalizeZonesTest, ArabicWithAnotherLanguageAllowsTheChoice) {
  // Passing false puts the code zones straight into arabic/ and english/. No zone folder exists
  // then, and the base folder below loses its "zone/" part.
  Install("arabic", "ara", false);
  Install("english", "eng", false);
  Register(12);
  Loc_InitLanguage();
  EXPECT_EQ(Loc_GetCurrentLanguage(), 12);
  EXPECT_TRUE(Loc_IsRightToLeft());
  EXPECT_TRUE(Loc_IsLanguageChoiceAllowed());
  EXPECT_STREQ(Sys_GetBaseFolder(1), "arabic/");
}

TEST_F(LocalizeTest, TranslationOfKeys) {
  Register(0);
  Translations()["MENU_PLAY"] = "Play";
  EXPECT_STREQ(Loc_Translate("MENU_PLAY"), "Play");
  // Only Loc_Translate reports a missing key with null; the two copying forms below hand back the
  // key itself. Empty and one-character keys never count as missing.
  EXPECT_EQ(Loc_Translate("MENU_MISSING"), nullptr);
  EXPECT_STREQ(Loc_Translate(""), "");
  EXPECT_STREQ(Loc_Translate("a"), "a");
  EXPECT_STREQ(Loc_Translate("\xA9"), "\xC2\x29") << "glyph entry 0xA9 & 127";
  EXPECT_STREQ(Loc_Translate("\x80"), "\xC2") << "entry 0 is 0xC2 alone";

  EXPECT_STREQ(Loc_TranslateWithCopy("MENU_PLAY"), "Play");
  EXPECT_STREQ(Loc_TranslateWithCopy("MENU_MISSING"), "MENU_MISSING");
  EXPECT_STREQ(Loc_TranslateOrCopy("MENU_PLAY"), "Play");
  EXPECT_STREQ(Loc_TranslateOrCopy("\x1fMENU_PLAY"), "MENU_PLAY") << "0x1F: literal";
  EXPECT_STREQ(Loc_TranslateOrCopy("MENU_MISSING"), "MENU_MISSING");

  std::string longKey(3000, 'K');
  // 3000 characters are cut to 1023, which with the terminator makes 1024 bytes. The leading 0x1F
  // below is not counted, because it is removed first.
  EXPECT_EQ(std::string(Loc_TranslateWithCopy(longKey.c_str())), std::string(1023, 'K'));
  EXPECT_EQ(std::string(Loc_TranslateOrCopy(("\x1f" + longKey).c_str())), std::string(1023, 'K'));

  // With localization off the key comes back even though a translation exists, and the glyph
  // entries are skipped too.
  SetLocalizationOn(false);
  EXPECT_STREQ(Loc_Translate("MENU_PLAY"), "MENU_PLAY");
  EXPECT_STREQ(Loc_Translate("\xA9"), "\xA9");
}

TEST_F(LocalizeTest, CompositeMessages) {
  Register(0);
  Translations()["KEY_TWO"] = "first &&1 then &&2";
  Translations()["KEY_SWAP"] = "&&2 before &&1";
  Translations()["KEY_ONE"] = "[&&1]";
  Translations()["KEY_SECOND"] = "[&&2]";
  Translations()["KEY_VALUE"] = "v=&&1";
  Translations()["HELLO"] = "Bonjour";
  Translations()["WORLD"] = " monde";
  // A message starts with a key; 0x1F begins a literal part and 0x1E another key. A literal fills
  // the lowest pending marker, so "a" then "b" turn "&&2 before &&1" into "b before a". After
  // 0x16, "&&1" within a parameter comes out as "%&1" and is not taken for a marker. Mode 1 gives
  // null when a key has no translation, but literals are exempt. Some strings are split because a
  // hex escape swallows following hex digits: "\x1falpha" would not begin with 0x1F.
  struct Case {
    const char* text;
    int mode;
    const char* expected;  // null: the message gives null
  };
  const Case cases[] = {
      {"KEY_TWO\x1f" "alpha\x1f" "beta", 0, "first alpha then beta"},
      {"KEY_SWAP\x1f" "a\x1f" "b", 0, "b before a"},
      {"KEY_ONE\x1f" "a\x1f" "b", 0, "[a]b"},  // no marker pending: b is appended
      {"KEY_SECOND\x1f" "a\x1f" "b", 0, "[b]"},  // no marker 1 for a: dropped
      {"KEY_VALUE\x1f\x16x&&1y", 0, "v=x%&1y"},
      {"HELLO\x1eWORLD", 0, "Bonjour monde"},
      {"\x1fHELLO", 0, "HELLO"},
      {"\x1fHELLO\x1eWORLD", 0, "HELLO monde"},
      {"MISSING_KEY", 0, "MISSING_KEY"},
      {"MISSING_KEY", 1, nullptr},
      {"HELLO\x1eMISSING", 1, nullptr},
      {"\x1fMISSING", 1, "MISSING"},
      {"KEY_ONE\x1f\x16" "7", 0, "[7]"},
      {"\xA9", 0, "\xC2\x29"},
      {"", 0, ""},
      {"\x1e\x1f\x16", 0, ""},
  };
  for (const Case& c : cases) {
    const char* result = Loc_LocalizeTextMessage(c.text, "test", c.mode);
    if (!c.expected) {
      EXPECT_EQ(result, nullptr) << c.text;
    } else {
      ASSERT_NE(result, nullptr) << c.text;
      EXPECT_STREQ(result, c.expected) << c.text;
    }
  }
}

TEST_F(LocalizeTest, CompositeMessagesWithLocalizationOffKeepTheKeys) {
  Register(0);
  Translations()["HELLO"] = "Bonjour";
  SetLocalizationOn(false);
  // Mode 1 would give null for a missing translation, but with localization off no key is looked
  // up and so none counts as missing.
  EXPECT_STREQ(Loc_LocalizeTextMessage("HELLO", "test", 1), "HELLO");
  EXPECT_STREQ(UI_SafeLocalizeTextMessage("HELLO"), "HELLO");
}

TEST_F(LocalizeTest, ResultBuffersRotateThroughTen) {
  Register(0);
  std::vector<const char*> results;
  // One call more than there are buffers, so the last result lands in the first buffer. A returned
  // pointer keeps its text for the next nine calls only; results[0] now reads "text10".
  for (int i = 0; i < LOC_RESULT_BUFFER_COUNT + 1; i++) {
    std::string text = "\x1ftext" + std::to_string(i);
    results.push_back(Loc_LocalizeTextMessage(text.c_str(), "test", 0));
  }
  for (int i = 1; i < LOC_RESULT_BUFFER_COUNT; i++) EXPECT_NE(results[i], results[0]);
  EXPECT_EQ(results[LOC_RESULT_BUFFER_COUNT], results[0]);
  EXPECT_STREQ(results[1], "text1");
  EXPECT_STREQ(results[LOC_RESULT_BUFFER_COUNT], "text10");
}

TEST_F(LocalizeTest, LongMessagesAreCutAt1023) {
  Register(0);
  std::string big(700, 'x');
  Translations()["KEY_ONE"] = "[&&1]" + big;
  std::string text = "\x1f" + big + "\x1f" + big;
  EXPECT_EQ(std::string(Loc_LocalizeTextMessage(text.c_str(), "test", 0)), std::string(1023, 'x'));
  std::string withParam = "KEY_ONE\x1f" + big;
  // The full text has 1 + 700 + 1 + 700 = 1402 characters. The cut falls in the second run, after
  // 321 of its characters, so the marker is filled before the limit is reached.
  std::string expected = ("[" + big + "]" + big).substr(0, 1023);
  EXPECT_EQ(std::string(Loc_LocalizeTextMessage(withParam.c_str(), "test", 0)), expected);
}

TEST_F(LocalizeTest, ParameterSubstitution) {
  Register(0);
  struct Case {
    const char* text;
    int count;
    int size;
    const char* expected;
  };
  // The size includes the terminator, and the result is the length actually written. "&&2&&1" in 5
  // bytes gives "twoo": the cut may fall inside a parameter.
  const Case cases[] = {
      {"&&1 and &&2", 2, 64, "one and two"},
      {"a&&7b", 2, 64, "ab"},       // beyond the count: removed
      {"a&&0b", 2, 64, "ab"},       // digit 0 names no parameter
      {"a&&xb&", 2, 64, "a&&xb&"},  // not a marker
      {"plain text", 2, 6, "plain"},
      {"&&2&&1", 2, 5, "twoo"},
      {"&&1", 0, 64, ""},
  };
  LocParams params = {2, {"one", "two"}};
  for (const Case& c : cases) {
    // Both texts stay in place and only the count changes, so with count 0 even "&&1" is removed
    // although its text is there.
    params.count = c.count;
    char out[64];
    EXPECT_EQ(Loc_SubstituteParams(c.text, &params, out, c.size), static_cast<int>(strlen(c.expected))) << c.text;
    EXPECT_STREQ(out, c.expected) << c.text;
  }

  EXPECT_STREQ(Loc_FormatWithInt("score &&1", -42), "score -42");
  EXPECT_STREQ(Loc_FormatWithString("hi &&1!", "you"), "hi you!");
  const int values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A marker takes a single digit, so of ten values only the first nine can be named. In the next
  // line the count is 2, so "&&3" vanishes and only the bar and the 2 remain.
  EXPECT_STREQ(Loc_FormatWithInts("&&9&&1", 10, values), "91");
  EXPECT_STREQ(Loc_FormatWithInts("&&3|&&2", 2, values), "|2");
}

uint64_t s_fakeCounter = 0;
uint64_t ReadFakeCounter() { return s_fakeCounter; }

TEST_F(LocalizeTest, ButtonGlyphsBlinkInTheLastPartOfEachSecond) {
  // One counter tick per millisecond; the first read fixes the base at 0.
  s_fakeCounter = 0;
  Sys_SetTimeSourceForTest(ReadFakeCounter, 0.001);
  ASSERT_EQ(Sys_GetTimeMs(), 0u);
  struct Case {
    uint64_t ms;
    bool blinks;
  };
  // The glyphs change when the milliseconds within the second are above 800: 1850 leaves 850 and
  // blinks, 1500 leaves 500 and does not, and 800 itself is still outside.
  const Case cases[] = {{1850, true}, {1500, false}, {800, false}, {801, true}, {999, true}};
  for (const Case& c : cases) {
    s_fakeCounter = c.ms;
    // An array and not a pointer to a literal, because the text is changed in place: 0x10 becomes
    // 0x18 and 0x11 becomes 0x19.
    char text[] = "\x10 a \x11";
    Loc_BlinkGlyphs(text, sizeof(text));
    EXPECT_STREQ(text, c.blinks ? "\x18 a \x19" : "\x10 a \x11") << c.ms;
  }
  s_fakeCounter = 1850;
  char shortRun[] = "\x10\x10";
  // The length of 1 limits the change to the first glyph, even though the string goes on.
  Loc_BlinkGlyphs(shortRun, 1);
  EXPECT_STREQ(shortRun, "\x18\x10");
  LocParams params = {1, {"\x10"}};
  char out[16];
  // Substitution blinks the finished text as well: 0x18 comes from the parameter and 0x19 from the
  // surrounding text. The counter still stands at 1850.
  Loc_SubstituteParams("&&1\x11", &params, out, sizeof(out));
  EXPECT_STREQ(out, "\x18\x19");
}

TEST_F(LocalizeTest, Characters) {
  int length = 0;
  EXPECT_EQ(Loc_DecodeChar("A", &length), 'A');
  EXPECT_EQ(length, 1);
  // An invalid byte gives character 0 but still length 1, so a loop that advances by the length
  // moves on.
  EXPECT_EQ(Loc_DecodeChar("\xFF", &length), 0);
  EXPECT_EQ(length, 1);
  const char* text = "ab";
  EXPECT_EQ(Loc_ReadChar(&text), 'a');
  EXPECT_STREQ(text, "b");

  struct Case {
    const char* text;
    int count;
  };
  // "^1" and "^2" take no space and line ends are not counted, so the first text leaves the 8
  // characters of "Hi there". A lone "^" does count, and null counts as empty.
  const Case cases[] = {
      {"^1Hi^2 there\n", 8}, {"a\r\nb", 2}, {"^;x^<", 3}, {"^", 1}, {"", 0}, {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Loc_CountPrintableChars(c.text), c.count) << c.text;
}

TEST_F(LocalizeTest, ThousandsSeparators) {
  struct Case {
    int language;
    const char* number;
    int size;
    const char* expected;
  };
  // The language decides both signs. English and korean group with a comma and end the whole part
  // at a point; french, german and czech do the reverse. Only digits before the decimal sign are
  // grouped, and a minus sign is not counted as a digit. With size 6, "1,234,567" is cut to the 5
  // characters "1,234".
  const Case cases[] = {
      {0, "1234567.5", 32, "1,234,567.5"}, {1, "1234567,5", 32, "1.234.567,5"},
      {0, "-123456", 32, "-123,456"},      {0, "123", 32, "123"},
      {0, "1000", 32, "1,000"},            {2, "1000000", 32, "1.000.000"},
      {13, "12345,678", 32, "12.345,678"}, {15, "12345.678", 32, "12,345.678"},
      {0, "1234567", 6, "1,234"},          {0, "", 32, ""},
  };
  Register(0);
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(LOC_DVAR_LANGUAGE), c.language);
    char out[32];
    Loc_FormatThousands(c.number, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.language << " " << c.number;
  }
  // With its 99 separators this number would need 399 characters and fit into out, so the cut at
  // 127 comes from the work buffer and not from the size passed in.
  std::string huge(300, '1');
  char out[512];
  Loc_FormatThousands(huge.c_str(), out, sizeof(out));
  EXPECT_EQ(strlen(out), 127u) << "the work buffer holds 127 characters";
}

// Translations from the localize assets of the loaded zones: an asset whose text is empty
// translates its key to nothing; only a key without an asset has no translation.
class LocalizeAssetTest : public DatabaseTest {
 protected:
  // No lookup function is installed here, so translations come from the assets. The zone begins
  // last, ready to receive the assets the tests register.
  void SetUp() override {
    DatabaseTest::SetUp();
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Loc_ResetForTest();
    Loc_SetStartLanguage(0);
    Loc_RegisterDvars();
    BeginZone(1, "loc_zone", 0);
  }
  void TearDown() override {
    Dvar_Shutdown();
    DatabaseTest::TearDown();
  }
  // The asset's first field is the text pointer. The pointer is stored, not the characters, so the
  // text must outlive the lookups; the tests pass literals.
  static void AddTranslation(const char* key, const char* text) {
    XAssetHeader header = TestRegister(ASSET_TYPE_LOCALIZE, KeepName(key));
    *static_cast<const char**>(header) = text;
  }
};

TEST_F(LocalizeAssetTest, EmptyTranslationIsShownAsNothing) {
  AddTranslation("MENU_PLAY", "Play");
  AddTranslation("MENU_BLANK", "");
  EXPECT_STREQ(Loc_Translate("MENU_PLAY"), "Play");
  // Null and the empty text mean different things here: a blank translation must not be treated
  // like a missing key.
  ASSERT_NE(Loc_Translate("MENU_BLANK"), nullptr);
  EXPECT_STREQ(Loc_Translate("MENU_BLANK"), "");
  EXPECT_EQ(Loc_Translate("MENU_NONE"), nullptr);
  EXPECT_STREQ(Loc_TranslateWithCopy("MENU_BLANK"), "");
  EXPECT_STREQ(Loc_TranslateOrCopy("MENU_BLANK"), "");
  EXPECT_STREQ(Loc_TranslateWithCopy("MENU_NONE"), "MENU_NONE");
  // In a composite message too, mode 1 (null for a key without translation) included.
  const char* message = Loc_LocalizeTextMessage("MENU_BLANK", "", 1);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "");
  // "x ", nothing and " y" join to "x  y", with both spaces kept. The blank key must neither show
  // its name nor end the message.
  EXPECT_STREQ(Loc_LocalizeTextMessage("\x1f" "x \x1e" "MENU_BLANK" "\x1f" " y", "", 0), "x  y");
  EXPECT_EQ(Loc_LocalizeTextMessage("MENU_NONE", "", 1), nullptr);
}

}  // namespace
