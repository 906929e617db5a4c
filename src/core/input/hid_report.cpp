/*
 * Turns raw controller reports into structs and a 32-byte command back into an output report.
 * Nothing is kept between calls: the caller owns the calibration and the estimator.
 * Libpad_ApplyCalibration produces the offsets and scales, Libpad_DecodeInputReport the raw
 * counts, and Libpad_CalibrateMotion combines the two. Libpad_BiasEstimatorAdd later moves the
 * gyro bias inside that same calibration, and its estimator must go through
 * Libpad_ResetBiasEstimator before the first sample. The decoders check the length before reading
 * fields and return an error code when the report is too short.
 */
#include "core/input/hid_report.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

constexpr int LIBPAD_BT_CRC_OFFSET = 74;
constexpr uint8_t LIBPAD_BT_CRC_SEED = 0xA2;  // the Bluetooth HID output transaction header
constexpr float LIBPAD_PI = 3.14159265358979323846f;

// Each hex digit becomes one decimal digit, so 0x0100 gives 100 and 0x001A gives 19. The version
// tests below compare against numbers in this decimal form.
uint32_t Libpad_VersionFromBcd(uint16_t bcd) {
  uint32_t value = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    uint32_t digit = (bcd >> shift) & 0xF;
    value = value * 10 + (digit > 9 ? 9 : digit);
  }
  return value;
}

static uint16_t Libpad_U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
static uint32_t Libpad_U32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more would
  // be shifted into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Hat switch (0 north, clockwise) to d-pad bits.
static const uint32_t s_hatBits[8] = {
    PAD_BUTTON_UP,   PAD_BUTTON_UP | PAD_BUTTON_RIGHT,  PAD_BUTTON_RIGHT, PAD_BUTTON_DOWN | PAD_BUTTON_RIGHT,
    PAD_BUTTON_DOWN, PAD_BUTTON_DOWN | PAD_BUTTON_LEFT, PAD_BUTTON_LEFT,  PAD_BUTTON_UP | PAD_BUTTON_LEFT,
};
// Indexed by bit number within data byte 5.
static const uint32_t s_byte5Bits[8] = {
    PAD_BUTTON_L1,    PAD_BUTTON_R1,      PAD_BUTTON_L2, PAD_BUTTON_R2,
    PAD_BUTTON_SHARE, PAD_BUTTON_OPTIONS, PAD_BUTTON_L3, PAD_BUTTON_R3,
};

static uint32_t Libpad_DecodeButtons(const uint8_t* d, uint32_t deviceVersion) {
  uint32_t buttons = 0;
  if (d[4] & 0x10) buttons |= PAD_BUTTON_SQUARE;
  if (d[4] & 0x20) buttons |= PAD_BUTTON_CROSS;
  if (d[4] & 0x40) buttons |= PAD_BUTTON_CIRCLE;
  if (d[4] & 0x80) buttons |= PAD_BUTTON_TRIANGLE;
  int hat = d[4] & 0x0F;
  // Hat values 8 to 15 press no direction, and the test also keeps the index inside the
  // eight-entry table.
  if (hat < 8) buttons |= s_hatBits[hat];
  for (int bit = 0; bit < 8; bit++) {
    if (d[5] & (1 << bit)) buttons |= s_byte5Bits[bit];
  }
  // The two lowest bits of byte 6 trade meanings at version 18. The six bits above them are the
  // report counter.
  bool newer = deviceVersion >= 18;
  if (d[6] & 1) buttons |= newer ? PAD_BUTTON_PS : PAD_BUTTON_TOUCHPAD;
  if (d[6] & 2) buttons |= newer ? PAD_BUTTON_TOUCHPAD : PAD_BUTTON_PS;
  return buttons;
}

