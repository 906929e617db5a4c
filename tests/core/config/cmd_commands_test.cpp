/*
 * Runs console lines that create, change, reset, copy and toggle dvars, then checks the resulting
 * text and flags. A line goes through Exec, and Text reads the dvar back, giving "<absent>" when
 * there is none. What seta does depends on the startup restriction, a global switch that a test
 * turns on only around its startup lines. Dvars and commands are reset before each test and
 * removed after it.
 */
#include "core/config/cmd_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "config_test_fixture.h"

namespace {

constexpr uint32_t HASH_UI_MOUSE_PITCH = 0xDB9118C7;

class DvarCommandsTest : public ConfigCommandTest {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    ConfigTest_ResetCommandsAndDvars();
  }
  void TearDown() override {
    // Switched off here as well, so that a test ending early can't leave the restriction on for
    // the next one.
    Dvar_SetStartupRestriction(false);
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
  }

  static uint32_t Flags(const char* name) {
    const Dvar* dvar = Dvar_FindByName(name);
    // A missing dvar gives all bits set, since 0 is a valid result for a dvar registered without
    // flags.
    return dvar ? dvar->flags : 0xFFFFFFFFu;
  }
};

TEST_F(DvarCommandsTest, SetCreatesAndChanges) {
  struct Case {
    const char* line;
    const char* name;
    const char* text;
  };
  // Words are joined by single spaces, and quotes are removed while the semicolon inside them
  // stays. A dvar can also be addressed by its hash. A name with a dot, or one without a value,
  // creates nothing.
  const Case cases[] = {
      {"set probe_s hello   world", "probe_s", "hello world"},
      {"set probe_q \"quoted; text\"", "probe_q", "quoted; text"},
      {"set 0xCE3A6324 bob", "name", "bob"},
      {"set a.b 1", "a.b", "<absent>"},
      {"set lonely", "lonely", "<absent>"},
      {"set", "set", "<absent>"},
  };
  for (const Case& c : cases) {
    Exec(c.line);
    EXPECT_EQ(Text(c.name), c.text) << c.line;
  }
  EXPECT_EQ(Flags("probe_s"), DVAR_EXTERNAL);

  Dvar_RegisterInt(Dvar_HashName("probe_i"), "", 3, 0, 10, 0);
  Exec("set probe_i 7");
  EXPECT_EQ(Text("probe_i"), "7");
}

TEST_F(DvarCommandsTest, SetaOutsideStartupIsSet) {
  Exec("seta probe_a 42");
  EXPECT_EQ(Text("probe_a"), "42");
  // Outside startup seta doesn't add DVAR_ARCHIVE, neither to a new dvar nor to a registered one.
  EXPECT_EQ(Flags("probe_a"), DVAR_EXTERNAL);
  Dvar_RegisterInt(Dvar_HashName("probe_plain"), "", 1, 0, 10, 0);
  Exec("seta probe_plain 5");
  EXPECT_EQ(Text("probe_plain"), "5");
  EXPECT_EQ(Flags("probe_plain"), 0u);
}

