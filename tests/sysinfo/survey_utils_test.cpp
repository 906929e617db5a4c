/*
 * Checks the survey's small text helpers: UTC times, uuid texts in both directions, MD5 digests,
 * trimming, prefixes and formatting. The tests need no fixture and no order, since they work on
 * local buffers. The time test alone changes process state, the TZ variable, and puts it back.
 * Digest and uuid helpers meet in one check, where a digest is copied byte for byte into a
 * SurveyUuid and printed.
 */
#include "sysinfo/survey_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

TEST(SurveyUtilsTest, UtcTimeTextIsTheSameInEveryTimeZone) {
  const char* saved = getenv("TZ");
  // The pointer from getenv may go stale once setenv runs, so the text is copied first. Afterwards
  // saved just tells whether TZ was set at all.
  const std::string before = saved ? saved : "";
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/St_Johns", "NZST-12"}) {
    setenv("TZ", zone, 1);
    // The C library rereads TZ here. The zones include one with a half-hour offset and one written
    // as a POSIX rule twelve hours ahead of UTC, so a local-time conversion would shift the texts.
    tzset();
    EXPECT_EQ(FormatUtcTime(0), "1970-01-01T00:00:00Z") << zone;
    EXPECT_EQ(FormatUtcTime(1478264709), "2016-11-04T13:05:09Z") << zone;
    // A leap day in a century year: 2000 has one because it divides by 400.
    EXPECT_EQ(FormatUtcTime(951825600), "2000-02-29T12:00:00Z") << zone;
  }
  // An empty TZ and a missing one mean different things to the C library, so a variable that was
  // absent is removed, not set to "".
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(SurveyUtilsTest, UuidTextNeedsRoomForItsTerminatorAndShowsTheDigestInGuidOrder) {
  SurveyUuid uuid;
  const uint8_t bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  memcpy(&uuid, bytes, sizeof(uuid));
  char text[40];
  memset(text, '#', sizeof(text));
  // The text has 36 characters and needs 37 bytes with its terminator. One byte too few must fail
  // and leave the buffer untouched, which the '#' fill shows.
  EXPECT_FALSE(UuidToText(text, 36, uuid));
  EXPECT_EQ(text[0], '#');
  EXPECT_TRUE(UuidToText(text, 37, uuid));
  // The first field is a little-endian 32-bit number, so bytes 00 11 22 33 print as 33221100. The
  // next two 16-bit fields are swapped likewise, and the last eight bytes keep their order.
  EXPECT_STREQ(text, "33221100-5544-7766-8899-AABBCCDDEEFF");
  EXPECT_EQ(text[37], '#');

  SurveyUuid back;
  // Lower-case digits are read too, although the writer prints capitals.
  EXPECT_TRUE(UuidFromText(&back, "33221100-5544-7766-8899-aabbccddeeff"));
  EXPECT_EQ(memcmp(&back, bytes, 16), 0);
  // The refused texts are empty, one digit short, one digit long, with a wrong separator, and with
  // a G among the digits.
  for (const char* bad : {"", "33221100-5544-7766-8899-AABBCCDDEEF", "33221100-5544-7766-8899-AABBCCDDEEFF0",
                          "33221100+5544-7766-8899-AABBCCDDEEFF", "3322110G-5544-7766-8899-AABBCCDDEEFF"})
    EXPECT_FALSE(UuidFromText(&back, bad)) << bad;
}

TEST(SurveyUtilsTest, NewUuidsAreRandomUpperCaseVersionFourTexts) {
  char first[64];
  char second[64];
  CreateUuidString(first, sizeof(first));
  CreateUuidString(second, sizeof(second));
  // The third group starts with the version, 4, and the fourth with 8, 9, A or B, the variant bits
  // of a random uuid. regex_match covers the whole text, so extra characters fail as well.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_STRNE(first, second);
}

// Prints the bytes in memory order, unlike the uuid text, which swaps its first three fields.
std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

TEST(SurveyUtilsTest, HashStringIsMd5OfTheTextsBytes) {
  // The test suite of RFC 1321.
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The two longest texts exercise MD5's 64-byte blocks: 62 bytes leave no room for the padding
  // byte and the eight-byte length, and 80 bytes run into a second block by themselves.
  for (const auto& c : cases) {
    uint8_t digest[16];
    ASSERT_TRUE(HashString(c.text, digest)) << c.text;
    EXPECT_EQ(Hex(digest, 16), c.digest) << c.text;
  }
  // Through the uuid text the first eight digits are bytes 3, 2, 1, 0 of the digest.
  uint8_t digest[16];
  ASSERT_TRUE(HashString("abc", digest));
  SurveyUuid uuid;
  memcpy(&uuid, digest, 16);
  char text[64];
  ASSERT_TRUE(UuidToText(text, sizeof(text), uuid));
  // The two middle fields are swapped too: 3cd2 becomes D23C and 4fb0 becomes B04F.
  EXPECT_STREQ(text, "98500190-D23C-B04F-D696-3F7D28E17F72");
}

TEST(SurveyUtilsTest, TrimmingAndPrefixes) {
  const struct {
    const char* text;
    const char* left;
    const char* right;
  } trims[] = {
      {"  a b  ", "a b  ", "  a b"}, {"   ", "", ""}, {"", "", ""}, {"\t\nx\r\v\f", "x\r\v\f", "\t\nx"}, {"x", "x", "x"},
  };
  for (const auto& t : trims) {
    EXPECT_EQ(TrimLeft(t.text), t.left) << t.text;
    EXPECT_EQ(TrimRight(t.text), t.right) << t.text;
    // Both orders of trimming must agree, also for texts that are blank throughout and end up
    // empty.
    EXPECT_EQ(TrimLeft(TrimRight(t.text)), TrimRight(TrimLeft(t.text))) << t.text;
  }
  EXPECT_TRUE(StartsWith("PCI\\VEN_8086", "PCI"));
  EXPECT_TRUE(StartsWith("PCI", "PCI"));
  EXPECT_TRUE(StartsWith("", ""));
  EXPECT_FALSE(StartsWith("PC", "PCI"));
  EXPECT_FALSE(StartsWith("XPCI", "PCI"));

  // tolower is undefined for negative values other than EOF, hence the casts before a plain char
  // reaches it.
  auto ignoreCase = [](char a, char b) { return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b)); };
  const struct {
    const char* range;
    const char* prefix;
    bool result;
  } prefixes[] = {
      {"", "", true}, {"abc", "", true}, {"DISPLAY\\DEL4074", "display\\", true},
      {"dis", "display", false}, {"DISPLAX", "display", false},
  };
  // The ranges are bounded by pointers, not terminators. "dis" against "display" must stop at the
  // end of the shorter range and give false.
  for (const auto& p : prefixes)
    EXPECT_EQ(StartsWithIf(p.range, p.range + strlen(p.range), p.prefix, p.prefix + strlen(p.prefix), ignoreCase),
              p.result)
        << p.range << " / " << p.prefix;
}

TEST(SurveyUtilsTest, FormatStringSizesItsText) {
  // The old content must be replaced, not appended to.
  std::string text = "old";
  ASSERT_TRUE(FormatString(&text, "%s %d %08x", "value", -7, 0xBEEFu));
  EXPECT_EQ(text, "value -7 0000beef");
  // Long enough that the result has to be measured: the text must arrive whole, with both
  // brackets.
  const std::string big(10000, 'z');
  ASSERT_TRUE(FormatString(&text, "[%s]", big.c_str()));
  EXPECT_EQ(text, "[" + big + "]");
}

}  // namespace
