// The engine's window on a display server of the test's own: Xvfb keeps its screen in a file
// (an XWD image), which the test reads while the engine runs.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "platform/window_sdl.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_present.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/engine_process.h"
#include "support/xvfb_server.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/private_game_folder.h"
#include "support/reference_picture.h"
#include "support/jpeg_decode.h"
#include "support/render_recording_fixture.h"
#include "support/test_fonts.h"
#include "render/resources/r_builtin_images.h"
#include "render/frontend/r_warnings.h"

namespace {

namespace fs = std::filesystem;

using q7test::XvfbServer;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A 24-bit true-colour XWD image, as Xvfb writes its screen.
struct ScreenImage {
  uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

uint32_t Be32(const std::string& d, size_t at) {
  return (uint32_t{static_cast<uint8_t>(d[at])} << 24) | (uint32_t{static_cast<uint8_t>(d[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(d[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(d[at + 3])};
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  return static_cast<uint8_t>((pixel & mask) >> shift);
}

bool ReadScreen(const fs::path& path, ScreenImage* out) {
  std::ifstream in(path, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  const uint32_t headerSize = Be32(d, 0), width = Be32(d, 16), height = Be32(d, 20);
  const uint32_t byteOrder = Be32(d, 28), bitsPerPixel = Be32(d, 44), bytesPerLine = Be32(d, 48);
  const uint32_t red = Be32(d, 56), green = Be32(d, 60), blue = Be32(d, 64), colours = Be32(d, 76);
  if (bitsPerPixel != 32) return false;
  const size_t start = size_t{headerSize} + size_t{colours} * 12;
  if (d.size() < start + size_t{bytesPerLine} * height) return false;
  out->width = width;
  out->height = height;
  out->pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const size_t at = start + size_t{y} * bytesPerLine + size_t{x} * 4;
      uint32_t p = 0;
      for (int i = 0; i < 4; i++) {
        const uint32_t byte = static_cast<uint8_t>(d[at + i]);
        p |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
      }
      out->pixels[size_t{y} * width + x] = {Channel(p, red), Channel(p, green), Channel(p, blue)};
    }
  }
  return true;
}

struct Box {
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // inclusive
  uint64_t count = 0;
};

Box FindColour(const ScreenImage& image, Rgb colour) {
  Box box;
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      if (!(image.At(x, y) == colour)) continue;
      box.count++;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// The window's settings by hash, as the engine writes its configuration: a framed window of
// 400 x 300 whose corner is at (50, 60).
const char* const kWindowConfig =
    "seta 0x72C6D8D9 \"0\"\n"
    "seta 0x6E536C59 \"400\"\n"
    "seta 0xF5470D48 \"300\"\n"
    "seta 0x717F82B3 \"50\"\n"
    "seta 0xCB3E6EFA \"60\"\n";

class EngineWindowXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  }
};

// The machine's graphics cards are listed once in a run, for the display settings and the device
// alike: each listing wakes the loader's layers, and Mesa's device selection then says on
// standard error that it has no runtime folder for a window system it looks for.
TEST_F(EngineWindowXvfbTest, TheGraphicsCardsAreListedOnceAtTheStart) {
  q7test::XvfbServer display(640, 480);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", display.Display()}, {"XDG_RUNTIME_DIR", ""}};
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "0x72C6D8D9", "0"}, "mp_testmap", build);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  const std::string said = server->Stderr();
  size_t notices = 0;
  for (size_t at = said.find("XDG_RUNTIME_DIR"); at != std::string::npos; at = said.find("XDG_RUNTIME_DIR", at + 1)) {
    notices++;
  }
  EXPECT_LE(notices, 1u) << said;
}

// A ui_mp of the build's UI core script and the given main script, in the folder.
std::string UiZone(const q7test::TestZoneFolder& folder, const std::string& mainScript) {
  std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
  const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  if (coreText.find("LUI.UIElement") == std::string::npos) return "";
  return q7test::BuildTestZone(folder.Dir(), "ui_mp", {{"LUI.lua", coreText}, {"main.lua", mainScript}},
                               "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
}

// The front end of the tests that look at the screen field's own drawing: a UI that opens no menu.
// Engines without menus: the zone has no menu files and the Lua main menu is off, so the
// disconnected client draws its loading animation.
class MenulessXvfbTest : public EngineWindowXvfbTest {
 protected:
  static std::vector<std::string> MenulessArgs() { return {"+set", "0x558358d3", "0", "+unattended"}; }
  void SetUp() override {
    EngineWindowXvfbTest::SetUp();
    if (IsSkipped()) return;
    zone_ = UiZone(folder_, "");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  }
  q7test::TestZoneFolder folder_{"xvfb_menuless"};
  std::string zone_;
};

// With a display the engine opens its window where its settings put it, even unattended, and
// presents through its swap chain what the client's screen field draws through the 2-D
// commands: the screen cleared to black and, disconnected without menus, the white loading
// animation of 64 virtual units (of 480 lines) in the bottom-right corner. The root around the
// window stays white and the validation layers said nothing. Full screen (the default) covers
// the whole screen in the display's own 640 x 480 mode, the animation in its corner.
TEST_F(MenulessXvfbTest, TheWindowShowsTheFrameWhereItsSettingsPutIt) {
  struct Case {
    const char* name;
    const char* config;
    uint32_t left, top, width, height;
    bool cornerOnScreen;
  } cases[] = {
      {"framed window", kWindowConfig, 50, 60, 400, 300, true},
      {"full screen", "", 0, 0, 640, 480, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbServer server(640, 480);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    q7test::EngineBuild build;
    build.environment = {{"DISPLAY", server.Display()}};
    q7test::EngineProcess engine("xvfb_window", MenulessArgs(), q7test::EngineStdout::kNull, {zone_}, build,
                                 {{"players2/config_mp.cfg", c.config}});
    ASSERT_TRUE(engine.Started());
    const Rgb black = {0, 0, 0}, white = {255, 255, 255};
    const uint64_t area = uint64_t{c.width} * c.height;
    const uint32_t anim = c.cornerOnScreen ? c.height * 64 / 480 : 0;
    const uint64_t cleared = area - uint64_t{anim} * anim;
    ScreenImage image;
    Box box;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && engine.Running()) {
      if (ReadScreen(server.ScreenFile(), &image)) {
        box = FindColour(image, black);
        if (box.count == cleared) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(box.count, cleared) << engine.Stderr();
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.right, c.left + c.width - 1);
    EXPECT_EQ(box.bottom, c.top + c.height - 1);
    EXPECT_EQ(FindColour(image, white).count, 640u * 480u - cleared);
    for (uint32_t y = c.top + c.height - anim; y < c.top + c.height; y++) {
      for (uint32_t x = c.left + c.width - anim; x < c.left + c.width; x++) {
        ASSERT_TRUE(image.At(x, y) == white) << "loading animation at " << x << ", " << y;
      }
    }
    EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
    EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
  }
}

// A notice the server sends to everyone (the game message builtin, #408, from the test map's
// script every half second) shows on the player's screen: the notices window lies at the left
// edge, 160 lines down the 480-line virtual screen, and draws its one line's colour code,
// green, as ink of that colour there and nowhere else.
const std::string kNoticeScript = q7test::NoticeEveryHalfSecondScript("^2notice");

// A framed window of 640 x 480 at the screen's corner: a virtual unit is a pixel.
const char* const kCornerWindowConfig =
    "seta 0x72C6D8D9 \"0\"\n"
    "seta 0x6E536C59 \"640\"\n"
    "seta 0xF5470D48 \"480\"\n"
    "seta 0x717F82B3 \"0\"\n"
    "seta 0xCB3E6EFA \"0\"\n";

// The notice's ink seen by a player on an 800 x 600 display, the map's zone and the zones given
// taking the place of the build's on both the server and the player: pixels the test takes for
// ink, counted in the notices window's band and elsewhere, until the band holds enough of them
// and nothing else shows; and pixels of another ink the test must not see.
struct NoticeInk {
  uint64_t inBand = 0, elsewhere = 0, foreign = 0;
};
// With restartFirst the player makes its renderer again ("vid_restart", a new device) before it
// connects.
template <typename IsInk, typename IsForeign>
void WatchNoticeInk(const std::string& mapZone, const std::vector<std::string>& playerZones, IsInk isInk,
                    IsForeign isForeign, NoticeInk* ink, bool restartFirst = false) {
  std::vector<std::string> zones = {mapZone};
  zones.insert(zones.end(), playerZones.begin(), playerZones.end());
  uint16_t port = 0;
  // The player holds the server's zones too: the server checks their checksums.
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", {}, zones);
  ASSERT_NE(server, nullptr);
  XvfbServer display(800, 600);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", display.Display()}};
  // One line in the window: the newest notice alone.
  const std::string address = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> args = {"+set", "con_gameMsgWindow0LineCount", "1", "+unattended"};
  if (!restartFirst) args.insert(args.end() - 1, {"+connect", address});
  q7test::EngineProcess player("xvfb_notice_player", args, q7test::EngineStdout::kFile, zones, build,
                               {{"players2/config_mp.cfg", kCornerWindowConfig}});
  ASSERT_TRUE(player.Started());
  if (restartFirst) {
    ASSERT_TRUE(player.Send("vid_restart"));
    ASSERT_TRUE(player.Send("connect " + address));
  }
  constexpr uint32_t kBandTop = 145, kBandBottom = 175, kBandRight = 200;
  ScreenImage image;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    if (ReadScreen(display.ScreenFile(), &image) && image.width >= 640 && image.height >= 480) {
      *ink = {};
      for (uint32_t y = 0; y < 480; y++) {
        for (uint32_t x = 0; x < 640; x++) {
          ink->foreign += isForeign(image.At(x, y));
          if (!isInk(image.At(x, y))) continue;
          (y >= kBandTop && y < kBandBottom && x < kBandRight ? ink->inBand : ink->elsewhere)++;
        }
      }
      // A read taken while the window moves or its frames change can hold ink that the next
      // one no longer has: only ink that stays counts against the notice.
      if (ink->inBand >= 20 && ink->elsewhere == 0 && ink->foreign == 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The player's console tells whether it connected and what the notices said.
  const std::string console = player.Stdout();
  EXPECT_GE(ink->inBand, 20u) << "the notice never showed\nplayer:\n"
                              << player.Stderr() << console.substr(console.size() > 2000 ? console.size() - 2000 : 0)
                              << "\nserver:\n" << server->Stderr();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

// Ink of the colour code over the room the player sees (greys and browns: red at least green at
// least blue, close together): green clearly above red and blue. The console font's thin strokes
// are mostly partial coverage, which keeps much of the room's colour below.
bool IsGreenInk(const Rgb& p) { return p.g >= 64 && p.g >= p.r + 32 && p.g >= p.b + 32; }

TEST_F(EngineWindowXvfbTest, AGameMessageShowsInThePlayersNoticesWindow) {
  q7test::TestZoneFolder folder("xvfb_notice");
  const std::string zone = folder.BuildMapScriptZone(kNoticeScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  NoticeInk ink;
  WatchNoticeInk(zone, {}, IsGreenInk, [](const Rgb&) { return false; }, &ink);
  EXPECT_EQ(ink.elsewhere, 0u);
}

// The code zone stays loaded through a renderer restart without a map, and its text technique
// draws on the new device.
TEST_F(EngineWindowXvfbTest, AfterAVideoRestartTheNoticeIsStillDrawn) {
  q7test::TestZoneFolder folder("xvfb_notice_restart");
  const std::string zone = folder.BuildMapScriptZone(kNoticeScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  NoticeInk ink;
  WatchNoticeInk(zone, {}, IsGreenInk, [](const Rgb&) { return false; }, &ink, true);
  EXPECT_EQ(ink.elsewhere, 0u);
}

// The player's text is drawn with the code zone's "fontcache" material through its 2-D
// technique: the same code zone built with a "fontcache" program that paints every glyph
// magenta whatever its colour turns the green notice magenta and leaves no green anywhere.
TEST_F(EngineWindowXvfbTest, TheNoticeIsDrawnThroughTheCodeZonesGlyphTechnique) {
  q7test::TestZoneFolder folder("xvfb_fontcache");
  const std::string mapZone = folder.BuildMapScriptZone(kNoticeScript);
  ASSERT_FALSE(mapZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  const fs::path sources = fs::path(Q7_SOURCE_DIR) / "content" / "zones";
  const std::string prefix = fs::relative(sources, folder.Dir()).string() + "/";
  std::ifstream in(sources / "code_post_gfx_mp.txt");
  std::string manifest, line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string type, name, source;
    if (!(words >> type >> name >> source) || type[0] == '#') continue;
    manifest += type + " " + name + " " + (name == "fontcache_ps" ? "magenta.frag" : prefix + source) + "\n";
  }
  ASSERT_NE(manifest.find("fontcache_ps magenta.frag"), std::string::npos);
  const std::string magenta = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D glyphs;
layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(1.0, 0.0, 1.0, inColor.a * texture(glyphs, inTexCoord).a); }
)";
  const std::string codeZone =
      q7test::BuildTestZone(folder.Dir(), "code_post_gfx_mp", {{"magenta.frag", magenta}}, manifest);
  ASSERT_FALSE(codeZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  NoticeInk ink;
  // Magenta blended over the room: red and blue rise clearly above green.
  auto magentaInk = [](const Rgb& p) { return p.r >= p.g + 32 && p.b >= p.g + 32; };
  WatchNoticeInk(mapZone, {codeZone}, magentaInk, IsGreenInk, &ink);
  EXPECT_EQ(ink.elsewhere, 0u);
  EXPECT_EQ(ink.foreign, 0u) << "green ink: text drawn past the zone's technique";
}

// A graphics device that cannot be made is not run on: with a window and no Vulkan driver, the
// start lowers its settings until none is left, then ends with the fixed failure text.
TEST_F(EngineWindowXvfbTest, WithoutAGraphicsDeviceTheStartEndsWithTheFailureBox) {
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}, {"VK_ICD_FILENAMES", "/nonexistent/none.json"}};
  q7test::EngineProcess engine("xvfb_nodevice", {"+unattended"}, q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  EXPECT_EQ(engine.WaitForExit(q7test::kEngineQuitPatienceMs), 255);
  EXPECT_NE(engine.Stderr().find(Sys_GetResourceString(SYS_STR_DIRECTX_TEXT)), std::string::npos)
      << engine.Stderr();
}

// The 2-D batch reaches a real window: a picture and a text line drawn into the swap chain of
// a window on the display server and presented show on its screen where they were drawn, the
// picture texel for texel and the text as ink of its colour, with the validation layers quiet.
TEST(Draw2DXvfbTest, APictureAndATextShowInTheWindow) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  XvfbServer server(320, 240);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Display().c_str(), 1);
  q7test::PrepareRendererForDevice();
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
  ASSERT_TRUE(q7test::RegisterTestFonts()) << "fonts-firacode";
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 16);
  R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
  R_InitBuiltinImages();  // the glyphs are drawn from the glyph-cache image
  constexpr uint32_t kLeft = 40, kTop = 30, kW = 160, kH = 120;
  void* window = Plat_WindowCreate("q7 2-D", kLeft, kTop, kW, kH);
  ASSERT_NE(window, nullptr);
  GpuSwapChainDesc desc = {kW, kH, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, window};
  GpuSwapChain* swapChain = Gpu_CreateSwapChain(&desc);
  ASSERT_NE(swapChain, nullptr);
  GpuView* view =
      Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, Gpu_GetSwapChainBuffer(swapChain, 0), GPU_FORMAT_UNKNOWN);
  ASSERT_NE(view, nullptr);

  q7test::TestImage picture(4, 4);
  for (int i = 0; i < 16; i++) {
    uint8_t* t = &picture.texels[i * 4];
    t[0] = static_cast<uint8_t>(30 + 14 * i);
    t[1] = static_cast<uint8_t>(250 - 9 * i);
    t[2] = static_cast<uint8_t>(i % 2 ? 60 : 190);
    t[3] = 255;
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  const uint8_t yellow[4] = {255, 255, 0, 255};
  q7test::Commands commands;
  commands.Pic(&picture.material, 12, 10, 4, 4, white);
  commands.Text(font, "q7mp", 20, 80, yellow);
  GfxCmdList* list = commands.Finish();
  GfxBackEndState* be = R_GetBackEndState();
  R_SetPresentSwapChainForTest(swapChain);
  const Rgb black = {0, 0, 0};
  ScreenImage image;
  bool shown = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!shown && std::chrono::steady_clock::now() < until) {
    const float clear[4] = {0, 0, 0, 1};
    Gpu_ClearRenderTargetView(nullptr, view, clear);
    Gpu_SetRenderTargets(nullptr, 1, &view, nullptr);
    R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
    R_SetCodeStateTargetSize(&be->codeState, kW, kH, false);
    R_SetViewportFullTarget(&be->codeState);
    be->pixelAspect = 1.0f;
    R_ResetGpuStateCache(R_GetImmediateStateCache());
    R_ExecuteCommandsForCategory(list, nullptr, false);
    R_PresentFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = ReadScreen(server.ScreenFile(), &image) && image.At(kLeft + 12, kTop + 10) == Rgb{30, 250, 190};
  }
  ASSERT_TRUE(shown) << "the picture never reached the screen";
  for (int i = 0; i < 16; i++) {
    const Rgb want = {picture.texels[i * 4], picture.texels[i * 4 + 1], picture.texels[i * 4 + 2]};
    EXPECT_TRUE(image.At(kLeft + 12 + i % 4, kTop + 10 + i / 4) == want) << "texel " << i;
  }
  // The text is ink of its colour (coverage blends yellow over black: red equals green, no
  // blue) below its line and right of its start; nothing else in the window is lit.
  uint64_t ink = 0, stray = 0;
  for (uint32_t y = kTop; y < kTop + kH; y++) {
    for (uint32_t x = kLeft; x < kLeft + kW; x++) {
      const Rgb p = image.At(x, y);
      if (p == black) continue;
      const bool inPicture = x >= kLeft + 12 && x < kLeft + 16 && y >= kTop + 10 && y < kTop + 14;
      const bool inText = x >= kLeft + 20 && y < kTop + 90 && y > kTop + 60;
      if (inPicture) continue;
      if (inText && p.b == 0 && std::abs(p.r - p.g) <= 1) {
        ink++;
      } else {
        stray++;
      }
    }
  }
  EXPECT_GT(ink, 40u);
  EXPECT_EQ(stray, 0u);
  EXPECT_EQ(FindColour(image, Rgb{255, 255, 255}).count, 320u * 240u - kW * kH) << "the root around the window";
  R_SetPresentSwapChainForTest(nullptr);
  R_ReleaseTess2DResources();
  R_ShutdownBuiltinImages();
  R_ShutdownDynamicBuffers();
  Gpu_ReleaseView(view);
  Gpu_ReleaseSwapChain(swapChain);
  const bool validated = Gpu_IsValidationEnabled();
  Gpu_DestroyDevice();
  Plat_WindowDestroy(window);
  if (validated) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls until the file exists with at least the size, or the time is up.
bool WaitForFile(const fs::path& path, uintmax_t size, q7test::EngineProcess* engine) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && engine->Running()) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) >= size) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Sends the command every half second until the file has the size (a command that runs before
// the engine is ready, or before the frame changed, is sent again); false when time ran out.
bool SendUntilFile(q7test::EngineProcess* engine, const std::string& command, const fs::path& path, uintmax_t size) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < until && engine->Running()) {
    if (fs::exists(path, ec) && fs::file_size(path, ec) == size) return true;
    if (!engine->Send(command)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

// "screenshot" and "screenshotJpeg" save the window's frame (black, the white loading animation
// of 40 x 40 pixels in the bottom-right corner of the 400 x 300 window) into the game folder:
// numbered from 0 past the numbers whose files exist, or under the one name given; a name that
// leaves the folder is refused.
TEST_F(MenulessXvfbTest, ScreenshotsSaveTheFrameAsTgaAndJpeg) {
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::PrivateGameFolder game("screenshots");
  fs::create_directories(game.Main() / "screenshots");
  std::ofstream(game.Main() / "screenshots" / "shot0000.tga") << "old";
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("xvfb_screenshot", MenulessArgs(), q7test::EngineStdout::kNull, {zone_}, build,
                               {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  // The commands go once the frame shows.
  ScreenImage image;
  const uint64_t cleared = 400u * 300u - 40u * 40u;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    if (ReadScreen(server.ScreenFile(), &image) && FindColour(image, {0, 0, 0}).count == cleared) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(FindColour(image, {0, 0, 0}).count, cleared) << engine.Stderr();
  ASSERT_TRUE(engine.Send("screenshot"));
  ASSERT_TRUE(engine.Send("screenshotJpeg"));
  ASSERT_TRUE(engine.Send("screenshot named"));
  ASSERT_TRUE(engine.Send("screenshot ../evil"));
  const fs::path shots = game.Main() / "screenshots";
  const uintmax_t tgaSize = 18 + 400 * 300 * 3;
  ASSERT_TRUE(WaitForFile(shots / "shot0001.tga", tgaSize, &engine)) << engine.Stderr();
  ASSERT_TRUE(WaitForFile(shots / "shot0002.jpg", 1, &engine)) << engine.Stderr();
  ASSERT_TRUE(WaitForFile(shots / "named.tga", tgaSize, &engine)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();

  EXPECT_EQ(ReadBytes(shots / "shot0000.tga"), "old");
  for (const char* name : {"shot0001.tga", "named.tga"}) {
    SCOPED_TRACE(name);
    const std::string tga = ReadBytes(shots / name);
    ASSERT_EQ(tga.size(), tgaSize);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(tga[i]); };
    EXPECT_EQ(byte(2), 2);
    EXPECT_EQ(byte(12) | byte(13) << 8, 400);
    EXPECT_EQ(byte(14) | byte(15) << 8, 300);
    EXPECT_EQ(byte(16), 24);
    EXPECT_EQ(byte(17), 0x20);
    // Top row first: the first pixel is the window's top-left corner, the last its bottom-right.
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(byte(18 + c), 0);
      EXPECT_EQ(byte(tgaSize - 3 + c), 255);
    }
  }
  const std::string jpegBytes = ReadBytes(shots / "shot0002.jpg");
  q7test::DecodedJpeg jpeg = q7test::DecodeJpeg(jpegBytes.data(), jpegBytes.size());
  ASSERT_EQ(jpeg.width, 400);
  ASSERT_EQ(jpeg.height, 300);
  for (int c = 0; c < 3; c++) {
    EXPECT_LT(jpeg.rgb[(10 * 400 + 10) * 3 + c], 16);
    EXPECT_GT(jpeg.rgb[(290 * 400 + 390) * 3 + c], 239);
  }
  for (const auto& entry : fs::recursive_directory_iterator(game.Dir())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
  }
}

// "screenshot levelshot" writes the loaded map's 128 x 128 picture for the map list.
TEST_F(EngineWindowXvfbTest, ALevelShotIsTheMapsSmallPicture) {
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::PrivateGameFolder game("levelshot");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("xvfb_levelshot", {"+set", "g_gametype", "war", "+map", "mp_testmap", "+unattended"},
                               q7test::EngineStdout::kNull, {}, build, {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  const fs::path shot = game.Main() / "levelshots" / "mp_testmap.tga";
  // Asked again until the map has loaded and the picture is there.
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot levelshot", shot, 49170)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string tga = ReadBytes(shot);
  ASSERT_EQ(tga.size(), 49170u);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(static_cast<uint8_t>(tga[12]), 128);
  EXPECT_EQ(static_cast<uint8_t>(tga[14]), 128);
  EXPECT_EQ(tga[16], 24);
  EXPECT_EQ(tga[17], 0);
}

// "vid_reconfig" takes the window's settings again without a new device: a framed window of
// 400 x 300 becomes one of 500 x 200 at the same corner; with "r_fullscreen" on the frame has
// the screen mode's size: a screenshot holds 640 x 480 pixels with the 64-pixel animation in
// the corner. (Where the display server then shows the window is the window system's: without
// a window manager, SDL's full-screen switch does not always move it.)
TEST_F(MenulessXvfbTest, AReconfigureResizesTheWindowAndSwitchesToFullScreen) {
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::PrivateGameFolder game("reconfigure");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("xvfb_reconfigure", MenulessArgs(), q7test::EngineStdout::kNull, {zone_}, build,
                               {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  struct Step {
    const char* what;
    std::vector<std::string> lines;
    uint32_t left, top, width, height;
  } steps[] = {
      {"as configured", {}, 50, 60, 400, 300},
      {"resized", {"set 0x6E536C59 500", "set 0xF5470D48 200", "vid_reconfig"}, 50, 60, 500, 200},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const std::string& line : step.lines) ASSERT_TRUE(engine.Send(line));
    // The frame is black but for the loading animation, 64/480 of its height square (to the
    // nearest pixel).
    const uint32_t anim = (step.height * 64 + 240) / 480;
    const uint64_t cleared = uint64_t{step.width} * step.height - uint64_t{anim} * anim;
    ScreenImage image;
    Box box;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && engine.Running()) {
      if (ReadScreen(server.ScreenFile(), &image)) {
        box = FindColour(image, {0, 0, 0});
        bool placed = box.left == step.left && box.top == step.top && box.right == step.left + step.width - 1 &&
                      box.bottom == step.top + step.height - 1;
        if (placed && box.count == cleared) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(box.left, step.left);
    EXPECT_EQ(box.top, step.top);
    EXPECT_EQ(box.right, step.left + step.width - 1);
    EXPECT_EQ(box.bottom, step.top + step.height - 1);
    EXPECT_EQ(box.count, cleared) << engine.Stderr();
  }
  ASSERT_TRUE(engine.Send("set 0x72C6D8D9 1"));
  ASSERT_TRUE(engine.Send("vid_reconfig"));
  // The reconfigure runs at the end of a frame: shot again until the frame has the new size.
  const fs::path shot = game.Main() / "screenshots" / "fullscreen.tga";
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot fullscreen", shot, 18 + 640 * 480 * 3)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
  const std::string tga = ReadBytes(shot);
  ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3);
  uint32_t white = 0;
  for (size_t i = 18; i < tga.size(); i += 3) {
    if (static_cast<uint8_t>(tga[i]) == 255) {
      white++;
      const size_t pixel = (i - 18) / 3;
      EXPECT_GE(pixel % 640, 640u - 64) << pixel;
      EXPECT_GE(pixel / 640, 480u - 64) << pixel;
    }
  }
  EXPECT_EQ(white, 64u * 64u);
}

// Shoots again until the picture has the size and shows the frame: black from the top-left
// corner, the white animation at the bottom-right one (the first frames after a restart may not
// have been drawn yet).
bool ShootUntilFrame(q7test::EngineProcess* engine, const fs::path& path, uint32_t width, uint32_t height) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  const uintmax_t size = 18 + uintmax_t{width} * height * 3;
  while (std::chrono::steady_clock::now() < until && engine->Running()) {
    std::error_code ec;
    fs::remove(path, ec);
    if (!engine->Send("screenshot " + path.stem().string())) return false;
    if (WaitForFile(path, size, engine)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string tga = ReadBytes(path);
      if (tga.size() == size && static_cast<uint8_t>(tga[18]) == 0 && static_cast<uint8_t>(tga[size - 1]) == 255) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return false;
}

// "vid_restart" takes the renderer down whole, device and window, and brings it back from the
// settings as at the start: the new window has the new size at the configured corner and shows
// the frame again; its screenshot has that size; the validation layers said nothing through
// both devices' lives.
TEST_F(MenulessXvfbTest, AVideoRestartMakesTheWindowAndDeviceAgain) {
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::PrivateGameFolder game("restart");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("xvfb_restart", MenulessArgs(), q7test::EngineStdout::kNull, {zone_}, build,
                               {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  const fs::path before = game.Main() / "screenshots" / "before.tga";
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot before", before, 18 + 400 * 300 * 3)) << engine.Stderr();
  for (const char* line : {"set 0x6E536C59 500", "set 0xF5470D48 200", "vid_restart"}) {
    ASSERT_TRUE(engine.Send(line));
  }
  const fs::path after = game.Main() / "screenshots" / "after.tga";
  ASSERT_TRUE(ShootUntilFrame(&engine, after, 500, 200)) << engine.Stderr();
  const uint32_t anim = (200 * 64 + 240) / 480;
  const uint64_t cleared = 500u * 200u - uint64_t{anim} * anim;
  ScreenImage image;
  Box box;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    if (ReadScreen(server.ScreenFile(), &image)) {
      box = FindColour(image, {0, 0, 0});
      if (box.count == cleared && box.left == 50 && box.top == 60) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(box.count, cleared) << engine.Stderr();
  EXPECT_EQ(box.left, 50u);
  EXPECT_EQ(box.top, 60u);
  EXPECT_EQ(box.right, 50u + 500 - 1);
  EXPECT_EQ(box.bottom, 60u + 200 - 1);
  // A second restart on the same settings comes back the same.
  ASSERT_TRUE(engine.Send("vid_restart"));
  ASSERT_TRUE(ShootUntilFrame(&engine, game.Main() / "screenshots" / "again.tga", 500, 200)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
}

// Without a display the restart makes the offscreen device again; the frame goes on.
TEST_F(MenulessXvfbTest, WithoutADisplayAVideoRestartDrawsOnANewDevice) {
  q7test::PrivateGameFolder game("restart_offscreen");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess engine("restart_offscreen", MenulessArgs(), q7test::EngineStdout::kNull, {zone_}, build,
                               {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  const fs::path before = game.Main() / "screenshots" / "before.tga";
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot before", before, 18 + 400 * 300 * 3)) << engine.Stderr();
  ASSERT_TRUE(engine.Send("set 0x6E536C59 320"));
  ASSERT_TRUE(engine.Send("set 0xF5470D48 240"));
  ASSERT_TRUE(engine.Send("vid_restart"));
  ASSERT_TRUE(ShootUntilFrame(&engine, game.Main() / "screenshots" / "after.tga", 320, 240)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
}

// A player's map holds its zones (and the GPU objects of their assets) while the player plays
// on: a restart then keeps the device and the engine draws and quits as before. (A restart on
// the host of a match ends the match first: its own server is stopped.)
TEST_F(EngineWindowXvfbTest, WithAMapLoadedAVideoRestartKeepsTheDevice) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmovers");
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("restart_map");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess engine("restart_map", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build, {{"players2/config_mp.cfg", kWindowConfig}});
  ASSERT_TRUE(engine.Started());
  const fs::path shot = game.Main() / "levelshots" / "mp_testmovers.tga";
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot levelshot", shot, 49170)) << engine.Stderr();
  ASSERT_TRUE(engine.Send("vid_restart"));
  // The map is read again behind the restart: a frame of the window's size comes out of the
  // kept device.
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot after", game.Main() / "screenshots" / "after.tga", 18 + 400 * 300 * 3))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

// Without a display the frame is an offscreen target, which cannot take a monitor over: a
// reconfigure in full screen (the default) falls back to a window with "r_fullscreen" off, and
// the frame then has the window's size. (Run with the display tests: an engine of its own.)
TEST_F(EngineWindowXvfbTest, WithoutADisplayARefusedFullScreenFallsBackToAWindow) {
  q7test::PrivateGameFolder game("fallback");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess engine("fallback", {"+unattended"}, q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", "seta 0x6E536C59 \"320\"\nseta 0xF5470D48 \"240\"\n"}});
  ASSERT_TRUE(engine.Started());
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan device: the recording device switches";
  Gpu_DestroyDevice();
  ASSERT_TRUE(engine.Send("vid_reconfig"));
  const fs::path shot = game.Main() / "screenshots" / "window.tga";
  ASSERT_TRUE(SendUntilFile(&engine, "screenshot window", shot, 18 + 320 * 240 * 3)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_NE(engine.FolderFile("players2/config_mp.cfg").find("seta 0x72C6D8D9 \"0\""), std::string::npos);
}

}  // namespace

namespace {

// A menu of the UI's scripts on the full-screen root: a panel of 200 x 100 root units at
// (100, 100), an image element in magenta, drawn by the engine's UI walk into the frame.
const char* const kMenuScript = R"(
local M = getmetatable(LUI.UIElement).__index
local panel = ConstructLUIElement()
M.addElementToC(LUI.roots.UIRootFull, panel)
M.setLeftRightInC(panel, true, false, 100, 300)
M.setTopBottomInC(panel, true, false, 100, 200)
M.setRGB(panel, 1, 0, 1)
M.setupUIImage(panel)
)";

TEST_F(EngineWindowXvfbTest, TheMenuScriptsDrawTheirElementsInTheWindow) {
  q7test::TestZoneFolder folder("xvfb_menu");
  const std::string zone = UiZone(folder, kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("xvfb_menu", {"+unattended"}, q7test::EngineStdout::kNull, {zone}, build,
                               {{"players2/config_mp.cfg", kCornerWindowConfig}});
  ASSERT_TRUE(engine.Started());
  // 480 lines hold 720 root units: the panel covers pixels 66.7..200 across and 66.7..133.3 down.
  const Rgb magenta = {255, 0, 255};
  ScreenImage image;
  Box box;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    if (ReadScreen(server.ScreenFile(), &image)) {
      box = FindColour(image, magenta);
      // A screen read while a present is being written holds part of the panel only.
      if (box.count > 0 && box.count == uint64_t{box.right - box.left + 1} * (box.bottom - box.top + 1) &&
          box.bottom - box.top >= 60) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GT(box.count, 0u) << "the panel never showed\n" << engine.Stderr();
  EXPECT_NEAR(box.left, 67, 1);
  EXPECT_NEAR(box.right, 199, 1);
  EXPECT_NEAR(box.top, 67, 1);
  EXPECT_NEAR(box.bottom, 133, 1);
  EXPECT_EQ(box.count, uint64_t{box.right - box.left + 1} * (box.bottom - box.top + 1)) << "a filled rectangle";
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
}

// The game's own front end under a display: the main menu of the build's ui_mp as the player
// sees it in a window of 320 x 240 at the screen's corner, compared with a stored picture of it
// within 1 % (Q7_WRITE_REFERENCE_PICTURES=1 writes the picture instead; look at it before
// keeping it). The menu covers the window, its backdrop over the whole of it.
TEST_F(EngineWindowXvfbTest, TheFrontEndShowsTheMainMenu) {
  constexpr uint32_t kW = 320, kH = 240;
  const fs::path reference = fs::path(Q7_SOURCE_DIR) / "tests/render/backend/pictures/main_menu.ppm";
  const bool write = getenv("Q7_WRITE_REFERENCE_PICTURES") != nullptr;
  std::vector<Rgb> want;
  if (!write) {
    const std::string bytes = ReadBytes(reference);
    const std::string header = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + size_t{kW} * kH * 3) << reference;
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0) << reference;
    for (size_t at = header.size(); at + 2 < bytes.size(); at += 3) {
      want.push_back({static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                      static_cast<uint8_t>(bytes[at + 2])});
    }
  }
  XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  const char* const config =
      "seta 0x72C6D8D9 \"0\"\n"
      "seta 0x6E536C59 \"320\"\n"
      "seta 0xF5470D48 \"240\"\n"
      "seta 0x717F82B3 \"0\"\n"
      "seta 0xCB3E6EFA \"0\"\n";
  q7test::EngineProcess engine("xvfb_main_menu", {"+unattended"}, q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", config}});
  ASSERT_TRUE(engine.Started());
  // The window's pixels, and how many of them differ from the picture by more than a rounding.
  const auto window = [&](const ScreenImage& image) {
    std::vector<Rgb> out;
    for (uint32_t y = 0; y < kH; y++) {
      for (uint32_t x = 0; x < kW; x++) out.push_back(image.At(x, y));
    }
    return out;
  };
  const auto differing = [&](const std::vector<Rgb>& got) {
    uint32_t n = 0;
    for (size_t i = 0; i < got.size(); i++) {
      n += std::abs(got[i].r - want[i].r) > 8 || std::abs(got[i].g - want[i].g) > 8 || std::abs(got[i].b - want[i].b) > 8;
    }
    return n;
  };
  // The backdrop (10, 15, 26) fills the window once the menu is drawn; the title's glyphs come a
  // frame or two later, so the picture is taken when two screens in a row agree.
  const auto backdrop = [](const Rgb& p) { return std::abs(p.r - 10) <= 2 && std::abs(p.g - 15) <= 2 && std::abs(p.b - 26) <= 2; };
  ScreenImage image;
  std::vector<Rgb> got, last;
  uint32_t off = UINT32_MAX;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && engine.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!ReadScreen(server.ScreenFile(), &image) || image.width < kW || image.height < kH) continue;
    got = window(image);
    if (!backdrop(got[kW - 1]) || !backdrop(got[size_t{kH - 1} * kW])) continue;
    if (write ? got != last : (off = differing(got)) > kW * kH / 100) {
      last = got;
      continue;
    }
    break;
  }
  ASSERT_FALSE(got.empty()) << "the window never showed\n" << engine.Stderr();
  if (write) {
    std::ofstream out(reference, std::ios::binary);
    out << "P6\n" << kW << " " << kH << "\n255\n";
    for (const Rgb& p : got) out.write(reinterpret_cast<const char*>(&p), 3);
  } else if (off > kW * kH / 100) {
    const fs::path kept = fs::temp_directory_path() / "q7_main_menu.ppm";
    std::ofstream out(kept, std::ios::binary);
    out << "P6\n" << kW << " " << kH << "\n255\n";
    for (const Rgb& p : got) out.write(reinterpret_cast<const char*>(&p), 3);
    ADD_FAILURE() << off << " pixels differ from " << reference << "; the screen is " << kept;
  }
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("Vulkan validation"), std::string::npos) << engine.Stderr();
}

// The screen shrunk by 4 x 4 box averages: a reference of a few pixels a glyph, which a HUD
// text's changing digits move little.
q7test::RgbPicture ShrunkScreen(const ScreenImage& image, uint32_t width, uint32_t height) {
  q7test::RgbPicture out{width / 4, height / 4, {}};
  for (uint32_t y = 0; y < out.height; y++) {
    for (uint32_t x = 0; x < out.width; x++) {
      uint32_t sum[3] = {};
      for (uint32_t dy = 0; dy < 4; dy++) {
        for (uint32_t dx = 0; dx < 4; dx++) {
          const Rgb p = image.At(4 * x + dx, 4 * y + dy);
          sum[0] += p.r;
          sum[1] += p.g;
          sum[2] += p.b;
        }
      }
      for (uint32_t k : sum) out.rgb.push_back(static_cast<uint8_t>((k + 8) / 16));
    }
  }
  return out;
}

// The renderer's warnings a client's standard error holds: each warning's text up to its first
// value, found in the output. A start on the test map prints none (its static models carry
// their pre-compiled indices, and no list or buffer of the frame fills up).
std::string RendererWarningsIn(const std::string& err) {
  std::string found;
  for (int id = 0; id < R_WARNING_COUNT; id++) {
    const char* format = R_GetWarningFormat(id);
    if (!format) continue;
    const std::string fixed(format, strcspn(format, "%\n"));
    if (!fixed.empty() && err.find(fixed) != std::string::npos) found += fixed + "\n";
  }
  return found;
}

// q7mp itself as a spectator of a deathmatch on the test map, in a window of 640 x 480 on the
// display: the spectator's camera stands where the game puts it, so the frame the window shows
// once it stops changing is the reference's, and neither the validation layers nor the renderer
// warned.
TEST_F(EngineWindowXvfbTest, ASpectatorsFrameOnTheTestMapMatchesItsReference) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "dm"}, "mp_testmap");
  ASSERT_NE(server, nullptr);
  XvfbServer display(640, 480);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", display.Display()}};
  q7test::EngineProcess player("xvfb_spectator", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", kCornerWindowConfig}});
  ASSERT_TRUE(player.Started());
  // Settled: the room fills most of the window (not the black of the loading screen nor the
  // display's white root before the window shows), and five
  // reads a quarter of a second apart are alike.
  ScreenImage image;
  q7test::RgbPicture last, picture;
  int alike = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running() && alike < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!ReadScreen(display.ScreenFile(), &image) || image.width < 640 || image.height < 480) continue;
    picture = ShrunkScreen(image, 640, 480);
    uint32_t lit = 0, white = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
      const uint8_t* p = &picture.rgb[i];
      lit += p[0] + p[1] + p[2] > 30;
      white += p[0] > 250 && p[1] > 250 && p[2] > 250;
    }
    const uint32_t pixels = picture.width * picture.height;
    const bool room = lit * 2 > pixels && white * 10 < pixels;
    alike = room && q7test::LikePicture(picture, last) ? alike + 1 : 0;
    last = picture;
  }
  ASSERT_EQ(alike, 5) << "the frame never settled on the room\nplayer:\n" << player.Stderr();
  if (getenv("Q7_KEEP_PICTURES")) q7test::WritePpm(fs::temp_directory_path() / "q7_xvfb_spectator.ppm", picture);
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/backend/pictures/xvfb_spectator.ppm", "xvfb_spectator",
                              picture);
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
  EXPECT_EQ(RendererWarningsIn(player.Stderr()), "") << player.Stderr();
}

// The middle of the window at full size: 64 x 64 pixels about its centre.
q7test::RgbPicture MiddleOf(const ScreenImage& image, uint32_t width, uint32_t height) {
  q7test::RgbPicture out{64, 64, {}};
  for (uint32_t y = height / 2 - 32; y < height / 2 + 32; y++) {
    for (uint32_t x = width / 2 - 32; x < width / 2 + 32; x++) {
      const Rgb p = image.At(x, y);
      out.rgb.insert(out.rgb.end(), {p.r, p.g, p.b});
    }
  }
  return out;
}

// The window's middle once five reads a quarter of a second apart are alike and the room fills
// the window; empty when it never settles.
q7test::RgbPicture SettledMiddle(const XvfbServer& display, q7test::EngineProcess& player,
                                 q7test::EngineProcess& server) {
  ScreenImage image;
  q7test::RgbPicture last, middle;
  int alike = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server.Running() && alike < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!ReadScreen(display.ScreenFile(), &image) || image.width < 640 || image.height < 480) continue;
    const q7test::RgbPicture whole = ShrunkScreen(image, 640, 480);
    uint32_t lit = 0;
    for (size_t i = 0; i + 2 < whole.rgb.size(); i += 3) lit += whole.rgb[i] + whole.rgb[i + 1] + whole.rgb[i + 2] > 30;
    middle = MiddleOf(image, 640, 480);
    alike = lit * 2 > whole.width * whole.height && middle.rgb == last.rgb ? alike + 1 : 0;
    last = middle;
  }
  return alike == 5 ? middle : q7test::RgbPicture{};
}

// A player of the team game on the test map, in the same window (a spectator's free camera
// draws no crosshair, by rule): the held weapon's crosshair shows in the middle of the frame.
// Switched off, the middle changes in at least the reticle's pixels, and nowhere past the reach
// of its arms.
TEST_F(EngineWindowXvfbTest, APlayersFrameOnTheTestMapShowsTheCrosshairInItsMiddle) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  ASSERT_NE(server, nullptr);
  XvfbServer display(640, 480);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", display.Display()}};
  q7test::EngineProcess player("xvfb_crosshair", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build,
                               {{"players2/config_mp.cfg", kCornerWindowConfig}});
  ASSERT_TRUE(player.Started());
  // A frame still before the spawn can hold still for a while on a loaded machine: the view is
  // taken once two settled frames in a row agree.
  q7test::RgbPicture shown = SettledMiddle(display, player, *server);
  for (int tries = 0; tries < 8 && !shown.rgb.empty(); tries++) {
    q7test::RgbPicture again = SettledMiddle(display, player, *server);
    if (again.rgb == shown.rgb) break;
    shown = std::move(again);
  }
  ASSERT_FALSE(shown.rgb.empty()) << "the frame never settled on the room\nplayer:\n" << player.Stderr();
  char off[64];
  snprintf(off, sizeof(off), "set 0x%08X 1", Dvar_HashName("cg_crosshairOff"));
  ASSERT_TRUE(player.Send(off));
  q7test::RgbPicture bare;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && (bare.rgb.empty() || bare.rgb == shown.rgb)) {
    bare = SettledMiddle(display, player, *server);
  }
  if (getenv("Q7_KEEP_PICTURES")) {
    q7test::WritePpm(fs::temp_directory_path() / "q7_xvfb_crosshair_shown.ppm", shown);
    q7test::WritePpm(fs::temp_directory_path() / "q7_xvfb_crosshair_off.ppm", bare);
  }
  ASSERT_EQ(bare.rgb.size(), shown.rgb.size()) << "the frame never settled again\nplayer:\n" << player.Stderr();
  uint32_t crosshair = 0, far = 0;
  for (uint32_t y = 0; y < 64; y++) {
    for (uint32_t x = 0; x < 64; x++) {
      const size_t at = (size_t{y} * 64 + x) * 3;
      int change = 0;
      for (int c = 0; c < 3; c++) change = std::max(change, std::abs(int{shown.rgb[at + c]} - int{bare.rgb[at + c]}));
      if (change < 40) continue;
      const bool near = std::abs(int(x) - 32) <= 28 && std::abs(int(y) - 32) <= 28;
      (near ? crosshair : far)++;
    }
  }
  EXPECT_GE(crosshair, 16u) << "the crosshair's pixels";
  EXPECT_EQ(far, 0u) << "pixels changed away from the crosshair";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
  EXPECT_EQ(RendererWarningsIn(player.Stderr()), "") << player.Stderr();
}

}  // namespace
