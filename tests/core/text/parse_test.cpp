/*
 * Drives the tokenizer through a cursor that each read moves forward, checking tokens, cursor
 * positions, line numbers and error messages. Beside the cursor, the parser keeps state of its
 * own: the line, the mode, the place of the last token and a stack of sessions. The fixture
 * therefore resets that state around each test, and loops that need a fresh line count or mode
 * call Com_InitParse again. The tests cover space-delimited, operator and comma-separated reading,
 * then ungetting, sessions and errors.
 */
#include "core/text/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "support/expect_error.h"

namespace {

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test of the fixture, but the main thread is to be set up once per
    // process, hence the static flag.
    static bool threadReady = false;
    if (!threadReady) {
      Sys_InitMainThread();
      threadReady = true;
    }
    Com_InitParse();
    Com_ResetParseSessions();
  }
  // Some tests end with a session still open, which would otherwise carry over into the next one.
  void TearDown() override { Com_ResetParseSessions(); }
};

// Every token up to the end of the text, read across lines.
std::vector<std::string> AllTokens(const char* text) {
  std::vector<std::string> tokens;
  const char* cursor = text;
  // The limit turns a cursor that stops advancing into a failed comparison instead of an endless
  // loop.
  for (int guard = 0; cursor && guard < 100; guard++) {
    const char* token = Com_ParseToken(&cursor);
    // An empty token alone does not mean the end: "" in quotes or an empty field gives one too,
    // but with a cursor that is not null.
    if (!cursor && !token[0]) {
      break;
    }
    tokens.emplace_back(token);
  }
  return tokens;
}

struct TokenCase {
  const char* text;
  std::vector<std::string> tokens;
};

