/*
 * Builds four lists from a display source and settles on one entry in each. R_EnumerateDisplays
 * runs the steps in a fixed order, since each later list is read from an entry already chosen: the
 * adapter's monitors, that monitor's resolutions, then the refresh rates at that resolution. Each
 * step fills records in s_disp and computes a default index, a setting may override it, and an
 * array of name pointers is filled. The getters at the end read s_disp through the chosen indices,
 * so they have something to give only between an enumeration and R_ShutdownDisplayModes. No lock
 * is taken here around s_disp.
 */
#include "render/backend/r_display.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"
#include "render/backend/r_jpeg.h"

// Hashes by which the settings are found. The first four settings hold the name of the chosen
// entry of their list; the last one only receives the chosen adapter's description.
constexpr uint32_t R_DVAR_ADAPTER = 0xB43FE869;
constexpr uint32_t R_DVAR_MONITOR = 0x5BFB3A52;
constexpr uint32_t R_DVAR_RESOLUTION = 0x118929AD;
constexpr uint32_t R_DVAR_REFRESH_RATE = 0xDB27C739;
constexpr uint32_t R_DVAR_ADAPTER_DESCRIPTION = 0xED4928F6;
constexpr uint32_t R_MODE_FORMAT_RGBA8 = 28;

// A list's count says how many of its records are valid; records past it may be left from an
// earlier enumeration. The name arrays are one longer than their lists to hold the closing null.
static struct {
  DisplayAdapter adapters[R_MAX_DISPLAY_ADAPTERS];
  const char* adapterNames[R_MAX_DISPLAY_ADAPTERS + 1];
  uint32_t adapterCount;
  DisplayMonitor monitors[R_MAX_DISPLAY_MONITORS];
  const char* monitorNames[R_MAX_DISPLAY_MONITORS + 1];
  uint32_t monitorCount;
  DisplayResolution resolutions[R_MAX_DISPLAY_MODES];
  const char* resolutionNames[R_MAX_DISPLAY_MODES + 1];
  uint32_t resolutionCount;
  DisplayRefreshRate rates[R_MAX_REFRESH_RATES];
  const char* rateNames[R_MAX_REFRESH_RATES + 1];
  uint32_t rateCount;
  // Chosen and default index of each list: adapter, monitor, resolution, refresh rate.
  uint32_t chosen[4];
  uint32_t defaults[4];
  // Kept for the device and the window: the chosen adapter and output.
  const PlatDisplayAdapter* keptAdapter;
  const PlatDisplayOutput* keptOutput;
} s_disp;

// Indexes chosen and defaults. The counts array in R_ValidateDisplaySelection is written out in
// this same order, so a change here must be made there too.
enum { R_LIST_ADAPTER, R_LIST_MONITOR, R_LIST_RESOLUTION, R_LIST_RATE };

// Returns false so that a step can report its text and give up in one statement. The text goes
// through "%s", which cuts it to the buffer and leaves percent signs in it alone.
static bool R_DisplayFail(char* failure, int failureSize, const char* text) {
  snprintf(failure, static_cast<size_t>(failureSize), "%s", text);
  return false;
}

// Rates compared by cross-multiplying: 64 bits, as two 32-bit products overflow.
static int R_CompareRates(uint32_t numA, uint32_t denA, uint32_t numB, uint32_t denB) {
  // For 60000/1001 against 60/1 this compares 60000 * 1 with 60 * 1001 = 60060, so the first is
  // lower, without any rounding.
  uint64_t a = static_cast<uint64_t>(numA) * denB;
  uint64_t b = static_cast<uint64_t>(numB) * denA;
  return a < b ? -1 : a > b ? 1 : 0;
}

// An output that doesn't state its rotation counts as unrotated.
static bool R_IsUnrotated(uint32_t rotation) {
  return rotation == PLAT_ROTATION_UNSPECIFIED || rotation == PLAT_ROTATION_IDENTITY;
}

