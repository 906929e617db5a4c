#include "render/frontend/r_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t g_nowMs;
uint32_t g_frame;
uint32_t FakeTime() { return g_nowMs; }
uint32_t FakeFrame() { return g_frame; }

std::vector<std::string> g_lines;
void CollectLine(int, const char* text) { g_lines.emplace_back(text); }

class WarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nowMs = 100000;
    g_frame = 0;
    g_lines.clear();
    // The interval setting as the renderer's start registers it: a test before this one may
    // have shut the settings down under the module's pointer to it.
    R_RegisterWarningDvars();
    R_SetWarningClock(FakeTime, FakeFrame);
    R_SetWarningSink(CollectLine);
    R_ClearWarningTimes();
  }
  void TearDown() override {
    R_SetWarningSink(nullptr);
    R_SetWarningClock(nullptr, nullptr);
    R_ClearWarningTimes();
  }
  static void NextFrame(uint32_t ms) {
    g_frame++;
    g_nowMs += ms;
  }
};

TEST_F(WarningTest, FormatsAreTheNumberedTexts) {
  EXPECT_STREQ(R_GetWarningFormat(0), "entity buffer exceeded - not drawing model\n");
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_MAX_DRAWSURFS), "MAX_DRAWSURFS(16384) exceeded - not drawing geometry\n");
  EXPECT_STREQ(R_GetWarningFormat(79), R_GetWarningFormat(81));
  // What the compute work's full areas print.
  EXPECT_STREQ(R_GetWarningFormat(9), "R_MAX_TESS_FACTORS((3072 * 1024)) exceeded - not drawing surface\n");
  EXPECT_STREQ(R_GetWarningFormat(108), "Compute command list overflow\n");
  // The one format without a line feed.
  EXPECT_STREQ(R_GetWarningFormat(118),
               "Flushing TrueType fontcache because there is no room left for glyphs - Performance warning!");
  EXPECT_EQ(R_GetWarningFormat(R_WARNING_COUNT), nullptr);
  EXPECT_EQ(R_GetWarningFormat(-1), nullptr);
}

TEST_F(WarningTest, NothingPassesBeforeTheFirstFrame) {
  R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, "glass");
  EXPECT_TRUE(g_lines.empty());
  NextFrame(20);
  R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, "glass");
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "worker command size exceeded for glass\n");
}

TEST_F(WarningTest, RepeatedWarningPassesOncePerIntervalAtTheFrameRate) {
  // 20 ms frames: 50 frames a second, 5 s interval, so once per 250 + 1 frames once measured.
  std::vector<uint32_t> passed;
  for (int i = 0; i < 1000; i++) {
    NextFrame(20);
    size_t before = g_lines.size();
    R_WarnRateLimited(14);
    R_WarnRateLimited(14);  // a second report in the same frame never passes
    if (g_lines.size() > before) passed.push_back(g_frame);
    EXPECT_LE(g_lines.size() - before, 1u);
  }
  // Frame 1 stores the first time (estimate 0), so frame 2 passes again and measures 50.
  ASSERT_GE(passed.size(), 4u);
  EXPECT_EQ(passed[0], 1u);
  EXPECT_EQ(passed[1], 2u);
  EXPECT_EQ(passed[2], 2u + 251u);
  EXPECT_EQ(passed[3], 2u + 2 * 251u);
}

TEST_F(WarningTest, EstimateOfASkippedFrameIsZeroAndSpansBack) {
  NextFrame(20);
  EXPECT_EQ(R_GetFrameRateEstimate(), 0.0f);
  NextFrame(25);
  EXPECT_EQ(R_GetFrameRateEstimate(), 40.0f);
  EXPECT_EQ(R_GetFrameRateEstimate(), 40.0f);  // same frame: no new measurement
  NextFrame(10);
  NextFrame(10);  // a frame without a call
  EXPECT_EQ(R_GetFrameRateEstimate(), 0.0f);
  NextFrame(30);
  // Measured from the last measured frame: 10 + 10 + 30 ms.
  EXPECT_EQ(R_GetFrameRateEstimate(), 20.0f);
  NextFrame(0);
  EXPECT_EQ(R_GetFrameRateEstimate(), 1000.0f);  // no time counts as 1 ms
}

TEST_F(WarningTest, LongTextIsCutNotOverrun) {
  NextFrame(20);
  std::string name(3000, 'x');
  R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, name.c_str());
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].size(), 1023u);
  R_WarnRateLimited(R_WARNING_COUNT, "ignored");
  R_WarnRateLimited(-1, "ignored");
  EXPECT_EQ(g_lines.size(), 1u);
}

}  // namespace