static void Libpad_DecodeTouches(const uint8_t* d, PadRawReport* out) {
  out->touchCount = 0;
  for (int offset : {34, 38}) {
    const uint8_t* t = d + offset;
    // A set high bit means no finger. Skipping the slot packs the contacts, so a lone second
    // finger lands in touches[0] and only its id tells which one it is.
    if (t[0] & 0x80) continue;
    PadTouch& touch = out->touches[out->touchCount++];
    touch.id = t[0] & 0x7F;
    touch.reserved = 0;
    // Two 12-bit coordinates share three bytes: 34 12 56 (hex) gives x = 0x234 and y = 0x561, the
    // middle byte being split between them.
    touch.x = Libpad_U16(t + 1) & 0x0FFF;
    touch.y = Libpad_U16(t + 2) >> 4;
  }
}

uint32_t Libpad_DecodeInputReport(const uint8_t* report, int length, uint32_t deviceVersion,
                                  PadRawReport* out) {
  if (length > LIBPAD_REPORT_DECODE_MAX) length = LIBPAD_REPORT_DECODE_MAX;
  if (!report || length < 1) return LIBPAD_ERR_REPORT_TOO_SHORT;
  // Any id other than the Bluetooth one is taken to have a one-byte header, so the minimum length
  // is 45 bytes for Bluetooth and 43 otherwise.
  int header = report[0] == LIBPAD_REPORT_ID_BT ? 3 : 1;
  if (length < header + LIBPAD_REPORT_DATA_SIZE) return LIBPAD_ERR_REPORT_TOO_SHORT;
  const uint8_t* d = report + header;
  // Nothing is written to out before this point, so a refused report leaves the previous contents
  // intact.
  memset(out, 0, sizeof(*out));
  memcpy(out->sticks, d, 4);
  out->buttons = Libpad_DecodeButtons(d, deviceVersion);
  out->counter = d[6] >> 2;
  out->triggers[0] = d[7];
  out->triggers[1] = d[8];
  out->sensorTime = Libpad_U16(d + 9);
  out->sensorByte = d[11];
  for (int i = 0; i < 3; i++) {
    out->gyro[i] = static_cast<int16_t>(Libpad_U16(d + 12 + 2 * i));
    out->accel[i] = static_cast<int16_t>(Libpad_U16(d + 18 + 2 * i));
  }
  out->status = d[29] & 0x7F;
  Libpad_DecodeTouches(d, out);
  return LIBPAD_OK;
}

uint32_t Libpad_ApplyCalibration(const uint8_t* report, int length, uint32_t deviceVersion,
                                 bool throughAdapter, PadCalibration* out) {
  if (!report || length < LIBPAD_FEATURE_CALIBRATION_SIZE) return LIBPAD_ERR_REPORT_TOO_SHORT;
  // Eighteen signed words follow the report id: gyro bias in 0-2, gyro extremes in 3-8, the two
  // reference speeds in 9-10, accelerometer extremes from 11 on.
  int16_t v[18];
  for (int i = 0; i < 18; i++) v[i] = static_cast<int16_t>(Libpad_U16(report + 1 + 2 * i));
  float bias[3] = {float(v[0]), float(v[1]), float(v[2])};
  float plus[3], minus[3];
  for (int axis = 0; axis < 3; axis++) {
    // Directly: x+, x-, y+, y-, z+, z-; through the adapter: x+, y+, z+, x-, y-, z-.
    plus[axis] = throughAdapter ? v[3 + axis] : v[3 + 2 * axis];
    minus[axis] = throughAdapter ? v[6 + axis] : v[4 + 2 * axis];
  }
  float speedPlus = v[9], speedMinus = v[10];
  if (deviceVersion == 17) speedPlus = speedMinus = 540.0f;
  // Built in a local and copied out only at the end, so an invalid axis leaves the caller's
  // calibration unchanged.
  PadCalibration c = {};
  // The mean reference speed, converted from degrees to radians per second: 540 and 540 give about
  // 9.42.
  float speed = (speedPlus + speedMinus) / 2.0f * LIBPAD_PI / 180.0f;
  for (int axis = 0; axis < 3; axis++) {
    // Half the distance between the extremes, measured from the bias. Extremes of 8640 and -8640
    // around 0 give 8640, hence a scale of about 0.00109 radians per second per count.
    float range = (std::fabs(plus[axis] - bias[axis]) + std::fabs(minus[axis] - bias[axis])) / 2.0f;
    if (range == 0.0f) return LIBPAD_ERR_BAD_HANDLE;
    c.gyroBias[axis] = bias[axis];
    c.gyroScale[axis] = speed / range;
    float accPlus = v[11 + 2 * axis], accMinus = v[12 + 2 * axis];
    float span = std::fabs(accPlus) + std::fabs(accMinus);
    if (span == 0.0f) return LIBPAD_ERR_BAD_HANDLE;  // would divide by zero
    // Maps the two extremes to +1 and -1. With 8300 and -8100 the span is 16400, the offset 100
    // and the scale 1/8200, so 8300 becomes 1 and -8100 becomes -1.
    c.accelOffset[axis] = accPlus - span / 2.0f;
    c.accelScale[axis] = 2.0f / span;
  }
  c.gyroNoise = deviceVersion < 19 ? 7.1f : 5.33f;
  // A zero speed turns the estimator off, which also keeps the division by speedPlus below from
  // running.
  c.estimatorEnabled = speedPlus != 0.0f && speedMinus != 0.0f;
  if (c.estimatorEnabled) {
    for (int axis = 0; axis < 3; axis++) {
      // Gyro counts per degree per second. 8640 counts at 540 give k = 16, so the clamp is 96
      // counts and the threshold 512 squared counts.
      float k = std::fabs(plus[axis] - bias[axis]) / speedPlus;
      c.biasClamp[axis] = 6.0f * k;
      c.biasThreshold[axis] = 2.0f * k * k;
    }
  }
  c.calibrated = true;
  *out = c;
  return LIBPAD_OK;
}

