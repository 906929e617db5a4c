// Rich text: the plain text and runs a tagged text becomes, the style and bold-font tables, the
// pieces a line is cut into, and texts that are not well formed.
#include "ui/lui/lui_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "database/db_test_support.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "support/test_fonts.h"
#include "ui/lui/lui_text.h"

namespace {

constexpr char kStyles[] =
    "b,font-weight,bold\n"
    "i,font-style,italic\n"
    "h1,font-size,36,font-weight,bold\n"
    "h1,color,#102030\n"
    ".warm,color,#FF8000\n"
    ".big,font-size,30,,ignored,color,\n"
    "warm,color,#0000FF\n"
    ".named,color,red\n"
    ".plain,font-weight,normal\n";
constexpr char kBoldFonts[] = "fonts/default.otf,fonts/default_bold.otf\n";

std::vector<void*> s_tableBlocks;
void* TableAlloc(size_t size) {
  s_tableBlocks.push_back(calloc(1, size));
  return s_tableBlocks.back();
}

class LuiHtmlTest : public DatabaseTest {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    DatabaseTest::SetUp();
    q7test::RegisterTestFonts();
    Com_InitParse();
    BeginZone(1, "code_pre_gfx_mp", 0x1);
    AddTable(LUI_HTML_STYLE_TABLE, kStyles);
    AddTable(LUI_HTML_BOLD_FONT_TABLE, kBoldFonts);
    base_ = {{10, 20, 30, 255}, R_RegisterFont("fonts/default.otf", 20), 0, 0, 0.0f};
  }
  void TearDown() override {
    DatabaseTest::TearDown();
    for (void* p : s_tableBlocks) free(p);
    s_tableBlocks.clear();
  }

  static void AddTable(const char* name, const char* csv) {
    StringTable* table = nullptr;
    StringTable_ParseCsv(csv, &table, name, TableAlloc);
    XAssetHeader header = table;
    DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &header);
  }

  // The plain text; runs_ and count_ keep the runs.
  std::string Parse(const std::string& text, int plainSize = LUI_HTML_PLAIN_SIZE) {
    std::vector<char> plain(static_cast<size_t>(plainSize) + 8, '#');
    LUI_ParseHtml(text.c_str(), &base_, plain.data(), plainSize, runs_, LUI_HTML_MAX_RUNS, &count_);
    EXPECT_EQ(plain[static_cast<size_t>(plainSize)], '#') << "wrote past the plain text";
    EXPECT_NE(memchr(plain.data(), 0, static_cast<size_t>(plainSize)), nullptr) << "not terminated";
    return plain.data();
  }

  LUIHtmlRun base_ = {};
  LUIHtmlRun runs_[LUI_HTML_MAX_RUNS] = {};
  int count_ = 0;
};

TEST_F(LuiHtmlTest, TagsBecomeLineBreaksBulletsAndRunMarkers) {
  const struct {
    const char* text;
    const char* plain;
    int runs;
  } cases[] = {
      {"a<br/>b", "~Aa~B\nb", 2},
      {"a<br>b", "~Aa~Bb", 2},                   // an opening br breaks nothing
      {"a<br />b", "~Aa />b", 1},                // not a tag: the name goes, the rest is text
      {"<ul><li>x</li></ul>", "~A\n \xe2\x80\xa2 x~B\n", 2},
      {"&lt;b&gt;x", "~A<b>x", 1},
      {"&amp; &lt", "~A&amp; &lt", 1},
      {"<p>one</p><h1>two</h1>", "~A\none~B\ntwo~C\n", 3},
      {"x\ny\tz\x1e\x1f", "~Axyz", 1},           // only tags break lines
      {"a~b", "~Aa~b", 1},
      {"a<", "~Aa", 1},
      {"a<b", "~Aa", 1},                         // unterminated opening tag
      {"a</b", "~Aa", 1},                        // unterminated closing tag
      {"a<b x>c", "~Aa x>c", 1},                 // an attribute that is not a class
      {"a<span class=\"warm", "~Aa", 1},
      {"\xff\xfe<b>\xc3", "~A\xff\xfe~B\xc3", 2},  // bytes that are not UTF-8 pass as they are
      {"", "~A", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.text), c.plain) << c.text;
    EXPECT_EQ(count_, c.runs) << c.text;
  }
}