// The modes a query delivers: the count reported, capped by what the record holds.
static uint32_t R_ReadableModes(const PlatDisplayOutput* output) {
  return output->modeCount < 0 ? 0u : static_cast<uint32_t>(output->modeCount);
}

// Equal names all get " (n)", numbered in list order over every such entry.
static void R_NumberDuplicateNames(char* names, uint32_t stride, uint32_t count) {
  // Comparisons use this copy, because the names are rewritten during the loop: once the first of
  // two equal names had its suffix, the second would no longer find its twin. The larger of the
  // two limits makes it fit adapters and monitors alike.
  char original[R_MAX_DISPLAY_MONITORS > R_MAX_DISPLAY_ADAPTERS ? R_MAX_DISPLAY_MONITORS : R_MAX_DISPLAY_ADAPTERS]
               [R_DISPLAY_NAME_LEN];
  for (uint32_t i = 0; i < count; i++) memcpy(original[i], names + i * stride, R_DISPLAY_NAME_LEN);
  int number = 0;
  for (uint32_t i = 0; i < count; i++) {
    bool duplicate = false;
    for (uint32_t j = 0; j < count && !duplicate; j++) duplicate = j != i && strcmp(original[i], original[j]) == 0;
    if (!duplicate) continue;
    char* name = names + i * stride;
    char suffix[16];
    // One number runs through the whole list, not one per name: A, B, A, B becomes A (1), B (2), A
    // (3), B (4).
    int suffixLen = snprintf(suffix, sizeof(suffix), " (%d)", ++number);
    size_t keep = strlen(original[i]);
    // A long name loses its tail, never its suffix. With " (1)", four characters, at most 123 of
    // the 127 usable characters are kept.
    if (keep + static_cast<size_t>(suffixLen) > R_DISPLAY_NAME_LEN - 1) keep = R_DISPLAY_NAME_LEN - 1 - suffixLen;
    snprintf(name, R_DISPLAY_NAME_LEN, "%.*s%s", static_cast<int>(keep), original[i], suffix);
  }
}

// Tells whether some unrotated output has a mode at least 1024 wide and 720 high; both must hold
// for the same mode.
static bool R_AdapterHasMode1024x720(const PlatDisplayAdapter* adapter) {
  for (uint32_t o = 0; o < adapter->outputCount; o++) {
    const PlatDisplayOutput* output = &adapter->outputs[o];
    if (!R_IsUnrotated(output->rotation)) continue;
    uint32_t count = R_ReadableModes(output);
    // Outputs that R_EnumerateMonitors would leave out for their mode count can't speak for the
    // adapter either.
    if (output->modeCount < 0 || count >= R_MAX_DISPLAY_MODES) continue;
    for (uint32_t m = 0; m < count; m++) {
      if (output->modes[m].width >= 1024 && output->modes[m].height >= 720) return true;
    }
  }
  return false;
}

// Ranks by the 1024x720 mode first, then feature level, then dedicated video memory. A card with
// more memory therefore still loses to one with a higher feature level.
static bool R_AdapterBeats(const DisplayAdapter* a, const DisplayAdapter* best) {
  if (a->hasMode1024x720 != best->hasMode1024x720) return a->hasMode1024x720;
  if (a->featureLevel != best->featureLevel) return a->featureLevel > best->featureLevel;
  if (a->desc.dedicatedVideoMemory != best->desc.dedicatedVideoMemory) {
    return a->desc.dedicatedVideoMemory > best->desc.dedicatedVideoMemory;
  }
  // The last tie-break is the byte order of the identifiers, so two otherwise equal adapters rank
  // the same whichever is listed first.
  return memcmp(a->desc.luid, best->desc.luid, sizeof(a->desc.luid)) < 0;
}

