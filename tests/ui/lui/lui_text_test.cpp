// Text in the UI: upper-casing and UTF-8 encoding, the measuring globals and their refusals, the
// element's styled text, and the one-shot requests the globals leave in a root's data.

#include <string>

#include "lui_test_support.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_text_layout.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_text.h"
#include "support/test_fonts.h"

namespace {

// Checks the UI's text functions and Lua globals against expected values. The character functions
// are called directly, with no UI. The other tests start a front-end UI whose set-up leaves the
// element methods in M and a font in F, then evaluate Lua code through Global or Run. Some of them
// first write element, material or root data in C++ and let the script read or reset it. Nothing
// is drawn, so no command list is set up.
TEST(LuiTextCharsTest, UpperCasingMapsOnlyItsRanges) {
  const struct {
    int in, out;
  } cases[] = {
      {'a', 'A'},     {'z', 'Z'},     {'A', 'A'},     {'1', '1'},     {0xE0, 0xC0},   {0xFE, 0xDE},
      {0xF7, 0xF7},   {0xDF, 0xDF},   {0xFF, 0xFF},   {0x430, 0x410}, {0x44F, 0x42F}, {0x105, 0x104},
      {0x104, 0x104}, {0x131, 0x131}, {0x13C, 0x13B}, {0x13B, 0x13B}, {0x14D, 0x14C}, {0x17A, 0x179},
      {0x17C, 0x17B}, {0x17E, 0x17E}, {0x192, 0x191}, {0x4E00, 0x4E00},
  };
  // The distance depends on the range: 0xE0 and 0x430 go down by 0x20, while 0x105 and 0x13C go
  // down by 1. Characters inside or near a range can still stay as they are, such as 0xF7, 0xFF,
  // 0x131 and 0x17E.
  for (const auto& c : cases) EXPECT_EQ(LUI_ToUpperChar(c.in), c.out) << std::hex << c.in;
}

TEST(LuiTextCharsTest, EncodingWritesWhatFitsOrNothing) {
  const struct {
    // The room counts the encoded bytes alone, with no terminator: 0x20AC takes three bytes, so it
    // fits a room of 3 and writes nothing into 2. 0x200000 needs more than the 21 bits a four-byte
    // form holds.
    int c, room;
    const char* bytes;  // empty: nothing written
  } cases[] = {
      {0x41, 4, "A"},
      {0xE9, 4, "\xC3\xA9"},
      {0x20AC, 3, "\xE2\x82\xAC"},
      {0x1F600, 4, "\xF0\x9F\x98\x80"},
      {0x20AC, 2, ""},
      {0x41, 0, ""},
      {0x200000, 8, ""},
  };
  for (const auto& c : cases) {
    char buffer[8] = {};
    const int n = LUI_EncodeUtf8Char(c.c, buffer, c.room);
    // Builds the string from the returned count, so a result of 0 compares as empty and a wrong
    // count fails even when the bytes are right.
    EXPECT_EQ(std::string(buffer, n), c.bytes) << std::hex << c.c;
  }
}

constexpr char kClass[] = R"(
LUI.UIElement = {}
)";

class LuiTextTest : public LuiTest {
 protected:
  // M is the table behind the elements' metatable, so tests can call methods as M.name(E). The
  // engine supplies it, which is why this runs after Start.
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kClass);
    Start(true);
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index F = RegisterFont('fonts/test_sans', 30)"), "");
  }
};