TEST_F(DvarCommandsTest, SetaDuringStartup) {
  Dvar_RegisterInt(Dvar_HashName("probe_plain"), "", 1, 0, 10, 0);
  Dvar_RegisterInt(Dvar_HashName("probe_kept"), "", 1, 0, 10, DVAR_ARCHIVE);
  // Both are created before the restriction starts, so they exist with DVAR_EXTERNAL but without
  // DVAR_ARCHIVE.
  Exec("set probe_extern old");
  Exec("set ui_mousePitch 0");

  Dvar_SetStartupRestriction(true);
  Exec("seta probe_plain 5");
  Exec("seta probe_kept 6");
  Exec("seta probe_extern new");
  Exec("seta ui_mousePitch 1");
  Exec("seta probe_new 9");
  Exec("seta probe_short");
  Dvar_SetStartupRestriction(false);

  // During startup seta changes an existing dvar if it is archived: probe_kept goes from 1 to 6,
  // while probe_plain and probe_extern keep their values. ui_mousePitch is the exception: it isn't
  // archived, yet takes the 1 and gains the flag. An unknown name is created as external and
  // archived, but not without a value.
  EXPECT_EQ(Text("probe_plain"), "1");
  EXPECT_EQ(Flags("probe_plain"), 0u);
  EXPECT_EQ(Text("probe_kept"), "6");
  EXPECT_EQ(Text("probe_extern"), "old");
  EXPECT_EQ(Flags("probe_extern"), DVAR_EXTERNAL);
  const Dvar* pitch = Dvar_FindByHash(HASH_UI_MOUSE_PITCH);
  ASSERT_NE(pitch, nullptr);
  EXPECT_STREQ(Dvar_GetCurrentText(pitch), "1");
  EXPECT_EQ(pitch->flags, DVAR_EXTERNAL | DVAR_ARCHIVE);
  EXPECT_EQ(Text("probe_new"), "9");
  EXPECT_EQ(Flags("probe_new"), DVAR_EXTERNAL | DVAR_ARCHIVE);
  EXPECT_EQ(Text("probe_short"), "<absent>");
}

TEST_F(DvarCommandsTest, StartupSetaThenUnarchivedRegistrationTakesTheRegisteredFlags) {
  Dvar_SetStartupRestriction(true);
  Exec("seta probe_late 8");
  Dvar_SetStartupRestriction(false);
  // Registration replaces what the startup line left: both earlier flags go, and the value is the
  // registered default 4 instead of 8.
  const Dvar* dvar = Dvar_RegisterInt(Dvar_HashName("probe_late"), "", 4, 0, 10, DVAR_LATCH);
  EXPECT_EQ(dvar->flags, DVAR_LATCH);
  EXPECT_EQ(dvar->current.integer, 4);
}

TEST_F(DvarCommandsTest, ResetAndSetFromDvar) {
  Dvar_RegisterInt(Dvar_HashName("probe_i"), "", 3, 0, 10, 0);
  Exec("set probe_i 7");
  // An extra argument makes reset do nothing, so 7 stays; the exact form brings back the default
  // 3.
  Exec("reset probe_i extra");
  EXPECT_EQ(Text("probe_i"), "7");
  Exec("reset probe_i");
  EXPECT_EQ(Text("probe_i"), "3");
  Exec("reset probe_absent");
  EXPECT_EQ(Text("probe_absent"), "<absent>");

  Exec("set probe_i 9");
  Exec("setfromdvar probe_copy probe_i");
  EXPECT_EQ(Text("probe_copy"), "9");
  EXPECT_EQ(Flags("probe_copy"), DVAR_EXTERNAL);
  // An absent source creates no target, and a call without a source leaves the target as it was.
  Exec("setfromdvar probe_none probe_absent");
  EXPECT_EQ(Text("probe_none"), "<absent>");
  Exec("setfromdvar probe_copy");
  EXPECT_EQ(Text("probe_copy"), "9");
}

