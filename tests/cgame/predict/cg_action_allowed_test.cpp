// When the local player may start a weapon action: each blocking state alone refuses it, and
// the delay after the recorded time holds it back.

#include "cgame/predict/cg_action_allowed.h"

#include <gtest/gtest.h>

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"

namespace {

// Both tests build on this one static object, wiped on each call, so no case inherits fields from
// the one before and an earlier pointer sees the reset too.
ClientGameGlobals* InPlay() {
  static ClientGameGlobals cg;
  cg = ClientGameGlobals{};
  cg.localPredictedState.statusFlags = 0x8000;
  cg.time = 5000;
  return &cg;
}

TEST(ClientGameActionAllowedTest, EachBlockingStateRefusesTheAction) {
  q7test::CgTestProcess();
  // The baseline has to be allowed first, or the refusals below would prove nothing.
  EXPECT_TRUE(CG_ActionAllowed(InPlay()));
  EXPECT_FALSE(CG_ActionAllowed(nullptr));
  struct Case {
    const char* what;
    uint32_t moveFlags, weapFlags, statusFlags;
    int32_t eFlags;
  };
  // Each row departs from the baseline in one respect. Status keeps 0x8000 elsewhere, as in
  // 0x8002, so only the row without it tests its absence.
  const Case cases[] = {
      {"move flag 0x400", 0x400, 0, 0x8000, 0},       {"move flag 0x800", 0x800, 0, 0x8000, 0},
      {"offhand held", 0, 0x800, 0x8000, 0},          {"weapon flag 0x80", 0, 0x80, 0x8000, 0},
      {"status 0x2", 0, 0, 0x8002, 0},                {"not in play", 0, 0, 0, 0},
      {"on a turret", 0, 0, 0x8000, 0x800},           {"entity flag 0x200000", 0, 0, 0x8000, 0x200000},
  };
  for (const Case& c : cases) {
    ClientGameGlobals* cg = InPlay();
    cg->localPredictedState.moveFlags = c.moveFlags;
    cg->localPredictedState.weapFlags = c.weapFlags;
    cg->localPredictedState.statusFlags = c.statusFlags;
    cg->localPredictedState.eFlags = c.eFlags;
    EXPECT_FALSE(CG_ActionAllowed(cg)) << c.what;
  }
  // Guards against a check that refuses on any nonzero flag word instead of particular bits.
  ClientGameGlobals* cg = InPlay();
  cg->localPredictedState.eFlags = 0x4;  // an entity flag that does not block
  cg->localPredictedState.weapFlags = 0x4000;
  EXPECT_TRUE(CG_ActionAllowed(cg));
}

TEST(ClientGameActionAllowedTest, TheDelayAfterTheRecordedTimeHoldsTheActionBack) {
  q7test::CgTestProcess();
  CG_RegisterDvars();  // the delay setting, whatever an earlier test's fixture shut down
  Dvar_SetIntByHash(0x991C3A57, "", 300);
  ClientGameGlobals* cg = InPlay();
  // With time at 5000, 4800 leaves 200 of the 300 ms elapsed, while 4700 leaves exactly 300, which
  // is enough.
  cg->actionStartTime = 4800;
  EXPECT_FALSE(CG_ActionAllowed(cg)) << "200 ms after the recorded time";
  cg->actionStartTime = 4700;
  EXPECT_TRUE(CG_ActionAllowed(cg)) << "exactly the delay";
  // The start time stays at 4700, so the delay has passed and only this bound can refuse; equality
  // with the current time is allowed.
  cg->actionEarliestTime = 5001;
  EXPECT_FALSE(CG_ActionAllowed(cg)) << "before the earliest time";
  cg->actionEarliestTime = 5000;
  EXPECT_TRUE(CG_ActionAllowed(cg));
  // The setting outlives this test's locals, so the 300 is cleared for whatever runs next.
  Dvar_SetIntByHash(0x991C3A57, "", 0);
}

}  // namespace