TEST_F(LuiHtmlTest, RunsCarryTheStylesOfTheirTags) {
  EXPECT_EQ(Parse("a<b>B</b><i>I</i><span class=\" warm  big \">W</span><span class=\"named\">N</span>"),
            "~Aa~BB~CI~DW~EN~F");
  ASSERT_EQ(count_, 6);  // a run no text followed yet is replaced by the next tag's
  const LUIHtmlRun& body = runs_[0];
  EXPECT_STREQ(body.font->name, "fonts/default.otf");
  EXPECT_EQ(R_GetFontPixelHeight(body.font), 20);
  EXPECT_EQ(body.color[0], 10);
  const LUIHtmlRun& bold = runs_[1];
  EXPECT_EQ(bold.bold, 1);
  EXPECT_STREQ(bold.font->name, "fonts/default_bold.otf");
  EXPECT_EQ(runs_[2].bold, 0) << "closing the tag goes back to the body";
  EXPECT_STREQ(runs_[2].font->name, "fonts/default.otf");
  EXPECT_EQ(runs_[2].italic, 1);
  const LUIHtmlRun& warm = runs_[3];
  EXPECT_EQ(std::vector<int>(warm.color, warm.color + 4), (std::vector<int>{255, 128, 0, 255}))
      << "the class row only, not the row of the bare name";
  EXPECT_EQ(R_GetFontPixelHeight(warm.font), 30) << "a pair with an empty side is skipped";
  EXPECT_EQ(std::vector<int>(runs_[4].color, runs_[4].color + 4), (std::vector<int>{255, 255, 255, 255}));
}

// One selector met again under another style gives that style's result, not the first one's.
TEST_F(LuiHtmlTest, ASelectorAppliesToTheStyleItMeetsEachTime) {
  EXPECT_EQ(Parse("<h1><span class=\"plain\">a</span></h1><span class=\"plain\">b</span>"
                  "<h1><span class=\"plain\">c</span></h1>"),
            "~Aa~B\nb~Cc~D\n");
  ASSERT_EQ(count_, 4);
  const struct {
    int run;
    int height;
    int color2;
  } cases[] = {{0, 36, 0x30}, {1, 20, 30}, {2, 36, 0x30}};
  for (const auto& c : cases) {
    EXPECT_STREQ(runs_[c.run].font->name, "fonts/default.otf") << c.run;
    EXPECT_EQ(R_GetFontPixelHeight(runs_[c.run].font), c.height) << c.run;
    EXPECT_EQ(runs_[c.run].color[2], c.color2) << c.run;
    EXPECT_EQ(runs_[c.run].bold, 0) << c.run;
  }
}

TEST_F(LuiHtmlTest, StyleRowsApplyInOrderAndBoldFontsMapBothWays) {
  LUIHtmlRun style = base_;
  LUI_ApplyHtmlStyle("no such selector", &style);
  EXPECT_EQ(style.font, base_.font);
  LUI_ApplyHtmlStyle("h1", &style);  // two rows: the second keeps the first's family and size
  EXPECT_STREQ(style.font->name, "fonts/default_bold.otf");
  EXPECT_EQ(R_GetFontPixelHeight(style.font), 36);
  EXPECT_EQ(style.color[2], 0x30);
  LUI_ApplyHtmlStyle(".plain", &style);
  EXPECT_STREQ(style.font->name, "fonts/default.otf");
  EXPECT_EQ(R_GetFontPixelHeight(style.font), 36);

  EXPECT_STREQ(LUI_GetBoldFont("fonts/default.otf"), "fonts/default_bold.otf");
  EXPECT_STREQ(LUI_GetRegularFont("fonts/default_bold.otf"), "fonts/default.otf");
  EXPECT_STREQ(LUI_GetBoldFont("fonts/other.otf"), "fonts/other.otf");
  EXPECT_TRUE(LUI_IsBoldFont("fonts/default_bold.otf"));
  EXPECT_FALSE(LUI_IsBoldFont("fonts/default.otf"));

  // A body font that is bold already starts bold.
  base_.font = R_RegisterFont("fonts/default_bold.otf", 20);
  Parse("x");
  EXPECT_EQ(runs_[0].bold, 1);
}

