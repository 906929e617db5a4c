// Menus drawn as a player sees them: the UI's walk writes a frame's commands for a root of
// 256 x 144 pixels, the Vulkan device (lavapipe without a GPU, validation layers on) draws them
// into an offscreen target, and the picture is compared with a stored reference image within
// 1 %. The places that the layout fixes exactly (the edges, the clip) are checked pixel by pixel
// as well, from the root's 0.2 pixels per unit.
//
// Q7_WRITE_REFERENCE_PICTURES=1 writes the pictures instead (look at them before keeping them);
// a picture that differs is written beside the test's temporary files for a look.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "lui_test_support.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/reference_picture.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_watch.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 256, kHeight = 144;

constexpr char kHelpers[] = R"(
M = getmetatable(LUI.UIElement).__index
Root = LUI.roots.UIRootFull
function Box(parent, l, t, r, b, red, green, blue)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setLeftRightInC(e, true, false, l, r)
  M.setTopBottomInC(e, true, false, t, b)
  M.setRGB(e, red, green, blue)
  M.setupUIImage(e)
  return e
end
function Label(parent, l, t, r, b, text)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setLeftRightInC(e, true, false, l, r)
  M.setTopBottomInC(e, true, false, t, b)
  M.setTextInC(e, text)
  M.setupUIText(e)
  return e
end
Box(Root, 0, 0, 1280, 720, 0.05, 0.1, 0.2)
)";

// A panel: a grey body with an orange header holding its title and a border of 2 pixels.
constexpr char kPanel[] = R"(
local panel = Box(Root, 240, 120, 1040, 600, 0.3, 0.3, 0.35)
Box(panel, 0, 0, 800, 100, 0.9, 0.5, 0.1)
Label(panel, 40, 20, 760, 80, "MAIN MENU")
local border = ConstructLUIElement()
M.addElementToC(Root, border)
M.setLeftRightInC(border, true, false, 240, 1040)
M.setTopBottomInC(border, true, false, 120, 600)
M.registerAnimationState(border, "Thick", { borderThickness = 2 })
M.animateToStateInC(border, "Thick", 0)
M.setRGB(border, 0.9, 0.5, 0.1)
M.setupUIBorder(border)
)";

// A list of eight rows in a clipping box: the rows past its bottom are cut at it, and the one
// row wider than the box is cut at both sides.
constexpr char kClippedList[] = R"(
local list = Box(Root, 400, 100, 880, 620, 0.2, 0.2, 0.2)
M.setUseStencil(list, true)
for i = 0, 7 do
  local shade = i % 2 == 0 and 0.8 or 0.5
  local l, r = 20, 460
  if i == 1 then l, r = -200, 680 end
  Box(list, l, 20 + i * 120, r, 120 + i * 120, 0.1, shade, 0.3)
end
)";

// A title turned by 30 degrees about its centre, over a bar turned with it.
constexpr char kRotatedText[] = R"(
local turned = ConstructLUIElement()
M.addElementToC(Root, turned)
M.setLeftRightInC(turned, true, false, 340, 940)
M.setTopBottomInC(turned, true, false, 260, 460)
M.setZRotInC(turned, 30)
Box(turned, 0, 140, 600, 200, 0.9, 0.2, 0.2)
Label(turned, 0, 0, 600, 120, "ROTATED")
)";

// A HUD corner: a countdown to 95.4 s past the start and a health bar of at most 800 units on a
// dark strip, both following the game by themselves.
constexpr char kHud[] = R"(
Box(Root, 200, 400, 1080, 560, 0.15, 0.15, 0.15)
local bar = Box(Root, 240, 500, 240, 540, 0.2, 0.8, 0.2)
M.setupUIScorebar(bar, "PlayerHealth")
bar.m_maxWidth = 800
bar.m_maxScore = 100
local clock = Label(Root, 240, 410, 1040, 490, "")
M.setupUICountdown(clock, 95400)
)";

// Rich text on a dark strip: a bold word, a word in the style table's orange and a plain one,
// laid out by the runs of one line.
constexpr char kRichText[] = R"(
Box(Root, 80, 200, 1200, 520, 0.1, 0.1, 0.1)
local rich = Label(Root, 120, 300, 1160, 420, "<b>BOLD</b> <span class=\"orange\">WARM</span> plain")
rich.m_textStyle = 512
)";

