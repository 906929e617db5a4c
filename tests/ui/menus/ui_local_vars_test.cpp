// Menu-local variables: names compare with case, reads create nothing, the three types convert
// into each other, string values are released when replaced, and a full table refuses a new
// name instead of overwriting a variable in use.

#include "ui/menus/ui_local_vars.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/memory/com_intern.h"

namespace {

class LocalVarTest : public ::testing::Test {
 protected:
  // Names and string values hold references in the intern table, which outlives the fixture, so
  // they are given back before the table goes. ReplacedStringsAreReleased has already released its
  // table by then, so a second release must do no harm.
  void TearDown() override { UI_ReleaseLocalVars(table.get()); }
  std::unique_ptr<LocalVarTable> table = std::make_unique<LocalVarTable>();
  char text[64];
};

TEST_F(LocalVarTest, NamesCompareWithCaseAndReadsCreateNothing) {
  UI_SetLocalVarInt(UI_GetOrCreateLocalVar(table.get(), "Score"), 5);
  UI_SetLocalVarInt(UI_GetOrCreateLocalVar(table.get(), "score"), 6);
  EXPECT_STREQ(UI_GetLocalVarText(table.get(), "Score", text, sizeof(text)), "5");
  EXPECT_STREQ(UI_GetLocalVarText(table.get(), "score", text, sizeof(text)), "6");
  // A missing name reads as empty text, unlike a variable just created, which is an integer 0.
  EXPECT_STREQ(UI_GetLocalVarText(table.get(), "missing", text, sizeof(text)), "");
  EXPECT_EQ(UI_FindLocalVar(table.get(), "missing"), nullptr) << "a read creates nothing";
  LocalVar* fresh = UI_GetOrCreateLocalVar(table.get(), "fresh");
  EXPECT_EQ(fresh->type, UILOCALVAR_INT);
  EXPECT_EQ(UI_LocalVarAsInt(fresh), 0);
}

TEST_F(LocalVarTest, ValuesConvertBetweenTheirTypes) {
  // Floats become integers by dropping the fraction, towards zero: 2.9 gives 2 and -2.9 gives -2.
  // Strings use their leading number, so "12abc" is 12 and "abc" is 0. A string's truth follows
  // its integer value: "0.5" is false although it reads as 0.5 as a float.
  const struct {
    int type;
    float number;
    const char* string;
    bool asBool;
    int asInt;
    float asFloat;
    const char* asText;
  } cases[] = {
      {UILOCALVAR_FLOAT, 2.9f, nullptr, true, 2, 2.9f, "2.9"},
      {UILOCALVAR_FLOAT, -2.9f, nullptr, true, -2, -2.9f, "-2.9"},
      {UILOCALVAR_FLOAT, 0.0f, nullptr, false, 0, 0.0f, "0"},
      {UILOCALVAR_INT, 7, nullptr, true, 7, 7.0f, "7"},
      {UILOCALVAR_STRING, 0, "12abc", true, 12, 12.0f, "12abc"},
      {UILOCALVAR_STRING, 0, "abc", false, 0, 0.0f, "abc"},
      {UILOCALVAR_STRING, 0, "0.5", false, 0, 0.5f, "0.5"},
  };
  for (const auto& c : cases) {
    // Each row reuses the variable "v", so the setters also have to replace a value of another
    // type left by the row before.
    LocalVar* var = UI_GetOrCreateLocalVar(table.get(), "v");
    if (c.type == UILOCALVAR_FLOAT) UI_SetLocalVarFloat(var, c.number);
    else if (c.type == UILOCALVAR_INT) UI_SetLocalVarInt(var, static_cast<int>(c.number));
    else UI_SetLocalVarString(var, c.string);
    const char* what = c.string ? c.string : "number";
    EXPECT_EQ(UI_LocalVarAsBool(var), c.asBool) << what << " " << c.number;
    EXPECT_EQ(UI_LocalVarAsInt(var), c.asInt) << what << " " << c.number;
    EXPECT_FLOAT_EQ(UI_LocalVarAsFloat(var), c.asFloat) << what << " " << c.number;
    EXPECT_STREQ(UI_LocalVarAsText(var, text, sizeof(text)), c.asText) << what << " " << c.number;
  }
}

TEST_F(LocalVarTest, ReplacedStringsAreReleased) {
  LocalVar* var = UI_GetOrCreateLocalVar(table.get(), "name");
  UI_SetLocalVarString(var, "localvar test text");
  EXPECT_EQ(Com_InternStringRefCount("localvar test text"), 1);
  // Whatever reference the second set takes, the old one must be given back, so the count stays 1
  // instead of growing to 2.
  UI_SetLocalVarString(var, "localvar test text");
  EXPECT_EQ(Com_InternStringRefCount("localvar test text"), 1) << "the same text set again";
  // Changing the type to integer must drop the string's reference too, not just hide the text.
  UI_SetLocalVarInt(var, 3);
  EXPECT_EQ(Com_InternStringRefCount("localvar test text"), 0);
  EXPECT_STREQ(UI_LocalVarAsText(var, text, sizeof(text)), "3");
  UI_ReleaseLocalVars(table.get());
  // The table holds a reference to the variable's name as well as to its string value, and the
  // release gives that back.
  EXPECT_EQ(Com_InternStringRefCount("name"), 0);
  EXPECT_EQ(UI_FindLocalVar(table.get(), "name"), nullptr);
}

TEST_F(LocalVarTest, AFullTableRefusesANewNameAndKeepsEveryVariable) {
  char name[32];
  for (int i = 0; i < UI_LOCAL_VAR_SLOTS; i++) {
    snprintf(name, sizeof(name), "v%d", i);
    LocalVar* var = UI_GetOrCreateLocalVar(table.get(), name);
    ASSERT_NE(var, nullptr) << name;
    // The value repeats the number in the name, so the second loop can tell if a variable was
    // overwritten or mixed up with another.
    UI_SetLocalVarInt(var, i);
  }
  EXPECT_EQ(UI_GetOrCreateLocalVar(table.get(), "one too many"), nullptr);
  for (int i = 0; i < UI_LOCAL_VAR_SLOTS; i++) {
    snprintf(name, sizeof(name), "v%d", i);
    // Looks up with UI_FindLocalVar, which creates nothing, so a lost variable shows as null and
    // not as a new one with value 0.
    const LocalVar* var = UI_FindLocalVar(table.get(), name);
    ASSERT_NE(var, nullptr) << name;
    EXPECT_EQ(UI_LocalVarAsInt(var), i) << name;
  }
}

}  // namespace
