// The Engine library's localization rows over English, French and German texts: keys with and
// without translations, parameters (translated first), key-binding groups named in the player's
// language, thousands separators by language, and player ids.

#include <map>
#include <string>

#include "client/cl_keys.h"
#include "core/config/cmd_action.h"
#include "core/config/localize.h"
#include "lui_test_support.h"

namespace {

using Texts = std::map<std::string, std::string>;

// French and German leave out some of these keys, such as MENU_TWICE and MENU_FIRE_AT, and Lookup
// does not fall back to English, so a case that uses one of them has to run with language 0.
const Texts kEnglish = {
    {"MENU_SCORE", "Score: &&1 of &&2"}, {"MENU_KILLS", "Kills"},        {"MENU_FIRE", "Press [{+attack}] to fire"},
    {"KEY_MOUSE1", "Mouse 1"},           {"KEY_OR", "or"},               {"KEY_UNBOUND", "Unbound"},
    {"MENU_ONE", "&&1"},                 {"MENU_SPACES", "  "},          {"MENU_FIRE_AT", "[{+attack}] at &&1"},
    {"MENU_FIRE_KEY", "[{+attack}]"},    {"MENU_TWICE", "&&1&&1"},       {"MENU_NAMED_TWICE", "[{+attack}]&&1&&1"},
};
const Texts kFrench = {
    {"MENU_SCORE", "Score : &&1 sur &&2"}, {"MENU_KILLS", "Victimes"}, {"MENU_FIRE", "[{+attack}] pour tirer"},
    {"KEY_MOUSE1", "Souris 1"},            {"KEY_OR", "ou"},           {"KEY_UNBOUND", "Non assign\xC3\xA9"},
    {"MENU_ONE", "&&1"},
};
const Texts kGerman = {
    {"MENU_SCORE", "Punkte: &&1 von &&2"}, {"MENU_KILLS", "Abschüsse"}, {"MENU_FIRE", "[{+attack}] zum Feuern"},
    {"KEY_MOUSE1", "Maus 1"},              {"KEY_OR", "oder"},          {"KEY_UNBOUND", "Nicht belegt"},
    {"MENU_ONE", "&&1"},
};

// The language is read on each call, so a changed setting shows in the next lookup. 1 is French, 2
// German and any other number English. nullptr means no translation; other results point into the
// constant tables and stay valid.
const char* Lookup(const char* key) {
  const int language = Loc_GetCurrentLanguage();
  const Texts& texts = language == 1 ? kFrench : language == 2 ? kGerman : kEnglish;
  const auto it = texts.find(key);
  return it == texts.end() ? nullptr : it->second.c_str();
}

// A text the rows return as localized.
std::string Marked(const std::string& text) { return "\x1F" + text + "\x1E"; }

class LuiLocalizeTest : public LuiTest {
 protected:
  // The texts are in place and the key bindings empty before Start, so no binding left by an
  // earlier test can get into the expected texts.
  void SetUp() override {
    LuiTest::SetUp();
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Lookup);
    CL_ClearAllBindings();
    AddStartFiles();
    Start(true);
  }
  void TearDown() override {
    CL_ClearAllBindings();
    Loc_SetTranslationSourceForTest(nullptr);
    LuiTest::TearDown();
  }
  static void SetLanguage(int language) { Dvar_SetIntByHash(LOC_DVAR_LANGUAGE, "loc_language", language); }
};

