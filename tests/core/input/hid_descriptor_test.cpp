#include <gtest/gtest.h>

#include <vector>

#include "platform/hidraw.h"

namespace {

// A controller-like report descriptor: input report 1 of 60 bytes, output report 5 of 31,
// vendor feature reports, and a one-bit feature that is no value.
const std::vector<uint8_t> kDescriptor = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,                          // gamepad collection
    0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x35,  // report 1: X Y Z Rz
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,
    0x75, 0x01, 0x95, 0x0E, 0x05, 0x09, 0x19, 0x01, 0x29, 0x0E, 0x81, 0x02,  // 14 buttons
    0x75, 0x02, 0x95, 0x01, 0x81, 0x03,                                      // 2 bits padding
    0x06, 0x00, 0xFF, 0x09, 0x20, 0x75, 0x08, 0x95, 0x36, 0x81, 0x02,        // 54 vendor bytes
    0x85, 0x05, 0x09, 0x21, 0x95, 0x1F, 0x91, 0x02,                          // output 5: 31 bytes
    0x85, 0xA3, 0x06, 0x80, 0xFF, 0x09, 0x43, 0x95, 0x30, 0xB1, 0x02,        // feature 0xA3: 48
    0x85, 0x02, 0x06, 0x00, 0xFF, 0x09, 0x24, 0x95, 0x24, 0xB1, 0x02,        // feature 2: 36
    0x85, 0x12, 0x06, 0x02, 0xFF, 0x09, 0x21, 0x95, 0x0F, 0xB1, 0x02,        // feature 0x12: 15
    0x85, 0xE3, 0x0B, 0x57, 0x00, 0x80, 0xFF, 0x95, 0x04, 0xB1, 0x02,        // extended usage
    0xA4, 0x85, 0x14, 0x09, 0x22, 0x95, 0x01, 0x75, 0x01, 0xB1, 0x02, 0xB4,  // push, 1 bit, pop
    0xC0,
};

TEST(HidDescriptor, ReportLengthsAndFeatureValues) {
  PlatHidCaps caps;
  ASSERT_TRUE(Plat_HidParseDescriptor(kDescriptor.data(), int(kDescriptor.size()), &caps));
  EXPECT_EQ(caps.inputReportLength, 61);
  EXPECT_EQ(caps.outputReportLength, 32);
  EXPECT_EQ(caps.featureReportLength, 49);
  const PlatHidValueCap expected[] = {
      {0xA3, 0xFF80, 0x43, 48}, {0x02, 0xFF00, 0x24, 36}, {0x12, 0xFF02, 0x21, 15}, {0xE3, 0xFF80, 0x57, 4}};
  ASSERT_EQ(caps.featureValueCount, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(caps.featureValues[i].reportId, expected[i].reportId) << i;
    EXPECT_EQ(caps.featureValues[i].usagePage, expected[i].usagePage) << i;
    EXPECT_EQ(caps.featureValues[i].usage, expected[i].usage) << i;
    EXPECT_EQ(caps.featureValues[i].reportCount, expected[i].reportCount) << i;
  }
}

TEST(HidDescriptor, WithoutReportIdsTheLengthsStillCountOneByte) {
  const std::vector<uint8_t> plain = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x75, 0x08,
                                      0x95, 0x03, 0x81, 0x02, 0x91, 0x02, 0xC0};
  PlatHidCaps caps;
  ASSERT_TRUE(Plat_HidParseDescriptor(plain.data(), int(plain.size()), &caps));
  EXPECT_EQ(caps.inputReportLength, 4);
  EXPECT_EQ(caps.outputReportLength, 4);
  EXPECT_EQ(caps.featureReportLength, 0);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefused) {
  const std::vector<std::vector<uint8_t>> bad = {
      {0x26, 0xFF},                    // item runs past the end
      {0x85, 0x00},                    // report id 0
      {0xB4},                          // pop without push
      {0x75, 0xFF, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02},  // absurd report size
      {0xFE, 0x05},                    // long item cut short
  };
  for (const auto& d : bad) {
    PlatHidCaps caps;
    EXPECT_FALSE(Plat_HidParseDescriptor(d.data(), int(d.size()), &caps)) << d.size();
  }
  PlatHidCaps caps;
  EXPECT_TRUE(Plat_HidParseDescriptor(nullptr, 0, &caps));
  EXPECT_EQ(caps.inputReportLength, 0);
}

}  // namespace
