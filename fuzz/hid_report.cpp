// What a controller sends: input reports, calibration and firmware features, addresses, its
// report descriptor (also as the survey reads it for a device's type), and the output form of a
// command.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/input/hid_report.h"
#include "platform/hidraw.h"
#include "platform/sysinfo_linux_devices.h"
#include "sysinfo/survey_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t version = data[0];
  // An exact-size copy, so that reading past the report is caught.
  std::vector<uint8_t> report(data + 1, data + size);
  const uint8_t* r = report.empty() ? nullptr : report.data();
  int length = static_cast<int>(report.size());

  PadRawReport raw;
  if (Libpad_DecodeInputReport(r, length, version, &raw) == LIBPAD_OK && raw.touchCount > 2) __builtin_trap();
  PadCalibration calibration;
  if (Libpad_ApplyCalibration(r, length, version, version & 1, &calibration) == LIBPAD_OK) {
    PadBiasEstimator estimator;
    Libpad_ResetBiasEstimator(&estimator);
    for (int i = 0; i < LIBPAD_BIAS_WINDOW; i++) Libpad_BiasEstimatorAdd(&estimator, &calibration, raw.gyro);
    float acceleration[3], angularVelocity[3];
    Libpad_CalibrateMotion(calibration, raw, acceleration, angularVelocity);
  }
  PadFirmwareInfo firmware;
  Libpad_DecodeFirmwareInfo(r, length, &firmware);
  uint8_t address[6];
  Libpad_DecodeAddress(r, length, address);
  Libpad_DecodeHostAddress(r, length, address);

  uint8_t command[LIBPAD_COMMAND_SIZE] = {};
  if (!report.empty()) memcpy(command, r, report.size() < sizeof(command) ? report.size() : sizeof(command));
  int outputLength = static_cast<int>(version) * 2;
  std::vector<uint8_t> out(outputLength > LIBPAD_COMMAND_SIZE ? outputLength : LIBPAD_COMMAND_SIZE);
  int written = 0;
  Libpad_BuildOutputReport(command, outputLength, out.data(), static_cast<int>(out.size()), &written);
  if (written > static_cast<int>(out.size())) __builtin_trap();

  PlatHidCaps caps;
  if (Plat_HidParseDescriptor(r, length, &caps) && caps.featureValueCount > PLAT_HID_VALUE_MAX) __builtin_trap();
  // The survey's device type tests over the same descriptor.
  static SysInfoHidCollections collections;
  if (SysInfo_ParseHidCollections(r, report.size(), &collections)) {
    if (collections.count > SYSINFO_HID_MAX_COLLECTIONS || collections.buttonInputUsages < 0) __builtin_trap();
    for (const uint16_t page : {1, 13})
      for (uint16_t usage = 1; usage <= 6; usage++) HidCollectionMatches(collections, page, usage);
  }
  return 0;
}
