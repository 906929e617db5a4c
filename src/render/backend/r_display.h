#pragma once
// The display choice: the adapter, its monitor, the monitor's resolution and refresh rate,
// each picked from the machine's lists by an archived setting (or the list's default) and
// written back into that setting. The UI lists the four name lists for the video options.

#include <cstdint>

#include "platform/display_sdl.h"

constexpr uint32_t R_MAX_DISPLAY_ADAPTERS = 8;
constexpr uint32_t R_MAX_DISPLAY_MONITORS = 8;
constexpr uint32_t R_MAX_DISPLAY_MODES = 1024;
constexpr uint32_t R_MAX_REFRESH_RATES = 8;
constexpr uint32_t R_MIN_FEATURE_LEVEL = 0xB000;
constexpr int R_DISPLAY_NAME_LEN = 128;

struct GfxMonitorRect {
  int32_t left, top, right, bottom;
};

// A display mode; also the full-screen mode a window target remembers.
struct GfxDisplayModeDesc {
  uint32_t width, height;
  uint32_t refreshNumerator, refreshDenominator;
  uint32_t format;  // 28: 8-bit RGBA unsigned-normalised, the only format asked for
  uint32_t scanlineOrder, scaling;
};
struct GfxRefreshRate {
  uint32_t numerator, denominator;
};

struct DisplayAdapter {
  char name[R_DISPLAY_NAME_LEN];
  const PlatDisplayAdapter* adapter;
  uint32_t featureLevel;
  bool hasMode1024x720;
  PlatDisplayAdapter desc;
};
struct DisplayMonitor {
  char name[R_DISPLAY_NAME_LEN];
  uint32_t width, height;
  const PlatDisplayOutput* output;
  PlatDisplayOutput desc;
};
struct DisplayResolution {
  char name[R_DISPLAY_NAME_LEN];
  GfxDisplayModeDesc mode;
};
struct DisplayRefreshRate {
  char name[R_DISPLAY_NAME_LEN];
  GfxRefreshRate rate;
};

// The whole enumeration and selection over a source; false with the failure's text in
// failure (the running engine's R_EnumerateDisplayModes ends the program with it).
bool R_EnumerateDisplays(const PlatDisplaySource* source, char* failure, int failureSize);
// The resolution step alone, over one monitor (the chosen one's list may change between queries).
bool R_EnumerateResolutions(const PlatDisplayOutput* output, char* failure, int failureSize);
// Over the machine's displays; a failure is the renderer's fatal initialisation error.
void R_EnumerateDisplayModes();
bool R_ValidateDisplaySelection();
void R_ShutdownDisplayModes();

// Name arrays ended by null, and their counts; 0 while the selection is not valid.
uint32_t R_GetAdapterNames(const char* const** names);
uint32_t R_GetMonitorNames(const char* const** names);
uint32_t R_GetResolutionNames(const char* const** names);
uint32_t R_GetRefreshRateNames(const char* const** names);

// The chosen resolution's mode with the chosen refresh rate; fatal when nothing is chosen.
void R_GetCurrentDisplayMode(GfxDisplayModeDesc* modeDesc);
GfxRefreshRate R_GetChosenRefreshRate();
uint32_t R_GetChosenResolutionWidth();
uint32_t R_GetChosenResolutionHeight();
GfxMonitorRect R_GetChosenMonitorRect();
uint32_t R_GetChosenMonitorWidth();
uint32_t R_GetChosenMonitorHeight();
// The chosen adapter's and monitor's records (null while there are none).
const DisplayAdapter* R_GetChosenAdapter();
const DisplayMonitor* R_GetChosenMonitor();
