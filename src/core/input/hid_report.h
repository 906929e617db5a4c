#pragma once
// The controllers' report formats: input report decoding, motion calibration from feature
// report 0x02, the gyro-bias estimator, firmware information, addresses and the output report
// a command becomes. Pure functions over bytes that came from a device.

#include <cstdint>

#include "core/input/hid_gamepad.h"

constexpr int LIBPAD_REPORT_DATA_SIZE = 42;  // decoded bytes after the report header
constexpr uint8_t LIBPAD_REPORT_ID_USB = 0x01;
constexpr uint8_t LIBPAD_REPORT_ID_BT = 0x11;  // two protocol bytes before the data
constexpr int LIBPAD_FEATURE_FIRMWARE = 0xA3;
constexpr int LIBPAD_FEATURE_FIRMWARE_SIZE = 49;
constexpr int LIBPAD_FEATURE_CALIBRATION = 0x02;
constexpr int LIBPAD_FEATURE_CALIBRATION_SIZE = 37;
constexpr int LIBPAD_FEATURE_ADDRESS = 0x12;
constexpr int LIBPAD_FEATURE_ADDRESS_SIZE = 16;
constexpr int LIBPAD_FEATURE_SETUP_SIZE = 17;
constexpr uint8_t LIBPAD_FEATURE_SETUP = 0x14;
constexpr uint8_t LIBPAD_FEATURE_SETUP_ADAPTER = 0xE2;
constexpr int LIBPAD_BIAS_WINDOW = 250;
constexpr int LIBPAD_UNCALIBRATED_REPORTS = 10;

// Output command flags (byte 1).
constexpr uint8_t LIBPAD_COMMAND_VIBRATION = 1;
constexpr uint8_t LIBPAD_COMMAND_LIGHT = 2;

struct PadRawReport {
  uint32_t buttons;
  uint8_t sticks[4];  // left x, left y, right x, right y
  uint8_t triggers[2];
  uint8_t counter;  // 6 bits
  uint16_t sensorTime;
  uint8_t sensorByte;
  int16_t gyro[3];
  int16_t accel[3];
  uint8_t status;
  uint8_t touchCount;
  PadTouch touches[2];
};

struct PadCalibration {
  float gyroBias[3];
  float gyroScale[3];  // radians per second per count
  float accelOffset[3];
  float accelScale[3];
  float gyroNoise;
  bool calibrated;
  // The bias estimator's bounds, per axis.
  bool estimatorEnabled;
  float biasClamp[3];
  float biasThreshold[3];
};

struct PadBiasEstimator {
  double sum[3];
  float min[3];
  float max[3];
  int count;
};

struct PadFirmwareInfo {
  uint8_t blocks[2][16];
  uint16_t value0;
  uint16_t firmwareVersion;
  uint32_t value1;
  uint16_t value2;
  uint16_t value3;
  uint32_t value4;
};

// The HID release number (BCD) read as a decimal number; a digit above 9 counts as 9.
uint32_t Libpad_VersionFromBcd(uint16_t bcd);

// LIBPAD_ERR_REPORT_TOO_SHORT when the report ends before the decoded bytes; at most
// LIBPAD_REPORT_DECODE_MAX bytes of a longer one are looked at.
uint32_t Libpad_DecodeInputReport(const uint8_t* report, int length, uint32_t deviceVersion,
                                  PadRawReport* out);

// From feature report 0x02 (report id included). LIBPAD_ERR_BAD_HANDLE for an invalid
// calibration (a zero range on an axis).
uint32_t Libpad_ApplyCalibration(const uint8_t* report, int length, uint32_t deviceVersion,
                                 bool throughAdapter, PadCalibration* out);
void Libpad_ResetBiasEstimator(PadBiasEstimator* estimator);
void Libpad_BiasEstimatorAdd(PadBiasEstimator* estimator, PadCalibration* calibration,
                             const int16_t gyro[3]);
// Acceleration and angular velocity of a calibrated raw report.
void Libpad_CalibrateMotion(const PadCalibration& calibration, const PadRawReport& raw,
                            float acceleration[3], float angularVelocity[3]);

uint32_t Libpad_DecodeFirmwareInfo(const uint8_t* report, int length, PadFirmwareInfo* out);
// Bytes 6 down to 1 (and, for the host, 15 down to 10) of feature report 0x12 or its adapter
// form.
uint32_t Libpad_DecodeAddress(const uint8_t* report, int length, uint8_t address[6]);
uint32_t Libpad_DecodeHostAddress(const uint8_t* report, int length, uint8_t address[6]);

// The report written for a 32-byte command to a device with the given output report length,
// its byte count in *written. LIBPAD_ERR_REPORT_TOO_SHORT for a device that cannot take it
// (shorter than the command, or too short for the checksum of the long form);
// LIBPAD_ERR_NO_MEMORY when out cannot hold the report.
uint32_t Libpad_BuildOutputReport(const uint8_t command[LIBPAD_COMMAND_SIZE], int outputLength,
                                  uint8_t* out, int outSize, int* written);
uint32_t Libpad_ReportCrc(const uint8_t* report, int length);
