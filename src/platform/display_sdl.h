#pragma once
// The machine's graphics adapters (the Vulkan physical devices) and displays (SDL2's monitors
// and their modes), as plain records the renderer chooses from.

#include <cstdint>

constexpr int PLAT_DISPLAY_NAME_LEN = 128;
constexpr uint32_t PLAT_DISPLAY_MAX_ADAPTERS = 16;
constexpr uint32_t PLAT_DISPLAY_MAX_OUTPUTS = 16;
// One more than the renderer reads, so that a list that is too long shows as such.
constexpr uint32_t PLAT_DISPLAY_MAX_MODES = 1025;

// Rotations as the window system reports them: 0 unknown, 1 none, 2 90°, 3 180°, 4 270°.
enum PlatDisplayRotation : uint32_t {
  PLAT_ROTATION_UNSPECIFIED = 0,
  PLAT_ROTATION_IDENTITY = 1,
  PLAT_ROTATION_90 = 2,
  PLAT_ROTATION_180 = 3,
  PLAT_ROTATION_270 = 4,
};

struct PlatDisplayMode {
  uint32_t width, height;
  uint32_t refreshNumerator, refreshDenominator;
};
struct PlatDisplayOutput {
  char deviceName[PLAT_DISPLAY_NAME_LEN];
  char friendlyName[PLAT_DISPLAY_NAME_LEN];  // "" when the system has none
  int32_t left, top, right, bottom;           // the desktop rectangle
  uint32_t rotation;                          // PlatDisplayRotation
  int32_t modeCount;                          // how many modes exist; -1: the query failed
  const PlatDisplayMode* modes;               // the first min(modeCount, array) of them
};
struct PlatDisplayAdapter {
  char description[PLAT_DISPLAY_NAME_LEN];
  uint32_t vendorId, deviceId, subSysId, revision;
  uint64_t dedicatedVideoMemory, dedicatedSystemMemory, sharedSystemMemory;
  uint8_t luid[8];
  uint32_t featureLevel;  // what a device made on it reaches (0xB000 = 11.0); 0: none
  uint32_t outputCount;
  const PlatDisplayOutput* outputs;
};
struct PlatDisplaySource {
  uint32_t adapterCount;
  const PlatDisplayAdapter* adapters;
};

// Asks the system again; the records stay valid until the next call. Without Vulkan the one
// adapter is the recording device; without a display the one output is an offscreen 1920x1080
// desktop at 60 Hz.
const PlatDisplaySource* Plat_QueryDisplays();

// The output's desktop rectangle now (left, top, right, bottom), asked on the window's thread;
// false for an output not of the last query, the offscreen desktop, or a failed query.
bool Plat_GetOutputBounds(const PlatDisplayOutput* output, int32_t rect[4]);