void Libpad_ResetBiasEstimator(PadBiasEstimator* e) {
  memset(e, 0, sizeof(*e));
  for (int axis = 0; axis < 3; axis++) {
    // Opposite infinities let the first sample replace both the minimum and the maximum.
    e->min[axis] = INFINITY;
    e->max[axis] = -INFINITY;
  }
}

void Libpad_BiasEstimatorAdd(PadBiasEstimator* e, PadCalibration* c, const int16_t gyro[3]) {
  if (!c->estimatorEnabled) return;
  for (int axis = 0; axis < 3; axis++) {
    float g = gyro[axis];
    e->sum[axis] += g;
    if (g < e->min[axis]) e->min[axis] = g;
    if (g > e->max[axis]) e->max[axis] = g;
  }
  // Samples only accumulate until the window is full; the bias can change once per 250 reports.
  if (++e->count < LIBPAD_BIAS_WINDOW) return;
  float mean[3];
  bool still = true;
  for (int axis = 0; axis < 3; axis++) {
    mean[axis] = static_cast<float>(e->sum[axis] / e->count);
    float low = mean[axis] - e->min[axis], high = e->max[axis] - mean[axis];
    // One axis that spreads too far rejects the window for all three. With a threshold of 512,
    // deviations of 10 and 10 pass (200), while 20 and 20 fail (800).
    if (!(low * low + high * high < c->biasThreshold[axis])) still = false;
  }
  if (still) {
    for (int axis = 0; axis < 3; axis++) {
      // The bias moves to the window's mean by at most the clamp: from 0 towards 150 with a clamp
      // of 96 it reaches 96 now and 150 after the next still window.
      float step = mean[axis] - c->gyroBias[axis];
      float clamp = c->biasClamp[axis];
      if (step > clamp) step = clamp;
      if (step < -clamp) step = -clamp;
      c->gyroBias[axis] += step;
    }
  }
  // Runs for rejected windows too, so a movement never carries over into the next window.
  Libpad_ResetBiasEstimator(e);
}

void Libpad_CalibrateMotion(const PadCalibration& c, const PadRawReport& raw,
                            float acceleration[3], float angularVelocity[3]) {
  for (int axis = 0; axis < 3; axis++) {
    acceleration[axis] = (raw.accel[axis] - c.accelOffset[axis]) * c.accelScale[axis];
    // The bias is in raw counts, so it must be subtracted before scaling.
    angularVelocity[axis] = (raw.gyro[axis] - c.gyroBias[axis]) * c.gyroScale[axis];
  }
}