TEST_F(ParseTest, SpaceDelimitedTokens) {
  const TokenCase cases[] = {
      {"a b", {"a", "b"}},
      {"x=1", {"x=1"}},
      {"a\xC8" "b", {"a", "b"}},
      {"  a\t\r\n b  ", {"a", "b"}},
      {"// note\nx /* y\nz */ w", {"x", "w"}},
      {"/*/ a", {"a"}},
      {"a /* never closed", {"a"}},
      {"a// b", {"a//", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"\"a\\\\b\"", {"a\\b"}},
      {"\"a\\nb\"", {"a\\nb"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(AllTokens(c.text), c.tokens) << "text: " << c.text;
  }
}

TEST_F(ParseTest, OperatorAndNameTokensWhenNotSpaceDelimited) {
  // A sign before a number is its own token, but one after the exponent letter belongs to the
  // number. A dot starts a number when a digit follows and stands alone otherwise. "+=" is one
  // token while "/=" is two.
  const TokenCase cases[] = {
      {"x=1", {"x", "=", "1"}},
      {"a+=2", {"a", "+=", "2"}},
      {"-5", {"-", "5"}},
      {"1.5e-3", {"1.5e-3"}},
      {"2E+10x", {"2E+10", "x"}},
      {".5", {".5"}},
      {".a", {".", "a"}},
      {"/=", {"/", "="}},
      {"+=", {"+="}},
      {"a&&b||c", {"a", "&&", "b", "||", "c"}},
      {"i++ <= j", {"i", "++", "<=", "j"}},
      {"a_b1(c)", {"a_b1", "(", "c", ")"}},
      {"\\path", {"\\path"}},
      {"\"q r\"s", {"q r", "s"}},
  };
  for (const TokenCase& c : cases) {
    Com_SetParseSpaceDelimited(0);
    EXPECT_EQ(AllTokens(c.text), c.tokens) << "text: " << c.text;
  }
}

TEST_F(ParseTest, EndOfTextGivesEmptyTokenAndNullCursor) {
  const char* cursor = "a";
  EXPECT_STREQ(Com_ParseToken(&cursor), "a");
  // After the last token the cursor rests on the terminator. The end shows on the next read, as an
  // empty token and a null cursor, and reading on from null repeats that.
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(Com_ParseToken(&cursor), "");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_STREQ(Com_ParseToken(&cursor), "");
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(ParseTest, UnterminatedQuoteStopsAtTheTerminator) {
  const char* text = "\"ab";
  const char* cursor = text;
  EXPECT_STREQ(Com_ParseToken(&cursor), "ab");
  // Three characters in is the terminator itself; stepping over it as if it were the closing quote
  // would leave the text.
  EXPECT_EQ(cursor, text + 3);
}

TEST_F(ParseTest, TokenOnLineStopsAtLineFeedUntilSkipped) {
  const char* cursor = "a\nb";
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "a");
  // The line feed is not consumed, so further reads on this line keep giving an empty token until
  // the rest of the line is skipped, which also counts the line.
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
  Com_SkipRestOfLine(&cursor);
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "b");
}

TEST_F(ParseTest, LineNumbers) {
  struct Case {
    const char* text;
    int lineAfter;
  };
  const Case cases[] = {
      {"a\n\nb", 3},
      {"a /* x\ny\n */ b", 3},
      {"// c\nb", 2},
      {"\"x\ny\"", 2},        // line feed after an ordinary character
      {"\"\ny\"", 1},         // right after the opening quote
      {"\"\\\"\ny\"", 1},     // right after an escaped pair
      {"\"\\\ny\"", 2},       // after a lone backslash
  };
  for (const Case& c : cases) {
    // Puts the line back to 1 for each case.
    Com_InitParse();
    AllTokens(c.text);
    EXPECT_EQ(Com_GetCurrentParseLine(), c.lineAfter) << "text: " << c.text;
  }
}

TEST_F(ParseTest, UngetGivesTheLastTokenAgain) {
  const char* cursor = "a b\nc";
  EXPECT_STREQ(Com_ParseToken(&cursor), "a");
  EXPECT_STREQ(Com_ParseToken(&cursor), "b");
  // The parser restores its own saved place, so the next read returns b although the caller's
  // cursor is already past it.
  Com_UngetToken();
  EXPECT_STREQ(Com_ParseToken(&cursor), "b");
  EXPECT_STREQ(Com_ParseToken(&cursor), "c");
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  // The saved place of c is before its line feed: on that line c cannot be read again.
  Com_UngetToken();
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  // Ungetting restores the line number as well: reading c had raised it to 2.
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
}

TEST_F(ParseTest, UngetTwiceIsAParseError) {
  ComErrorJumpPoint jumpPoint;
  const char* cursor = "a b";
  Com_ParseToken(&cursor);
  Com_UngetToken();
  // One token can be given back; another has to be read before the next unget.
  Q7_EXPECT_COM_ERROR(Com_UngetToken(), ERR_DROP, "UngetToken called twice");

  // The new session has its own unget state, so the pending one outside does not count. Its name
  // and line now lead the message.
  Com_BeginParseSession("table.csv");
  Com_ParseToken(&cursor);
  Com_UngetToken();
  Q7_EXPECT_COM_ERROR(Com_UngetToken(), ERR_DROP, "File table.csv, line 1: UngetToken called twice");
}

TEST_F(ParseTest, OverlongTokenKeepsItsFirst1023Characters) {
  for (bool spaceDelimited : {true, false}) {
    Com_InitParse();
    Com_SetParseSpaceDelimited(spaceDelimited);
    const std::string word(2000, 'w');
    const std::string quoted = "\"" + std::string(1500, 'q') + "\" next";
    const std::string text = word + " " + quoted;
    const char* cursor = text.c_str();
    // The characters past 1023 are consumed along with the token; otherwise the next read would
    // return the remaining 977 instead of the quoted text.
    EXPECT_EQ(std::string(Com_ParseToken(&cursor)), std::string(1023, 'w'));
    EXPECT_EQ(std::string(Com_ParseToken(&cursor)), std::string(1023, 'q'));
    EXPECT_STREQ(Com_ParseToken(&cursor), "next");
  }
}

TEST_F(ParseTest, CommaSeparatedFields) {
  Com_SetParseCsvMode(1);
  const char* cursor = "x,,\"y,z\"\nw";
  const char* lineStart = cursor;
  EXPECT_EQ(Com_CountTokensOnLine(&cursor), 3);
  // Counting only looks ahead: the cursor is put back, so the same fields can then be read.
  EXPECT_EQ(cursor, lineStart);
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "x");
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "y,z");
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
  // A read at the line feed counts the line each time and does not move.
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  EXPECT_STREQ(Com_ParseTokenOnLine(&cursor), "");
  EXPECT_EQ(Com_GetCurrentParseLine(), 3);
  EXPECT_STREQ(Com_ParseToken(&cursor), "w");
}

// Empty fields between values count however many come in a row; those ending the line do not.
TEST_F(ParseTest, CommaSeparatedCountsEmptyFieldsBetweenValues) {
  struct Case {
    const char* text;
    int count;
  };
  // Seven commas between a and b make eight fields, and six leading commas before x make seven. An
  // empty field written as "" counts like the others, and a line that ends at once has none.
  const Case cases[] = {
      {"a,,,,,,,b\nc,d", 8}, {"0,,0,100,,RANK_0,,100,,,,,,,1", 15}, {",,,,,,x", 7},
      {"a,b,,,,,,,,\nc", 2},   {"\nx,y", 0},                         {"", 0},
      {"a,\"\",b", 3},
  };
  for (const Case& c : cases) {
    Com_InitParse();
    Com_SetParseCsvMode(1);
    const char* cursor = c.text;
    EXPECT_EQ(Com_CountTokensOnLine(&cursor), c.count) << "text: " << c.text;
    EXPECT_EQ(cursor, c.text);
  }
}