// Sliced images at half alpha over the backdrop: their quads meet without a gap or an overlap,
// whatever the element's size, so each covers its rectangle in one even shade.
constexpr char kSlicedImages[] = R"(
local nine = Box(Root, 100, 100, 700, 600, 1, 1, 1)
M.setup9SliceImage(nine, 40, 60, 0.25, 0.25)
local tall = Box(Root, 800, 100, 1000, 600, 1, 0.5, 0)
M.setup3SliceRatio(tall, 50, 0.3)
local wide = Box(Root, 1050, 300, 1250, 400, 0, 0.5, 1)
M.setup3SliceRatio(wide)
local tiles = Box(Root, 100, 640, 1250, 700, 0.5, 1, 0.5)
M.setupTiles(tiles, 32)
for _, e in ipairs({ nine, tall, wide, tiles }) do
  M.registerAnimationState(e, "Half", { alpha = 0.5 })
  M.animateToStateInC(e, "Half", 0)
end
)";

// Two edit fields: the active one shows its text with the caret, the password shows asterisks.
constexpr char kEditFields[] = R"(
Box(Root, 80, 120, 1200, 600, 0.2, 0.2, 0.25)
local name = Label(Root, 120, 180, 1160, 300, "")
M.setupTextEdit(name, 16)
M.setTextEditText(name, "PLAYER")
M.setTextEditActive(name, true)
local secret = Label(Root, 120, 400, 1160, 520, "")
M.setupTextEdit(secret, 16, true)
M.setTextEditText(secret, "hunter2")
)";

using Picture = q7test::RgbPicture;

fs::path ReferencePath(const std::string& name) {
  return fs::path(Q7_SOURCE_DIR) / "tests/ui/lui/pictures" / (name + ".ppm");
}

class LuiMenuPictureTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
    R_RegisterDvars();
    R_CreateDeviceMutex();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    device_ = true;
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    R_InitBuiltinImages();  // the glyphs are drawn from the glyph-cache image
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = kWidth;
    parms.renderHeight = parms.displayHeight = kHeight;
    parms.aspectRatio = static_cast<float>(kWidth) / kHeight;
    R_PublishVidConfig(&parms);
    StartDrawing("LUI.UIElement = {}");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, kWidth, kHeight, 1);
    ASSERT_EQ(Run(kHelpers), "");
  }
  void TearDown() override {
    if (device_) {
      R_ReleaseTess2DResources();
      R_ShutdownBuiltinImages();
      R_ShutdownDynamicBuffers();
      target_.Release();
      Gpu_DestroyDevice();
    }
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = 640;
    parms.renderHeight = parms.displayHeight = 480;
    parms.aspectRatio = 4.0f / 3.0f;
    R_PublishVidConfig(&parms);
    LuiDrawingTest::TearDown();
    R_DestroyDeviceMutex();
  }

  // The script's menu laid out and drawn by one frame of the full-screen root, then drawn by the
  // device over black; the watches age first, as at the start of every UI frame.
  Picture Draw(const char* script) {
    EXPECT_EQ(Run(script), "");
    LUI_AgeIntWatchCaches(0);
    LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
    LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
    const float black[4] = {0, 0, 0, 1};
    Picture picture;
    target_.Release();  // a second frame draws into a fresh target
    if (!target_.Make(kWidth, kHeight, black)) {
      ADD_FAILURE() << "no offscreen target";
      return picture;
    }
    q7test::Prepare2DBackEnd(kWidth, kHeight);
    R_ExecuteCommandsForCategory(R_GetCurrentCommandList(), nullptr, false);
    picture = q7test::RgbFromRgba(target_.Read(), kWidth, kHeight);
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    return picture;
  }

  // At most 1 % of the pixels may differ from the reference by more than a blend's rounding.
  static void ExpectLikeReference(const std::string& name, const Picture& picture) {
    q7test::ExpectLikeReference(ReferencePath(name), name, picture);
  }

  struct ColourAt {
    uint32_t x, y;
    int r, g, b;
  };
  static void ExpectColours(const Picture& picture, std::initializer_list<ColourAt> points) {
    for (const ColourAt& c : points) {
      const uint8_t* p = picture.At(c.x, c.y);
      EXPECT_NEAR(p[0], c.r, 2) << "red at " << c.x << "," << c.y;
      EXPECT_NEAR(p[1], c.g, 2) << "green at " << c.x << "," << c.y;
      EXPECT_NEAR(p[2], c.b, 2) << "blue at " << c.x << "," << c.y;
    }
  }

  bool device_ = false;
  q7test::OffscreenTarget target_;
};