TEST_F(LuiHtmlTest, WithoutTablesTheBaseStyleHoldsThroughout) {
  ResetDatabase();
  q7test::RegisterTestFonts();
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  EXPECT_EQ(Parse("<h1 class=\"warm\">x</h1>"), "~Ax~B\n");
  for (int i = 0; i < count_; ++i) {
    EXPECT_EQ(runs_[i].font, base_.font);
    EXPECT_EQ(runs_[i].color[0], 10);
  }
  EXPECT_STREQ(LUI_GetBoldFont("fonts/default.otf"), "fonts/default.otf");
  EXPECT_FALSE(LUI_IsBoldFont("fonts/default_bold.otf"));
}

TEST_F(LuiHtmlTest, TagKindsMatchByPrefix) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"span", 0}, {"br", 3}, {"ul", 1}, {"li", 2}, {"b", 4},  {"i", 5},    {"p", 6},   {"h1", 7},
      {"h6", 12},  {"h7", 0}, {"hr", 0}, {"div", 0}, {"body", 4}, {"big", 4}, {"img", 5}, {"pre", 6},
      {"B", 0},    {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LUI_HtmlTagKind(c.name), c.kind) << c.name;
}

TEST_F(LuiHtmlTest, ColoursNeedTheNumberSignAndSixDigits) {
  const struct {
    const char* text;
    std::vector<int> color;
  } cases[] = {
      {"#FF8000", {255, 128, 0, 255}}, {"#ff8000", {255, 128, 0, 255}}, {"#0G0Z0x", {0, 0, 0, 255}},
      {"red", {255, 255, 255, 255}},   {"#FF80", {255, 255, 255, 255}}, {"#FF80000", {255, 255, 255, 255}},
      {"FF80000", {255, 255, 255, 255}}, {"", {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    uint8_t color[4] = {};
    LUI_ParseHtmlColor(c.text, color);
    EXPECT_EQ(std::vector<int>(color, color + 4), c.color) << c.text;
  }
}

TEST_F(LuiHtmlTest, TagAndClassParsersReportWhereTheTextGoesOn) {
  const struct {
    const char* text;
    int type, kind;
    int rest;  // bytes consumed
  } cases[] = {
      {"<b>x", 1, 4, 3},       {"</li>x", 2, 2, 5},        {"<br/>x", 3, 3, 5}, {"<br />", 0, 3, 3},
      {"<p", 0, 6, 2},         {"</p", 0, 0, 3},           {"<", 0, 0, 1},
      {"<span class = \"warm\">x", 1, 0, 21},             {"<span class=\"warm\" >", 0, 0, 18},
  };
  for (const auto& c : cases) {
    LUIHtmlRun style = base_;
    int type = -1, kind = -1;
    const char* next = nullptr;
    LUI_ParseHtmlTag(c.text, &type, &kind, &style, &next);
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(next - c.text, c.rest) << c.text;
  }
  const struct {
    const char* text;
    int rest;
    bool warm;
  } classes[] = {
      {" class=\"warm\">", 13, true}, {"\tclass\n=\r\"warm\"", 15, true}, {" class=\"warm", 12, true},
      {" klass=\"warm\"", 0, false},   {" class=warm", 0, false},          {">", 0, false},
  };
  for (const auto& c : classes) {
    LUIHtmlRun style = base_;
    const char* next = nullptr;
    LUI_ParseHtmlClass(c.text, &style, &next);
    EXPECT_EQ(next - c.text, c.rest) << c.text;
    EXPECT_EQ(style.color[0] == 255, c.warm) << c.text;
  }
}

TEST_F(LuiHtmlTest, DeepTagsAndManyRunsStopAtTheirLimits) {
  // The 32nd entry (the base and 31 tags) is the last that pushes: the 33rd tag's class is lost.
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "<span>";
  deep += "<span class=\"warm\"><span class=\"named\">x";
  Parse(deep);
  EXPECT_EQ(runs_[count_ - 1].color[0], 255);
  EXPECT_EQ(runs_[count_ - 1].color[1], 128) << "the 32nd style, not the 33rd";

  // A run past the 64 markers gets no marker: its text keeps the previous run's style.
  std::string many;
  for (int i = 0; i < 70; ++i) many += "y<br/>";
  const std::string plain = Parse(many);
  int markers = 0;
  for (char c : plain) markers += c == '~';
  EXPECT_EQ(markers, LUI_HTML_MARKER_COUNT);
  EXPECT_EQ(count_, 71);
  EXPECT_NE(plain.find("~_"), std::string::npos);

  // Each tag writes a run until the table is full.
  std::string endless;
  for (int i = 0; i < 300; ++i) endless += "<b>z</b>";
  Parse(endless);
  EXPECT_EQ(count_, LUI_HTML_MAX_RUNS);
}

TEST_F(LuiHtmlTest, OutsideTextEndsCleanlyWhateverItsShape) {
  const std::string longName = "<" + std::string(300, 's') + ">x";
  EXPECT_EQ(Parse(longName), "~Ax");
  const std::string longClass = "<span class=\"" + std::string(300, 'c') + " warm\">x";
  EXPECT_EQ(Parse(longClass), "~Ax");
  EXPECT_EQ(runs_[0].color[1], 128) << "the long name is cut, the next one still applies";

  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<b>";
  nested += "x";
  for (int i = 0; i < 100000; ++i) nested += "</b>";
  EXPECT_NE(Parse(nested).find('x'), std::string::npos);

  EXPECT_EQ(Parse(std::string(5000, 'a')).size(), size_t{LUI_HTML_PLAIN_SIZE - 1});
  // A small plain text fills up: the bullet is written whole or not at all.
  EXPECT_EQ(Parse("<ul><li>xyz", 6), "~A\n");
  EXPECT_EQ(Parse("abcdef", 3), "~A");
  EXPECT_EQ(Parse("abcdef", 2), "a") << "no room for a marker";
}

// Plain text is copied sixteen bytes at a time and a tag's text a word at a time: near the end
// of the plain text the copies fall back to what fits, and the cut lands where it always did.
TEST_F(LuiHtmlTest, CopiesNearTheEndOfThePlainTextStopWhereItFills) {
  const std::string as(40, 'a');
  const struct {
    std::string text;
    int size;
    std::string plain;
  } cases[] = {
      {as, 18, "~A" + std::string(15, 'a')},  // room for less than a block
      {as, 19, "~A" + std::string(16, 'a')},  // exactly one block
      {as, 20, "~A" + std::string(17, 'a')},  // a block and one byte
      {as, 35, "~A" + std::string(32, 'a')},
      {as + "<b>" + as, 48, "~A" + as + "~B" + std::string(3, 'a')},
      {std::string(15, 'a') + "<", 64, "~A" + std::string(15, 'a')},  // the text ends inside a block
      {std::string(17, 'a') + "&lt;", 64, "~A" + std::string(17, 'a') + "<"},
      {"<ul><li>x</li></ul>", 8, "~A\n"},                         // no room for the bullet
      {"<ul><li>x</li></ul>", 9, "~A\n \xe2\x80\xa2 "},           // the bullet, less than a word of room
      {"<ul><li>x</li></ul>", 11, "~A\n \xe2\x80\xa2 x\n"},      // a word of room; no room for a marker
      {"<p>" + std::string(20, 'p') + "</p>", 25, "~A\n" + std::string(20, 'p') + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text, c.size), c.plain) << c.text << " in " << c.size;
}

// The class attribute, the entities and a closing tag's kind are read a word or two bytes at a
// time: where the text ends inside such a read, it ends as the byte reads end it.
TEST_F(LuiHtmlTest, ReadsOfSeveralBytesStopAtTheEndOfTheText) {
  const struct {
    const char* text;
    const char* plain;
    bool warm;  // the last run has the class's colour
  } cases[] = {
      {"<span class=\"", "~A", false},  // the attribute's opening ends the text
      {"<span class=\"warm\">x", "~Ax", true},
      {"<span class=\"w", "~A", false},
      {"<span class=", "~A class=", false},  // no quote: the attribute is text
      {"<span class", "~A class", false},
      {"<b  class=\"warm\">x", "~Ax", true},
      {"x&lt;", "~Ax<", false},
      {"x&lt", "~Ax&lt", false},
      {"&g", "~A&g", false},
      {"&", "~A&", false},
      {"</>x", "~Ax", false},
      {"a</br>b", "~Aab", false},  // a closing br breaks nothing
      {"a</h1>b", "~Aa\nb", false},
      {"a</h1", "~Aa", false},
  };
  for (const auto& c : cases) {
    // On the heap and sized to the text, so that the address checker sees a read past its end.
    const std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
    char plain[64];
    LUI_ParseHtml(text.data(), &base_, plain, sizeof(plain), runs_, LUI_HTML_MAX_RUNS, &count_);
    EXPECT_STREQ(plain, c.plain) << c.text;
    ASSERT_EQ(count_, 1) << c.text;
    EXPECT_EQ(runs_[0].color[0] == 255, c.warm) << c.text;
  }
}

TEST_F(LuiHtmlTest, MarkersAndPiecesRoundTrip) {
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(LUI_WriteHtmlRunMarker(out, 2, 0), 0);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(LUI_WriteHtmlRunMarker(out, 3, 64), 0);
  EXPECT_EQ(LUI_WriteHtmlRunMarker(out, 3, 63), 2);
  EXPECT_STREQ(out, "~_");

  const struct {
    const char* line;
    const char* piece;
    int run;
    const char* rest;
  } cases[] = {
      {"~Babc~Cde", "abc", 1, "~Cde"}, {"abc", "abc", -1, ""}, {"~", "", 0, ""},
      {"~A~C", "", 2, ""},             {"~!x", "x", 0, ""},    {"~9", "", 61, ""},
  };
  for (const auto& c : cases) {
    char piece[8];
    int run = -5;
    const char* rest = LUI_NextHtmlPiece(c.line, piece, sizeof(piece), &run);
    EXPECT_STREQ(piece, c.piece) << c.line;
    EXPECT_EQ(run, c.run) << c.line;
    EXPECT_STREQ(rest, c.rest) << c.line;
  }
  char small[4];
  int run = 0;
  LUI_NextHtmlPiece("~Babcdefgh", small, sizeof(small), &run);
  EXPECT_STREQ(small, "abc") << "cut to the piece's room";
}

TEST_F(LuiHtmlTest, ALineIsAsTallAsItsTallestMarkedRun) {
  LUIHtmlRun runs[2] = {base_, base_};
  runs[1].font = R_RegisterFont("fonts/default.otf", 36);
  const struct {
    const char* line;
    float height;
  } cases[] = {
      {"~Aab~Bcd", 36}, {"~Aab~B", 20}, {"~Aab\n~Bcd", 20}, {"~Aab~Zcd", 20}, {"ab", 20}, {"~Bx\r", 36},
  };
  for (const auto& c : cases) EXPECT_EQ(LUI_GetHtmlLineHeight(c.line, 20.0f, runs, 2), c.height) << c.line;
  EXPECT_EQ(LUI_GetHtmlLineHeight("~Aab", 40.0f, runs, 2), 40.0f) << "the base counts";
}

// A heading over a body line: the first line is as tall as the heading's font, the second as the
// base font, and each piece is measured with its run's font.
TEST_F(LuiHtmlTest, MeasuringAddsTheLinesRunHeights) {
  float left = -1, top = -1, right = -1, bottom = -1;
  LUI_GetHtmlDimensions("<h1>T</h1>x", base_.font, 20.0f, -1.0f, &left, &top, &right, &bottom, nullptr);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(bottom, 0.0f);
  EXPECT_FLOAT_EQ(top, 36.0f + 20.0f);
  const float heading = static_cast<float>(R_TextWidth("T", 0, R_RegisterFont("fonts/default_bold.otf", 36)));
  const float body = static_cast<float>(R_TextWidth("x", 0, base_.font));
  EXPECT_FLOAT_EQ(right, std::max(heading, body));
  LUI_GetHtmlDimensions("<h1>T</h1>x", base_.font, 10.0f, 300.0f, &left, &top, &right, &bottom, nullptr);
  EXPECT_FLOAT_EQ(top, (36.0f + 20.0f) * 0.5f) << "scaled by the height asked for";
  EXPECT_EQ(right, 300.0f) << "the wrap width when one is given";
}

}  // namespace