TEST_F(ParseTest, CommaSeparatedQuotesAndEnds) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  // A doubled quote inside quotes stands for one. A quote in the middle of a field switches
  // quoting on or off and is dropped, so the comma in ab"c,d"e does not split it. The empty field
  // after "x," looks like the end of the text and is not listed.
  const Case cases[] = {
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"a\r\nb", {"a", "b"}},
      {"\"l1\nl2\",z", {"l1\nl2", "z"}},
      {"ab\"c,d\"e", {"abc,de"}},
      {"x", {"x"}},
      {"x,", {"x"}},
  };
  for (const Case& c : cases) {
    Com_InitParse();
    Com_SetParseCsvMode(1);
    EXPECT_EQ(AllTokens(c.text), c.fields) << "text: " << c.text;
  }
}

TEST_F(ParseTest, CommaSeparatedCursorAtTheEnd) {
  Com_SetParseCsvMode(1);
  const char* text = "x,";
  const char* cursor = text;
  EXPECT_STREQ(Com_ParseToken(&cursor), "x");
  EXPECT_EQ(cursor, text + 2);  // the terminator: the field was not empty
  EXPECT_STREQ(Com_ParseToken(&cursor), "");
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(ParseTest, CountTokensOnLineKeepsTheState) {
  const char* cursor = "a b c\nd";
  EXPECT_EQ(Com_CountTokensOnLine(&cursor), 3);
  // The look-ahead must not leave its line count behind either.
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
  EXPECT_STREQ(Com_ParseToken(&cursor), "a");
}

TEST_F(ParseTest, RestOfLineJoinsTheLine) {
  const char* cursor = "k  a\tb   c\nd";
  EXPECT_STREQ(Com_ParseToken(&cursor), "k");
  // Runs of blanks and tabs between the tokens become one space each.
  EXPECT_STREQ(Com_ParseRestOfLine(&cursor), "a b c");
  EXPECT_STREQ(Com_ParseToken(&cursor), "d");
}

TEST_F(ParseTest, SessionStackDepth) {
  ComErrorJumpPoint jumpPoint;
  // One level is in use before any session begins, which leaves room for PARSE_MAX_SESSIONS - 1
  // more.
  for (int i = 0; i < PARSE_MAX_SESSIONS - 1; i++) {
    Com_BeginParseSession("nested");
  }
  Q7_EXPECT_COM_ERROR(Com_BeginParseSession("one.too.many"), ERR_FATAL,
                      "Com_BeginParseSession: session overflow trying to parse one.too.many");
  // The refused session took no level, so exactly as many ends succeed as begins did; one more
  // would remove the base level and is fatal.
  for (int i = 0; i < PARSE_MAX_SESSIONS - 1; i++) {
    Com_EndParseSession();
  }
  Q7_EXPECT_COM_ERROR(Com_EndParseSession(), ERR_FATAL, "Com_EndParseSession: session underflow");
}

TEST_F(ParseTest, ModesBelongToTheSession) {
  Com_BeginParseSession("outer");
  Com_SetParseCsvMode(1);
  Com_BeginParseSession("inner");
  const char* cursor = "a,b";
  // The inner session starts space-delimited although the outer one reads commas; ending it brings
  // the outer mode back.
  EXPECT_STREQ(Com_ParseToken(&cursor), "a,b");
  Com_EndParseSession();
  cursor = "a,b";
  EXPECT_STREQ(Com_ParseToken(&cursor), "a");
  Com_EndParseSession();
}

TEST_F(ParseTest, ParseErrorNamesTheFileAndLine) {
  ComErrorJumpPoint jumpPoint;
  // Without a named session the text follows a \x1f byte in place of file and line. The literal is
  // split because b and a are hex digits and would join the escape.
  Q7_EXPECT_COM_ERROR(Com_ParseError("bad %d", 7), ERR_DROP, "\x1f" "bad 7");
  Com_BeginParseSession("maps.csv");
  const char* cursor = "a\nb";
  Com_ParseToken(&cursor);
  Com_ParseToken(&cursor);
  Q7_EXPECT_COM_ERROR(Com_ParseError("bad %s", "b"), ERR_DROP, "File maps.csv, line 2: bad b");
}

TEST_F(ParseTest, LastTokenPosition) {
  const char* text = "ab  cd";
  const char* cursor = text;
  Com_ParseToken(&cursor);
  Com_ParseToken(&cursor);
  // The position is where the token starts, past the two spaces: offset 4 for "cd". After the
  // unget it falls back to the start of "ab".
  EXPECT_EQ(Com_GetLastTokenPos(), text + 4);
  Com_UngetToken();
  EXPECT_EQ(Com_GetLastTokenPos(), text);
}

}  // namespace
