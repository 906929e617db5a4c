/*
 * Checks how a command text becomes arguments, how long they live, and where the fixed storage
 * runs out. A text is tokenized onto a stack of levels, read through Cmd_Argc and Cmd_GetArg, and
 * given back by a pop, after which the level below is current again. The levels draw on one shared
 * table of argument pointers and one shared text pool, so a full outer level leaves less for an
 * inner one. The server tokenizer is tested as a store of its own.
 */
#include "core/config/cmd_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "support/expect_error.h"
#include "config_test_fixture.h"

namespace {

class CmdTokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Cmd_ResetTokenizer();
  }
  void TearDown() override { Cmd_ResetTokenizer(); }
};

// Copies every argument of the current level, so the result stays valid after Cmd_PopTokenizer
// gives the storage back.
std::vector<std::string> Args() {
  std::vector<std::string> args;
  for (int i = 0; i < Cmd_Argc(); i++) {
    args.emplace_back(Cmd_GetArg(i));
  }
  return args;
}

std::vector<std::string> Tokenize(const char* text) {
  Cmd_Tokenize(text);
  std::vector<std::string> args = Args();
  Cmd_PopTokenizer();
  return args;
}

TEST_F(CmdTokenizerTest, SplitsArguments) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // An odd run of 2n+1 backslashes before a quote yields n backslashes and a literal quote: three
  // of them in "a\\\"b" give a\"b. Split literals such as "\xC8" "b" are needed because a hex
  // escape takes every hex digit that follows it.
  const Case cases[] = {
      {"set a 1", {"set", "a", "1"}},
      {"  a \t b  ", {"a", "b"}},
      {"", {}},
      {"   ", {}},
      {"a\x07" "b\x0d" "c\x18" "d\x1b" "e", {"a", "b", "c", "d", "e"}},  // separators 7..13, 24..27
      {"a\x01" "b\x0e" "c\x1c" "d", {"a\x01" "b\x0e" "c\x1c" "d"}},      // formatting bytes stay
      {"a\xC8" "b", {"a\xC8" "b"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"\"x;y\"", {"x;y"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"\"a\\b\"", {"a\\b"}},
      // Backslashes count only before a quote: 2n close the argument after n of them.
      {R"("C:\games\\" x)", {R"(C:\games\)", "x"}},
      {R"("a\\\"b")", {R"(a\"b)"}},
      {R"("a\\b")", {R"(a\\b)"}},
      {R"("\\\\")", {R"(\\)"}},
      {R"(C:\games\ x)", {R"(C:\games\)", "x"}},
      {"\"ab", {"ab"}},
      {"\"a\"b", {"a", "b"}},
      {"\"\" x", {"", "x"}},
      {"a b // c d", {"a", "b"}},
      {"a b//c", {"a", "b"}},
      {"/* c */ word", {"word"}},
      {"a/*x*/b", {"a", "b"}},
      {"a /* never closed", {"a"}},
      {"http://x", {"http:"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenize(c.text), c.args) << "text: " << c.text;
  }
}

// The second argument of Cmd_PushTokenizer caps the count, and the argument that reaches the cap
// keeps quotes, comment marks and trailing blanks. Blanks before it are still skipped: "say  hello
// world " gives "hello   world ".
TEST_F(CmdTokenizerTest, LastAllowedArgumentIsTheVerbatimRest) {
  Cmd_PushTokenizer("a b  \"c\" // d", 1);
  EXPECT_EQ(Args(), std::vector<std::string>({"a b  \"c\" // d"}));
  Cmd_PopTokenizer();
  Cmd_PushTokenizer("say  hello   world ", 2);
  EXPECT_EQ(Args(), std::vector<std::string>({"say", "hello   world "}));
  Cmd_PopTokenizer();
}

TEST_F(CmdTokenizerTest, ArgumentPointersAreSharedByTheLevels) {
  std::string many;
  for (int i = 0; i < 600; i++) {
    many += "w ";
  }
  Cmd_Tokenize(many.c_str());
  ASSERT_EQ(Cmd_Argc(), CMD_MAX_ARGV);
  // The 512th argument takes the remaining 89 words as they stand.
  std::string rest;
  for (int i = 511; i < 600; i++) {
    rest += "w ";
  }
  EXPECT_EQ(std::string(Cmd_GetArg(511)), rest);
  Cmd_PopTokenizer();

  std::string five;
  for (int i = 0; i < 500; i++) {
    five += "v ";
  }
  Cmd_Tokenize(five.c_str());
  ASSERT_EQ(Cmd_Argc(), 500);
  // 500 of the 512 pointers are taken, so 12 remain: eleven single words and a twelfth argument
  // with the last four.
  Cmd_Tokenize("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
  ASSERT_EQ(Cmd_Argc(), 12);
  EXPECT_STREQ(Cmd_GetArg(11), "12 13 14 15");
  Cmd_PopTokenizer();
  EXPECT_EQ(Cmd_Argc(), 500);
  EXPECT_STREQ(Cmd_GetArg(499), "v");
  Cmd_PopTokenizer();
}

TEST_F(CmdTokenizerTest, TextPoolHoldsItsLastPosition) {
  const std::string huge(20000, 'h');
  Cmd_Tokenize(huge.c_str());
  // The word is cut to the pool size less two; its terminator then leaves one byte, and both
  // arguments of the next level read as empty strings.
  EXPECT_EQ(std::string(Cmd_GetArg(0)), std::string(CMD_TEXT_POOL_SIZE - 2, 'h'));
  Cmd_Tokenize("b c");
  EXPECT_EQ(Cmd_Argc(), 2);
  EXPECT_STREQ(Cmd_GetArg(0), "");
  EXPECT_STREQ(Cmd_GetArg(1), "");
  Cmd_PopTokenizer();
  Cmd_PopTokenizer();
  // Popping gave every character back.
  Cmd_Tokenize("fresh start");
  EXPECT_EQ(Args(), std::vector<std::string>({"fresh", "start"}));
  Cmd_PopTokenizer();
}

TEST_F(CmdTokenizerTest, NestedLevelsKeepTheirArguments) {
  Cmd_Tokenize("outer one");
  Cmd_SetLevelClient(0, 3);
  Cmd_Tokenize("inner two three");
  // A new level starts without the client set on the one below; popping back brings controller 3
  // into force again.
  EXPECT_EQ(Cmd_LocalClientNum(), -1);
  EXPECT_EQ(Cmd_ControllerIndex(), 0);
  EXPECT_EQ(Args(), std::vector<std::string>({"inner", "two", "three"}));
  Cmd_PopTokenizer();
  EXPECT_EQ(Args(), std::vector<std::string>({"outer", "one"}));
  EXPECT_EQ(Cmd_ControllerIndex(), 3);
  Cmd_PopTokenizer();
  EXPECT_EQ(Cmd_Argc(), 0);
  EXPECT_STREQ(Cmd_GetArg(0), "");
}

TEST_F(CmdTokenizerTest, NinthLevelIsAnError) {
  ComErrorJumpPoint jumpPoint;
  for (int i = 0; i < CMD_MAX_NESTING; i++) {
    Cmd_Tokenize("level");
  }
  EXPECT_EQ(Cmd_TokenizerLevel(), CMD_MAX_NESTING - 1);
  // The error must come before the level is counted, or the checks after it would see a changed
  // stack.
  Q7_EXPECT_COM_ERROR(Cmd_Tokenize("one more"), ERR_DROP, "nested more than 8 deep");
  EXPECT_EQ(Cmd_TokenizerLevel(), CMD_MAX_NESTING - 1);
  EXPECT_STREQ(Cmd_GetArg(0), "level");
}

TEST_F(CmdTokenizerTest, ArgsFromAndConcat) {
  Cmd_Tokenize("cmd  alpha \"be ta\"   gamma");
  char small[8];
  Cmd_ArgsFrom(1, small, sizeof(small));
  // Seven characters and the terminator fill the buffer, so the cut falls inside an argument.
  EXPECT_STREQ(small, "alpha b");
  char buffer[CMD_ARGS_CONCAT_SIZE];
  Cmd_ArgsFrom(1, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "alpha be ta gamma");
  Cmd_ArgsConcat(buffer, 2);
  EXPECT_STREQ(buffer, "be ta gamma");
  Cmd_ArgsConcat(buffer, 9);
  EXPECT_STREQ(buffer, "");
  Cmd_PopTokenizer();
}

TEST_F(CmdTokenizerTest, ArgsConcatStopsBeforeTheLimit) {
  // Lengths plus one add up to 4093 for the first pair (kept) and 4094 for the second (cut).
  const std::string a(2045, 'a');
  const std::string b(2046, 'b');
  const std::string c(2046, 'c');
  char buffer[CMD_ARGS_CONCAT_SIZE];

  Cmd_Tokenize(("x " + a + " " + b).c_str());
  Cmd_ArgsConcat(buffer, 1);
  EXPECT_EQ(std::string(buffer), a + " " + b);
  Cmd_PopTokenizer();

  // c is dropped whole, and z with it although it would fit: joining stops at the first argument
  // that is too long.
  Cmd_Tokenize(("x " + b + " " + c + " z").c_str());
  Cmd_ArgsConcat(buffer, 1);
  EXPECT_EQ(std::string(buffer), b);
  Cmd_PopTokenizer();
}

TEST_F(CmdTokenizerTest, ServerTokenizerIsSeparate) {
  Cmd_Tokenize("main words");
  Cmd_PushServerTokenizer("connect \"some info\"");
  EXPECT_EQ(Cmd_ServerArgc(), 2);
  char buffer[5];
  Cmd_GetServerArg(1, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "some");
  Cmd_GetServerArg(2, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_STREQ(Cmd_GetArg(1), "words");
  Cmd_PopServerTokenizer();
  EXPECT_EQ(Cmd_ServerArgc(), 0);
  Cmd_PopTokenizer();
}

}  // namespace
