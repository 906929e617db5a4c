/*
 * Checks how adapter, monitor, resolution and refresh rate are picked from a described machine,
 * and how the choice reaches the settings. Each test builds a TableSource, which turns plain
 * tables into the platform's display structs, and hands it to R_EnumerateDisplays. That call takes
 * the settings as wishes, fills the name lists and writes the values it chose back to the same
 * settings, so what one run leaves there is a wish for the next. Failures are told apart by the
 * message in the caller's buffer.
 */
#include "render/backend/r_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_rendertarget.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kAdapterDvar = 0xB43FE869;
constexpr uint32_t kMonitorDvar = 0x5BFB3A52;
constexpr uint32_t kResolutionDvar = 0x118929AD;
constexpr uint32_t kRateDvar = 0xDB27C739;
// Holds the adapter's name as the device gives it, "Card", where the adapter setting holds the
// numbered "Card (2)".
constexpr uint32_t kDescriptionDvar = 0xED4928F6;

// A machine described by tables: each monitor its mode list, each adapter its monitors.
struct TableMonitor {
  std::string name;
  int width, height;
  uint32_t rotation;
  // A mode is width, height, then the rate as numerator and denominator: {1920, 1080, 60000, 1001}
  // runs at 59.94 Hz.
  std::vector<PlatDisplayMode> modes;
  int32_t reportedCount = -2;  // -2: the list's own size
};
struct TableAdapter {
  std::string name;
  uint32_t featureLevel;
  uint64_t videoMemory;
  uint8_t luid0;
  std::vector<TableMonitor> monitors;
};

// Owns the tables and the platform structs made from them. The structs point into this object's
// vectors, and the chosen adapter points at one of the structs, so the object must live as long as
// the choice is read. A copy would still point into the object it was copied from.
class TableSource {
 public:
  explicit TableSource(std::vector<TableAdapter> adapters) : tables_(std::move(adapters)) {
    // The outer vectors get their full size before the loop, and each inner one before its data
    // pointer is taken, so no later growth moves the structs.
    outputs_.resize(tables_.size());
    adapters_.resize(tables_.size());
    for (size_t a = 0; a < tables_.size(); a++) {
      PlatDisplayAdapter* out = &adapters_[a];
      *out = {};
      snprintf(out->description, sizeof(out->description), "%s", tables_[a].name.c_str());
      out->featureLevel = tables_[a].featureLevel;
      out->dedicatedVideoMemory = tables_[a].videoMemory;
      out->luid[0] = tables_[a].luid0;
      outputs_[a].resize(tables_[a].monitors.size());
      for (size_t m = 0; m < tables_[a].monitors.size(); m++) {
        const TableMonitor& t = tables_[a].monitors[m];
        PlatDisplayOutput* o = &outputs_[a][m];
        *o = {};
        snprintf(o->deviceName, sizeof(o->deviceName), "%s", t.name.c_str());
        // The rest of the desktop rectangle stays zero, so right and bottom equal the width and
        // height.
        o->right = t.width;
        o->bottom = t.height;
        o->rotation = t.rotation;
        // 0 and -1 are counts a monitor can report, no modes and a failed query, which leaves -2
        // as the mark for the list's own size.
        o->modeCount = t.reportedCount == -2 ? static_cast<int32_t>(t.modes.size()) : t.reportedCount;
        o->modes = t.modes.data();
      }
      out->outputCount = static_cast<uint32_t>(outputs_[a].size());
      out->outputs = outputs_[a].data();
    }
    source_ = {static_cast<uint32_t>(adapters_.size()), adapters_.data()};
  }
  const PlatDisplaySource* Get() const { return &source_; }
  const PlatDisplayOutput* Output(size_t adapter, size_t monitor) const { return &outputs_[adapter][monitor]; }

 private:
  std::vector<TableAdapter> tables_;
  std::vector<std::vector<PlatDisplayOutput>> outputs_;
  std::vector<PlatDisplayAdapter> adapters_;
  PlatDisplaySource source_;
};

TableMonitor Monitor(const char* name, int width, int height, std::vector<PlatDisplayMode> modes,
                     uint32_t rotation = PLAT_ROTATION_IDENTITY) {
  return {name, width, height, rotation, std::move(modes)};
}
TableMonitor FullHd(const char* name = "DP-1") { return Monitor(name, 1920, 1080, {{1920, 1080, 60, 1}}); }

