/*
 * Checks two separate pieces of renderer state through their public functions: the UI 3-D windows
 * with their stack and counters, and the Umbra culling with its bad places and queries. Window
 * values go in by index and are read back from the getters or from a copied frame block. The Umbra
 * tests load a parsed CSV table and ask about points, or start a cull and read the query count.
 * The state lives outside the fixtures, so SetUp initialises it before each test.
 */
#include "render/backend/r_ui3d.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "render/backend/r_umbra.h"

namespace {

class UI3DWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { R_InitUI3DWindows(2048, 512); }
  void TearDown() override { R_SetCurrentUI3DWindowForTest(-1); }
};

TEST_F(UI3DWindowTest, RectanglesAreClampedToTheTexture) {
  R_SetUI3DWindow(1, 0.8f, 0.25f, 0.5f, 0.5f, 7);
  const GfxUI3DWindow* w = R_GetUI3DWindow(1);
  // Width 0.5 from x 0.8 leaves 0.2 of 2048 pixels.
  EXPECT_EQ(w->x, 1638);
  // Pixels are truncated, not rounded: 0.8 * 2048 = 1638.4 gives 1638 and 0.2 * 2048 = 409.6 gives
  // 409.
  EXPECT_EQ(w->width, 409);
  EXPECT_EQ(w->y, 128);
  EXPECT_EQ(w->height, 256);
  // The texture rectangle keeps the clamped fraction itself; 409 / 2048 = 0.1997 would miss this
  // tolerance.
  EXPECT_NEAR(w->texRect[2], 0.2f, 1e-6f);
  EXPECT_EQ(R_GetUI3DWindowMode(1), 7u);
  EXPECT_NEAR(R_GetUI3DWindowAspectRatio(1), 409.0f / 256.0f, 1e-6f);

  R_SetUI3DWindow(2, -3.0f, 2.0f, 0.5f, 0.5f, 2);  // nothing fits below y 1
  EXPECT_EQ(R_GetUI3DWindow(2)->x, 0);
  EXPECT_EQ(R_GetUI3DWindow(2)->height, 0);
  EXPECT_EQ(R_GetUI3DWindowAspectRatio(2), 1.0f);  // zero height
  EXPECT_EQ(R_GetUI3DWindowAspectRatio(6), 1.0f);
  R_SetUI3DWindow(6, 0.0f, 0.0f, 1.0f, 1.0f, 9);  // ignored
  EXPECT_EQ(R_GetUI3DWindow(6), nullptr);
  EXPECT_EQ(R_GetUI3DWindowMode(0), R_UI3D_DEFAULT_MODE);
}

TEST_F(UI3DWindowTest, StackHoldsTwoWindows) {
  EXPECT_EQ(R_GetCurrentUI3DWindow(), -1);
  R_PopUI3DWindow();  // empty stays empty
  EXPECT_EQ(R_GetCurrentUI3DWindow(), -1);
  R_PushUI3DWindow(4);
  R_PushUI3DWindow(2);
  R_PushUI3DWindow(5);  // ignored
  // A push onto the full stack is dropped and does not replace the top, so the next pop takes off
  // window 2.
  EXPECT_EQ(R_GetCurrentUI3DWindow(), 2);
  R_PopUI3DWindow();
  EXPECT_EQ(R_GetCurrentUI3DWindow(), 4);
  R_PopUI3DWindow();
  EXPECT_EQ(R_GetCurrentUI3DWindow(), -1);
}

TEST_F(UI3DWindowTest, CountsReachTheFrameBlock) {
  R_SetUI3DWindow(0, 0.0f, 0.0f, 0.5f, 1.0f, 2);
  R_SetUI3DBlend(0.25f);
  R_CountUI3DCommand(0, 3);
  R_CountUI3DCommand(0, 1);
  R_CountUI3DCommand(3, 2);
  R_CountUI3DCommand(6, 9);  // no such window
  R_CountUI3DCommand(-1, 9);
  GfxUI3DFrame frame;
  R_CopyUI3DWindowsToFrame(&frame);
  EXPECT_EQ(frame.commandCount[0], 2u);
  EXPECT_EQ(frame.drawCount[0], 4u);
  EXPECT_EQ(frame.commandCount[3], 1u);
  // Each call is one command with its number of draws: window 0 has 2 commands and 3 + 1 draws,
  // window 3 has 1 and 2. The indices 6 and -1 must not reach the totals either.
  EXPECT_EQ(frame.totalCommands, 3u);
  EXPECT_EQ(frame.totalDraws, 6u);
  EXPECT_EQ(frame.rect[0][2], 1024);
  EXPECT_EQ(frame.blend, 0.25f);
  R_PushUI3DWindow(1);
  R_ClearUI3DCounters();
  // Clearing the counters also empties the window stack, so a push left open does not carry on
  // into the next frame.
  EXPECT_EQ(R_GetCurrentUI3DWindow(), -1);
  R_CopyUI3DWindowsToFrame(&frame);
  EXPECT_EQ(frame.totalCommands, 0u);
}

class UmbraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_UmbraRegisterDvars();
    R_UmbraInitQueries(nullptr, 0);
    R_UmbraClearBadPlaces();
  }
  void TearDown() override {
    R_UmbraClearBadPlaces();
    R_UmbraInitQueries(nullptr, 0);
    Dvar_Shutdown();
    for (void* p : blocks_) std::free(p);
  }
  const StringTable* Table(const char* csv) {
    StringTable* table = nullptr;
    StringTable_ParseCsv(csv, &table, "mp/umbraBadPlaces.csv", [](size_t size) { return Keep(std::malloc(size)); });
    return table;
  }
  static void* Keep(void* p) {
    s_current->blocks_.push_back(p);
    return p;
  }
  void SetMode(const char* mode) { Dvar_SetStringByHash(R_DVAR_HASH_UMBRA_MODE, "", mode); }

  std::vector<void*> blocks_;
  // The running test, through which the static Keep finds blocks_: the allocator lambda captures
  // nothing. The table's memory is freed in TearDown, after the bad places are cleared.
  static UmbraTest* s_current;

 public:
  UmbraTest() { s_current = this; }
};
UmbraTest* UmbraTest::s_current;

TEST_F(UmbraTest, BadPlacesKeepCompleteRowsOfTheMap) {
  const StringTable* table = Table(
      "mp_one,0,0,0,10,10,10\n"
      "MP_ONE,100,0,0,5,5,5\n"
      "mp_one,1,2,3,4,5\n"       // five numbers
      "mp_one,1,2,x,4,5,6\n"     // not a number
      "mp_two,0,0,0,99,99,99\n");
  R_UmbraLoadBadPlacesFromTable(table, "mp_one");
  ASSERT_EQ(R_UmbraGetBadPlaceCount(), 2);
  EXPECT_EQ(R_UmbraGetBadPlace(1)->centre[0], 100.0f);
  EXPECT_EQ(R_UmbraGetBadPlace(1)->halfSize[2], 5.0f);

  SetMode("always on");
  // Against the first box, centre 0 and half size 10: 9 is inside, 10 is on the face and does not
  // count. x 50 also misses the second box, which spans 95 to 105.
  const float inside[3] = {9, -9, 9}, edge[3] = {10, 0, 0}, away[3] = {50, 0, 0};
  EXPECT_TRUE(R_UmbraIsCullingDisabled(inside, 0));
  EXPECT_FALSE(R_UmbraIsCullingDisabled(edge, 0));  // strictly inside on every axis
  EXPECT_FALSE(R_UmbraIsCullingDisabled(away, 0));
  Dvar_SetIntByHash(R_DVAR_HASH_UMBRA_BAD_PLACES, "", 0);
  EXPECT_FALSE(R_UmbraIsCullingDisabled(inside, 0));
}

TEST_F(UmbraTest, BadPlacesStopAtTheLimit) {
  std::string csv;
  for (int i = 0; i < R_UMBRA_MAX_BAD_PLACES + 5; i++) csv += "mp_big," + std::to_string(i) + ",0,0,1,1,1\n";
  R_UmbraLoadBadPlacesFromTable(Table(csv.c_str()), "mp_big");
  EXPECT_EQ(R_UmbraGetBadPlaceCount(), R_UMBRA_MAX_BAD_PLACES);
  // Each row's x is its own number, so the last entry shows that the first rows are kept and the
  // five extra ones dropped.
  EXPECT_EQ(R_UmbraGetBadPlace(R_UMBRA_MAX_BAD_PLACES - 1)->centre[0], float(R_UMBRA_MAX_BAD_PLACES - 1));
}

TEST_F(UmbraTest, ModeOffMarksEveryViewVisibleWithoutAQuery) {
  static const uint8_t data[16] = {1};
  R_UmbraInitQueries(data, sizeof(data));
  uint32_t models[3][2] = {}, surfaces[3][4] = {};
  GfxUmbraView views[3];
  for (int i = 0; i < 3; i++) views[i].bits = {models[i], 2, surfaces[i], 4};
  views[0].origin[0] = views[0].origin[1] = views[0].origin[2] = 0.0f;

  SetMode("off");
  R_UmbraStartStaticCull(&views[0], 0, 0, &views[1], 2);
  EXPECT_EQ(R_UmbraGetQueryCount(), 0u);
  // The parts count as completed although no query ran, so code that waits for four of them still
  // gets there.
  EXPECT_EQ(views[0].completedParts.load(), 4u);  // the parts setting's default
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(models[i][1], 0xFFFFFFFFu) << i;
    EXPECT_EQ(surfaces[i][3], 0xFFFFFFFFu) << i;
  }

  SetMode("gameplay only");
  R_UmbraStartStaticCull(&views[0], 0, 3, nullptr, 0);  // view mode 3 skips culling
  EXPECT_EQ(R_UmbraGetQueryCount(), 0u);
  R_UmbraStartStaticCull(&views[0], 0, 1, nullptr, 0);
  // The count runs on over the calls: view 0 adds one query for each of its four parts, view 1
  // then adds one.
  EXPECT_EQ(R_UmbraGetQueryCount(), 4u);
  R_UmbraStartStaticCull(&views[1], 1, 1, nullptr, 0);  // one part for other views
  EXPECT_EQ(R_UmbraGetQueryCount(), 5u);
}

}  // namespace
