// The Engine library's video-option rows: the display lists of a machine described in code, the
// render-resolution choices of a 1920 x 1080 output, video-memory figures and the warning, the
// vertical-sync switch and the shader pre-upload's front-end answers.

#include <map>
#include <string>

#include "client/cl_local.h"
#include "core/config/localize.h"
#include "lui_test_support.h"
#include "render/backend/r_display.h"
#include "render/backend/r_dvars.h"
#include "render/frontend/r_support.h"
#include "render/resources/r_resource_dvars.h"
#include "render/resources/r_shader_upload.h"
#include "ui/lui/lui_engine_media.h"

namespace {

// These hashes stand in for names: Set passes them to Dvar_FindByHash, so the variables must have
// been registered by SetUp first.
constexpr uint32_t kNativeOnly = 0x2A70F30B;
constexpr uint32_t kMegapixels = 0x4675958A;
constexpr uint32_t kFullscreen = 0x72C6D8D9;
constexpr uint32_t kBorderless = 0x6613E175;
constexpr uint32_t kFrameBuffering = 0x7B0FAEDC;
constexpr uint32_t kMemoryTarget = 0x2F6F0B0F;
constexpr uint32_t kMemoryShare = 0xFD7E2506;
// Kept in 64 bits because 64 * kGiB, used below, is 2^36 and would not fit in 32.
constexpr uint64_t kGiB = 1ull << 30;

// The rows fill &&1, &&2 and &&3 in order: 76, 1459 and 821 turn the first text into "76%
// 1459x821".
const std::map<std::string, std::string> kTexts = {
    {"PLATFORM_UI_RENDER_RESOLUTION_OPTION", "&&1% &&2x&&3"},
    {"PLATFORM_UI_NATIVE_RENDER_RESOLUTION_OPTION", "native &&1x&&2"},
    {"PLATFORM_UI_IMAGE_QUALITY_NATIVE", "image &&1x&&2"},
};
// The returned pointer belongs to the constant map and stays valid for the whole run; a key
// without a text gives nullptr.
const char* Lookup(const char* key) {
  const auto it = kTexts.find(key);
  return it == kTexts.end() ? nullptr : it->second.c_str();
}

class LuiVideoTest : public LuiTest {
 protected:
  // Variables are registered before Start, and display lists left by another test are dropped so
  // that the list test begins with none. The screen size set here is the output that counts as 100
  // %.
  void SetUp() override {
    LuiTest::SetUp();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterDvars();
    R_RegisterResourceDvars();
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(Lookup);
    R_ShutdownDisplayModes();
    g_clRuntime.screenWidth = 1920;
    g_clRuntime.screenHeight = 1080;
    AddStartFiles();
    Start(true);
  }
  // Memory figures, display lists, the translation source and the screen size are global and would
  // otherwise carry over into other tests.
  void TearDown() override {
    R_InitVideoMemoryInfo(0, 0);
    R_ShutdownDisplayModes();
    Loc_SetTranslationSourceForTest(nullptr);
    g_clRuntime.screenWidth = g_clRuntime.screenHeight = 0;
    LuiTest::TearDown();
  }
  static void Set(uint32_t hash, const char* text) { Dvar_SetFromString(Dvar_FindByHash(hash), text); }
  // Each option as "text=value", the texts without their localized marks.
  std::string Options() {
    // sub(2, -2) cuts one byte from either end, the marks \x1F and \x1E that a localized text
    // carries. The entries keep the list's own order, so the tests can check neighbours.
    return Global(
        "(function() local t = {} for i, o in ipairs(Engine.GetRenderResolutionOptions()) do "
        "t[i] = o.text:sub(2, -2) .. '=' .. o.value end return table.concat(t, '|') end)()");
  }
  // std::stoi throws when the row gives no number, which fails the test.
  int Number(const char* row) { return std::stoi(Global(row)); }
};

TEST_F(LuiVideoTest, RenderResolutionsOfAFullHdOutputSkipTheSmallScalesAndListTheCurrentOnce) {
  Set(kNativeOnly, "0");
  Set(kMegapixels, "1.2");
  const std::string options = Options();
  EXPECT_EQ(options.substr(0, options.find('|')), "40% 768x432=331776") << options;
  // The current choice is sorted in by pixel count. 1200000 of 2073600 pixels is a share of 0.579,
  // whose root is 0.76, hence 76 %; 821 lines at 16:9 are 1459 wide. The value stays the requested
  // count, not 1459 * 821.
  EXPECT_NE(options.find("|70% 1344x756=1016064|76% 1459x821=1200000|80% 1536x864=1327104|"), std::string::npos)
      << options;
  EXPECT_NE(options.find("|100% 1920x1080=2073600|"), std::string::npos) << options;
  EXPECT_EQ(options.substr(options.rfind('|') + 1), "200% 3840x2160=8294400") << options;
  // 17 scales from 40 to 200 % in steps of 10, plus the current 76 %.
  EXPECT_EQ(Global("#Engine.GetRenderResolutionOptions()"), "18");

  Set(kMegapixels, "2.0736");
  EXPECT_EQ(Global("#Engine.GetRenderResolutionOptions()"), "17") << "equal to the 100 % count: listed once";
  // 100000000 / 2073600 is 48.2, and its root 6.94 gives 694 %.
  Set(kMegapixels, "100");
  EXPECT_EQ(Options().substr(Options().rfind('|') + 1), "694% 13333x7500=100000000") << "beyond every scale: last";

  Set(kNativeOnly, "1");
  Set(kMegapixels, "1.2");
  // The text names the output's size while the value still follows the 1.2 megapixels set above.
  EXPECT_EQ(Options(), "native 1920x1080=1200000");
  EXPECT_EQ(Global("Engine.GetUIImageQualityOptions()[1]"), "\x1Fimage 1920x1080\x1E");
  EXPECT_EQ(Global("#Engine.GetUIImageQualityOptions()"), "1");
}

TEST_F(LuiVideoTest, VideoMemoryFiguresAndTheLowMemoryWarning) {
  R_InitVideoMemoryInfo(0, 0);
  EXPECT_EQ(Global("Engine.HasNoDedicatedVRAM()"), "true");
  EXPECT_EQ(Global("Engine.GetAvailableTextureMemMB()"), "0");
  Set(kMemoryShare, "0.9");
  EXPECT_EQ(Global("Engine.ShouldWarnLowVRAM()"), "false") << "no dedicated memory: no warning";

  Set(kMemoryTarget, "0");
  const int estimate = Number("Engine.GetEstimatedVRAMUsageFromUISettingsMB()");
  // The sum is 357 + 641 + 3 * 25.375 = 1074.125 MB, so the estimate is at least 1074.
  EXPECT_GE(estimate, (0x16500000 + 0x28100000 + 3 * 0x1960000) >> 20);
  EXPECT_EQ(estimate, static_cast<int>(LUI_EstimateVideoMemory() >> 20));
  Set(kFrameBuffering, "0");
  const int fewerFrames = Number("Engine.GetEstimatedVRAMUsageFromUISettingsMB()");
  // 0x1960000 bytes are 25.375 MB; as both figures are cut to whole megabytes, the difference
  // comes out as 25 or 26.
  EXPECT_GE(estimate - fewerFrames, 25) << "one frame's vertex buffer less";
  EXPECT_LE(estimate - fewerFrames, 26);

  R_InitVideoMemoryInfo(0, 1 * kGiB);
  EXPECT_EQ(Global("Engine.HasNoDedicatedVRAM()"), "false");
  EXPECT_EQ(Global("Engine.GetAvailableTextureMemMB()"), "1024");
  // Even with one frame less the estimate is at least 1048 MB, above 0.9 * 1024 = 921.6.
  EXPECT_EQ(Global("Engine.ShouldWarnLowVRAM()"), "true") << "the estimate passes 90 % of 1 GiB";
  R_InitVideoMemoryInfo(0, 64 * kGiB);
  EXPECT_EQ(Global("Engine.ShouldWarnLowVRAM()"), "false");
  Set(kMemoryTarget, "1");
  // 0.9 * 65536 is 58982.4, cut to 58982. Raised just to the limit, the estimate does not pass it,
  // so the warning stays off.
  EXPECT_EQ(Global("Engine.GetEstimatedVRAMUsageFromUISettingsMB()"), "58982") << "raised to 90 % of 64 GiB";
  EXPECT_EQ(Global("Engine.ShouldWarnLowVRAM()"), "false");
}

TEST_F(LuiVideoTest, DisplayListsFollowTheEnumerationAndAreEmptyBeforeIt) {
  // With nothing enumerated yet the rows still answer with a table, an empty one, and raise no
  // error.
  for (const char* row : {"GetAdapterList", "GetMonitorList", "GetModeList", "GetRefreshRateList"}) {
    EXPECT_EQ(Global((std::string("#Engine.") + row + "()").c_str()), "0") << row;
  }
  // The small mode comes first and 1920x1080 twice, so that the lists below have something to sort
  // and to merge. modeCount must match this array.
  static PlatDisplayMode modes[] = {{1280, 720, 60, 1}, {1920, 1080, 60, 1}, {1920, 1080, 144, 1}};
  static PlatDisplayOutput output = {};
  snprintf(output.deviceName, sizeof(output.deviceName), "DP-1");
  output.right = 1920;
  output.bottom = 1080;
  output.rotation = PLAT_ROTATION_IDENTITY;
  output.modeCount = 3;
  output.modes = modes;
  static PlatDisplayAdapter adapter = {};
  snprintf(adapter.description, sizeof(adapter.description), "Card");
  adapter.featureLevel = 0xB000;
  adapter.outputCount = 1;
  adapter.outputs = &output;
  const PlatDisplaySource source = {1, &adapter};
  char failure[128];
  ASSERT_TRUE(R_EnumerateDisplays(&source, failure, sizeof(failure))) << failure;
  // The two 1920x1080 modes become one entry, placed before 1280x720, and 60 Hz appears once
  // although two modes have it.
  const struct {
    const char* row;
    const char* names;
  } cases[] = {
      {"GetAdapterList", "Card"},
      {"GetMonitorList", "DP-1"},
      {"GetModeList", "1920x1080 1280x720"},
      {"GetRefreshRateList", "60 Hz 144 Hz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global((std::string("table.concat(Engine.") + c.row + "(), ' ')").c_str()), c.names) << c.row;
  }
}

TEST_F(LuiVideoTest, SwitchesPortAndThePreUploadWhileNoneIsEnabled) {
  // The switch is open to the user in one case of the four: fullscreen on and borderless off.
  const struct {
    const char* fullscreen;
    const char* borderless;
    const char* disabled;
  } cases[] = {{"0", "0", "true"}, {"1", "0", "false"}, {"1", "1", "true"}, {"0", "1", "true"}};
  for (const auto& c : cases) {
    Set(kFullscreen, c.fullscreen);
    Set(kBorderless, c.borderless);
    EXPECT_EQ(Global("Engine.GetVSyncControlDisable()"), c.disabled) << c.fullscreen << c.borderless;
  }
  EXPECT_EQ(Global("Engine.GetNATPort()"), "3074");
  // tostring uses just the first of the row's results, so this reads the done flag alone; the
  // progress is read further down.
  EXPECT_EQ(Global("table.concat({tostring(Engine.ShaderUploadFrontendGetProgress())}, ' ')"), "true");
  Dvar_SetBoolByHash(Dvar_HashName("r_preUploadShaders"), "r_preUploadShaders", false);
  EXPECT_EQ(Global("Engine.ShaderUploadFrontendShouldShowDialog()"), "false");
  // Start and Stop are accepted with the pre-upload turned off, and progress then reads as done at
  // 1.
  ASSERT_EQ(Run("Engine.ShaderUploadFrontendStart() Engine.ShaderUploadFrontendStop()"), "");
  EXPECT_EQ(Global("(function() local done, p = Engine.ShaderUploadFrontendGetProgress() "
                   "return tostring(done) .. ' ' .. p end)()"),
            "true 1");
  for (const char* row : {"ShaderUploadFrontendRequestRestart", "ShaderUploadFrontendForceRestart",
                          "ShaderUploadFrontendOptionsAreAvailable"}) {
    EXPECT_EQ(Global((std::string("Engine.") + row + "()").c_str()), "false") << row;
  }
  // These rows take no argument at all: even an explicit nil counts as one and is refused.
  for (const char* call : {"Engine.GetAdapterList(1)", "Engine.GetModeList(nil)", "Engine.GetUIImageQualityOptions(1)",
                           "Engine.GetRenderResolutionOptions(1)"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

}  // namespace