TEST_F(DvarCommandsTest, ToggleWithoutValues) {
  static const char* const levels[] = {"low", "mid", "high", nullptr};
  Dvar_RegisterBool(Dvar_HashName("t_bool"), "", false, 0);
  Dvar_RegisterFloat(Dvar_HashName("t_unit"), "", 0.5f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(Dvar_HashName("t_range"), "", 2.0f, 2.0f, 5.0f, 0);
  Dvar_RegisterInt(Dvar_HashName("t_int"), "", 4, 0, 10, 0);
  Dvar_RegisterInt(Dvar_HashName("t_high"), "", 5, 5, 10, 0);
  Dvar_RegisterEnum(Dvar_HashName("t_enum"), "", levels, 2, 0);
  Dvar_RegisterString(Dvar_HashName("t_str"), "", "s", 0);

  struct Case {
    const char* setLine;  // may be null
    const char* name;
    const char* after;
  };
  // Rows build on each other, as each toggle starts from the value the last row left. If the range
  // holds 0 and 1, a nonzero value becomes 0 and 0 becomes 1: t_int goes 4, 0, 1. Otherwise the
  // minimum jumps to the maximum and other values fall to the minimum: t_high goes 5 to 10, and 7
  // to 5. An enum steps on and wraps, from "high" to "low". A string stays unchanged.
  const Case cases[] = {
      {nullptr, "t_bool", "1"},         {nullptr, "t_bool", "0"},
      {nullptr, "t_unit", "0"},         {nullptr, "t_unit", "1"},
      {nullptr, "t_range", "5"},        {"set t_range 3", "t_range", "2"},
      {nullptr, "t_int", "0"},          {nullptr, "t_int", "1"},
      {nullptr, "t_high", "10"},        {"set t_high 7", "t_high", "5"},
      {nullptr, "t_enum", "low"},       {nullptr, "t_enum", "mid"},
      {nullptr, "t_str", "s"},
  };
  for (const Case& c : cases) {
    if (c.setLine) {
      Exec(c.setLine);
    }
    Exec((std::string("toggle ") + c.name).c_str());
    EXPECT_EQ(Text(c.name), c.after) << c.name;
  }
  EXPECT_FALSE(Dvar_ToggleSimple(Dvar_FindByName("t_str")));
  // The table left t_bool at 0, so this one toggle gives 1.
  Exec("togglep t_bool");
  EXPECT_EQ(Text("t_bool"), "1");
  Exec("toggle t_absent");
  EXPECT_EQ(Text("t_absent"), "<absent>");
}

TEST_F(DvarCommandsTest, ToggleThroughValues) {
  static const char* const levels[] = {"low", "mid", "high", nullptr};
  Dvar_RegisterEnum(Dvar_HashName("t_enum"), "", levels, 0, 0);
  struct Case {
    const char* holding;
    const char* line;
    const char* after;
  };
  // The dvar takes the value after the one it holds, wrapping from the last to the first. A value
  // not in the list also leads to the first, so "x" becomes "a". The comparison ignores case: "B"
  // matches "b" and moves on to "c". With a single value nothing changes.
  const Case cases[] = {
      {"b", "toggle t_s a b c", "c"},
      {"c", "toggle t_s a b c", "a"},
      {"x", "toggle t_s a b c", "a"},
      {"B", "toggle t_s a b c", "c"},
      {"a", "toggle t_s a", "a"},
      {"a", "toggle t_s \"a\" \"two words\"", "two words"},
  };
  for (const Case& c : cases) {
    Exec((std::string("set t_s ") + c.holding).c_str());
    Exec(c.line);
    EXPECT_EQ(Text("t_s"), c.after) << c.holding << " / " << c.line;
  }
  // Enum values may be given by index or by name. From "low", index 0, the list "0 2" leads to
  // "high" and then back.
  Exec("toggle t_enum 0 2");
  EXPECT_EQ(Text("t_enum"), "high");
  Exec("toggle t_enum 0 2");
  EXPECT_EQ(Text("t_enum"), "low");
  // The dvar holds "low", which isn't listed, so the first entry is taken.
  Exec("toggle t_enum mid 1");
  EXPECT_EQ(Text("t_enum"), "mid");
}

TEST_F(DvarCommandsTest, BareVariableNameIsTakenAndChangesNothing) {
  Dvar_RegisterInt(Dvar_HashName("probe_i"), "", 3, 0, 10, 0);
  // Dvar_Command reads the current tokenizer level, so the line is tokenized by hand first and
  // popped afterwards to keep the levels balanced.
  Cmd_Tokenize("probe_i");
  EXPECT_TRUE(Dvar_Command());
  Cmd_PopTokenizer();
  EXPECT_EQ(Text("probe_i"), "3");

  Cmd_Tokenize("nothing_by_this_name 1");
  EXPECT_FALSE(Dvar_Command());
  Cmd_PopTokenizer();

  Exec("probe_i 6");
  EXPECT_EQ(Text("probe_i"), "6");
  // The name is matched without regard to case, and only the first argument is used: the 9 is
  // ignored.
  Exec("PROBE_I 8 9");
  EXPECT_EQ(Text("probe_i"), "8");
}

}  // namespace