// Keeps adapters that have outputs and reach the minimum feature level, in source order, up to the
// list's limit. The records point into the source, so its data must outlive their use.
static bool R_EnumerateAdapters(const PlatDisplaySource* source, char* failure, int failureSize) {
  s_disp.adapterCount = 0;
  if (!source || source->adapterCount == 0) return R_DisplayFail(failure, failureSize, "Unable to find a supported adapter.");
  for (uint32_t i = 0; i < source->adapterCount; i++) {
    const PlatDisplayAdapter* adapter = &source->adapters[i];
    if (adapter->outputCount == 0 || !adapter->outputs) continue;
    if (adapter->featureLevel < R_MIN_FEATURE_LEVEL) continue;
    if (s_disp.adapterCount == R_MAX_DISPLAY_ADAPTERS) break;
    DisplayAdapter* record = &s_disp.adapters[s_disp.adapterCount++];
    record->adapter = adapter;
    record->featureLevel = adapter->featureLevel;
    record->hasMode1024x720 = R_AdapterHasMode1024x720(adapter);
    record->desc = *adapter;
    snprintf(record->name, sizeof(record->name), "%.127s", adapter->description);
  }
  if (s_disp.adapterCount == 0) return R_DisplayFail(failure, failureSize, "Unable to find a supported adapter.");
  uint32_t best = 0;
  for (uint32_t i = 1; i < s_disp.adapterCount; i++) {
    if (R_AdapterBeats(&s_disp.adapters[i], &s_disp.adapters[best])) best = i;
  }
  s_disp.defaults[R_LIST_ADAPTER] = best;
  // Only the names change, so the default index found above stays right. This must come before the
  // setting is compared, as the setting stores the numbered name.
  R_NumberDuplicateNames(s_disp.adapters[0].name, sizeof(DisplayAdapter), s_disp.adapterCount);
  return true;
}

// An unrotated monitor beats a rotated one of any size; then the larger desktop area wins, then
// the device name that sorts first.
static bool R_MonitorBeats(const DisplayMonitor* a, const DisplayMonitor* best) {
  bool aFlat = R_IsUnrotated(a->desc.rotation), bestFlat = R_IsUnrotated(best->desc.rotation);
  if (aFlat != bestFlat) return aFlat;
  uint64_t aArea = static_cast<uint64_t>(a->width) * a->height;
  uint64_t bestArea = static_cast<uint64_t>(best->width) * best->height;
  if (aArea != bestArea) return aArea > bestArea;
  return strcmp(a->desc.deviceName, best->desc.deviceName) < 0;
}

static bool R_EnumerateMonitors(const PlatDisplayAdapter* adapter, char* failure, int failureSize) {
  s_disp.monitorCount = 0;
  for (uint32_t o = 0; o < adapter->outputCount; o++) {
    const PlatDisplayOutput* output = &adapter->outputs[o];
    // The limit itself is excluded: 1023 modes pass, 1024 don't. An output with no modes is still
    // listed, and fails in the resolution step if it is chosen.
    if (output->modeCount < 0 || static_cast<uint32_t>(output->modeCount) >= R_MAX_DISPLAY_MODES) continue;
    if (s_disp.monitorCount == R_MAX_DISPLAY_MONITORS) break;
    DisplayMonitor* record = &s_disp.monitors[s_disp.monitorCount++];
    record->output = output;
    record->desc = *output;
    snprintf(record->name, sizeof(record->name), "%.127s",
             output->friendlyName[0] ? output->friendlyName : output->deviceName);
    int32_t width = output->right - output->left, height = output->bottom - output->top;
    // An empty or inverted rectangle counts as zero size instead of wrapping to a huge unsigned
    // value, which would win the area comparison.
    record->width = width > 0 ? static_cast<uint32_t>(width) : 0;
    record->height = height > 0 ? static_cast<uint32_t>(height) : 0;
  }
  if (s_disp.monitorCount == 0) return R_DisplayFail(failure, failureSize, "Unable to find a supported monitor.");
  uint32_t best = 0;
  for (uint32_t i = 1; i < s_disp.monitorCount; i++) {
    if (R_MonitorBeats(&s_disp.monitors[i], &s_disp.monitors[best])) best = i;
  }
  s_disp.defaults[R_LIST_MONITOR] = best;
  R_NumberDuplicateNames(s_disp.monitors[0].name, sizeof(DisplayMonitor), s_disp.monitorCount);
  return true;
}

