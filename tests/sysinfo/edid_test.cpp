// EDID base blocks from the tests' writer, decoded field by field.
#include "sysinfo/edid.h"

#include <gtest/gtest.h>

#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/edid_writer.h"
#include "sysinfo/survey_test_sources.h"

namespace {

using q7test::EdidWriter;

// The manufacturer word packs three letters of five bits, A being 1: 0x10AC is 00100 00101 01100,
// or 4, 5, 12, "DEL". The product number is stored low byte first, so 0x74, 0x40 reads "4074", and
// the year counts from 1990, so 26 is 2016 and 255 is 2245.
TEST(EdidTest, IdentityFieldsAreReadWhereTheBlockKeepsThem) {
  const struct {
    uint16_t word;
    uint8_t low, high, year;
    const char *manufacturer, *product;
    uint32_t expectedYear;
  } cases[] = {
      {0x10AC, 0x74, 0x40, 26, "DEL", "4074", 2016},
      {0x4C2D, 0x0F, 0x0C, 0, "SAM", "0C0F", 1990},
      {0x0421, 0xFF, 0xFF, 255, "AAA", "FFFF", 2245},
  };
  for (const auto& c : cases) {
    EdidWriter w;
    // All four serial bytes differ, so reading them in the wrong order gives another number.
    w.manufacturer(c.word).product(c.low, c.high).year(c.year).serial(0x01020304);
    // One string serves both getters, so the second has to replace the first's text and not append
    // to it.
    std::string text;
    EdidGetManufacturer(w.b, &text);
    EXPECT_EQ(text, c.manufacturer);
    EdidGetProductId(w.b, &text);
    EXPECT_EQ(text, c.product);
    EXPECT_EQ(EdidGetYear(w.b), c.expectedYear);
    EXPECT_EQ(EdidGetSerialNumber(w.b), 0x01020304u);
  }
}

// A standard timing's width is (first byte + 31) * 8, and the top two bits of the second byte give
// the aspect: 0x3B is (59 + 31) * 8 = 720, and 0x40 (4:3) makes the height 540. Aspect 00 means
// 16:10 in version 1.4 and square in 1.2, yet 0x81, 0x00 stays 1280 x 800 in 1.2, because a row of
// the table goes before the computed height.
TEST(EdidTest, ThePreferredModeIsTheDetailedTimingElseTheFirstStandardTiming) {
  const struct {
    const char* name;
    EdidWriter block;
    bool found;
    uint32_t width, height;
  } cases[] = {
      {"detailed timing", EdidWriter().detailedTiming(2560, 1440, 597, 336).standardTiming(0x81, 0x80), true, 2560,
       1440},
      {"table row 1280 x 1024", EdidWriter().standardTiming(0x81, 0x80), true, 1280, 1024},
      {"table row 1280 x 800 in 1.4", EdidWriter().standardTiming(0x81, 0x00), true, 1280, 800},
      {"table row 1280 x 800 in 1.2", EdidWriter().version(1, 2).standardTiming(0x81, 0x00), true, 1280, 800},
      {"table row 1920 x 1440", EdidWriter().standardTiming(0xD1, 0x4F), true, 1920, 1440},
      {"4:3 outside the table", EdidWriter().standardTiming(0x3B, 0x40), true, 720, 540},
      {"5:4 outside the table", EdidWriter().standardTiming(0x3B, 0x80), true, 720, 576},
      {"16:9 outside the table", EdidWriter().standardTiming(0x3B, 0xC0), true, 720, 405},
      {"unused marker in 1.4: 16:10", EdidWriter().standardTiming(0x01, 0x01), true, 256, 160},
      {"unused marker in 1.2: square", EdidWriter().version(1, 2).standardTiming(0x01, 0x01), true, 256, 256},
      {"no standard timing", EdidWriter().standardTiming(0x00, 0x40), false, 0, 0},
      // A zero pixel clock is not enough: byte 56 alone makes a detailed timing.
      {"active pixels without a clock", EdidWriter().put(56, 0x80).standardTiming(0x81, 0x80), true, 128, 0},
  };
  for (const auto& c : cases) {
    uint32_t width = 0, height = 0;
    EXPECT_EQ(EdidGetPreferredResolution(c.block.b, &width, &height), c.found) << c.name;
    // Without a mode only the return value counts; what happens to width and height is left open.
    if (!c.found) continue;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST(EdidTest, ThePhysicalSizeIsTheDetailedTimingsElseTheCentimetres) {
  uint32_t w = 0, h = 0;
  // The two sizes disagree on purpose, so 518 shows the detailed timing won over 52 cm. Both
  // lengths need more than eight bits: 518 is 0x206 and 324 is 0x144, so byte 68 holds the high
  // parts as 0x21.
  EdidGetPhysicalSize(EdidWriter().detailedTiming(1920, 1200, 518, 324).sizeCm(52, 32).b, &w, &h);
  EXPECT_EQ(w, 518u);
  EXPECT_EQ(h, 324u);
  // With no detailed timing the centimetres are multiplied by 10, so 52 x 32 becomes 520 x 320.
  EdidGetPhysicalSize(EdidWriter().sizeCm(52, 32).b, &w, &h);
  EXPECT_EQ(w, 520u);
  EXPECT_EQ(h, 320u);
}

TEST(EdidTest, TheNameIsTheFirstNameDescriptorUpToItsLineFeedInUtf8) {
  const struct {
    const char* name;
    EdidWriter block;
    bool found;
    // Also checked when no name is found, where it must be empty.
    const char* text;
  } cases[] = {
      {"line feed and spaces", EdidWriter().descriptor(1, 0xFC, "DELL U2415\n  "), true, "DELL U2415"},
      {"thirteen bytes, no line feed", EdidWriter().descriptor(3, 0xFC, "ABCDEFGHIJKLM"), true, "ABCDEFGHIJKLM"},
      {"a zero byte ends it", EdidWriter().descriptor(2, 0xFC, std::string("LG\0TV", 5)), true, "LG"},
      {"the first of two", EdidWriter().descriptor(1, 0xFC, "ONE\n").descriptor(2, 0xFC, "TWO\n"), true, "ONE"},
      // Code page 437: 0x82 is é, 0x99 Ö, 0xE1 ß, 0x01 the face glyph.
      {"code page 437", EdidWriter().descriptor(1, 0xFC, "Caf\x82 \x99\xE1\x01\n"), true,
       "Caf\xC3\xA9 \xC3\x96\xC3\x9F\xE2\x98\xBA"},
      {"a serial descriptor only", EdidWriter().descriptor(1, 0xFF, "12345\n"), false, ""},
      {"a name kind with a nonzero byte 4", EdidWriter().descriptor(1, 0xFC, "X\n").put(72 + 4, 1), false, ""},
      {"a detailed timing is no descriptor", EdidWriter().detailedTiming(1920, 1080, 0, 0).put(57, 0xFC), false, ""},
  };
  for (const auto& c : cases) {
    // A leftover text, so the cases without a name prove that the getter clears its output and
    // does not just return false.
    std::string text = "old";
    EXPECT_EQ(EdidGetProductName(c.block.b, &text), c.found) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

using EdidRecordTest = q7test::QvMemoryTest;

TEST_F(EdidRecordTest, AWholeBlockWritesItsFactsAndAShortOneNothing) {
  const EdidWriter w = EdidWriter()
                           .manufacturer(0x10AC)
                           .product(0x74, 0x40)
                           .year(26)
                           .serial(7)
                           .detailedTiming(1920, 1200, 518, 324)
                           .descriptor(1, 0xFC, "DELL U2415\n");
  qvJSONNode monitor(QV_JSON_OBJECT);
  ASSERT_TRUE(EdidDecodeBlock(w.b, sizeof(w.b), &monitor));
  // The flattened objects are compared whole, so an extra member fails as surely as a wrong or
  // missing one.
  EXPECT_EQ(q7test::FlatJson(monitor), q7test::FlatJson(R"({"product_name": "DELL U2415", "manufacturer": "DEL",
      "product_id": "4074", "year_manufactured": 2016, "serial_number": 7, "preferred_width": 1920,
      "preferred_height": 1200, "physical_width_mm": 518, "physical_height_mm": 324})"));

  // A fresh object, since monitor already has members and could not show that the refused block
  // wrote none.
  qvJSONNode shortBlock(QV_JSON_OBJECT);
  // One byte short of the 128 of a base block: the length is refused before anything is written,
  // though the bytes behind the pointer are all valid.
  EXPECT_FALSE(EdidDecodeBlock(w.b, 127, &shortBlock));
  EXPECT_EQ(shortBlock.getObject()->getCount(), 0u);
}

}  // namespace