TEST_F(LuiTextTest, MeasuringGlobals) {
  const struct {
    const char* expression;
    const char* want;
  } cases[] = {
      {"RegisterFont('fonts/test_sans', 30) == F", "true"},
      {"RegisterFont('fonts/test_sans', 31) == F", "false"},
      {"type(F)", "userdata"},
      {"GetFontPixelHeight(F)", "20"},
      {"select('#', GetFontPixelHeight(3))", "0"},
      // A wrap width is the box's width whatever the text; its top counts the lines.
      {"table.concat({GetTextDimensions('short', F, 20, 300)}, ',')", "0,20,300,0"},
      {"table.concat({GetTextDimensions('one two three', F, 20, 1)}, ',')", "0,60,1,0"},
      {"table.concat({GetTextDimensions('a\\nb\\n', F, 20, 300)}, ',')", "0,60,300,0"},
      {"table.concat({GetTextDimensions('', F, 20, 300)}, ',')", "0,20,300,0"},
      {"table.concat({GetTextDimensions(nil, F, 20, 300)}, ',')", "0,0,0,0"},  // no text: no lines
      {"select(2, GetTextDimensions('a b', F, 20, nil))", "20"},  // nil keeps one line
      {"select(3, GetTextDimensions('', F, 20))", "0"},
  };
  // The dimensions come back as left, top, right, bottom with the top at 20 per line. A wrap width
  // of 1 puts three words on three lines, 60; the line feed at the end of 'a\nb\n' opens a third,
  // empty line, also 60.
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.want) << c.expression;
  const struct {
    const char* call;
    const char* error;
  } refused[] = {
      {"GetTextDimensions('x', nil, 20)", "GetTextDimensions called with a nil font!"},
      {"GetTextDimensions2('x', nil, 20)", "GetTextDimensions2 called with a nil font!"},
  };
  for (const auto& c : refused) {
    // The message is looked for inside the error, as Lua may put the chunk's name and line in
    // front of it.
    const std::string error = Run(c.call);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.call << " gave " << error;
  }
}

TEST_F(LuiTextTest, TheWidthOfALineComesFromTheFontAtTheTextsHeight) {
  // At an integer height the box is the renderer's own width of the line.
  lua_getfield(L, LUA_GLOBALSINDEX, "F");
  const auto* font = static_cast<const FontHandle*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  // The -1 sets no limit on the characters measured. The third result of GetTextDimensions is the
  // right edge, which equals the width because the left edge is 0.
  const int pixels = R_TextWidthAtHeight("wide text", -1, font, 20);
  ASSERT_GT(pixels, 0);
  EXPECT_EQ(Global("select(3, GetTextDimensions('wide text', F, 20))"), std::to_string(pixels));
}

TEST_F(LuiTextTest, StyledTextIsUpperCasedUpToWhatCannotBeEncoded) {
  const struct {
    const char* style;
    const char* text;
    const char* want;
  } cases[] = {
      {"32", "Stra\xC3\x9F" "e \xC3\xBF z\xC5\xBA", "STRA\xC3\x9F" "E \xC3\xBF Z\xC5\xB9"},
      {"32 + 2", "ab\xFF" "cd", "AB"},
      {"nil", "as is", "as is"},
      {"2", "as is", "as is"},
  };
  for (const auto& c : cases) {
    // The style is in place before setTextInC, which reads it. Upper-casing hangs on the 32:
    // styles 2 and nil leave the text alone. In the second row the byte 0xFF ends the text, so
    // "cd" is lost and "AB" remains.
    ASSERT_EQ(Run(std::string("E = ConstructLUIElement() E.m_textStyle = ") + c.style + " M.setTextInC(E, '" + c.text +
                  "')"),
              "")
        << c.text;
    EXPECT_EQ(Global("M.getText(E)"), c.want) << c.text;
  }
  // A style that is not a number makes setTextInC fail with an empty message, which Run reports as
  // "(empty)".
  EXPECT_EQ(Run("E.m_textStyle = 'x' M.setTextInC(E, 'y')"), "(empty)");
}

