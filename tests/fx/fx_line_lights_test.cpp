// Line lights: the frame's list keeps what each caller described, stops silently at its limit,
// and the frame's clear empties it.

#include "fx/fx_line_lights.h"

#include <gtest/gtest.h>

#include "fx/fx_frame.h"

namespace {

void AddAt(float x) {
  const float start[3] = {x, 0, 0}, end[3] = {x, 0, 8}, color[3] = {1, 0.5f, 0};
  FX_AddLineLight(start, end, color, 3, 1, nullptr);
}

TEST(FxLineLightsTest, TheNinetySeventhLightOfAFrameIsDroppedAndTheFramesClearEmptiesTheList) {
  FX_ClearFrameLists(0);
  for (int i = 0; i < FX_LINE_LIGHT_LIMIT + 1; i++) AddAt(static_cast<float>(i));
  ASSERT_EQ(FX_GetLineLightCount(), FX_LINE_LIGHT_LIMIT);
  const FxLineLight& last = FX_GetLineLights()[FX_LINE_LIGHT_LIMIT - 1];
  EXPECT_EQ(last.start[0], FX_LINE_LIGHT_LIMIT - 1);
  EXPECT_EQ(last.end[2], 8);
  EXPECT_EQ(last.color[1], 0.5f);
  EXPECT_EQ(last.radius, 3);
  // A later one in the same frame does not take a slot either.
  AddAt(1000);
  EXPECT_EQ(FX_GetLineLightCount(), FX_LINE_LIGHT_LIMIT);
  EXPECT_EQ(FX_GetLineLights()[FX_LINE_LIGHT_LIMIT - 1].start[0], FX_LINE_LIGHT_LIMIT - 1);
  FX_ClearFrameLists(0);
  EXPECT_EQ(FX_GetLineLightCount(), 0);
  AddAt(5);
  ASSERT_EQ(FX_GetLineLightCount(), 1);
  EXPECT_EQ(FX_GetLineLights()[0].start[0], 5);
  FX_ClearFrameLists(0);
}

}  // namespace
