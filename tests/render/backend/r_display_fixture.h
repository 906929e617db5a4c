#pragma once
// One adapter with one unrotated monitor of the given desktop size, offering that size at
// 60 Hz: the display the renderer's tests choose from when they do not test the choice.

#include <cstdio>

#include "render/backend/r_display.h"

inline bool R_TestUseOneDisplay(uint32_t width, uint32_t height) {
  static PlatDisplayMode mode;
  static PlatDisplayOutput output;
  static PlatDisplayAdapter adapter;
  static PlatDisplaySource source;
  mode = {width, height, 60, 1};
  output = {};
  snprintf(output.deviceName, sizeof(output.deviceName), "Test Monitor");
  output.right = static_cast<int32_t>(width);
  output.bottom = static_cast<int32_t>(height);
  output.rotation = PLAT_ROTATION_IDENTITY;
  output.modeCount = 1;
  output.modes = &mode;
  adapter = {};
  snprintf(adapter.description, sizeof(adapter.description), "Test Adapter");
  adapter.featureLevel = 0xB000;
  adapter.outputCount = 1;
  adapter.outputs = &output;
  source = {1, &adapter};
  char failure[128];
  return R_EnumerateDisplays(&source, failure, sizeof(failure));
}
