// The hub's clock: the frame time of a clock that runs on, stands or goes back.

#include "cgame/cg_active_frame.h"

#include <gtest/gtest.h>

namespace {

TEST(ActiveFrameClockTest, AClockGoingBackGivesNoFrameTimeAndTheRewind) {
  struct Case {
    int32_t previous, next;
    int32_t frameTime, oldTime, rewound;
    bool wentBack;
  };
  const Case cases[] = {
      {100, 150, 50, 100, 0, false},
      {150, 150, 0, 150, 0, false},
      {200, 150, 0, 150, -50, true},  // a killcam's start or a restart: the effects rewind 50 ms
      {0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    CgActiveFrameState cg{};
    cg.time = c.previous;
    int32_t rewound = 1;
    EXPECT_EQ(CG_AdvanceClock(&cg, c.next, 1, 64, 0, 2, &rewound), c.wentBack);
    EXPECT_EQ(cg.time, c.next);
    EXPECT_EQ(cg.frameTime, c.frameTime);
    EXPECT_EQ(cg.oldTime, c.oldTime);
    EXPECT_EQ(rewound, c.rewound);
    EXPECT_EQ(cg.drawFrame, 1);
    EXPECT_EQ(cg.cubeFaceSize, 64);
    EXPECT_EQ(cg.cubeFace, 2);
  }
}

}  // namespace
