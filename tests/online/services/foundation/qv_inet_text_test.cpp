// Address text both ways for families 2 and 23, through the system's functions and through the
// middleware's own printer and parser, which must agree with them.

#include "online/services/foundation/qv_inet_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_address.h"

namespace {

class QvInetTextTest : public ::testing::Test {
 protected:
  void SetUp() override { qvPlatform::resetInetFunctionsForTest(); }
  void TearDown() override { qvPlatform::resetInetFunctionsForTest(); }
};

struct TextCase {
  int family;
  const char* text;
  bool parses;
  const char* printed;  // the canonical text when it parses
};

const TextCase kCases[] = {
    {2, "192.168.0.1", true, "192.168.0.1"},
    {2, "0.0.0.0", true, "0.0.0.0"},
    {2, "255.255.255.255", true, "255.255.255.255"},
    {2, "256.1.1.1", false, nullptr},
    {2, "1.2.3", false, nullptr},
    {2, "1.2.3.4.", false, nullptr},
    {2, "1..3.4", false, nullptr},
    {2, "1.2.3.4 ", false, nullptr},
    {2, "", false, nullptr},
    {23, "::", true, "::"},
    {23, "::1", true, "::1"},
    {23, "2001:db8::8:800:200c:417a", true, "2001:db8::8:800:200c:417a"},
    {23, "2001:DB8:0:0:0:0:0:1", true, "2001:db8::1"},
    {23, "1:0:0:2:0:0:0:3", true, "1:0:0:2::3"},
    {23, "fe80::", true, "fe80::"},
    {23, "1:2:3:4:5:6:7:8", true, "1:2:3:4:5:6:7:8"},
    {23, "1:2:3:4:5:6:7", false, nullptr},
    {23, "1:2:3:4:5:6:7:8:9", false, nullptr},
    {23, "1::2::3", false, nullptr},
    {23, "12345::", false, nullptr},
    {23, ":1:2:3:4:5:6:7", false, nullptr},
    {23, "1:2:3:4:5:6:7:", false, nullptr},
    {23, "g::", false, nullptr},
    {7, "1.2.3.4", false, nullptr},
};

TEST_F(QvInetTextTest, TheOwnParserAndPrinterAgreeWithTheSystem) {
  for (const TextCase& c : kCases) {
    uint8_t system[16] = {}, own[16] = {};
    const int a = qvPlatform::textToAddress(c.family, c.text, system);
    const int b = qvPlatform::fallbackPton(c.family, c.text, own);
    EXPECT_EQ(a, c.parses ? 1 : 0) << c.text;
    EXPECT_EQ(b, c.parses ? 1 : 0) << c.text;
    if (!c.parses) continue;
    const size_t size = c.family == 2 ? 4 : 16;
    EXPECT_EQ(memcmp(system, own, size), 0) << c.text;
    char fromSystem[64], fromOwn[64];
    ASSERT_GT(qvPlatform::addressToText(system, c.family, fromSystem, sizeof(fromSystem)), 0u) << c.text;
    ASSERT_NE(qvPlatform::fallbackNtop(c.family, own, fromOwn, sizeof(fromOwn)), nullptr) << c.text;
    EXPECT_STREQ(fromSystem, c.printed);
    EXPECT_STREQ(fromOwn, c.printed);
  }
}

TEST_F(QvInetTextTest, TheOwnFunctionsCutLongTextsAndRefuseSmallRooms) {
  // 66 characters: the first 65 are parsed, and they are no address.
  const std::string longText = "1.2.3.4" + std::string(59, '0');
  ASSERT_EQ(longText.size(), 66u);
  uint8_t out[16] = {0xAA};
  EXPECT_EQ(qvPlatform::fallbackPton(2, longText.c_str(), out), 0);
  EXPECT_EQ(out[0], 0xAA) << "a refused text writes nothing";

  // Family 23 copies all 16 bytes.
  uint8_t bytes[16];
  for (int i = 0; i < 16; i++) bytes[i] = static_cast<uint8_t>(0xF0 + i);
  char text[64];
  ASSERT_NE(qvPlatform::fallbackNtop(23, bytes, text, sizeof(text)), nullptr);
  EXPECT_STREQ(text, "f0f1:f2f3:f4f5:f6f7:f8f9:fafb:fcfd:feff");
  uint8_t back[16] = {};
  ASSERT_EQ(qvPlatform::fallbackPton(23, text, back), 1);
  EXPECT_EQ(memcmp(bytes, back, 16), 0);

  const uint8_t ip[4] = {10, 0, 0, 1};
  char small[8];
  EXPECT_EQ(qvPlatform::fallbackNtop(2, ip, small, sizeof(small)), nullptr) << "8 bytes hold no \"10.0.0.1\"";
  EXPECT_EQ(qvPlatform::fallbackNtop(5, ip, text, sizeof(text)), nullptr);
}

TEST_F(QvInetTextTest, WithoutTheSystemsFunctionsTheAddressTypeUsesTheOwnOnes) {
  qvPlatform::setInetFunctionsForTest(nullptr, nullptr);
  qvIPAddress address("172.16.5.4");
  ASSERT_TRUE(address.isValid());
  char text[32];
  EXPECT_EQ(address.formatText(text, sizeof(text)), 10u);
  EXPECT_STREQ(text, "172.16.5.4");
  EXPECT_FALSE(address.setFromText("172.16.5"));
  address.setUnset();
  EXPECT_FALSE(address.isValid());
}

}  // namespace