// The chosen monitor's mode list, or the failure.
static bool R_ReadModes(const PlatDisplayOutput* output, const char* noneText, uint32_t* countOut, char* failure,
                        int failureSize) {
  // Compared as signed, so a negative count passes here and is then read as zero modes.
  // R_EnumerateMonitors has already dropped lists this long, so this catches a list that has grown
  // since or an output passed in directly.
  if (output->modeCount >= static_cast<int32_t>(R_MAX_DISPLAY_MODES)) {
    snprintf(failure, static_cast<size_t>(failureSize), "More than %d display resolutions returned by the device.",
             static_cast<int>(R_MAX_DISPLAY_MODES));
    return false;
  }
  *countOut = R_ReadableModes(output);
  if (*countOut == 0 || !output->modes) return R_DisplayFail(failure, failureSize, noneText);
  return true;
}

// Widest first, then highest: 2560x1080 comes before 1920x1200. The rate would only decide between
// equal sizes, which R_EnumerateResolutions doesn't list twice.
static bool R_ResolutionBefore(const GfxDisplayModeDesc* a, const GfxDisplayModeDesc* b) {
  if (a->width != b->width) return a->width > b->width;
  if (a->height != b->height) return a->height > b->height;
  return R_CompareRates(a->refreshNumerator, a->refreshDenominator, b->refreshNumerator, b->refreshDenominator) < 0;
}

// Lists each size once, with the refresh rate of the first mode that has it. It sets the default
// but neither the chosen index nor the name array; R_EnumerateDisplays does that afterwards.
bool R_EnumerateResolutions(const PlatDisplayOutput* output, char* failure, int failureSize) {
  s_disp.resolutionCount = 0;
  uint32_t count;
  if (!R_ReadModes(output, "Unable to find a supported display mode.", &count, failure, failureSize)) return false;
  for (uint32_t m = 0; m < count; m++) {
    const PlatDisplayMode* mode = &output->modes[m];
    bool listed = false;
    // Searched from the newest record back, so modes of one size that follow each other are found
    // at the first step.
    for (uint32_t r = s_disp.resolutionCount; r-- > 0 && !listed;) {
      listed = s_disp.resolutions[r].mode.width == mode->width && s_disp.resolutions[r].mode.height == mode->height;
    }
    if (listed) continue;
    // Needs no bound check: R_ReadModes lets fewer than R_MAX_DISPLAY_MODES modes through, and
    // each adds at most one record.
    DisplayResolution* record = &s_disp.resolutions[s_disp.resolutionCount++];
    record->mode = {mode->width, mode->height, mode->refreshNumerator, mode->refreshDenominator,
                    R_MODE_FORMAT_RGBA8, 0, 0};
    snprintf(record->name, sizeof(record->name), "%dx%d", static_cast<int>(mode->width),
             static_cast<int>(mode->height));
  }
  if (s_disp.resolutionCount == 0) return R_DisplayFail(failure, failureSize, "Unable to find a supported display mode.");
  // Insertion sort: stable, and the list is short.
  for (uint32_t i = 1; i < s_disp.resolutionCount; i++) {
    // Copied out first, because the shift below overwrites this slot.
    DisplayResolution moving = s_disp.resolutions[i];
    uint32_t j = i;
    for (; j > 0 && R_ResolutionBefore(&moving.mode, &s_disp.resolutions[j - 1].mode); j--) {
      s_disp.resolutions[j] = s_disp.resolutions[j - 1];
    }
    s_disp.resolutions[j] = moving;
  }
  // After the sort, entry 0 is the widest resolution, and the highest among those.
  s_disp.defaults[R_LIST_RESOLUTION] = 0;
  return true;
}