TEST_F(LuiTextTest, ElementTextDimensionsFollowItsBoxAndLineSpacing) {
  ASSERT_EQ(Run("E = ConstructLUIElement() M.setTextInC(E, 'one two three')"), "");
  lua_getfield(L, LUA_GLOBALSINDEX, "E");
  LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "F");
  // The font and the box are written straight into the element's properties, so the dimensions
  // depend on these values and not on a layout pass.
  e->props.font = static_cast<const FontHandle*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  e->props.rectLeft = 0;
  e->props.rectRight = 1;  // aligned: wrapped at one unit, a word a line
  e->props.rectTop = 0;
  e->props.rectBottom = 20;
  e->props.horizontalAlignment = 1;
  EXPECT_EQ(Global("table.concat({M.getElementTextDims(E)}, ',')"), "1,60");
  // The ratio is set together with its flag. Half a line more per line makes 20 * 1.5 = 30, and
  // three lines give 90 instead of 60.
  e->props.flags |= LUI_FLAG_LINE_SPACING;
  e->props.lineSpacingRatio = 0.5f;
  EXPECT_EQ(Global("table.concat({M.getElementTextDims(E)}, ',')"), "1,90");
  EXPECT_EQ(Global("table.concat({M.getElementTextDims(ConstructLUIElement())}, ',')"), "0,0");
}

TEST_F(LuiTextTest, MaterialsBlurAndMotionRequests) {
  // A light userdata equals another one with the same address, so the script's == below compares
  // the material pointers themselves.
  lua_pushlightuserdata(L, R_GetDefaultMaterial());
  lua_setfield(L, LUA_GLOBALSINDEX, "Default");
  EXPECT_EQ(Global("RegisterMaterial('') == Default"), "true");
  EXPECT_EQ(Global("select('#', RegisterMaterial({}))"), "0");
  LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->saveBlur);
  ASSERT_EQ(Run("SaveBlur()"), "");
  EXPECT_TRUE(data->saveBlur);
  // Arbitrary values are stored first, so finding the NONE values afterwards proves that the call
  // without arguments wrote them.
  data->motionEntity = 7;
  data->motionTag = 3;
  ASSERT_EQ(Run("SetHudMotionEntity()"), "");
  EXPECT_EQ(data->motionEntity, LUI_MOTION_ENTITY_NONE);
  EXPECT_EQ(data->motionTag, LUI_MOTION_TAG_NONE);
  for (const char* call : {"SetHudMotionEntity('x')", "SetHudMotionEntity(2047, {})", "SetHudMotionEntity(1, 2, 3)"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

// A material's pixel size comes from its only image; a missing handle and a material of another
// image count give no results and say why on the UI's debug output.
TEST_F(LuiTextTest, MaterialDimensionsComeFromTheOnlyImage) {
  // Lua gets bare pointers to these locals, so they must outlive the calls that use them; the
  // globals One and Two are not touched after the test's body.
  GfxImage images[2] = {};
  images[0].width = 64;
  images[0].height = 32;
  images[1] = images[0];
  MaterialTextureDef textures[2] = {};
  textures[0].image = &images[0];
  textures[1].image = &images[1];
  Material one{}, two{};
  one.textureCount = 1;
  one.textureTable = textures;
  // Both materials share one texture table and both images have the same size, so the count of 2
  // is what makes this one fail.
  two.textureCount = 2;
  two.textureTable = textures;
  lua_pushlightuserdata(L, &one);
  lua_setfield(L, LUA_GLOBALSINDEX, "One");
  lua_pushlightuserdata(L, &two);
  lua_setfield(L, LUA_GLOBALSINDEX, "Two");
  EXPECT_EQ(Global("table.concat({GetMaterialDimensions(One)}, ',')"), "64,32");
  struct Case {
    const char* call;
    const char* printed;
  } cases[] = {{"GetMaterialDimensions(nil)", "Error getting material dimensions, invalid material specified.\n"},
               {"GetMaterialDimensions(Two)", "Error getting material dimensions.\n"}};
  for (const Case& c : cases) {
    // Counting the results tells no result apart from a returned nil, which would count as 1.
    EXPECT_EQ(Global((std::string("select('#', ") + c.call + ")").c_str()), "0") << c.call;
    EXPECT_STREQ(LUI_GetLastDebugPrint(), c.printed) << c.call;
  }
}

}  // namespace
