/*
 * Checks the functions that turn raw report bytes into values and commands into output reports,
 * with no device or thread involved. Each test builds a report byte by byte, passes it in with an
 * explicit length and compares the result code and the decoded fields. Calibration results feed
 * the motion conversion and the bias estimator, so those tests apply a calibration report first.
 * Checksums are compared with a second, bitwise calculation kept here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/input/hid_report.h"

namespace {

// CRC-32 of IEEE 802.3 bit by bit, independent of zlib's tables.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    // The bracket is all ones when the lowest bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A USB input report (id 1) with neutral sticks, no hat direction and no touches.
std::vector<uint8_t> NeutralReport(size_t length = 64) {
  std::vector<uint8_t> r(length, 0);
  r[0] = 0x01;
  r[1] = r[2] = r[3] = r[4] = 128;
  // The low four bits are the direction, where 0 already means up. An all-zero byte would
  // therefore report a pressed direction, and 8 means none.
  r[1 + 4] = 0x08;
  r[1 + 34] = 0x80;
  r[1 + 38] = 0x80;
  return r;
}

TEST(LibpadVersion, BcdReadAsDecimal) {
  const struct {
    uint16_t bcd;
    // Each hex digit is read as a decimal one, and digits above 9 count as 9: 0x001A gives 1 and
    // 9, so 19, and 0xFFFF gives 9999.
    uint32_t version;
  } cases[] = {{0x0100, 100}, {0x0023, 23}, {0x0017, 17}, {0x001A, 19}, {0x1234, 1234}, {0xFFFF, 9999}};
  for (const auto& c : cases) EXPECT_EQ(Libpad_VersionFromBcd(c.bcd), c.version) << std::hex << c.bcd;
}

TEST(LibpadDecode, Buttons) {
  // The three button bytes, the device version and the expected mask. Directions 0 to 7 go round
  // clockwise, with odd ones setting two bits: 1 gives 0x10 and 0x20, so 0x30. The two lowest bits
  // of the third byte change places between versions 17 and 18, and its upper six bits must not
  // set a button. The last row combines everything: 0xF3 holds all four face buttons and direction
  // 3, which is 0x60.
  const struct {
    uint8_t d4, d5, d6;
    uint32_t version;
    uint32_t buttons;
  } cases[] = {
      {0x18, 0, 0, 23, PAD_BUTTON_SQUARE},   {0x28, 0, 0, 23, PAD_BUTTON_CROSS},
      {0x48, 0, 0, 23, PAD_BUTTON_CIRCLE},   {0x88, 0, 0, 23, PAD_BUTTON_TRIANGLE},
      {0x00, 0, 0, 23, 0x10},                {0x01, 0, 0, 23, 0x30},
      {0x02, 0, 0, 23, 0x20},                {0x03, 0, 0, 23, 0x60},
      {0x04, 0, 0, 23, 0x40},                {0x05, 0, 0, 23, 0xC0},
      {0x06, 0, 0, 23, 0x80},                {0x07, 0, 0, 23, 0x90},
      {0x0F, 0, 0, 23, 0},                   {0x08, 0x01, 0, 23, 0x400},
      {0x08, 0x02, 0, 23, 0x800},            {0x08, 0x04, 0, 23, 0x100},
      {0x08, 0x08, 0, 23, 0x200},            {0x08, 0x10, 0, 23, 0x1},
      {0x08, 0x20, 0, 23, 0x8},              {0x08, 0x40, 0, 23, 0x2},
      {0x08, 0x80, 0, 23, 0x4},              {0x08, 0, 0x01, 18, 0x10000},
      {0x08, 0, 0x02, 18, 0x100000},         {0x08, 0, 0x01, 17, 0x100000},
      {0x08, 0, 0x02, 17, 0x10000},          {0x08, 0, 0xFC, 23, 0},
      {0xF3, 0xFF, 0x03, 23, 0x11FF6F},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> r = NeutralReport();
    r[5] = c.d4;
    r[6] = c.d5;
    r[7] = c.d6;
    PadRawReport raw;
    ASSERT_EQ(Libpad_DecodeInputReport(r.data(), int(r.size()), c.version, &raw), LIBPAD_OK);
    EXPECT_EQ(raw.buttons, c.buttons) << std::hex << int(c.d4) << " " << int(c.d5) << " " << int(c.d6);
  }
}

TEST(LibpadDecode, FieldsOfAUsbAndABluetoothReport) {
  // The same data sits one byte in for report 0x01 and three bytes in for report 0x11, and both
  // must decode alike.
  for (int header : {1, 3}) {
    std::vector<uint8_t> r(64, 0);
    r[0] = header == 1 ? 0x01 : 0x11;
    uint8_t* d = r.data() + header;
    const uint8_t data[] = {10, 20, 30, 40, 0x08, 0, 0xFC, 0x11, 0xEE, 0x34, 0x12, 0x56,
                            0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01,   // gyro 1, -2, 300
                            0x00, 0xE0, 0x00, 0x20, 0x00, 0x00};  // accel -8192, 8192, 0
    memcpy(d, data, sizeof(data));
    d[29] = 0xFF;
    d[34] = 0x05;  // touch id 5 at (0x123, 0x456)
    // The two 12-bit coordinates share the middle byte 0x61. Its low half is the top of x, 0x1
    // before 0x23, giving 0x123; its high half is the bottom of y, 0x45 before 0x6, giving 0x456.
    d[35] = 0x23;
    d[36] = 0x61;
    d[37] = 0x45;
    d[38] = 0x80;  // no second touch
    PadRawReport raw;
    ASSERT_EQ(Libpad_DecodeInputReport(r.data(), int(r.size()), 23, &raw), LIBPAD_OK);
    EXPECT_EQ(raw.sticks[0], 10);
    EXPECT_EQ(raw.sticks[1], 20);
    EXPECT_EQ(raw.sticks[2], 30);
    EXPECT_EQ(raw.sticks[3], 40);
    // The counter is the upper six bits of the third button byte: 0xFC shifted right by 2 is 63.
    EXPECT_EQ(raw.counter, 63);
    EXPECT_EQ(raw.triggers[0], 0x11);
    EXPECT_EQ(raw.triggers[1], 0xEE);
    EXPECT_EQ(raw.sensorTime, 0x1234);
    EXPECT_EQ(raw.sensorByte, 0x56);
    EXPECT_EQ(raw.gyro[0], 1);
    EXPECT_EQ(raw.gyro[1], -2);
    EXPECT_EQ(raw.gyro[2], 300);
    EXPECT_EQ(raw.accel[0], -8192);
    EXPECT_EQ(raw.accel[1], 8192);
    EXPECT_EQ(raw.accel[2], 0);
    // The byte was sent as 0xFF; its top bit is not part of the status.
    EXPECT_EQ(raw.status, 0x7F);
    ASSERT_EQ(raw.touchCount, 1);
    EXPECT_EQ(raw.touches[0].id, 5);
    EXPECT_EQ(raw.touches[0].x, 0x123);
    EXPECT_EQ(raw.touches[0].y, 0x456);
  }
}

TEST(LibpadDecode, TruncatedAndOversizedReports) {
  // A report needs 42 data bytes after its header, enough to hold both touch entries: 1 + 42 = 43
  // for id 0x01 and 3 + 42 = 45 for id 0x11. Longer ones are accepted.
  const struct {
    uint8_t id;
    int length;
    uint32_t result;
  } cases[] = {
      {0x01, 0, LIBPAD_ERR_REPORT_TOO_SHORT},  {0x01, 1, LIBPAD_ERR_REPORT_TOO_SHORT},
      {0x01, 42, LIBPAD_ERR_REPORT_TOO_SHORT}, {0x01, 43, LIBPAD_OK},
      {0x11, 44, LIBPAD_ERR_REPORT_TOO_SHORT}, {0x11, 45, LIBPAD_OK},
      {0x01, 78, LIBPAD_OK},                   {0x01, 4096, LIBPAD_OK},
      {0x11, 4096, LIBPAD_OK},
  };
  for (const auto& c : cases) {
    // The buffer is 4096 bytes in every case, so only the length passed in decides the result.
    std::vector<uint8_t> r = NeutralReport(4096);
    r[0] = c.id;
    PadRawReport raw;
    EXPECT_EQ(Libpad_DecodeInputReport(r.data(), c.length, 23, &raw), c.result) << c.length;
  }
  PadRawReport raw;
  EXPECT_EQ(Libpad_DecodeInputReport(nullptr, 64, 23, &raw), LIBPAD_ERR_REPORT_TOO_SHORT);
}

void PutI16(std::vector<uint8_t>& r, int index, int value) {
  r[1 + 2 * index] = uint8_t(value & 0xFF);
  r[2 + 2 * index] = uint8_t((value >> 8) & 0xFF);
}

// Feature report 0x02: bias, six gyro extremes in the given order, two speeds, six accel.
std::vector<uint8_t> CalibrationReport(const int (&values)[18]) {
  std::vector<uint8_t> r(LIBPAD_FEATURE_CALIBRATION_SIZE, 0);
  r[0] = 0x02;
  for (int i = 0; i < 18; i++) PutI16(r, i, values[i]);
  return r;
}

constexpr float kThreePi = 9.42477796f;  // 540 degrees per second in radians

TEST(LibpadCalibration, DirectAndThroughTheAdapter) {
  // Here each gyro axis has its plus and minus value side by side. In the adapter's order all
  // three plus values come first and then the three minus values, so reading one as the other
  // would mix up the axes.
  const int direct[18] = {10, -20, 5, 1010, -990, 980, -1020, 2005, -1995,
                          540, 540, 8192, -8192, 8000, -8400, 100, 100, 0};
  const int adapter[18] = {10, -20, 5, 1010, 980, 2005, -990, -1020, -1995,
                           540, 540, 8192, -8192, 8000, -8400, 100, 100, 0};
  for (bool throughAdapter : {false, true}) {
    std::vector<uint8_t> r = CalibrationReport(throughAdapter ? adapter : direct);
    PadCalibration c;
    ASSERT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 23, throughAdapter, &c), LIBPAD_OK);
    EXPECT_TRUE(c.calibrated);
    EXPECT_FLOAT_EQ(c.gyroBias[0], 10.0f);
    EXPECT_FLOAT_EQ(c.gyroBias[1], -20.0f);
    EXPECT_FLOAT_EQ(c.gyroBias[2], 5.0f);
    // Both speeds together are 1080 degrees per second, or 6 pi, spread over the range from -990
    // to 1010. That is 6 pi / 2000, the same as 3 pi / 1000. The z axis has twice the range and so
    // half the scale.
    EXPECT_FLOAT_EQ(c.gyroScale[0], kThreePi / 1000.0f);
    EXPECT_FLOAT_EQ(c.gyroScale[1], kThreePi / 1000.0f);
    EXPECT_FLOAT_EQ(c.gyroScale[2], kThreePi / 2000.0f);
    EXPECT_FLOAT_EQ(c.accelOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(c.accelScale[0], 2.0f / 16384.0f);
    // The offset is the middle of the two extremes, (8000 - 8400) / 2 = -200, and the scale maps
    // their distance of 16400 onto 2, from -1 to 1.
    EXPECT_FLOAT_EQ(c.accelOffset[1], -200.0f);
    EXPECT_FLOAT_EQ(c.accelScale[1], 2.0f / 16400.0f);
    EXPECT_FLOAT_EQ(c.accelOffset[2], 0.0f);
    EXPECT_FLOAT_EQ(c.accelScale[2], 0.01f);
    EXPECT_FLOAT_EQ(c.gyroNoise, 5.33f);

    PadRawReport raw = {};
    raw.gyro[0] = 1010;
    raw.gyro[1] = -20;
    raw.gyro[2] = 5;
    raw.accel[0] = 8192;
    raw.accel[1] = -200;
    raw.accel[2] = 50;
    float acc[3], gyro[3];
    // Bias or offset is taken off before scaling: (1010 - 10) * 3 pi / 1000 gives 3 pi, and a raw
    // value equal to the bias gives 0.
    Libpad_CalibrateMotion(c, raw, acc, gyro);
    EXPECT_FLOAT_EQ(gyro[0], kThreePi);
    EXPECT_FLOAT_EQ(gyro[1], 0.0f);
    EXPECT_FLOAT_EQ(gyro[2], 0.0f);
    EXPECT_FLOAT_EQ(acc[0], 1.0f);
    EXPECT_FLOAT_EQ(acc[1], 0.0f);
    EXPECT_FLOAT_EQ(acc[2], 0.5f);
  }
}

TEST(LibpadCalibration, VersionsAndInvalidRanges) {
  const int slowSpeeds[18] = {0, 0, 0, 1000, -1000, 1000, -1000, 1000, -1000,
                              100, 100, 8192, -8192, 8192, -8192, 8192, -8192, 0};
  std::vector<uint8_t> r = CalibrationReport(slowSpeeds);
  PadCalibration c;
  // Version 17 takes both speeds as 540.
  ASSERT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 17, false, &c), LIBPAD_OK);
  EXPECT_FLOAT_EQ(c.gyroScale[0], kThreePi / 1000.0f);
  EXPECT_FLOAT_EQ(c.gyroNoise, 7.1f);
  ASSERT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 23, false, &c), LIBPAD_OK);
  // From the same bytes, version 23 uses the stored speeds: 200 degrees per second over a range of
  // 2000.
  EXPECT_FLOAT_EQ(c.gyroScale[0], (100.0f * 3.14159265f / 180.0f) / 1000.0f);

  // The plus and minus values of x are both 7, so the range is 0 and no scale can be worked out.
  // The call must refuse this instead of dividing by zero.
  const int flatGyro[18] = {7, 0, 0, 7, 7, 1000, -1000, 1000, -1000,
                            540, 540, 8192, -8192, 8192, -8192, 8192, -8192, 0};
  r = CalibrationReport(flatGyro);
  EXPECT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 23, false, &c), LIBPAD_ERR_BAD_HANDLE);
  const int flatAccel[18] = {0, 0, 0, 1000, -1000, 1000, -1000, 1000, -1000,
                             540, 540, 0, 0, 8192, -8192, 8192, -8192, 0};
  r = CalibrationReport(flatAccel);
  EXPECT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 23, false, &c), LIBPAD_ERR_BAD_HANDLE);
  // 36 bytes is one short of the id and 18 values of two bytes. The report still holds the flat
  // acceleration, so getting this error shows that the length is checked first.
  EXPECT_EQ(Libpad_ApplyCalibration(r.data(), 36, 23, false, &c), LIBPAD_ERR_REPORT_TOO_SHORT);
}

TEST(LibpadCalibration, BiasEstimatorMovesOnlyWhenStill) {
  const int values[18] = {10, -20, 5, 1010, -990, 980, -1020, 2005, -1995,
                          540, 540, 8192, -8192, 8000, -8400, 100, -100, 0};
  std::vector<uint8_t> r = CalibrationReport(values);
  // Six degrees per second in raw counts, as 1000 counts stand for 540 degrees per second on x:
  // about 11.11. One full window may move the bias no further than this, so from 10 towards 100 it
  // stops near 21.11.
  const float clampX = 6.0f * 1000.0f / 540.0f;
  const struct {
    int16_t a, b;  // samples alternate between a and b on x
    float biasX;
  } cases[] = {
      {15, 15, 15.0f},              // still, near: the bias takes the mean
      {100, 100, 10.0f + clampX},   // still, far: at most the clamp
      {0, 30, 10.0f},               // moving: unchanged
  };
  for (const auto& c : cases) {
    PadCalibration cal;
    ASSERT_EQ(Libpad_ApplyCalibration(r.data(), int(r.size()), 23, false, &cal), LIBPAD_OK);
    // With the estimator off, the moving case would pass without testing anything.
    ASSERT_TRUE(cal.estimatorEnabled);
    PadBiasEstimator e;
    Libpad_ResetBiasEstimator(&e);
    // One sample short of a window, so that the next one added completes it. The y and z samples
    // equal their biases and should leave them unchanged.
    for (int i = 0; i < LIBPAD_BIAS_WINDOW - 1; i++) {
      const int16_t g[3] = {i % 2 ? c.b : c.a, -20, 5};
      Libpad_BiasEstimatorAdd(&e, &cal, g);
    }
    EXPECT_FLOAT_EQ(cal.gyroBias[0], 10.0f);  // not before the window is full
    const int16_t last[3] = {c.b, -20, 5};
    Libpad_BiasEstimatorAdd(&e, &cal, last);
    EXPECT_NEAR(cal.gyroBias[0], c.biasX, 1e-4) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(cal.gyroBias[1], -20.0f);
    // A finished window starts again from nothing, even if the bias was not changed.
    EXPECT_EQ(e.count, 0);
  }
}

TEST(LibpadFeatures, AddressesAndFirmware) {
  uint8_t report[16];
  for (int i = 0; i < 16; i++) report[i] = uint8_t(i);
  report[0] = 0x12;
  uint8_t address[6];
  ASSERT_EQ(Libpad_DecodeAddress(report, 16, address), LIBPAD_OK);
  // The controller's address is in bytes 1 to 6 and the host's in bytes 10 to 15, both stored
  // backwards. With byte i holding i, the expected values are simply the positions read.
  const uint8_t own[6] = {6, 5, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(address, own, 6), 0);
  ASSERT_EQ(Libpad_DecodeHostAddress(report, 16, address), LIBPAD_OK);
  const uint8_t host[6] = {15, 14, 13, 12, 11, 10};
  EXPECT_EQ(memcmp(address, host, 6), 0);
  // The host address reaches up to byte 15, so it needs all 16 bytes; the controller's own needs
  // byte 6, so 6 bytes are one too few.
  EXPECT_EQ(Libpad_DecodeHostAddress(report, 15, address), LIBPAD_ERR_REPORT_TOO_SHORT);
  EXPECT_EQ(Libpad_DecodeAddress(report, 6, address), LIBPAD_ERR_REPORT_TOO_SHORT);

  uint8_t firmware[LIBPAD_FEATURE_FIRMWARE_SIZE] = {0xA3};
  firmware[35] = 0x00;
  firmware[36] = 0x31;
  PadFirmwareInfo info;
  ASSERT_EQ(Libpad_DecodeFirmwareInfo(firmware, sizeof(firmware), &info), LIBPAD_OK);
  EXPECT_EQ(info.firmwareVersion, 0x3100);
  // Refused although the version bytes at 35 and 36 are within 48 bytes: the report has to be
  // complete.
  EXPECT_EQ(Libpad_DecodeFirmwareInfo(firmware, 48, &info), LIBPAD_ERR_REPORT_TOO_SHORT);
}

TEST(LibpadOutput, UsbAndBluetoothForms) {
  uint8_t command[LIBPAD_COMMAND_SIZE] = {};
  // Different in every byte, so a byte copied to the wrong place would show.
  for (int i = 0; i < LIBPAD_COMMAND_SIZE; i++) command[i] = uint8_t(0x40 + i);
  command[0] = 0;
  uint8_t out[256];
  int written = 0;
  ASSERT_EQ(Libpad_BuildOutputReport(command, 32, out, sizeof(out), &written), LIBPAD_OK);
  ASSERT_EQ(written, 32);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(memcmp(out + 1, command + 1, 31), 0);

  // The checksum stays at bytes 74 to 77 whatever the length. In the 100-byte report the bytes
  // after it must be zero.
  for (int length : {78, 100}) {
    ASSERT_EQ(Libpad_BuildOutputReport(command, length, out, sizeof(out), &written), LIBPAD_OK);
    ASSERT_EQ(written, length);
    std::vector<uint8_t> expected(length, 0);
    expected[0] = 0x11;
    expected[1] = 0xC0;
    expected[2] = 0;
    // Byte 0 of the command is not sent. Bytes 1 to 31 follow the three header bytes, so command
    // byte 1 lands in byte 3.
    for (int i = 1; i < 32; i++) expected[2 + i] = command[i];
    // The checksum runs over a leading 0xA2 that is not itself in the report, then over the 74
    // bytes before the checksum.
    std::vector<uint8_t> covered = {0xA2};
    covered.insert(covered.end(), expected.begin(), expected.begin() + 74);
    uint32_t crc = BitwiseCrc32(covered);
    for (int i = 0; i < 4; i++) expected[74 + i] = uint8_t(crc >> (8 * i));
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), expected) << length;
  }

  const struct {
    int length;
    int outSize;
    uint32_t result;
  } errors[] = {
      {0, 256, LIBPAD_ERR_REPORT_TOO_SHORT},  {31, 256, LIBPAD_ERR_REPORT_TOO_SHORT},
      {33, 256, LIBPAD_ERR_REPORT_TOO_SHORT}, {77, 256, LIBPAD_ERR_REPORT_TOO_SHORT},
      {32, 31, LIBPAD_ERR_NO_MEMORY},         {78, 77, LIBPAD_ERR_NO_MEMORY},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(Libpad_BuildOutputReport(command, e.length, out, e.outSize, &written), e.result) << e.length;
    // `written` still holds 100 from the last successful call when the first case runs, so this
    // proves that a failure resets it.
    EXPECT_EQ(written, 0);
  }
}

TEST(LibpadOutput, CrcMatchesAKnownValue) {
  // CRC-32 of "123456789" is 0xCBF43926; with the 0xA2 byte first it is the bitwise value.
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::vector<uint8_t> withSeed = {0xA2};
  withSeed.insert(withSeed.end(), digits, digits + 9);
  // Tests the bitwise helper against the published check value first, so the comparison below
  // rests on a reference known to be right.
  EXPECT_EQ(BitwiseCrc32(std::vector<uint8_t>(digits, digits + 9)), 0xCBF43926u);
  EXPECT_EQ(Libpad_ReportCrc(digits, 9), BitwiseCrc32(withSeed));
}

}  // namespace