// Collects the distinct rates of the modes with exactly the chosen size, in the output's order,
// and makes the lowest the default. Reading stops once the list is full, so later modes don't
// count.
static bool R_EnumerateRefreshRates(const PlatDisplayOutput* output, const GfxDisplayModeDesc* resolution,
                                    char* failure, int failureSize) {
  s_disp.rateCount = 0;
  uint32_t count;
  if (!R_ReadModes(output, "Unable to find a supported refresh rate.", &count, failure, failureSize)) return false;
  for (uint32_t m = 0; m < count && s_disp.rateCount < R_MAX_REFRESH_RATES; m++) {
    const PlatDisplayMode* mode = &output->modes[m];
    if (mode->width != resolution->width || mode->height != resolution->height) continue;
    bool listed = false;
    for (uint32_t r = 0; r < s_disp.rateCount && !listed; r++) {
      // Compares the fractions as written, not their values: 60/1 and 120/2 are two entries, named
      // "60 Hz" and "60.00 Hz".
      listed = s_disp.rates[r].rate.numerator == mode->refreshNumerator &&
               s_disp.rates[r].rate.denominator == mode->refreshDenominator;
    }
    if (listed) continue;
    DisplayRefreshRate* record = &s_disp.rates[s_disp.rateCount++];
    record->rate = {mode->refreshNumerator, mode->refreshDenominator};
    if (mode->refreshDenominator == 1) {
      snprintf(record->name, sizeof(record->name), "%i Hz", static_cast<int>(mode->refreshNumerator));
    } else {
      // 60000/1001 is shown as "59.94 Hz". A zero denominator is named "0.00 Hz" rather than
      // divided by.
      float hz = mode->refreshDenominator ? static_cast<float>(mode->refreshNumerator) /
                                                static_cast<float>(mode->refreshDenominator)
                                          : 0.0f;
      snprintf(record->name, sizeof(record->name), "%.2f Hz", static_cast<double>(hz));
    }
  }
  if (s_disp.rateCount == 0) return R_DisplayFail(failure, failureSize, "Unable to find a supported refresh rate.");
  uint32_t lowest = 0;
  for (uint32_t r = 1; r < s_disp.rateCount; r++) {
    const GfxRefreshRate* a = &s_disp.rates[r].rate;
    const GfxRefreshRate* b = &s_disp.rates[lowest].rate;
    if (R_CompareRates(a->numerator, a->denominator, b->numerator, b->denominator) < 0) lowest = r;
  }
  s_disp.defaults[R_LIST_RATE] = lowest;
  return true;
}

// The default, unless the setting names an entry exactly; the setting then names the choice.
static void R_SelectByDvar(int list, uint32_t dvarHash, const char* firstName, size_t stride, uint32_t count) {
  // The list must not be empty, since the default is used as an index below. When names are equal,
  // the first match wins.
  uint32_t choice = s_disp.defaults[list];
  const char* wanted = Dvar_GetStringByHash(dvarHash);
  if (wanted) {
    for (uint32_t i = 0; i < count; i++) {
      if (strcmp(firstName + i * stride, wanted) == 0) {
        choice = i;
        break;
      }
    }
  }
  s_disp.chosen[list] = choice;
  Dvar* dvar = Dvar_FindByHash(dvarHash);
  // A setting that matched nothing, such as the name of an unplugged monitor, is overwritten with
  // the default's name here.
  if (dvar) Dvar_SetString(dvar, firstName + choice * stride);
}

// The pointers lead into the records themselves, so the next enumeration changes the text behind a
// pointer that a caller has kept.
static void R_FillNames(const char** names, const char* firstName, size_t stride, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) names[i] = firstName + i * stride;
  names[count] = nullptr;
}