uint32_t Libpad_DecodeFirmwareInfo(const uint8_t* report, int length, PadFirmwareInfo* out) {
  if (!report || length < LIBPAD_FEATURE_FIRMWARE_SIZE) return LIBPAD_ERR_REPORT_TOO_SHORT;
  memcpy(out->blocks, report + 1, sizeof(out->blocks));
  out->value0 = Libpad_U16(report + 33);
  out->firmwareVersion = Libpad_U16(report + 35);
  out->value1 = Libpad_U32(report + 37);
  out->value2 = Libpad_U16(report + 41);
  out->value3 = Libpad_U16(report + 43);
  out->value4 = Libpad_U32(report + 45);
  return LIBPAD_OK;
}

static uint32_t Libpad_ReverseBytes(const uint8_t* report, int length, int last, uint8_t address[6]) {
  // The highest index read is last, so 7 bytes suffice for the device address while the host
  // address needs 16.
  if (!report || length <= last) return LIBPAD_ERR_REPORT_TOO_SHORT;
  for (int i = 0; i < 6; i++) address[i] = report[last - i];
  return LIBPAD_OK;
}

uint32_t Libpad_DecodeAddress(const uint8_t* report, int length, uint8_t address[6]) {
  return Libpad_ReverseBytes(report, length, 6, address);
}

uint32_t Libpad_DecodeHostAddress(const uint8_t* report, int length, uint8_t address[6]) {
  return Libpad_ReverseBytes(report, length, 15, address);
}

uint32_t Libpad_ReportCrc(const uint8_t* report, int length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // The seed byte is not part of the report, yet the checksum covers it first, as if it stood in
  // front of the report's bytes.
  crc = crc32(crc, &LIBPAD_BT_CRC_SEED, 1);
  return static_cast<uint32_t>(crc32(crc, report, static_cast<uInt>(length)));
}

uint32_t Libpad_BuildOutputReport(const uint8_t command[LIBPAD_COMMAND_SIZE], int outputLength,
                                  uint8_t* out, int outSize, int* written) {
  *written = 0;
  if (outputLength < LIBPAD_COMMAND_SIZE) return LIBPAD_ERR_REPORT_TOO_SHORT;
  if (outputLength == LIBPAD_COMMAND_SIZE) {
    if (outSize < LIBPAD_COMMAND_SIZE) return LIBPAD_ERR_NO_MEMORY;
    memcpy(out, command, LIBPAD_COMMAND_SIZE);
    // The short form is the command itself with its first byte replaced by the report id.
    out[0] = 5;
    *written = LIBPAD_COMMAND_SIZE;
    return LIBPAD_OK;
  }
  // The long (Bluetooth) form carries its checksum at bytes 74-77: a shorter report has no room.
  if (outputLength < LIBPAD_BT_REPORT_SIZE) return LIBPAD_ERR_REPORT_TOO_SHORT;
  if (outSize < outputLength) return LIBPAD_ERR_NO_MEMORY;
  // The command ends at byte 33, and the checksum also covers the gap up to byte 73, so those
  // bytes must have a defined value.
  memset(out, 0, outputLength);
  out[0] = 0x11;
  out[1] = 0xC0;
  out[2] = 0;
  // Command byte 0 is dropped and byte 1, the flags, lands at byte 3.
  memcpy(out + 3, command + 1, LIBPAD_COMMAND_SIZE - 1);
  // Must follow every write to bytes 0-73, since a later change would invalidate the checksum. It
  // is stored low byte first: 0x12345678 becomes 78 56 34 12.
  uint32_t crc = Libpad_ReportCrc(out, LIBPAD_BT_CRC_OFFSET);
  for (int i = 0; i < 4; i++) out[LIBPAD_BT_CRC_OFFSET + i] = static_cast<uint8_t>(crc >> (8 * i));
  *written = outputLength;
  return LIBPAD_OK;
}