// Copies the names, so a result stays usable after a later enumeration rebuilds the lists.
std::vector<std::string> Names(uint32_t (*get)(const char* const**)) {
  const char* const* names = nullptr;
  uint32_t count = get(&names);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; i++) out.push_back(names[i]);
  // A null pointer follows the last name. With a count of zero there may be no list to look into.
  if (count) {
    EXPECT_EQ(names[count], nullptr);
  }
  return out;
}

class DisplayChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererSettings();
    R_ShutdownDisplayModes();
  }
  void TearDown() override {
    R_ShutdownDisplayModes();
    Dvar_Shutdown();
  }
  bool Enumerate(const TableSource& source) {
    failure_[0] = 0;
    return R_EnumerateDisplays(source.Get(), failure_, sizeof(failure_));
  }
  static void SetByHash(uint32_t hash, const char* text) { Dvar_SetFromString(Dvar_FindByHash(hash), text); }
  static std::string TextByHash(uint32_t hash) { return Dvar_GetString(Dvar_FindByHash(hash)); }
  char failure_[128];
};

TEST_F(DisplayChoiceTest, EqualAdapterNamesAreNumberedAndTheChoiceIsWrittenBack) {
  TableSource source({{"Card", 0xB000, 4, 1, {FullHd()}},
                      {"Card", 0xB000, 8, 2, {FullHd()}},
                      {"Other", 0xB000, 2, 3, {FullHd()}}});
  // Equal names are numbered in table order; a name that occurs once stays bare.
  ASSERT_TRUE(Enumerate(source));
  EXPECT_EQ(Names(R_GetAdapterNames), (std::vector<std::string>{"Card (1)", "Card (2)", "Other"}));
  // Equal flag and level: the most video memory is the default.
  EXPECT_EQ(TextByHash(kAdapterDvar), "Card (2)");
  EXPECT_EQ(TextByHash(kDescriptionDvar), "Card");
  EXPECT_EQ(TextByHash(kMonitorDvar), "DP-1");
  EXPECT_EQ(TextByHash(kResolutionDvar), "1920x1080");
  EXPECT_EQ(TextByHash(kRateDvar), "60 Hz");

  SetByHash(kAdapterDvar, "Other");
  // Other has the least memory, so only the setting can make it win.
  ASSERT_TRUE(Enumerate(source));
  // The choice keeps a pointer to the source's own struct, not a copy.
  EXPECT_EQ(R_GetChosenAdapter()->adapter, &source.Get()->adapters[2]);
  EXPECT_EQ(TextByHash(kAdapterDvar), "Other");
}