TEST_F(LuiLocalizeTest, KeysAreTranslatedWithTheirParametersInEachLanguage) {
  // A leading 0x1F, written \31 in Lua's decimal escapes, marks text as localized already: such a
  // parameter goes in as it is, where plain MENU_KILLS would become Kills, and such a first
  // argument gets no second pair of marks. The split literal keeps the hex escape from taking in
  // the "a" of "already".
  const struct {
    int language;
    const char* expression;
    std::string text;
  } cases[] = {
      {0, "Engine.Localize('MENU_SCORE', 5, 'MENU_KILLS')", Marked("Score: 5 of Kills")},
      {1, "Engine.Localize('MENU_SCORE', 5, 'MENU_KILLS')", Marked("Score : 5 sur Victimes")},
      {2, "Engine.Localize('@MENU_SCORE', '12', 'MENU_KILLS')", Marked("Punkte: 12 von Abschüsse")},
      {0, "Engine.Localize('MENU_SCORE', '\\31MENU_KILLS', 'NOT_A_KEY')", Marked("Score: \x1FMENU_KILLS of NOT_A_KEY")},
      {0, "Engine.Localize('MENU_MISSING', 'MENU_KILLS', 3)", Marked("MENU_MISSING")},
      {1, "Engine.Localize('@MENU_MISSING')", Marked("MENU_MISSING")},
      {0, "Engine.Localize('\\31already \\30shown')", "\x1F" "already \x1E" "shown"},
      {0, "Engine.Localize('MENU_ONE', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", Marked("1")},
      {0, "Engine.LocalizeLong('@MENU_KILLS')", "Kills"},
      {2, "Engine.LocalizeLong('MENU_MISSING')", "MENU_MISSING"},
      {0, "Engine.MarkLocalized('as is')", Marked("as is")},
  };
  for (const auto& c : cases) {
    SetLanguage(c.language);
    EXPECT_EQ(Global(c.expression), c.text) << c.expression;
  }
  SetLanguage(0);
  // Parameters past the row's 1,023 characters are cut there, before the key names are put in.
  EXPECT_EQ(Global("Engine.Localize('MENU_TWICE', string.rep('x', 600))"), Marked(std::string(1023, 'x')));
  // The group [{+attack}] is 11 characters long, so the cut at 1,023 leaves 1,012 of the x
  // characters. Naming the group first would have left 1,016, since Unbound has 7.
  EXPECT_EQ(Global("Engine.Localize('MENU_NAMED_TWICE', string.rep('x', 600))"),
            Marked("Unbound" + std::string(1012, 'x'))) << "named after the cut";
  EXPECT_EQ(Run("Engine.Localize('MENU_SCORE', 1, {})"), "Engine.Localize: expecting a string or number for argument 3");
  EXPECT_EQ(Run("Engine.Localize('MENU_MISSING', {})"), "") << "no translation: the parameters are not looked at";
  // Run gives "(empty)" for an error raised without text and "" for a call that succeeds.
  for (const char* refused : {"Engine.Localize()", "Engine.Localize({})", "Engine.MarkLocalized(5)",
                              "Engine.MarkLocalized()", "Engine.LocalizeLong()"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
}

TEST_F(LuiLocalizeTest, KeyBindingGroupsNameTheBoundKeysInThePlayersLanguage) {
  // The parameter MENU_FIRE_KEY is translated to [{+attack}] and put in, which makes "[{+attack}]
  // at [{+attack}]"; naming the groups after that turns both into Mouse 1.
  CL_SetKeyBinding(0, K_MOUSE1, Cmd_FindActionCommand("+attack"));
  // Named after the parameters: a group brought by a parameter is named too.
  EXPECT_EQ(Global("Engine.Localize('MENU_FIRE_AT', 'MENU_FIRE_KEY')"), Marked("Mouse 1 at Mouse 1"));
  SetLanguage(1);
  EXPECT_EQ(Global("Engine.Localize('MENU_FIRE')"), Marked("Souris 1 pour tirer"));
  // F is bound second but named first, so the joined names do not follow the order of binding.
  CL_SetKeyBinding(0, 'f', Cmd_FindActionCommand("+attack"));
  SetLanguage(2);
  EXPECT_EQ(Global("Engine.Localize('MENU_FIRE')"), Marked("F oder Maus 1 zum Feuern"))
      << "both keys, joined in the player's language";
  CL_ClearAllBindings();
  SetLanguage(0);
  EXPECT_EQ(Global("Engine.Localize('MENU_FIRE')"), Marked("Press Unbound to fire"));
  EXPECT_EQ(Global("Engine.Localize('MENU_FIRE_AT', 12)"), Marked("Unbound at 12"));
}

TEST_F(LuiLocalizeTest, ThousandsSeparatorsFollowTheLanguagesDecimalMark) {
  // Groups of three are counted leftwards from the decimal mark, and digits after it stay as they
  // are. The minus sign is no digit, so -123 gets no separator. French and German take the comma
  // as decimal mark and the point as separator.
  const struct {
    int language;
    const char* number;
    const char* text;
  } cases[] = {
      {0, "1234567", "1,234,567"}, {2, "1234567", "1.234.567"}, {0, "-1234", "-1,234"},
      {0, "1234.5", "1,234.5"},    {1, "1234,5", "1.234,5"},    {0, "123", "123"},
      {0, "-123", "-123"},         {0, "", ""},
  };
  for (const auto& c : cases) {
    SetLanguage(c.language);
    EXPECT_EQ(Global((std::string("Engine.InsertNumericDelimiters('") + c.number + "')").c_str()), c.text)
        << c.language << " " << c.number;
  }
  SetLanguage(0);
  // 96 digits take 127 characters with their separators; more would not fit and come back as given.
  const std::string digits96(96, '9');
  const std::string grouped = Global(("Engine.InsertNumericDelimiters('" + digits96 + "')").c_str());
  EXPECT_EQ(grouped.size(), 127u);
  EXPECT_EQ(grouped.substr(0, 8), "999,999,");
  // 97 digits form 33 groups with 32 separators, 129 characters in all, so the text comes back
  // ungrouped and not cut short.
  const std::string digits97(97, '9');
  EXPECT_EQ(Global(("Engine.InsertNumericDelimiters('" + digits97 + "')").c_str()), digits97);
}

TEST_F(LuiLocalizeTest, LanguageQuestionsAndPlayerIds) {
  // The first id has a bit set above the lower 32, so a conversion through a 32-bit number would
  // lose it. Counting with select('#', ...) tells a row that returns nothing from one that returns
  // nil.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Engine.PlatformXUIDToHexXUID('0000000100000002')", "100000002"},
      {"Engine.PlatformXUIDToHexXUID('00000000000000ab')", "ab"},
      {"Engine.PlatformXUIDToHexXUID('')", "0"},
      {"Engine.ShouldPromptForLanguage()", "false"},
      {"Engine.ShouldShowSubtitlesOption()", "true"},
      {"#Engine.GetSupportedLanguages()", "0"},
      {"Engine.IsLanguageChoiceAllowed()", "false"},
      {"select('#', Engine.SetLanguage(3))", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  EXPECT_EQ(Run("Engine.SetLanguage()"), "(empty)");
  EXPECT_EQ(Run("Engine.SetLanguage(1, 2)"), "(empty)");
}

}  // namespace