bool R_EnumerateDisplays(const PlatDisplaySource* source, char* failure, int failureSize) {
  // Cleared up front so that a failure in an early step doesn't leave the later lists of a
  // previous run looking valid.
  s_disp.monitorCount = s_disp.resolutionCount = s_disp.rateCount = 0;
  if (!R_EnumerateAdapters(source, failure, failureSize)) return false;
  R_SelectByDvar(R_LIST_ADAPTER, R_DVAR_ADAPTER, s_disp.adapters[0].name, sizeof(DisplayAdapter), s_disp.adapterCount);
  R_FillNames(s_disp.adapterNames, s_disp.adapters[0].name, sizeof(DisplayAdapter), s_disp.adapterCount);
  const DisplayAdapter* adapter = &s_disp.adapters[s_disp.chosen[R_LIST_ADAPTER]];
  if (!R_EnumerateMonitors(adapter->adapter, failure, failureSize)) return false;
  R_SelectByDvar(R_LIST_MONITOR, R_DVAR_MONITOR, s_disp.monitors[0].name, sizeof(DisplayMonitor), s_disp.monitorCount);
  R_FillNames(s_disp.monitorNames, s_disp.monitors[0].name, sizeof(DisplayMonitor), s_disp.monitorCount);
  const DisplayMonitor* monitor = &s_disp.monitors[s_disp.chosen[R_LIST_MONITOR]];
  if (!R_EnumerateResolutions(monitor->output, failure, failureSize)) return false;
  R_SelectByDvar(R_LIST_RESOLUTION, R_DVAR_RESOLUTION, s_disp.resolutions[0].name, sizeof(DisplayResolution),
                 s_disp.resolutionCount);
  R_FillNames(s_disp.resolutionNames, s_disp.resolutions[0].name, sizeof(DisplayResolution), s_disp.resolutionCount);
  const DisplayResolution* resolution = &s_disp.resolutions[s_disp.chosen[R_LIST_RESOLUTION]];
  if (!R_EnumerateRefreshRates(monitor->output, &resolution->mode, failure, failureSize)) return false;
  R_SelectByDvar(R_LIST_RATE, R_DVAR_REFRESH_RATE, s_disp.rates[0].name, sizeof(DisplayRefreshRate), s_disp.rateCount);
  R_FillNames(s_disp.rateNames, s_disp.rates[0].name, sizeof(DisplayRefreshRate), s_disp.rateCount);
  if (!R_ValidateDisplaySelection()) return R_DisplayFail(failure, failureSize, "Unable to find a supported display adapter.");
  s_disp.keptAdapter = adapter->adapter;
  Dvar* description = Dvar_FindByHash(R_DVAR_ADAPTER_DESCRIPTION);
  // The description is the adapter's own text, without the number that a duplicate's list name
  // carries.
  if (description) Dvar_SetString(description, adapter->desc.description);
  s_disp.keptOutput = monitor->output;
  return true;
}

void R_EnumerateDisplayModes() {
  char failure[128];
  if (R_EnumerateDisplays(Plat_QueryDisplays(), failure, sizeof(failure))) return;
  R_FatalInitError(failure);
}

// Puts an index that is out of range back to its list's default. Only an empty adapter list makes
// it fail; an empty list further down keeps a default that can't be used as an index.
bool R_ValidateDisplaySelection() {
  if (s_disp.adapterCount == 0) return false;
  uint32_t counts[4] = {s_disp.adapterCount, s_disp.monitorCount, s_disp.resolutionCount, s_disp.rateCount};
  for (int list = 0; list < 4; list++) {
    if (s_disp.chosen[list] >= counts[list]) s_disp.chosen[list] = s_disp.defaults[list];
  }
  return true;
}