TEST_F(DisplayChoiceTest, DefaultAdapterPrefersALargeUnrotatedModeThenLevelThenMemoryThenLuid) {
  // In the first three cases the loser is better on every later criterion: Rotated has a higher
  // level, more memory and a lower luid than Flat. Testing the criteria in another order would
  // therefore pick the wrong adapter.
  struct Case {
    const char* what;
    std::vector<TableAdapter> adapters;
    const char* chosen;
  } cases[] = {
      {"only monitor rotated",
       {{"Rotated", 0xC000, 8, 1, {Monitor("R", 1080, 1920, {{1920, 1080, 60, 1}}, PLAT_ROTATION_90)}},
        {"Flat", 0xB000, 1, 2, {FullHd()}}},
       "Flat"},
      {"modes below 1024 x 720",
       {{"Small", 0xC000, 8, 1, {Monitor("S", 1024, 700, {{1024, 700, 60, 1}})}},
        {"Large", 0xB000, 1, 2, {FullHd()}}},
       "Large"},
      {"higher level", {{"Low", 0xB000, 8, 1, {FullHd()}}, {"High", 0xB100, 1, 2, {FullHd()}}}, "High"},
      {"lower luid", {{"Later", 0xB000, 4, 9, {FullHd()}}, {"Earlier", 0xB000, 4, 3, {FullHd()}}}, "Earlier"},
      {"below 11.0 and no output are skipped",
       {{"Old", 0xA100, 99, 0, {FullHd()}}, {"Headless", 0xC000, 99, 0, {}}, {"Kept", 0xB000, 1, 5, {FullHd()}}},
       "Kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before wrote its winner here; cleared, it cannot count as a wish.
    SetByHash(kAdapterDvar, "");
    TableSource source(c.adapters);
    ASSERT_TRUE(Enumerate(source)) << failure_;
    EXPECT_EQ(TextByHash(kAdapterDvar), c.chosen);
  }
}

TEST_F(DisplayChoiceTest, MonitorsWithTooManyModesAreSkippedAndTheChosenOneFailsItsResolutions) {
  // 1023 modes are still accepted, 1024 are not. All entries but the first get the same size, so
  // this long list comes down to two resolutions.
  std::vector<PlatDisplayMode> many(1023, PlatDisplayMode{1280, 720, 60, 1});
  many[0] = {1920, 1080, 60, 1};
  std::vector<PlatDisplayMode> tooMany(1024, PlatDisplayMode{1280, 720, 60, 1});
  // Crowded and Broken have the larger desktops, so one of them would be the default monitor if
  // they were not skipped.
  TableSource source({{"Card",
                       0xB000,
                       1,
                       0,
                       {Monitor("Crowded", 3840, 2160, tooMany), Monitor("Busy", 1920, 1080, many),
                        Monitor("Broken", 3840, 2160, {})}}});
  // The broken one's query fails.
  const_cast<PlatDisplayOutput*>(source.Output(0, 2))->modeCount = -1;
  ASSERT_TRUE(Enumerate(source)) << failure_;
  EXPECT_EQ(Names(R_GetMonitorNames), (std::vector<std::string>{"Busy"}));
  EXPECT_EQ(Names(R_GetResolutionNames), (std::vector<std::string>{"1920x1080", "1280x720"}));

  // Enumeration passed Crowded over, so the resolution step is called on it directly to reach its
  // message.
  EXPECT_FALSE(R_EnumerateResolutions(source.Output(0, 0), failure_, sizeof(failure_)));
  EXPECT_STREQ(failure_, "More than 1024 display resolutions returned by the device.");
}

TEST_F(DisplayChoiceTest, ResolutionsAndRatesOfTheChosenMonitor) {
  // A rate's text follows its denominator, not its value: 144/1 reads "144 Hz", 144000/1000 reads
  // "144.00 Hz". Rates keep the order of the modes, repeats are dropped and the list ends at
  // eight, so 40 Hz, the ninth, is left out. The expected default is the lowest listed rate in
  // each case: 60 out of 144 and 60, and 50 where 40 was dropped.
  struct Case {
    const char* what;
    std::vector<PlatDisplayMode> modes;
    const char* resolutionSetting;
    std::vector<std::string> resolutions;
    std::vector<std::string> rates;
    std::string defaultRate;
  } cases[] = {
      {"one size, two integer rates",
       {{1920, 1080, 144, 1}, {1920, 1080, 60, 1}},
       "",
       {"1920x1080"},
       {"144 Hz", "60 Hz"},
       "60 Hz"},
      {"a fractional rate", {{1920, 1080, 60000, 1001}}, "", {"1920x1080"}, {"59.94 Hz"}, "59.94 Hz"},
      {"sorted wider then taller, an unknown size setting takes the largest",
       {{1280, 720, 60, 1}, {1920, 1080, 60, 1}, {1920, 1200, 60, 1}, {800, 600, 60, 1}},
       "1024x768",
       {"1920x1200", "1920x1080", "1280x720", "800x600"},
       {"60 Hz"},
       "60 Hz"},
      {"the setting picks a listed size", {{1920, 1080, 60, 1}, {1280, 720, 75, 1}}, "1280x720",
       {"1920x1080", "1280x720"}, {"75 Hz"}, "75 Hz"},
      // 144000 x 1000000 wraps in 32 bits and would sort below 60 Hz.
      {"rates compared without overflow",
       {{1920, 1080, 144000, 1000}, {1920, 1080, 60000000, 1000000}},
       "",
       {"1920x1080"},
       {"144.00 Hz", "60.00 Hz"},
       "60.00 Hz"},
      {"the same rate twice and a ninth rate",
       {{640, 480, 50, 1}, {640, 480, 50, 1}, {640, 480, 51, 1}, {640, 480, 52, 1}, {640, 480, 53, 1},
        {640, 480, 54, 1}, {640, 480, 55, 1}, {640, 480, 56, 1}, {640, 480, 57, 1}, {640, 480, 40, 1}},
       "",
       {"640x480"},
       {"50 Hz", "51 Hz", "52 Hz", "53 Hz", "54 Hz", "55 Hz", "56 Hz", "57 Hz"},
       "50 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are given anew, since the case before wrote its choices back to them.
    SetByHash(kResolutionDvar, c.resolutionSetting);
    SetByHash(kRateDvar, "");
    TableSource source({{"Card", 0xB000, 1, 0, {Monitor("DP-1", 1920, 1080, c.modes)}}});
    ASSERT_TRUE(Enumerate(source)) << failure_;
    EXPECT_EQ(Names(R_GetResolutionNames), c.resolutions);
    std::string wanted = c.resolutionSetting;
    // An empty or unlisted wish falls back to the first resolution, the largest because the list
    // is sorted.
    bool listed = std::find(c.resolutions.begin(), c.resolutions.end(), wanted) != c.resolutions.end();
    EXPECT_EQ(TextByHash(kResolutionDvar), listed ? wanted : c.resolutions[0]);
    EXPECT_EQ(Names(R_GetRefreshRateNames), c.rates);
    EXPECT_EQ(TextByHash(kRateDvar), c.defaultRate);
  }
}

TEST_F(DisplayChoiceTest, TheCurrentModeCarriesTheChosenRateAndTheMonitorItsDesktop) {
  // The wish has to match a listed rate's text; without it the lower 60 Hz would be the default.
  SetByHash(kRateDvar, "144 Hz");
  TableSource source({{"Card",
                       0xB000,
                       1,
                       0,
                       {Monitor("Left", 1280, 1024, {{1280, 1024, 60, 1}}),
                        Monitor("Right", 2560, 1440, {{2560, 1440, 60, 1}, {2560, 1440, 144, 1}})}}});
  ASSERT_TRUE(Enumerate(source));
  // The larger desktop is the default monitor.
  EXPECT_EQ(TextByHash(kMonitorDvar), "Right");
  GfxDisplayModeDesc mode;
  R_GetCurrentDisplayMode(&mode);
  EXPECT_EQ(mode.width, 2560u);
  EXPECT_EQ(mode.height, 1440u);
  EXPECT_EQ(mode.refreshNumerator, 144u);
  EXPECT_EQ(mode.refreshDenominator, 1u);
  EXPECT_EQ(mode.format, 28u);
  EXPECT_EQ(R_GetChosenMonitorWidth(), 2560u);
  EXPECT_EQ(R_GetChosenMonitorHeight(), 1440u);
  EXPECT_EQ(R_GetChosenResolutionWidth(), 2560u);
}

TEST_F(DisplayChoiceTest, MachinesWithNothingUsableFail) {
  // The message names the step that failed: adapters, then monitors, then modes. A count of 1024
  // rules a monitor out at the second step, while a count of 0 passes it and fails at the third.
  struct Case {
    const char* what;
    std::vector<TableAdapter> adapters;
    const char* failure;
  } cases[] = {
      {"no adapter", {}, "Unable to find a supported adapter."},
      {"only adapters below 11.0", {{"Old", 0xA000, 1, 0, {FullHd()}}}, "Unable to find a supported adapter."},
      {"no usable monitor",
       {{"Card", 0xB000, 1, 0, {Monitor("Crowded", 1920, 1080, std::vector<PlatDisplayMode>(1024))}}},
       "Unable to find a supported monitor."},
      {"a monitor without modes", {{"Card", 0xB000, 1, 0, {Monitor("Empty", 1920, 1080, {})}}},
       "Unable to find a supported display mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableSource source(c.adapters);
    EXPECT_FALSE(Enumerate(source));
    EXPECT_STREQ(failure_, c.failure);
  }
  // With nothing enumerated since the shutdown there is no choice to validate, and the lists must
  // be empty instead of keeping old names.
  R_ShutdownDisplayModes();
  EXPECT_FALSE(R_ValidateDisplaySelection());
  EXPECT_TRUE(Names(R_GetAdapterNames).empty());
}

}  // namespace
