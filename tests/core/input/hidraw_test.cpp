#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/hidraw.h"

namespace {

// Input report 1 of 8 bytes, output report 5 of 31, vendor feature 0xA3 of 48.
const uint8_t kDescriptor[] = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00,
    0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x85, 0x05, 0x06, 0x00, 0xFF,
    0x09, 0x21, 0x95, 0x1F, 0x91, 0x02, 0x85, 0xA3, 0x06, 0x80, 0xFF, 0x09, 0x43, 0x95,
    0x30, 0xB1, 0x02, 0xC0,
};
constexpr uint16_t kVendor = 0x1209;  // an id no kernel driver of its own claims
constexpr uint16_t kProduct = 0x7A19;
constexpr uint16_t kVersion = 0x0123;

int AnswerFeature(void*, uint8_t reportId, uint8_t* buffer, int) {
  if (reportId != 0xA3) return -1;
  buffer[0] = 0xA3;
  for (int i = 1; i < 49; i++) buffer[i] = uint8_t(i);
  return 49;
}

// The node of the virtual device, once udev and the kernel have made it.
intptr_t FindNode() {
  char paths[64][PLAT_HID_PATH_MAX];
  for (int attempt = 0; attempt < 500; attempt++) {
    int n = Plat_HidEnumerate(paths, 64);
    for (int i = 0; i < n; i++) {
      intptr_t device = Plat_HidOpen(paths[i]);
      if (device < 0) continue;
      uint16_t vendor, product, version;
      if (Plat_HidGetAttributes(device, &vendor, &product, &version) && vendor == kVendor && product == kProduct)
        return device;
      Plat_HidClose(device);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(Hidraw, AVirtualDeviceThroughTheKernel) {
  PlatUhid* uhid = Plat_UhidCreate("q7 test pad", kVendor, kProduct, kVersion, kDescriptor,
                                   int(sizeof(kDescriptor)), AnswerFeature, nullptr);
  if (!uhid) GTEST_SKIP() << "no /dev/uhid on this machine";
  intptr_t device = FindNode();
  ASSERT_GE(device, 0);

  uint16_t vendor, product, version;
  ASSERT_TRUE(Plat_HidGetAttributes(device, &vendor, &product, &version));
  EXPECT_EQ(version, kVersion);
  PlatHidCaps caps;
  ASSERT_TRUE(Plat_HidGetCaps(device, &caps));
  EXPECT_EQ(caps.inputReportLength, 9);
  EXPECT_EQ(caps.outputReportLength, 32);
  EXPECT_EQ(caps.featureReportLength, 49);

  uint8_t feature[49] = {0xA3};
  ASSERT_EQ(Plat_HidGetFeature(device, feature, sizeof(feature)), 49);
  EXPECT_EQ(feature[48], 48);

  const uint8_t input[9] = {0x01, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(Plat_UhidInput(uhid, input, sizeof(input)));
  uint8_t read[64] = {};
  int n = 0;
  for (int attempt = 0; attempt < 100 && n == 0; attempt++) n = Plat_HidRead(device, read, sizeof(read), 50);
  ASSERT_EQ(n, 9);
  EXPECT_EQ(memcmp(read, input, 9), 0);

  uint8_t output[32] = {0x05, 0xAA};
  ASSERT_EQ(Plat_HidWrite(device, output, sizeof(output)), 32);
  for (int attempt = 0; attempt < 500 && Plat_UhidOutputCount(uhid) == 0; attempt++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  uint8_t seen[64];
  ASSERT_EQ(Plat_UhidLastOutput(uhid, seen, sizeof(seen)), 32);
  EXPECT_EQ(seen[1], 0xAA);

  Plat_HidClose(device);
  Plat_UhidDestroy(uhid);
}

}  // namespace