// Zeroing the counts is enough to retire the records, as the getters check a count before they use
// an index.
void R_ShutdownDisplayModes() {
  s_disp.adapterCount = s_disp.monitorCount = s_disp.resolutionCount = s_disp.rateCount = 0;
  s_disp.keptAdapter = nullptr;
  s_disp.keptOutput = nullptr;
}

static uint32_t R_NamesIfValid(const char* const* array, uint32_t count, const char* const** names) {
  if (s_disp.adapterCount == 0) {
    *names = nullptr;
    return 0;
  }
  *names = array;
  return count;
}

uint32_t R_GetAdapterNames(const char* const** names) {
  return R_NamesIfValid(s_disp.adapterNames, s_disp.adapterCount, names);
}
uint32_t R_GetMonitorNames(const char* const** names) {
  return R_NamesIfValid(s_disp.monitorNames, s_disp.monitorCount, names);
}
uint32_t R_GetResolutionNames(const char* const** names) {
  return R_NamesIfValid(s_disp.resolutionNames, s_disp.resolutionCount, names);
}
uint32_t R_GetRefreshRateNames(const char* const** names) {
  return R_NamesIfValid(s_disp.rateNames, s_disp.rateCount, names);
}

// Checked ahead of R_ValidateDisplaySelection, which doesn't refuse an empty monitor, resolution
// or rate list.
static bool R_HaveWholeSelection() {
  return s_disp.adapterCount && s_disp.monitorCount && s_disp.resolutionCount && s_disp.rateCount;
}

void R_GetCurrentDisplayMode(GfxDisplayModeDesc* modeDesc) {
  if (!R_HaveWholeSelection() || !R_ValidateDisplaySelection()) Com_Error(ERR_FATAL, "Unable to validate display settings.");
  *modeDesc = s_disp.resolutions[s_disp.chosen[R_LIST_RESOLUTION]].mode;
  // The resolution's own rate is merely that of the first mode reported at its size, so the chosen
  // one replaces it.
  GfxRefreshRate rate = s_disp.rates[s_disp.chosen[R_LIST_RATE]].rate;
  modeDesc->refreshNumerator = rate.numerator;
  modeDesc->refreshDenominator = rate.denominator;
}

// Falls back to 60/1 with no list, so the denominator isn't zero then; the size getters fall back
// to 0 instead.
GfxRefreshRate R_GetChosenRefreshRate() {
  return s_disp.rateCount ? s_disp.rates[s_disp.chosen[R_LIST_RATE]].rate : GfxRefreshRate{60, 1};
}
uint32_t R_GetChosenResolutionWidth() {
  return s_disp.resolutionCount ? s_disp.resolutions[s_disp.chosen[R_LIST_RESOLUTION]].mode.width : 0;
}
uint32_t R_GetChosenResolutionHeight() {
  return s_disp.resolutionCount ? s_disp.resolutions[s_disp.chosen[R_LIST_RESOLUTION]].mode.height : 0;
}
const DisplayAdapter* R_GetChosenAdapter() {
  return s_disp.adapterCount ? &s_disp.adapters[s_disp.chosen[R_LIST_ADAPTER]] : nullptr;
}
const DisplayMonitor* R_GetChosenMonitor() {
  return s_disp.monitorCount ? &s_disp.monitors[s_disp.chosen[R_LIST_MONITOR]] : nullptr;
}
GfxMonitorRect R_GetChosenMonitorRect() {
  const DisplayMonitor* monitor = R_GetChosenMonitor();
  if (!monitor) return {0, 0, 0, 0};
  return {monitor->desc.left, monitor->desc.top, monitor->desc.right, monitor->desc.bottom};
}
uint32_t R_GetChosenMonitorWidth() {
  const DisplayMonitor* monitor = R_GetChosenMonitor();
  return monitor ? monitor->width : 0;
}
uint32_t R_GetChosenMonitorHeight() {
  const DisplayMonitor* monitor = R_GetChosenMonitor();
  return monitor ? monitor->height : 0;
}