// The backdrop (13, 26, 51), the body (77, 77, 89) at 48..208 x 24..120 pixels, its header
// (230, 128, 26) down to 44 and the orange border of two pixels around the body.
TEST_F(LuiMenuPictureTest, APanelWithItsHeaderTitleAndBorder) {
  const Picture picture = Draw(kPanel);
  ExpectLikeReference("panel", picture);
  ExpectColours(picture, {
      {10, 10, 13, 26, 51},    {47, 60, 13, 26, 51},   {208, 60, 13, 26, 51},  {100, 120, 13, 26, 51},
      {48, 60, 230, 128, 26},  {49, 60, 230, 128, 26}, {50, 60, 77, 77, 89},   {207, 60, 230, 128, 26},
      {205, 60, 77, 77, 89},   {100, 118, 230, 128, 26}, {100, 117, 77, 77, 89}, {100, 43, 230, 128, 26},
      {100, 44, 77, 77, 89},
  });
  // The title's ink lies in the header, right of its start.
  uint32_t ink = 0;
  for (uint32_t y = 24; y < 44; y++) {
    for (uint32_t x = 56; x < 200; x++) ink += picture.At(x, y)[2] > 60;
  }
  EXPECT_GT(ink, 20u) << "the title drew";
}

// The box covers 80..176 x 20..124 pixels; rows of 20 pixels every 24 from 24, 4 pixels in from
// its sides: the fifth row (120..140) is cut at the box's bottom and nothing of the rows below
// shows; the wide second row (48..68) stops at both sides of the box.
TEST_F(LuiMenuPictureTest, AListCutAtItsClippingBox) {
  const Picture picture = Draw(kClippedList);
  ExpectLikeReference("clipped_list", picture);
  ExpectColours(picture, {
      {100, 30, 26, 204, 77},  // first row
      {82, 30, 51, 51, 51},    // the box beside it
      {100, 46, 51, 51, 51},   // the box between two rows
      {100, 121, 26, 204, 77}, {100, 123, 26, 204, 77},  // the fifth row down to the cut
      {100, 124, 13, 26, 51},  {100, 139, 13, 26, 51},   // below the box: the backdrop
      {80, 50, 26, 128, 77},   {79, 50, 13, 26, 51},     // the wide row, cut at the left edge
      {175, 50, 26, 128, 77},  {176, 50, 13, 26, 51},    // and at the right
  });
}

// The box (68..188 x 52..92 pixels) with zRot 30 is turned by -30 degrees about its centre
// (128, 72): on the screen, whose y runs down, its right side rises. The bar, 80..92 unturned,
// has its centre line 14 pixels below the centre; two thirds of the way to its right end that
// line lies at (40 cos 30 + 14 sin 30, -40 sin 30 + 14 cos 30) = (41.6, -7.9) from the centre,
// at (170, 64); turned the other way it would lie at (156, 104). The text's white ink lies
// inside the turned box.
TEST_F(LuiMenuPictureTest, ATitleTurnedWithItsBar) {
  const Picture picture = Draw(kRotatedText);
  ExpectLikeReference("rotated_text", picture);
  const auto red = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = picture.At(x, y);
    return p[0] > 200 && p[1] < 80;
  };
  EXPECT_TRUE(red(170, 64));
  EXPECT_FALSE(red(156, 104));
  uint32_t ink = 0;
  for (uint32_t y = 30; y < 100; y++) {
    for (uint32_t x = 60; x < 200; x++) {
      const uint8_t* p = picture.At(x, y);
      ink += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
  }
  EXPECT_GT(ink, 30u) << "the title's white ink";
}

// The strip covers 40..216 x 80..112 pixels. At a health of 25 the bar ends 40 pixels from its
// start at 48 (800 units at 0.2 pixels each, a quarter of them); at 75, 120 pixels. The clock's
// white ink shows "1:35" at the start and stays inside the strip above the bar.
TEST_F(LuiMenuPictureTest, AHudCountdownAndHealthBarFollowTheGame) {
  g_clCGameTime[0].cgameRunning = 1;
  g_clCGameTime[0].serverTime = 0;
  CG_PredictedPlayerState(0)->stats[0] = 25;
  const Picture quarter = Draw(kHud);
  ExpectLikeReference("hud_countdown", quarter);
  ExpectColours(quarter, {{49, 105, 51, 204, 51}, {87, 105, 51, 204, 51}, {88, 105, 38, 38, 38}, {47, 105, 38, 38, 38}});
  uint32_t ink = 0;
  for (uint32_t y = 80; y < 100; y++) {
    for (uint32_t x = 48; x < 208; x++) {
      const uint8_t* p = quarter.At(x, y);
      ink += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
  }
  EXPECT_GT(ink, 20u) << "the countdown's digits";
  CG_PredictedPlayerState(0)->stats[0] = 75;
  g_clCGameTime[0].serverTime = 60000;
  const Picture threeQuarters = Draw("");
  ExpectColours(threeQuarters, {{167, 105, 51, 204, 51}, {168, 105, 38, 38, 38}});
  EXPECT_NE(quarter.rgb, threeQuarters.rgb);
  g_clCGameTime[0] = ClientGameTime{};
  *CG_PredictedPlayerState(0) = PlayerState{};
}

std::vector<void*> s_tableBlocks;
void* TableAlloc(size_t size) {
  s_tableBlocks.push_back(calloc(1, size));
  return s_tableBlocks.back();
}

// A data table of the content, as its zone would carry it.
void AddContentTable(const char* name) {
  std::ifstream in(fs::path(Q7_SOURCE_DIR) / "content/zones/src" / name);
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(csv.empty()) << name;
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.c_str(), &table, name, TableAlloc);
  XAssetHeader header = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &header);
}

