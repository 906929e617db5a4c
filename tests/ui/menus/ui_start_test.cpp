// The UI's screen bias and frame rate: half the width beyond the centred 4:3 area, and the rate
// over the last four frames, first set on the fifth; a random row of a string table into a
// setting.

#include "ui/menus/ui_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "ui/menus/ui_context.h"

namespace {

// The test table's bytes, from a static arena (nothing to free).
void* TableBytes(size_t size) {
  alignas(16) static unsigned char arena[4096];
  static size_t used = 0;
  size = (size + 15) & ~static_cast<size_t>(15);
  if (used + size > sizeof(arena)) std::abort();
  void* p = arena + used;
  used += size;
  return p;
}

TEST(UiStartTest, TheBiasIsHalfTheWidthBeyondFourByThree) {
  const struct {
    int width, height;
    float bias;
  } cases[] = {{1920, 1080, 240}, {640, 480, 0}, {1280, 1024, 0}, {2560, 1080, 560}};
  UiContext context{};
  for (const auto& c : cases) {
    UI_SetScreenSize(&context, c.width, c.height, 1.0f);
    EXPECT_NEAR(context.bias, c.bias, 1e-3f) << c.width << "x" << c.height;
  }
}

TEST(UiStartTest, TheFrameRateIsFirstSetOnTheFifthFrame) {
  UiContext* context = UI_GetUIContext();
  UI_Init(0);
  int now = 1000;
  UI_UpdateTime(0, now);
  for (int frame = 2; frame <= 4; frame++) {
    UI_UpdateTime(0, now += 20);
    EXPECT_EQ(context->fps, 0.0f) << "frame " << frame;
  }
  UI_UpdateTime(0, now += 20);
  EXPECT_FLOAT_EQ(context->fps, 50.0f) << "four frames of 20 ms";
  EXPECT_EQ(context->frameTime, 20);
  UI_UpdateTime(0, now);
  EXPECT_FLOAT_EQ(context->fps, 4000.0f / 60.0f) << "a frame of 0 ms counts in the ring";
}

TEST(UiStartTest, ARandomRowsCellOfTheColumnGoesIntoTheSetting) {
  static const bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  Com_InitParse();
  StringTable* table = nullptr;
  StringTable_ParseCsv("a,red\nb,green\nc,blue\n", &table, "test/colours.csv", TableBytes);
  ASSERT_NE(table, nullptr);
  std::set<std::string> seen;
  // The first draw after seeding climbs about 3 a millisecond: times seconds apart reach every row.
  for (uint32_t ms = 0; ms < 200000; ms += 997) {
    UI_SelectStringTableEntry(table, 1, "ui_test_colour", ms);
    seen.insert(Dvar_GetStringByHash(Dvar_HashName("ui_test_colour")));
  }
  // The one draw in 32768 that lands past the last row reads the empty cell.
  seen.erase("");
  EXPECT_EQ(seen, (std::set<std::string>{"red", "green", "blue"}));
  UI_SelectStringTableEntry(table, 5, "ui_test_colour", 7);
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("ui_test_colour")), "") << "a column past the table";
  UI_SelectStringTableEntry(nullptr, 1, "ui_test_colour", 7);
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("ui_test_colour")), "");
}

}  // namespace