// Pixels of the area brighter than the strip in a colour: (r, g, b) all within 60 of it.
uint32_t InkLike(const Picture& picture, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, int r, int g, int b) {
  uint32_t ink = 0;
  for (uint32_t y = y0; y < y1; y++) {
    for (uint32_t x = x0; x < x1; x++) {
      const uint8_t* p = picture.At(x, y);
      ink += std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60;
    }
  }
  return ink;
}

// The strip covers 16..240 x 40..104 pixels, the text's box 24..232 x 60..84. The bold word's
// white ink comes first, the orange (255, 128, 0) word's after it, and the tags show nowhere:
// no "<" or ">" would be drawn in orange.
TEST_F(LuiMenuPictureTest, RichTextDrawsEachRunInItsStyle) {
  Com_InitParse();
  AddContentTable("ui/htmlStyle.csv");
  AddContentTable("ui/htmlBoldFontMapping.csv");
  q7test::RegisterTestFont("fonts/default_bold.otf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  const Picture picture = Draw(kRichText);
  ExpectLikeReference("rich_text", picture);
  uint32_t firstOrange = kWidth, lastWhite = 0, firstWhite = kWidth;
  for (uint32_t x = 16; x < 240; x++) {
    for (uint32_t y = 56; y < 90; y++) {
      const uint8_t* p = picture.At(x, y);
      if (p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60 && x < firstOrange) firstOrange = x;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
        if (x < firstWhite) firstWhite = x;
        lastWhite = x;
      }
    }
  }
  EXPECT_LT(firstWhite, firstOrange) << "the bold word before the orange one";
  EXPECT_LT(firstOrange, lastWhite) << "the plain word after it";
  EXPECT_GT(InkLike(picture, 16, 240, 56, 90, 255, 128, 0), 10u);
  for (void* p : s_tableBlocks) free(p);
  s_tableBlocks.clear();
}

// At 0.2 pixels per unit: the 9-slice covers 20..140 x 20..120, the tall 3-slice 160..200 x
// 20..120, the wide one 210..250 x 60..80, the tiles 20..250 x 128..140. Half-alpha white over
// the backdrop (13, 26, 51) is (134, 140, 153) everywhere inside, also on the borders between
// its quads (8 and 12 pixels in from the 9-slice's edges).
TEST_F(LuiMenuPictureTest, SlicedImagesCoverTheirRectanglesEvenly) {
  const Picture picture = Draw(kSlicedImages);
  ExpectLikeReference("sliced_images", picture);
  ExpectColours(picture, {
      {20, 20, 134, 140, 153},  {27, 31, 134, 140, 153},  {28, 32, 134, 140, 153}, {80, 70, 134, 140, 153},
      {131, 107, 134, 140, 153}, {132, 108, 134, 140, 153}, {139, 119, 134, 140, 153},
      {19, 70, 13, 26, 51},     {140, 70, 13, 26, 51},    {80, 19, 13, 26, 51},    {80, 120, 13, 26, 51},
      {180, 20, 134, 77, 26},   {180, 29, 134, 77, 26},   {180, 30, 134, 77, 26},  {180, 110, 134, 77, 26},
      {180, 119, 134, 77, 26},  {159, 70, 13, 26, 51},    {200, 70, 13, 26, 51},
      {230, 70, 6, 77, 153},    {209, 70, 13, 26, 51},
      {100, 134, 70, 140, 89}, {249, 134, 70, 140, 89},
  });
}

// The name field's text and its caret, the password field's asterisks, never its letters.
TEST_F(LuiMenuPictureTest, EditFieldsShowTheirTextCaretAndMask) {
  const Picture picture = Draw(kEditFields);
  ExpectLikeReference("edit_fields", picture);
  EXPECT_GT(InkLike(picture, 24, 232, 36, 60, 255, 255, 255), 40u) << "the name";
  EXPECT_GT(InkLike(picture, 24, 232, 80, 104, 255, 255, 255), 20u) << "the asterisks";
}

}  // namespace
